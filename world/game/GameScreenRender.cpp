// The game screen's drawing: the frame, motion blur, the environment cube map and the
// top-down bakes.
#include "world/game/GameScreen.h"

#include "engine/Engine.h"
#include "engine/Font.h"
#include "engine/Overlay.h"
#include "engine/core/Log.h"
#include "engine/files/Stream.h"
#include "engine/math/Camera.h"
#include "engine/scene/Scene.h"
#include "render/Texture.h"
#include "render/VertexBuffer.h"
#include "render/Video.h"
#include "world/Environment.h"
#include "world/VisibilitySet.h"
#include "world/WorldMessages.h"
#include "world/WorldRender.h"
#include "world/game/GameDebugFlags.h"
#include "world/game/GameServices.h"
#include "world/game/ScriptGame.h"

#include <cmath>

namespace
{
// The blur amount is the weight of the newest picture, so 1 means no trail at all. Amounts above
// this limit count as off, both in Render and in SetMotionBlur.
constexpr float kBlurOff = 0.99f;
constexpr int32_t kClearTarget = 1, kClearDepth = 2, kClearStencil = 4;
constexpr int32_t kPauseTextKey = 9900606;
// Where the pause text stands, from the middle of the screen in 800 x 600 units: a little above
// the middle, or below the lines of a race's result (whose prize caption ends 190 below it).
constexpr float kPauseTextY = -64.0f;
constexpr float kPauseTextBelowResultY = 205.0f;
// Anchor flags: horizontal and vertical centre.
constexpr int32_t kCentred = 0x12;

// The depth buffer, the viewport and the darkening rectangle of a cube face all take this edge, so
// it has to change together with the size of the world's cube map.
constexpr int32_t kCubeEdge = 512;
// The longer side of a bake in pixels; BakeSize derives the other side from the shape of the
// world.
constexpr int32_t kBakeEdge = 2048;
constexpr int32_t kBakeDepthFormat = 10; // 32-bit depth
constexpr float kBakeFar = 10000000.0f;
// The bake camera stands this far above the centre of the world's bounds. The view is
// orthographic, so the height does not change the scale, only what lies in front of the camera.
constexpr float kBakeHeight = 1000.0f;

const kxColour kWhite(1.0f, 1.0f, 1.0f, 1.0f);

// Passed as both source and destination, this copies an image texel for texel, without scaling.
kxFloatRect WholeOf(kxTexture* texture)
{
    return {0.0f, 0.0f, texture->GetWidth(), texture->GetHeight()};
}

// While the mission editor's mode is on, the nodes it edits draw their markers: kxTriggerRender
// for passes 0 to 31 (the record serves both marker payloads: its first fields are the node
// pass's).
void DrawEditorMarkers(kxScene& editorScene, kxCamera& camera)
{
    RegisterTypeName(kxTriggerRender_Type());
    for (int32_t pass = 0; pass < 32; ++pass)
    {
        kxRenderPass record;
        record.camera = &camera;
        record.pass = pass;
        // The shift is unsigned because pass 31 sets the top bit, which a signed 1 could not hold.
        record.passBit = static_cast<int32_t>(1u << pass);
        editorScene.Broadcast(kxTriggerRender_TypeId, &record, sizeof(record), 0);
    }
}
} // namespace

// The transposed matrices live in members, so the pointers given to the world's variables outlast
// this call. The next call overwrites them, so each piece of drawing with its own camera has to
// set them again first.
void kxGameScreen::SetViewProjection(const kxCamera& camera)
{
    m_view = TransposeMatrix(camera.GetView());
    m_projection = TransposeMatrix(camera.GetProjection());
    m_world.SetMatrix(g_kxViewMatrixVariable, &m_view.m[0][0]);
    m_world.SetMatrix(g_kxProjMatrixVariable, &m_projection.m[0][0]);
}

