// kxGameScreen: the main-loop process "Game" that plays the game.
//
// The program builds exactly one at start-up and keeps it until it ends; nearly every game
// object reaches the game scene, the world, the game camera and the current game through it
// (kxGameScreen::Get). It owns the game's entity scene (ids from 1000), the three per-frame
// channels (kxUserInput, kxUpdate, kxFinalUpdate) listening to it, the world scene with its
// nine loading steps, the network transports of a running network game, the pause and
// mission-start hold with their fades, the motion-blur targets and the shared render resources
// and text styles it builds once.
//
// A game: the loading screen calls ResetGame, clears the loaded flag and calls RunLoadStep once
// per frame until the flag is set (the world itself is read for the first game only); then
// ClearDecalRing, the first free id, a new kxScriptGame as the current game. Each frame Update
// runs the world's fixed step (or, paused or holding, only the input step) and the per-frame
// work after it. EndGame leaves the game.
//
// The one thing to know: the screen sets engine MLP flag bit 0, so the engine leaves the input
// step to it: input is sampled once per fixed tick, inside the world's FixedStep. Main thread
// only.
#pragma once

#include "engine/ConsoleCommand.h"
#include "engine/MLP.h"
#include "engine/scene/Channel.h"
#include "render/ShaderParams.h"
#include "render/Video.h"
#include "world/WorldScene.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class kxCamera;
class kxClientScene;
class kxGameScreenCommands;
class kxWriteStream;
class kxEngine;
class kxEnvironment;
class kxFont;
class kxGameCamera;
class kxGameServices;
class kxMissionScripts;
class kxNetClient;
class kxNetServer;
class kxScriptGame;
class kxServerScene;
class kxStaticMeshInstance;
class kxTexture;
class kxWorldServices;

// The entity ids of the racer descriptions of the next race (the quick start, the front end's
// game starts and PCPATH fill it; the create-player nodes read it; EndGame empties it).
std::vector<int32_t>& GlobalPlayerList();

// Whether blood is shown (language text 666 is not "No blood").
extern uint8_t BloodEnabled;

// The game's text styles, built by the game screen (none without a video device).
extern kxFont* TextStyleB14;
extern kxFont* TextStyleA22Digits;
extern kxFont* TextStyleA10;
extern kxFont* TextStyleA9;
extern kxFont* TextStyleA27;
extern kxFont* TextStyleA19;
extern kxFont* TextStyleA45Bold;
extern kxFont* TextStyleA100Bold;
extern kxFont* TextStyleB8;
extern kxFont* TextStyleB10;
extern kxFont* TextStyleB12;
extern kxFont* TextStyleB15;
extern kxFont* TextStyleB20;

// How world positions map onto the minimap: (world x - origin x) / scale x and
// (world z - origin z) / scale z are map units.
struct kxMinimapFrame
{
    float originX = 0.0f;
    float originZ = 0.0f;
    float scaleX = 1.0f;
    float scaleZ = 1.0f;
};

class kxGameScreen : public kxMLP, public kxVideoListener, public kxTickReceiver
{
public:
    static constexpr int32_t kFirstEntityId = 1000;
    // Seconds a network game's peer may be silent while the game runs: a participant whose
    // host says nothing for that long (frozen, or its network gone with the connection left
    // open) leaves the game, and a host drops a participant silent that long. Every peer sends
    // at least a keep-alive a second, so only a stopped one falls silent; the lobby and the
    // loading screen keep their own rules.
    static constexpr float kNetSilenceSeconds = 7.0f;
    // The game camera's modes that the testers' keys move.
    static constexpr int32_t kMapCameraMode = 15;
    static constexpr int32_t kFreeCameraMode = 16;
    // A step takes the world and the shared cursor and returns its progress; exactly 1.0 ends it.
    using LoadStep = std::function<float(kxWorldScene&, int32_t& cursor)>;

    // The one game screen; none before it is built.
    static kxGameScreen* Get();

