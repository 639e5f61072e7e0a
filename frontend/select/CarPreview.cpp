/*
 * Shows one turning car by drawing it into an off-screen texture that the select sections put on
 * their panel. SelectCar takes an index into the player's own cars, while ForceCar takes a hash
 * from the whole catalogue and overrides the choice until ReleaseForcedCar. Both go through
 * SetCar, which swaps the model. Render is called once per frame: it turns the car, then draws it.
 * Without a video device choosing and turning still work, and nothing is drawn.
 */
#include "frontend/select/CarPreview.h"

#include "engine/core/Timer.h"
#include "engine/input/Input.h"
#include "frontend/Config.h"
#include "frontend/Options.h"
#include "frontend/gui/GuiServices.h"
#include "render/MeshInstance.h"
#include "render/Texture.h"
#include "render/VertexBuffer.h"
#include "render/Video.h"
#include "vehicles/VehicleDesc.h"
#include "world/WorldRender.h"
#include "world/WorldScene.h"
#include "world/game/GameScreen.h"

#include <cmath>

namespace
{
constexpr int32_t kDepthFormat = 11;
constexpr float kModelDrop = -5.5f;
constexpr float kDistancePerSize = 4.0f;

// The catalogue entry, or none.
kxVehicleDesc* CatalogueEntry(int32_t index)
{
    auto& catalogue = GetVehicleCatalogue();
    if (index < 0 || index >= static_cast<int32_t>(catalogue.size()))
        return nullptr;
    return catalogue[static_cast<size_t>(index)].get();
}
} // namespace

kxCarPreview::kxCarPreview(kxVideo* video, float width, float height) : m_video(video), m_size{width, height}
{
    CreateRenderTarget();
    const std::vector<kxString>& unlocked = GetConfig().unlockedCars;
    // Names that the catalogue does not know are skipped, so an index into m_cars need not match
    // the position in the settings list. The entries are plain pointers into the catalogue, which
    // has to outlive the preview.
    for (const kxString& name : unlocked)
        if (kxVehicleDesc* desc = CatalogueEntry(FindVehicleByName(name, false)))
            m_cars.push_back(desc);
    // Only an empty settings list opens the whole catalogue. A list of nothing but unknown names
    // leaves m_cars empty.
    if (unlocked.empty())
        for (const auto& desc : GetVehicleCatalogue())
            m_cars.push_back(desc.get());
    if (kxGameScreen* screen = kxGameScreen::Get(); screen && m_video)
        screen->RenderEnvironmentCube(m_camera);
}

kxCarPreview::~kxCarPreview() = default;

void kxCarPreview::CreateRenderTarget()
{
    // m_target then stays null, and Render ends after turning the car.
    if (!m_video)
        return;
    TextureDesc desc;
    desc.format = 0;
    desc.kind = kxTexture_2D;
    desc.imageWidth = desc.width = static_cast<int32_t>(m_size.x);
    desc.imageHeight = desc.height = static_cast<int32_t>(m_size.y);
    desc.levels = 1;
    desc.renderTarget = true;
    m_target.reset(m_video->CreateTexture(desc));
    m_depth.reset(m_video->CreateDepthStencil({desc.width, desc.height}, kDepthFormat, false, m_target.get()));
}

void kxCarPreview::SetCar(const kxVehicleDesc* desc, int32_t colour)
{
    // A car that was not found leaves the present model in place.
    if (desc == nullptr)
        return;
    // The colour comes from the settings file, a mission script or a peer.
    const int32_t skins = static_cast<int32_t>(desc->skins.size());
    // With 3 skins, colours 0 to 2 are kept, and 3 or -1 becomes 0. A car without skins also gets
    // 0, with an empty skin name.
    if (colour < 0 || colour >= skins)
        colour = 0;
    std::unique_ptr<kxStaticMeshInstance> model;
    if (m_video && !desc->chassisMeshes.empty())
    {
        const kxString skin = skins > 0 ? desc->skins[static_cast<size_t>(colour)].text : kxString();
        model = std::make_unique<kxStaticMeshInstance>(m_video, desc->chassisMeshes[0], skin);
        if (kxGameScreen* screen = kxGameScreen::Get(); screen && screen->GetWorldParams())
            model->SetParent(screen->GetWorldParams());
        model->SetFloat(model->GetShaderVariable(kxString("BoostFader"), 0, false), 0.0f);
    }
    // The model may be null here, without a video device or a chassis mesh. DrawModel then draws
    // nothing, but m_shown still names the new car.
    m_model = std::move(model);
    m_shown = desc;
    m_shownColour = colour;
    // Building the model must not count as a long frame.
    if (kxTimer* timer = GetFrontEndDevices().timer)
        timer->Reset();
}

