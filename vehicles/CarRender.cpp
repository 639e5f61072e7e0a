// The car's drawing extras and the per-tick steps that feed the game camera and the race: the
// name tag over other players' cars in a network game, the camera's speed-dependent field of
// view, the checkpoint countdown; and the catalogue preview's drawing of a vehicle model.
#include "vehicles/Car.h"

#include "engine/Engine.h"
#include "engine/Font.h"
#include "engine/Overlay.h"
#include "engine/math/Camera.h"
#include "render/MeshInstance.h"
#include "vehicles/EntityCamera.h"
#include "vehicles/VehicleDesc.h"
#include "vehicles/drivers/Driver.h"
#include "world/WorldMessages.h"
#include "world/game/GameScreen.h"
#include "world/game/ScriptGame.h"

namespace
{
constexpr int32_t kNameTagPass = 13;
constexpr float kNameTagRange = 2000.0f;
constexpr float kNameTagFadeStart = 1500.0f;
constexpr float kNameTagLift = 50.0f;
// No anchoring: the position is the text's top-left corner.
constexpr int32_t kUnanchored = 9;

constexpr float kDegrees = 3.14159265f / 180.0f;
constexpr float kSlowFieldOfView = 40.0f * kDegrees;
constexpr float kFastFieldOfView = 100.0f * kDegrees;
constexpr float kFixedFieldOfView = 75.0f * kDegrees;
// Camera modes up to this one follow the speed.
constexpr int32_t kLastSpeedMode = 9;

constexpr int32_t kFirstPreviewPass = 1;
constexpr int32_t kLastPreviewPass = 30;

kxEntityCamera* CarGameEntityCamera()
{
    kxGameScreen* screen = kxGameScreen::Get();
    return screen ? dynamic_cast<kxEntityCamera*>(screen->GetGameCamera()) : nullptr;
}
} // namespace

// --- The name tag ---

void kxCar::DrawNameTag(const kxRenderPass& pass)
{
    kxGameScreen* screen = kxGameScreen::Get();
    // The host runs a network client to itself, so this holds for every network game.
    if (pass.pass != kNameTagPass || !screen || !screen->GetNetworkClient() || !pass.camera)
        return;
    if (m_nameLabel.IsEmpty() || IsLocalPlayerCar())
        return;
    kxOverlay* overlay = screen->GetEngine().GetOverlay();
    kxFont* font = screen->GetEngine().GetFont();
    if (!overlay || !font)
        return;
    const kxVector3 position = GetPosition();
    const float distance = VectorLength(position - pass.camera->GetPosition());
    if (distance >= kNameTagRange)
        return;
    const kxVector2 centre = pass.camera->Project(position);
    const float width = font->StringWidth(m_nameLabel);
    const float alpha = Lerp(1.0f, 0.0f, (distance - kNameTagFadeStart) * 0.002f);
    overlay->DrawStringAligned(m_nameLabel, font, kxVector2(centre.x - width * 0.5f, centre.y - kNameTagLift),
                               kUnanchored, kxColour(1.0f, 1.0f, 1.0f, alpha), overlay->GetAlphaShader(), false);
}

// --- Per-tick steps ---

// Only a camera bound to the car itself follows its speed; a player's camera follows the
// player record.
void kxCar::PushCameraFieldOfView(float dt, float speed)
{
    kxEntityCamera* camera = CarGameEntityCamera();
    if (!camera || camera->GetTargetId() != GetId())
        return;
    if (camera->GetMode() > kLastSpeedMode)
    {
        camera->SetFieldOfView(kFixedFieldOfView);
        return;
    }
    const float fast = speed * 0.36f * 0.004f;
    const float wanted = Lerp(kSlowFieldOfView, kFastFieldOfView, fast * fast);
    camera->SetFieldOfView(Lerp(camera->GetFieldOfView(), wanted, 2.0f * dt));
}

void kxCar::PlaceAtRest(const kxVector3& position, const kxQuaternion& orientation)
{
    PlaceAt(position, orientation, kxVector3());
}

// --- The catalogue preview ---

void kxVehicleDesc::RenderPass(const kxMatrix4& matrix, int32_t pass, kxMeshInstance& model) const
{
    kxMatrix4 placed = matrix;
    placed.m[3][1] += boxCentre.y - boxHalfExtents.y;
    model.DrawAt(placed, pass, 0);
}

void kxVehicleDesc::RenderAllPasses(const kxMatrix4& matrix, kxStaticMeshInstance& model, int32_t skinIndex,
                                    kxVideo* video) const
{
    if (!chassisMeshes.empty() && skinIndex >= 0 && skinIndex < static_cast<int32_t>(skins.size()))
        model.FindOrLoadMesh(video, chassisMeshes[0], skins[static_cast<size_t>(skinIndex)].text);
    for (int32_t pass = kFirstPreviewPass; pass <= kLastPreviewPass; ++pass)
        RenderPass(matrix, pass, model);
}