    // video may be null (no render resources, text styles or blur); null services, world
    // services or scripts give the do-nothing answers.
    kxGameScreen(kxEngine& engine, kxVideo* video, kxGameServices* services, kxWorldServices* worldServices,
                 kxMissionScripts* scripts);
    ~kxGameScreen() override;

    // Once per input step: kxUserInput with the length of the last physics step, then the
    // mission-start hold (any key ends it), Pause (not on a network client), Escape (the main
    // menu over the game) and, in test mode, the testers' keys.
    void Input() override;
    // The world view (or the blurred image) with the object passes, then the overlays.
    void Render() override;
    // UpdateFrame with the engine's raw frame time.
    void Update() override;
    // The per-frame update for a frame of dt seconds.
    void UpdateFrame(float dt);
    void Open() override;
    void Close() override;

    void OnDeviceLost(kxVideo* video) override;
    void OnDeviceReset(kxVideo* video) override;

    // --- Drawing (world/GameScreenRender.cpp) ---

    // Viewport, game camera, clear, "View" and "Proj", then the world with its sky and the
    // object passes first .. first + count - 1 (kxWorldScene::RenderView).
    void RenderWorldView(int32_t first, int32_t count);
    // "View" and "Proj", then the object passes first .. first + count - 1.
    void RenderPassRange(int32_t first, int32_t count);
    // Node graphs, the pause dimming and text, the visibility blocks.
    void RenderOverlays();
    // The camera's "View" and "Proj" into the world's shader parameters (the HUD arrow and the
    // race's prize draw with cameras of their own, then put the game camera's back).
    void SetViewProjection(const kxCamera& camera);
    // The boost meter's blur amount (0.99 or below blurs). Not stored while the option is off
    // or a target is missing; when blur starts, the blurred image starts from a sharp view.
    void SetMotionBlur(float amount);
    // MOTIONBLUR: the amount stored as it is, but refused (false) while a target is missing.
    bool ForceMotionBlur(float amount);
    // The sky into the six faces of the world's cube map, following the camera's orientation.
    void RenderEnvironmentCube(const kxCamera& camera);
    // The orientation of cube face 0..5 for a camera orientation.
    static kxQuaternion CubeFaceOrientation(const kxQuaternion& cameraOrientation, int32_t face);

    // The top-down images the testers bake: the map ("GeneratedMap.TGA", passes 1..31 on blue,
    // the world's proportions) and the shadow ("GeneratedShadow.TGA", 2048 square, passes 0..31
    // on white). False, with a log line, when the world is empty or a target cannot be made.
    enum class Bake
    {
        Map,
        Shadow,
    };
    bool BakeTopDown(Bake bake);
    // The bake's picture without the file: its size and pixels (0xAARRGGBB) as read back, top
    // row first. With worldOnly only the world's own geometry is drawn (the world renderer's
    // batches of each pass), none of the entities: no cars, lamps, gates or HUD. False, with a
    // log line naming the file, as BakeTopDown.
    bool RenderTopDown(Bake bake, VideoSize& size, std::vector<uint32_t>& pixels, bool worldOnly = false);
    // The bake's image size for world half extents x and z (zero for an empty world).
    static VideoSize BakeSize(Bake bake, float halfX, float halfZ);
    // An uncompressed 32-bit TGA, rows bottom-up; pixels as read back, top row first.
    static void WriteTopDownImage(kxWriteStream& stream, int32_t width, int32_t height,
                                  const std::vector<uint32_t>& pixels);

    // --- Loading and games ---

    // One call of the current loading step; the overall progress. Once every step is done
    // (for the whole program run) it frames the minimap on the world's box, sets the loaded
    // flag and returns 1.0.
    float RunLoadStep();
    // Replaces the step list (tools and tests); the index and cursor start again at 0.
    void ReplaceLoadSteps(std::vector<LoadStep> steps);
    bool IsLoaded() const { return m_loaded; }
    void SetLoaded(bool loaded) { m_loaded = loaded; }
    // kxGameReset and then kxTriggerDestroy (payload 0) to the whole game scene.
    void ResetGame();
    // Leaves the game: no resume entry, the scene reset, the transports closed, the racer
    // descriptions of the player list deleted.
    void EndGame();
    // Expires every decal of the decal ring.
    void ClearDecalRing();

