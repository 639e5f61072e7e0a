// kxCarPreview: the garage's turning 3-D model of a vehicle, drawn into a render target of its
// own that the select screen's sections show scaled into their preview box.
//
// The preview offers the cars the player may choose (the stored unlocked cars the catalogue
// knows, or the whole catalogue when none is stored) and shows one of them in one of its skins;
// a mission may force a car on the player, which is shown instead until it is released. The
// model turns at one radian per second, or follows the mouse while the player drags it.
//
// The one thing to know: the car list points into the global vehicle catalogue, which must
// outlive the preview. Without a video device nothing is drawn, but the choice logic works
// (tests). Main thread only.
#pragma once

#include "engine/math/Camera.h"
#include "engine/math/Math.h"

#include <cstdint>
#include <memory>
#include <vector>

class kxDepthStencil;
class kxStaticMeshInstance;
class kxTexture;
class kxVehicleDesc;
class kxVideo;

class kxCarPreview
{
public:
    static constexpr float kFieldOfView = 0.34906587f; // 20 degrees
    static constexpr float kDragBand = 30.0f;          // no drag starts in the top band
    static constexpr float kDragScale = 0.001f;
    static constexpr int32_t kLeftButton = 255;

    // video may be null (no target, no model).
    kxCarPreview(kxVideo* video, float width, float height);
    ~kxCarPreview();
    kxCarPreview(const kxCarPreview&) = delete;
    kxCarPreview& operator=(const kxCarPreview&) = delete;

    // The render target and its depth surface of the preview's size.
    void CreateRenderTarget();

    // Shows the description's model in the skin (a skin the description lacks is skin 0).
    void SetCar(const kxVehicleDesc* desc, int32_t colour);
    // Nothing while a car is forced, when index and colour are the current ones or when the
    // index is outside the list; a colour the car lacks is colour 0.
    void SelectCar(int32_t index, int32_t colour);
    // False when that car is already forced; otherwise it is shown (a random catalogue car
    // when the catalogue does not know the hash).
    bool ForceCar(int32_t vehicleHash, int32_t colour);
    // False when no car is forced; otherwise the chosen car comes back.
    bool ReleaseForcedCar();

    // The mouse turns the model (see the header); then the model is drawn into the target.
    void Render(float frameTime);
    // The turning step of Render: pointer in front-end pixels, whether the left button is down
    // and went down this frame, and the horizontal movement of this frame.
    void Turn(float frameTime, const kxVector2& pointer, bool buttonDown, bool buttonPressed, float mouseMoveX);

    void SetPlacement(float x, float y) { m_placement = {x, y}; }
    const kxVector2& GetPlacement() const { return m_placement; }
    kxTexture* GetRenderTarget() const { return m_target.get(); }
    const kxVector2& GetSize() const { return m_size; }

    const std::vector<kxVehicleDesc*>& GetCarList() const { return m_cars; }
    int32_t GetCarCount() const { return static_cast<int32_t>(m_cars.size()); }
    int32_t GetCurrentIndex() const { return m_currentIndex; }
    int32_t GetCurrentColour() const { return m_currentColour; }
    int32_t GetForcedCar() const { return m_forcedCar; }
    bool HasForcedCar() const { return m_forcedCar != -1; }
    const kxVehicleDesc* GetShownDesc() const { return m_shown; }
    int32_t GetShownColour() const { return m_shownColour; }
    float GetAngle() const { return m_angle; }
    bool IsDragging() const { return m_drag; }

private:
    void DrawModel();

    kxVideo* m_video = nullptr;
    kxCamera m_camera;
    kxVector2 m_size;
    kxVector2 m_placement;
    std::unique_ptr<kxTexture> m_target;
    std::unique_ptr<kxDepthStencil> m_depth;
    std::unique_ptr<kxStaticMeshInstance> m_model;
    bool m_drag = false;
    float m_angle = 0.0f;
    std::vector<kxVehicleDesc*> m_cars;
    int32_t m_forcedCar = -1;
    const kxVehicleDesc* m_shown = nullptr;
    int32_t m_shownColour = 0;
    int32_t m_currentIndex = -1;
    int32_t m_currentColour = -1;
};