// With blur on, the picture comes from m_blurB, which AccumulateMotionBlur has to refresh
// beforehand, and only the late passes are drawn here. Otherwise passes 1 to 31 go straight to the
// screen. The overlays follow in both cases, so they are never blurred.
void kxGameScreen::Render()
{
    // The player's HUD says again in this frame whether it draws the minimap.
    if (kxScriptGame* game = GetCurrentGame())
        game->minimapDrawn = game->resultDrawn = false;
    kxOverlay* overlay = m_engine.GetOverlay();
    if (motionBlur <= kBlurOff && m_blurB && overlay)
    {
        overlay->DrawImageScaled(m_blurB.get(), WholeOf(m_blurB.get()), WholeOf(m_blurB.get()), kWhite,
                                 overlay->GetAlphaShader());
        // Passes 17 to 31 continue where RenderEarlyPassesInto stopped after pass 16. This path
        // neither updates the camera nor clears depth; RenderWorldView did both while drawing into
        // the blur target.
        RenderPassRange(17, 15);
    }
    else
        RenderWorldView(1, 31);
    RenderOverlays();
}

// Sets the viewport, updates the camera, clears, and only then hands the matrices and the pass
// range to the world. Without a video device only the passes are run.
void kxGameScreen::RenderWorldView(int32_t first, int32_t count)
{
    if (!m_video)
    {
        RenderPassRange(first, count);
        return;
    }
    // The whole picture: the 2-D screens leave the device's viewport at their own (800 x 600)
    // screen, which is only the top-left part of a larger display mode.
    const ViewRect whole{0.0f, 0.0f, static_cast<float>(m_video->GetBackBufferWidth()),
                         static_cast<float>(m_video->GetBackBufferHeight())};
    m_video->SetViewport(&m_world, whole, 0.0f, 1.0f);
    kxGameCamera* camera = GetGameCamera();
    // The update comes before SetViewProjection reads the camera, or the world would be drawn with
    // the last frame's matrices.
    if (camera)
        camera->Update();
    // Wireframe leaves gaps through which the last picture would show, so the colour is cleared as
    // well. Otherwise old colours stay until something is drawn over them.
    if (m_video->GetFlags() & kxVideo_Wireframe)
        m_video->Clear(kClearTarget | kClearDepth | kClearStencil, VideoColour{0.0f, 0.0f, 1.0f, 1.0f}, 1.0f, 0);
    else
        m_video->Clear(kClearDepth | kClearStencil, VideoColour{}, 1.0f, 0);
    // With no camera the pass range is ignored and the world is drawn with the matrices that were
    // set last.
    if (!camera)
    {
        m_world.RenderWorld(true);
        return;
    }
    SetViewProjection(camera->GetCamera());
    m_world.RenderView(&camera->GetCamera(), first, count);
}

// Draws further passes over an existing picture: no viewport change, no clear and no camera
// update. Without a camera nothing is drawn.
void kxGameScreen::RenderPassRange(int32_t first, int32_t count)
{
    kxGameCamera* camera = GetGameCamera();
    if (!camera)
        return;
    SetViewProjection(camera->GetCamera());
    m_world.RenderPasses(&camera->GetCamera(), first, count);
}