    // --- The tick (kxTickReceiver) ---

    void StepInput(float tick) override;
    void BroadcastUpdate(float tick) override;
    void BroadcastFinalUpdate(float tick) override;
    // Paused or holding at the start.
    bool TicksStopped() const override { return paused || holding; }
    int32_t GetFrameCounter() const override;

    // --- What the game reads and writes ---

    kxServerScene& GetScene() { return *m_scene; }
    kxWorldScene& GetWorld() { return m_world; }
    kxEngine& GetEngine() { return m_engine; }
    kxVideo* GetVideo() const { return m_video; }
    kxGameServices& GetServices() { return *m_services; }
    kxMissionScripts* GetMissionScripts() const { return m_scripts; }
    kxChannel& GetUserInputChannel() { return m_userInput; }
    kxChannel& GetUpdateChannel() { return m_updateChannel; }
    kxChannel& GetFinalUpdateChannel() { return m_finalUpdate; }
    // The environment of the current area (sky, lights, fog, flare); a default one until a
    // mission loads an area.
    kxEnvironment& GetEnvironment() { return *m_environment; }
    // Releases the environment and makes a new default one (each game's loading).
    void ResetEnvironment();
    kxShaderParams& GetParams() { return m_params; }
    kxShaderParams* GetWorldParams() const { return m_worldParams; }

    // The game camera of the running game (none between games); found by its id.
    kxGameCamera* GetGameCamera() const;
    void SetGameCamera(kxGameCamera* camera);
    // The running game; it clears itself here when it goes.
    kxScriptGame* GetCurrentGame() const { return m_currentGame; }
    void SetCurrentGame(kxScriptGame* game) { m_currentGame = game; }

    // Network: the screen owns the transports from here on; the scenes stay their owner's.
    void SetNetworkClient(std::unique_ptr<kxNetClient> client, kxClientScene* clientScene);
    void SetNetworkServer(std::unique_ptr<kxNetServer> server, kxServerScene* hostScene);
    // Hands a transport back (a session that goes on after its game); the screen has none then.
    std::unique_ptr<kxNetClient> TakeNetworkClient();
    std::unique_ptr<kxNetServer> TakeNetworkServer();
    kxNetClient* GetNetworkClient() const { return m_client.get(); }
    kxClientScene* GetClientScene() const { return m_clientScene; }
    kxNetServer* GetNetworkServer() const { return m_server.get(); }
    kxServerScene* GetHostScene() const { return m_hostScene; }

    // The blur targets (none while the motion-blur option is off or they could not be made).
    kxTexture* GetBlurTargetA() const { return m_blurA.get(); }
    kxTexture* GetBlurTargetB() const { return m_blurB.get(); }

    bool lobbyGame = false;
    bool paused = false;
    float pauseFade = 0.0f;
    // The mission-start hold: the listed entities keep receiving kxUpdate while it lasts.
    bool holding = false;
    float holdFade = 0.0f;
    std::vector<int32_t> holdList;
    // Every frame time handed to the world and the input step is multiplied by it.
    float gameTimeScale = 1.0f;
    // The next update redraws the environment cube map.
    bool cubeMapRequest = false;
    // Blur is active at 0.99 or below.
    float motionBlur = 1.0f;
    kxMinimapFrame minimapFrame;
    // The scene's id counter as it stood once the world was loaded; games start from it.
    int32_t firstFreeId = kFirstEntityId;

private:
    void FrameMinimapOnWorld();
    class RenderHooks;

    void BuildRenderResources();
    void BuildTextStyles();
    static float Approach(float fade, bool on, float dt);

