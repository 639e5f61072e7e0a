#include "script/race/MinimapProjection.h"

#include "engine/input/Input.h"
#include "engine/math/Camera.h"
#include "render/Texture.h"
#include "world/game/GameScreen.h"
#include "world/game/GameServices.h"
#include "world/game/ScriptGame.h"

#include <algorithm>

namespace
{
constexpr float kOverlayWidth = 800.0f;
constexpr float kOverlayHeight = 600.0f;
// Half the side of the square around the map's centre inside which points are drawn.
constexpr float kEdge = 58.0f;
} // namespace

void ProjectToMinimap(const kxMinimapView& view, const kxVector3& p, float& x, float& y)
{
    // 1. The map's centre in the overlay.
    const float centreX = kOverlayWidth - view.maskWidth * 0.5f;
    const float centreY = kOverlayHeight - view.maskHeight * 0.5f;

    // 2. The camera in map units.
    const float cameraX = (view.cameraPosition.x - view.originX) / view.scaleX;
    const float cameraZ = (view.cameraPosition.z - view.originZ) / view.scaleZ;

    // 3. The camera's heading on the ground; straight down counts as (0, 0, 1).
    kxMatrix3 rotation;
    MatrixFromQuaternion(rotation, view.cameraRotation);
    kxVector3 heading = rotation.Transposed().Row(2);
    heading.y = 0.0f;
    heading.Normalize();
    kxMatrix3 basis;
    BasisFromDirectionWorldUp(heading, basis);
    const float a = -basis.m[0][0];
    const float b = -basis.m[0][2];
    const float c = -basis.m[2][0];
    const float d = -basis.m[2][2];

    // 4. The point relative to the camera, in map units (z grows downwards on the map).
    const float px = (p.x - view.originX) / view.scaleX;
    const float pz = (p.z - view.originZ) / view.scaleZ;
    const float dx = px - cameraX;
    const float dz = cameraZ - pz;

    // 5. and 6. Into map pixels, turned with the heading.
    const float sx = view.mapWidth * 0.5f * dx;
    const float sz = view.mapHeight * 0.5f * dz;
    const float turnedX = a * sx + c * sz;
    const float turnedY = b * sx + d * sz;

    // 7. Onto the square around the centre.
    x = centreX + std::clamp(turnedX, -kEdge, kEdge);
    y = centreY + std::clamp(turnedY, -kEdge, kEdge);
}

kxMinimapView CurrentMinimapView()
{
    kxMinimapView view;
    kxGameScreen* screen = kxGameScreen::Get();
    if (!screen)
        return view;
    const kxMinimapFrame& frame = screen->minimapFrame;
    view.originX = frame.originX;
    view.originZ = frame.originZ;
    view.scaleX = frame.scaleX;
    view.scaleZ = frame.scaleZ;
    if (kxGameCamera* camera = screen->GetGameCamera())
    {
        view.cameraPosition = camera->GetCamera().GetPosition();
        view.cameraRotation = camera->GetCamera().GetOrientation();
    }
    if (kxScriptGame* game = screen->GetCurrentGame())
    {
        if (game->minimapMask)
        {
            view.maskWidth = game->minimapMask->GetWidth();
            view.maskHeight = game->minimapMask->GetHeight();
        }
        if (game->minimap)
        {
            view.mapWidth = game->minimap->GetWidth();
            view.mapHeight = game->minimap->GetHeight();
        }
    }
    return view;
}

void ProjectToMinimap(const kxVector3& p, float& x, float& y)
{
    ProjectToMinimap(CurrentMinimapView(), p, x, y);
}

bool IsConfirmKeyDown(kxInput& input)
{
    for (int32_t code : {156, 28, 57})
    {
        if (input.WasPressed(code))
            return true;
    }
    return false;
}