void kxCarPreview::SelectCar(int32_t index, int32_t colour)
{
    // While a car is forced a selection is dropped, not remembered. Selecting the same car and
    // colour again does not rebuild the model.
    if (HasForcedCar() || (index == m_currentIndex && colour == m_currentColour))
        return;
    if (index < 0 || index >= GetCarCount())
        return;
    // The colour comes from the settings file or a peer: a skin the car lacks is skin 0.
    const kxVehicleDesc* desc = m_cars[static_cast<size_t>(index)];
    // SetCar makes the same test, but the corrected colour is needed here too, since
    // m_currentColour is kept and used again by ReleaseForcedCar.
    if (colour < 0 || colour >= static_cast<int32_t>(desc->skins.size()))
        colour = 0;
    m_currentIndex = index;
    m_currentColour = colour;
    SetCar(desc, colour);
}

bool kxCarPreview::ForceCar(int32_t vehicleHash, int32_t colour)
{
    // Only the hash is compared: forcing the same car again changes nothing, even with another
    // colour.
    if (vehicleHash == m_forcedCar)
        return false;
    // m_currentIndex and m_currentColour are left alone, so the player's choice survives the
    // forced car.
    m_forcedCar = vehicleHash;
    SetCar(CatalogueEntry(FindVehicleIndex(vehicleHash, true)), colour);
    return true;
}

bool kxCarPreview::ReleaseForcedCar()
{
    if (!HasForcedCar())
        return false;
    m_forcedCar = -1;
    // Nothing was chosen yet (an empty car list): the forced model stays until a choice.
    if (m_currentIndex >= 0 && m_currentIndex < GetCarCount())
        SetCar(m_cars[static_cast<size_t>(m_currentIndex)], m_currentColour);
    return true;
}

void kxCarPreview::Turn(float frameTime, const kxVector2& pointer, bool buttonDown, bool buttonPressed,
                        float mouseMoveX)
{
    // A drag has to begin inside the preview and below the band of kDragBand at its top. It then
    // goes on outside the area until the button is released.
    if (buttonPressed && pointer.x >= m_placement.x && pointer.x <= m_placement.x + m_size.x &&
        pointer.y >= m_placement.y + kDragBand && pointer.y <= m_placement.y + m_size.y)
        m_drag = true;
    if (!buttonDown)
        m_drag = false;
    // The turn grows with the square of the movement, and the sign is put back because squaring
    // loses it: a move of 4 turns by 16 * kDragScale, a move of -4 by as much the other way.
    if (buttonDown && m_drag)
        m_angle -= static_cast<float>(Sign(mouseMoveX)) * mouseMoveX * mouseMoveX * kDragScale;
    else
        m_angle += frameTime;
}

void kxCarPreview::Render(float frameTime)
{
    kxInput* input = GuiInput();
    const float moveX = input ? input->GetMouseMotion()[0] : 0.0f;
    Turn(frameTime, GuiPointer(), GuiIsDown(kLeftButton), GuiWasPressed(kLeftButton), moveX);
    if (!m_video || !m_target)
        return;
    m_video->PushRenderTarget(m_target.get());
    m_video->PushDepthStencil(m_depth.get());
    m_video->BeginScene();
    // The background is cleared to alpha 0, so only the car covers the panel when the picture is
    // blended over it.
    m_video->Clear(kxClear_Target | kxClear_Depth | kxClear_Stencil, VideoColour{0.0f, 0.0f, 0.0f, 0.0f}, 1.0f, 0);
    DrawModel();
    m_video->EndScene();
    m_video->PopDepthStencil();
    m_video->PopRenderTarget();
}

void kxCarPreview::DrawModel()
{
    // The car is drawn with the game screen's world and renderer, so without a game screen the
    // picture stays empty.
    kxGameScreen* screen = kxGameScreen::Get();
    if (!screen || !m_shown || !m_model)
        return;
    m_camera.SetFieldOfView(kFieldOfView);
    m_camera.SetViewport({0, 0, static_cast<int32_t>(m_size.x), static_cast<int32_t>(m_size.y)});
    m_camera.Update();
    kxWorldScene& world = screen->GetWorld();
    m_video->SetViewport(&world, ViewRect{0.0f, 0.0f, m_size.x, m_size.y}, 0.0f, 1.0f);
    screen->SetViewProjection(m_camera);
    if (kxWorldRender* renderer = world.GetRenderer())
        renderer->UpdateConstants(m_camera);

    // The distance follows the box's diagonal, so large and small cars fill a similar part of the
    // picture. Half extents of 1, 0.5 and 1 give sides of 2, 1 and 2, a diagonal of 3 and a z of
    // -12.
    const kxVector3 size = m_shown->boxHalfExtents * 2.0f;
    const float length = std::sqrt(size.x * size.x + size.y * size.y + size.z * size.z);
    kxMatrix4 placement;
    MatrixFromQuaternionAndPosition(placement, QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, m_angle),
                                    {0.0f, kModelDrop, -kDistancePerSize * length});
    m_shown->RenderAllPasses(placement, *m_model, m_shownColour, m_video);
}