    // The per-frame work after the camera update that belongs to the world renderer, the
    // visibility set and the off-screen renders.
    void ClearWorldDrawLists();
    void GatherVisibility(int32_t firstPass, int32_t passCount);
    void RedrawCubeMap();
    void AccumulateMotionBlur();
    // Passes 1 to 16 of the world view into a target.
    void RenderEarlyPassesInto(kxTexture* target);
    void TestModeKeys(float dt);
    // Turns the environment's flare direction and the selected light with the keypad.
    void EditFlareAndLight(float dt);

    // --- The testers' camera keys (world/game/GameScreenInput.cpp) ---

    // I: the player's car to its first checkpoint, at rest.
    void JumpToFirstCheckpoint();
    // Backspace and equals: the open mission editor's selected nodes to the camera's pose, or
    // Backspace to the ground below it.
    void PlaceEditorNodes();
    // The mouse turns the current camera setup; true when it applied. Modes 10 and 11 keep
    // their last orientation that still looks level enough.
    bool SteerCameraSetup();
    // The keypad moves the setup's offset (its look-at point with Shift), keypad plus and minus
    // change the field of view.
    void EditCameraSetup(float dt);
    // Mode 16: mouse look, W, A, S, D and keypad 1 and 0 move, equals and minus the far plane.
    void MoveFreeCamera(float dt);
    // Mode 15: the map view turned, zoomed with the wheel and moved over the world.
    void MoveMapCamera(float dt);
    // Keypad plus and minus; the camera's new field of view in radians.
    float ChangeFieldOfView(kxCamera& camera, float dt);

    kxEngine& m_engine;
    kxVideo* m_video;
    std::unique_ptr<kxGameServices> m_noServices;
    kxGameServices* m_services;
    kxMissionScripts* m_scripts;

    std::vector<LoadStep> m_steps;
    int32_t m_stepIndex = 0;
    int32_t m_stepCursor = 0;
    bool m_loaded = false;

    std::unique_ptr<kxServerScene> m_scene;
    // Before the world scene: its renderer keeps pointers to both until it goes.
    std::unique_ptr<kxEnvironment> m_environment;
    std::unique_ptr<RenderHooks> m_renderHooks;
    std::unique_ptr<kxNetClient> m_client;
    kxClientScene* m_clientScene = nullptr;
    bool m_hostLost = false; // the game told the services that the client's host is gone
    std::unique_ptr<kxNetServer> m_server;
    kxServerScene* m_hostScene = nullptr;
    double m_lastNetUpdate = -1.0; // when the transports were last updated (system seconds)
    kxChannel m_userInput;
    kxChannel m_updateChannel;
    kxChannel m_finalUpdate;
    kxScriptGame* m_currentGame = nullptr;
    kxWorldScene m_world;
    int32_t m_gameCameraId = 0;
    kxShaderParams m_params;
    kxShaderParams* m_worldParams = nullptr;

    std::unique_ptr<kxTexture> m_blurA;
    std::unique_ptr<kxTexture> m_blurB;
    // The cube faces are larger than a small back buffer, whose depth surface would clip them.
    std::unique_ptr<kxDepthStencil> m_cubeDepth;

    std::unique_ptr<kxEntity> m_lensFlare;
    std::unique_ptr<kxStaticMeshInstance> m_unitBox;
    std::unique_ptr<kxStaticMeshInstance> m_unitSphere;
    std::array<std::unique_ptr<kxFont>, 13> m_textStyles;
    std::unique_ptr<kxGameScreenCommands> m_commands;

    // The map view's state, made the first time it is used from the world then loaded.
    struct MapCamera
    {
        bool made = false;
        kxMatrix4 rotation;
        float zoom = 2.0f;
        float extent = 0.0f;
        kxVector3 position;
    };
    MapCamera m_mapCamera;
    // Bound by pointer to the world's "View" and "Proj" (transposed).
    kxMatrix4 m_view, m_projection;
};