void kxGameScreen::RenderOverlays()
{
    kxGameCamera* camera = GetGameCamera();
    // The debug lines below read "View" and "Proj" through the block the viewport was last set
    // with, which a 2-D screen drawn in between may have made its own.
    if (m_video)
        m_video->SetViewport(&m_world, m_video->GetViewport(), 0.0f, 1.0f);
    if (camera)
    {
        SetViewProjection(camera->GetCamera());
        m_world.DrawNodeGraphs();
    }
    kxOverlay* overlay = m_engine.GetOverlay();
    // The black layer has half the strength of the text: a fade of 0.5 darkens the picture by a
    // quarter, and a full fade of 1 by half.
    if (pauseFade != 0.0f && overlay && m_video)
    {
        const kxFloatRect screen{0.0f, 0.0f, static_cast<float>(m_video->GetViewportWidth()),
                                 static_cast<float>(m_video->GetViewportHeight())};
        overlay->FillRect(screen, kxColour(0.0f, 0.0f, 0.0f, pauseFade * 0.5f), overlay->GetAlphaShader());
        if (TextStyleA45Bold)
        {
            const kxString text = m_engine.GetLanguage().GetString(kPauseTextKey);
            const float width = TextStyleA45Bold->StringWidth(text);
            const kxScriptGame* game = GetCurrentGame();
            // Render clears resultDrawn at the start of the frame, so it is set here only if a
            // result was drawn since. The offset scales with the viewport: at a height of 1080,
            // 205 becomes 369.
            const float y = game && game->resultDrawn ? kPauseTextBelowResultY * screen.y1 / 600.0f : kPauseTextY;
            overlay->DrawStringAligned(text, TextStyleA45Bold, kxVector2(-(width * 0.5f), y), kCentred,
                                       kxColour(1.0f, 1.0f, 1.0f, pauseFade), overlay->GetAlphaShader(), true);
        }
    }
    if (GameDebugFlags().showVisibilityDebug && camera && m_video)
        m_world.GetVisibility()->DrawBlocks(m_video, camera->GetCamera());
    // Last, over the whole picture and sharp even under motion blur.
    kxScene* editorScene = m_services->GetEditorScene();
    if (editorScene && camera)
    {
        // Set once more so that the markers do not depend on the matrices left by the drawing
        // before them.
        SetViewProjection(camera->GetCamera());
        DrawEditorMarkers(*editorScene, camera->GetCamera());
    }
}

// --- Motion blur ---

void kxGameScreen::RenderEarlyPassesInto(kxTexture* target)
{
    // The target stays bound on return; the caller has to bind the next one, or null when it is
    // done.
    m_video->SetRenderTarget(target);
    m_video->BeginScene();
    RenderWorldView(1, 16);
    m_video->EndScene();
}

// The newest view into A, then A over B with the blur amount as its weight.
void kxGameScreen::AccumulateMotionBlur()
{
    // The targets go with the device and the option; without them there is nothing to blend.
    kxOverlay* overlay = m_engine.GetOverlay();
    if (!m_video || !overlay || !m_blurA || !m_blurB || !m_blurA->IsValid() || !m_blurB->IsValid())
        return;
    // A must be complete before B is bound, because the blend below reads A as a texture.
    RenderEarlyPassesInto(m_blurA.get());
    m_video->SetRenderTarget(m_blurB.get());
    m_video->BeginScene();
    // B is not cleared, so it keeps the older pictures. With an amount of 0.25 the new view counts
    // a quarter and the old content three quarters; after four frames about 32% of the original
    // content is left. Smaller amounts therefore leave longer trails.
    overlay->DrawImageScaled(m_blurA.get(), WholeOf(m_blurA.get()), WholeOf(m_blurA.get()),
                             kxColour(1.0f, 1.0f, 1.0f, motionBlur), overlay->GetAlphaShader());
    m_video->EndScene();
    m_video->SetRenderTarget(nullptr);
}

// Without the option or valid targets the call is ignored and the old amount stays. It may draw a
// view with its own BeginScene and EndScene, so call it outside a scene.
void kxGameScreen::SetMotionBlur(float amount)
{
    if (m_services->GetMotionBlurOption() == 0 || !m_blurA || !m_blurB || !m_blurA->IsValid() || !m_blurB->IsValid())
        return;
    // Only the step from off to on fills B, for example 1.0 to 0.5 but not 0.5 to 0.3. Without it
    // the first blend would mix in whatever B held from an earlier blur.
    if (motionBlur > kBlurOff && amount <= kBlurOff && m_video)
    {
        RenderEarlyPassesInto(m_blurB.get());
        m_video->SetRenderTarget(nullptr);
    }
    motionBlur = amount;
}

// Asks only that both targets exist, and draws nothing itself. When one is missing, the amount
// stays as it was.
bool kxGameScreen::ForceMotionBlur(float amount)
{
    if (!m_blurA || !m_blurB)
    {
        kxLog::Print("MOTIONBLUR: motion blur is off in the video options");
        return false;
    }
    motionBlur = amount;
    return true;
}

// --- The environment cube map ---

void kxGameScreen::RedrawCubeMap()
{
    if (kxGameCamera* camera = GetGameCamera())
        RenderEnvironmentCube(camera->GetCamera());
}

// Combines the camera's turn, a half turn and the face's own axes into one rotation. The face must
// be 0 to 5, as it indexes the table unchecked.
kxQuaternion kxGameScreen::CubeFaceOrientation(const kxQuaternion& cameraOrientation, int32_t face)
{
    struct Face
    {
        kxVector3 direction, up;
    };
    // The entries follow the face numbers passed to GetFace. The two vertical faces take their up
    // vector along z, since one along y would be parallel to the direction and make the cross
    // product zero.
    static const Face kFaces[6] = {
        {{-1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}}, {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
        {{0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}}, {{0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
        {{0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}},  {{0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}},
    };
    const Face& f = kFaces[face];
    // For face 4, up (0, 1, 0) and direction (0, 0, 1) give side (1, 0, 0). The basis is then the
    // identity, and only the camera and the half turn remain.
    const kxVector3 side = f.up.Cross(f.direction);
    kxMatrix4 basis;
    basis.m[0][0] = side.x, basis.m[0][1] = side.y, basis.m[0][2] = side.z;
    basis.m[1][0] = f.up.x, basis.m[1][1] = f.up.y, basis.m[1][2] = f.up.z;
    basis.m[2][0] = f.direction.x, basis.m[2][1] = f.direction.y, basis.m[2][2] = f.direction.z;
    kxMatrix4 camera, halfTurn, product, result;
    MatrixFromQuaternion(camera, cameraOrientation);
    // Half a turn about y: an identity camera looks along -z, the faces are named from +z.
    MatrixFromQuaternion(halfTurn, kxQuaternion(0.0f, -1.0f, 0.0f, 0.0f));
    MatrixMultiply(product, camera, halfTurn);
    MatrixMultiply(result, product, basis);
    kxQuaternion orientation;
    orientation.FromMatrix(result);
    return orientation;
}

// Draws just the sky into the six faces, turned with the camera. The matrices of the last face
// stay set afterwards, so later drawing has to set its own.
void kxGameScreen::RenderEnvironmentCube(const kxCamera& camera)
{
    kxTexture* cube = m_world.GetCubeMap();
    kxOverlay* overlay = m_engine.GetOverlay();
    if (!m_video || !cube)
        return;
    // Made on first use and kept for later redraws. If creation fails, the cube is left as it is
    // and the next call tries again.
    if (!m_cubeDepth)
        m_cubeDepth.reset(m_video->CreateDepthStencil({kCubeEdge, kCubeEdge}, kxFormat_D24S8, false, cube));
    if (!m_cubeDepth)
        return;
    kxDepthStencil* previousDepth = m_video->GetDepthStencil();
    m_video->SetDepthStencil(m_cubeDepth.get());
    for (int32_t face = 0; face < 6; ++face)
    {
        kxTexture* surface = cube->GetFace(face);
        // Leaves the loop rather than the method, so that the target and depth buffer are still
        // restored below.
        if (!surface)
            break;
        kxCamera faceCamera;
        // A right angle on a square viewport makes the six views meet at their edges without gap
        // or overlap.
        faceCamera.SetFieldOfView(kxPi / 2.0f);
        faceCamera.SetViewport({0, 0, kCubeEdge, kCubeEdge});
        faceCamera.SetNearPlane(1.0f);
        faceCamera.SetFarPlane(camera.GetFarPlane());
        faceCamera.SetPosition(kxVector3());
        faceCamera.SetOrientation(CubeFaceOrientation(camera.GetOrientation(), face));
        faceCamera.Update();
        SetViewProjection(faceCamera);

        m_video->SetRenderTarget(surface);
        m_video->BeginScene();
        m_video->Clear(kClearDepth | kClearStencil, VideoColour{}, 1.0f, 0);
        m_environment->DrawSky(faceCamera);
        // Black at half opacity halves the brightness of the sky: 0.8 becomes 0.4.
        if (overlay)
            overlay->FillRect({0.0f, 0.0f, static_cast<float>(kCubeEdge), static_cast<float>(kCubeEdge)},
                              kxColour(0.0f, 0.0f, 0.0f, 0.5f), overlay->GetAlphaShader());
        m_video->EndScene();
    }
    m_video->SetRenderTarget(nullptr);
    m_video->SetDepthStencil(previousDepth);
}

// --- Top-down bakes ---

VideoSize kxGameScreen::BakeSize(Bake bake, float halfX, float halfZ)
{
    const float largest = halfX > halfZ ? halfX : halfZ;
    // A world without extent gives 0 x 0, which RenderTopDown rejects.
    if (!(largest > 0.0f) || !std::isfinite(largest))
        return {0, 0};
    // Always square, to match the square view that RenderTopDown sets up for the shadow.
    if (bake == Bake::Shadow)
        return {kBakeEdge, kBakeEdge};
    // The image's width runs along the world's z axis and its height along x.
    return {static_cast<int32_t>(kBakeEdge * halfZ / largest), static_cast<int32_t>(kBakeEdge * halfX / largest)};
}

void kxGameScreen::WriteTopDownImage(kxWriteStream& stream, int32_t width, int32_t height,
                                     const std::vector<uint32_t>& pixels)
{
    // Starts the 18-byte TGA header; the 2 marks an uncompressed true-colour image.
    const uint8_t header[8] = {0, 0, 2, 0, 0, 0, 0, 0};
    stream.Write(header, sizeof(header));
    stream.WriteInt16(0);
    stream.WriteInt16(0);
    stream.WriteInt16(static_cast<int16_t>(width));
    stream.WriteInt16(static_cast<int16_t>(height));
    stream.WriteByte(32);
    stream.WriteByte(0);
    // The zero descriptor byte means that the image starts at its bottom row, so the last row is
    // written first. For 4 x 3 pixels the first one written is index 8.
    for (int32_t row = height - 1; row >= 0; --row)
        for (int32_t x = 0; x < width; ++x)
            stream.WriteUInt32(pixels[static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(x)]);
}

bool kxGameScreen::BakeTopDown(Bake bake)
{
    const char* file = bake == Bake::Map ? "GeneratedMap.TGA" : "GeneratedShadow.TGA";
    VideoSize size;
    std::vector<uint32_t> pixels;
    // Rendering comes before the file is opened, so a failed bake leaves an earlier image alone.
    // RenderTopDown has already logged the reason.
    if (!RenderTopDown(bake, size, pixels))
        return false;
    kxFileWriteStream stream{kxString(file)};
    WriteTopDownImage(stream, size.width, size.height, pixels);
    if (!stream.Close())
    {
        kxLog::Print("%hs not written: the file could not be written", file);
        return false;
    }
    return true;
}

// Draws the world from above into a temporary target and reads it back. The device's depth buffer
// and the world's render camera are borrowed and have to be put back before the local objects go.
// The size is written even when the call fails.
bool kxGameScreen::RenderTopDown(Bake bake, VideoSize& size, std::vector<uint32_t>& pixels, bool worldOnly)
{
    const char* file = bake == Bake::Map ? "GeneratedMap.TGA" : "GeneratedShadow.TGA";
    const kxBox& bounds = m_world.GetBounds();
    const float hx = bounds.halfExtents.x, hz = bounds.halfExtents.z;
    size = BakeSize(bake, hx, hz);
    kxGameCamera* gameCamera = GetGameCamera();
    if (size.width <= 0 || size.height <= 0 || !m_video || !gameCamera)
    {
        kxLog::Print("%hs not written: there is no world to bake", file);
        return false;
    }

    TextureDesc desc;
    desc.format = kxFormat_X8R8G8B8;
    desc.kind = kxTexture_2D;
    desc.imageWidth = desc.width = size.width;
    desc.imageHeight = desc.height = size.height;
    desc.levels = 1;
    desc.renderTarget = true;
    std::unique_ptr<kxTexture> target(m_video->CreateTexture(desc));
    std::unique_ptr<kxDepthStencil> depth(
        target ? m_video->CreateDepthStencil(size, kBakeDepthFormat, false, target.get()) : nullptr);
    if (!target || !target->IsValid() || !depth)
    {
        kxLog::Print("%hs not written: the render target could not be made", file);
        return false;
    }
    kxDepthStencil* previousDepth = m_video->GetDepthStencil();
    m_video->SetRenderTarget(target.get());
    m_video->SetDepthStencil(depth.get());

    // A copy, so the game's own camera keeps its pose and lens.
    kxCamera camera = gameCamera->GetCamera();
    const float largest = hx > hz ? hx : hz;
    camera.SetOrthographic(true);
    // The view has the same proportions as the image, so pixels stay square: half extents of 500
    // and 1000 show 2000 x 1000 units on 2048 x 1024 pixels.
    if (bake == Bake::Map)
        camera.SetOrthographicSize(2.0f * hz, 2.0f * hx);
    else
        camera.SetOrthographicSize(2.0f * largest, 2.0f * largest);
    camera.SetFarPlane(kBakeFar);
    camera.SetPosition(bounds.centre + kxVector3(0.0f, kBakeHeight, 0.0f));
    kxMatrix4 look;
    // Read by columns, the camera's right is the world's z, its up is x and its back is y. As an
    // identity camera looks along -z, this one looks straight down.
    look.m[0][0] = 0.0f, look.m[0][1] = 1.0f, look.m[0][2] = 0.0f;
    look.m[1][0] = 0.0f, look.m[1][1] = 0.0f, look.m[1][2] = 1.0f;
    look.m[2][0] = 1.0f, look.m[2][1] = 0.0f, look.m[2][2] = 0.0f;
    kxQuaternion orientation;
    orientation.FromMatrix(look);
    camera.SetOrientation(orientation);
    camera.Update();

    // The map covers passes 1 to 31; the shadow also takes pass 0.
    const int32_t first = bake == Bake::Map ? 1 : 0;
    const int32_t count = bake == Bake::Map ? 31 : 32;
    kxCamera* previousRenderCamera = m_world.renderCamera;
    m_world.renderCamera = &camera;
    // The lists still hold what an earlier view gathered, so they are emptied before the bake
    // camera's objects go in. The buffers are filled after gathering and before drawing.
    m_world.GetRenderer()->ClearDrawLists();
    m_world.GetVisibility()->GatherVisible(&camera, first, count);
    m_world.GetRenderer()->FillDynamicBuffers();
    SetViewProjection(camera);

    const VideoColour clear =
        bake == Bake::Map ? VideoColour{0.0f, 0.0f, 1.0f, 1.0f} : VideoColour{1.0f, 1.0f, 1.0f, 1.0f};
    m_video->BeginScene();
    m_video->Clear(kClearTarget | kClearDepth | kClearStencil, clear, 1.0f, 0);
    // World only: the ground and the passes run with an empty entity list, so no entities are
    // handed to RenderObjects.
    if (worldOnly)
    {
        m_world.RenderWorld(true);
        const std::vector<kxEntity*> none;
        for (int32_t pass = first; pass < first + count; ++pass)
        {
            kxRenderPass payload;
            payload.camera = &camera;
            payload.pass = pass;
            payload.passBit = static_cast<int32_t>(1u << pass);
            m_world.RenderObjects(payload, none);
        }
    }
    else
        m_world.RenderFull(&camera, first, count);
    m_video->EndScene();
    // The bake camera is a local, so the world must not keep its address after this method
    // returns.
    m_world.renderCamera = previousRenderCamera;

    // The size check matters to WriteTopDownImage, which indexes the pixels by width and height
    // without checking.
    const bool read = m_video->ReadRenderTarget(target.get(), pixels) &&
                      pixels.size() == static_cast<size_t>(size.width) * static_cast<size_t>(size.height);
    // Restored before the result is looked at, so a failed read also leaves the device as it
    // should be, with neither temporary surface bound when it is destroyed.
    m_video->SetRenderTarget(nullptr);
    m_video->SetDepthStencil(previousDepth);
    if (!read)
    {
        kxLog::Print("%hs not written: the image could not be read back", file);
        return false;
    }
    return true;
}
