/*
 * Builds the game's scene, world, fonts and channels once, then drives them every frame.
 * UpdateFrame feeds the network transports, moves the fades, runs the world's fixed step with the
 * screen itself as tick receiver, and then prepares the draw lists for the camera as the ticks
 * left it. The ticks come back through StepInput, BroadcastUpdate and BroadcastFinalUpdate; Input
 * handles the keys of one input step and sets the paused and holding flags that decide whether the
 * next frame ticks at all. The world renderer reaches the game through RenderHooks, which looks up
 * the camera and player on each call instead of keeping pointers to them. Loading advances one
 * step call at a time, and ResetGame, EndGame and the destructor take the game apart in an order
 * that the raw pointers between these objects depend on.
 */
#include "world/game/GameScreen.h"

#include "engine/Engine.h"
#include "engine/Font.h"
#include "engine/core/CommandLine.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/input/KeyCodes.h"
#include "engine/math/Camera.h"
#include "engine/net/ClientScene.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetLogLimiter.h"
#include "engine/net/NetServer.h"
#include "engine/net/ServerScene.h"
#include "engine/scene/Entity.h"
#include "engine/sound/Audio.h"
#include "engine/sound/VolumeGroup.h"
#include "render/FontAtlas.h"
#include "render/MeshInstance.h"
#include "render/Texture.h"
#include "world/Environment.h"
#include "world/VisibilitySet.h"
#include "world/WorldMessages.h"
#include "world/WorldRender.h"
#include "world/game/Game.h"
#include "world/game/GameDebugFlags.h"
#include "world/game/GameScreenCommands.h"
#include "world/game/GameServices.h"
#include "world/game/ScriptGame.h"
#include "world/game/Tank.h"

#include <algorithm>

namespace
{
// Set by the constructor and cleared by the destructor; Get hands it out unchecked, so callers
// outside the screen's lifetime receive null.
kxGameScreen* g_gameScreen = nullptr;

// UpdateFrame raises the engine's smoothing depth by one per frame up to this. Close puts it back
// to 1, so nine updates after that it is at 10 again.
constexpr int32_t kSmoothingDepthLimit = 10;
// First pass and number of passes, not first and last: 1 and 31 cover passes 1 to 31 and leave out
// pass 0.
constexpr int32_t kFirstObjectPass = 1;
constexpr int32_t kObjectPassCount = 31;

// Language keys of the two faces of the text styles.
constexpr int32_t kFaceA = 555661;
constexpr int32_t kFaceB = 555662;
constexpr int32_t kBloodText = 666;

// One row per font: BuildTextStyles creates the font from it and publishes the pointer, and the
// destructor walks the same rows to take the pointers back.
struct TextStyle
{
    // Address of the public TextStyle pointer, so that the table can both set and clear it.
    kxFont** global;
    int32_t faceKey;
    int32_t points;
    bool bold;
    float glow;
    float spacing;
    bool digitsOnly;
};

// A row's position is also its index in m_textStyles, which has 13 places. A new row needs that
// array enlarged too, or BuildTextStyles writes past its end.
const TextStyle kTextStyles[] = {
    {&TextStyleB14, kFaceB, 14, false, 0.0f, 0.0f, false},
    {&TextStyleA22Digits, kFaceA, 22, false, 0.0f, 3.0f, true},
    {&TextStyleA10, kFaceA, 10, false, 0.0f, 2.0f, false},
    {&TextStyleA9, kFaceA, 9, false, 0.0f, 2.0f, false},
    {&TextStyleA27, kFaceA, 27, false, 0.0f, 4.0f, false},
    {&TextStyleA19, kFaceA, 19, false, 0.0f, 3.0f, false},
    {&TextStyleA45Bold, kFaceA, 45, true, 0.0f, 5.0f, false},
    {&TextStyleA100Bold, kFaceA, 100, true, 0.0f, 10.0f, false},
    {&TextStyleB8, kFaceB, 8, true, 0.25f, 2.0f, false},
    {&TextStyleB10, kFaceB, 10, true, 0.5f, 2.0f, false},
    {&TextStyleB12, kFaceB, 12, true, 0.25f, 2.0f, false},
    {&TextStyleB15, kFaceB, 15, true, 1.0f, 3.0f, false},
    {&TextStyleB20, kFaceB, 20, true, 1.0f, 4.0f, false},
};
} // namespace

// The list is made on the first call, so it can be filled before a game screen exists. It holds
// ids only; EndGame deletes the entities behind them.
std::vector<int32_t>& GlobalPlayerList()
{
    static std::vector<int32_t> list;
    return list;
}

// Starts as shown; the constructor overwrites it once the language texts can be read.
uint8_t BloodEnabled = 1;

kxFont* TextStyleB14 = nullptr;
kxFont* TextStyleA22Digits = nullptr;
kxFont* TextStyleA10 = nullptr;
kxFont* TextStyleA9 = nullptr;
kxFont* TextStyleA27 = nullptr;
kxFont* TextStyleA19 = nullptr;
kxFont* TextStyleA45Bold = nullptr;
kxFont* TextStyleA100Bold = nullptr;
kxFont* TextStyleB8 = nullptr;
kxFont* TextStyleB10 = nullptr;
kxFont* TextStyleB12 = nullptr;
kxFont* TextStyleB15 = nullptr;
kxFont* TextStyleB20 = nullptr;

kxGameDebugFlags& GameDebugFlags()
{
    static kxGameDebugFlags flags;
    return flags;
}

// What the world renderer asks of the game: the game camera, the player, the network role and
// the debug search come from the screen; shadows, decals and sound from the layers above.
class kxGameScreen::RenderHooks : public kxWorldRenderHooks
{
public:
    explicit RenderHooks(kxGameScreen& screen) : m_screen(screen) {}

    const kxMatrix4* GetShadowView() override { return m_screen.GetServices().GetCarLightShadowView(); }
    const kxMatrix4* GetShadowProjection() override { return m_screen.GetServices().GetCarLightShadowProjection(); }
    bool HasPlayer() override { return Player() != nullptr; }
    bool PlayerInCar() override
    {
        kxPlayerRecord* player = Player();
        return player != nullptr && player->GetCar() != nullptr;
    }
    // Null between games, so the renderer's callers have to cope with having no camera.
    kxCamera* GetGameCamera() override
    {
        kxGameCamera* camera = m_screen.GetGameCamera();
        return camera ? &camera->GetCamera() : nullptr;
    }
    bool IsNetworkClient() override { return m_screen.GetNetworkClient() != nullptr; }
    // Without a sound group the sound plays at full volume, 1.0; without an audio device the call
    // does nothing.
    void PlaySound3D(const kxString& name, const kxVector3& position, float nearRange, float farRange) override
    {
        kxVolumeGroup* group = m_screen.GetServices().GetGameSoundGroup();
        if (kxAudio* audio = m_screen.GetEngine().GetAudio())
            audio->PlaySound3D(name, position, nearRange, farRange, group ? group->GetVolume() : 1.0f, nullptr);
    }
    void ExpireDecals() override { m_screen.GetServices().ExpireDecals(); }
    std::vector<kxString> GetTextureSearch() override { return GameDebugFlags().findTextureList; }

private:
    // Goes through the current game each time, because the game and its player record are replaced
    // while the hooks live on. Null without a game or without a local player.
    kxPlayerRecord* Player() const
    {
        kxScriptGame* game = m_screen.GetCurrentGame();
        return game ? game->GetPlayer() : nullptr;
    }

    kxGameScreen& m_screen;
};

kxGameScreen* kxGameScreen::Get()
{
    return g_gameScreen;
}

// The scene is declared before the world in the class and therefore exists when the world's
// constructor receives its pointer. Moving the members would break this, whatever order is written
// here.
kxGameScreen::kxGameScreen(kxEngine& engine, kxVideo* video, kxGameServices* services, kxWorldServices* worldServices,
                           kxMissionScripts* scripts)
    : m_engine(engine), m_video(video), m_services(services), m_scripts(scripts),
      m_scene(std::make_unique<kxServerScene>()), m_world(m_scene.get(), video, worldServices)
{
    if (!m_services)
    {
        m_noServices = std::make_unique<kxHeadlessGameServices>();
        m_services = m_noServices.get();
    }

    m_userInput.AddTypeId(kxUserInput_Type());
    m_updateChannel.AddTypeId(kxUpdate_Type());
    m_finalUpdate.AddTypeId(kxFinalUpdate_Type());

    flags |= kxMLP_OwnInputStep;
    // The device already exists at this point, so the reset handler is called by hand to make the
    // blur targets for it.
    if (m_video)
    {
        m_video->AddListener(this);
        OnDeviceReset(m_video);
    }

    g_gameScreen = this;
    // Only this exact text turns blood off; any other text under the key, such as a translated
    // one, leaves it on.
    BloodEnabled = m_engine.GetLanguage().GetString(kBloodText) != kxString("No blood") ? 1 : 0;
    name = u"Game";

    // The world and its renderer keep raw pointers to both objects, so they are made first and
    // stay owned by the screen.
    m_environment = std::make_unique<kxEnvironment>();
    m_renderHooks = std::make_unique<RenderHooks>(*this);
    m_world.SetEnvironment(m_environment.get());
    m_world.GetRenderer()->SetHooks(m_renderHooks.get());
    m_world.GetRenderer()->SetStaticLightBlock(&m_params);

    // Must precede anything that adds entities to the scene, so that their ids start at the game's
    // first id.
    m_scene->SetNextIdCounter(kFirstEntityId);
    m_scene->AddListener(&m_userInput);
    m_scene->AddListener(&m_updateChannel);
    m_scene->AddListener(&m_finalUpdate);

    m_commands = std::make_unique<kxGameScreenCommands>(*this);
    m_commands->Register(g_kxTestMode);

    // Wraps the world's member-function steps in the general LoadStep form, which lets
    // ReplaceLoadSteps put in steps that are not members of the world.
    for (kxWorldScene::LoadStep step : kxWorldScene::LoadSteps())
        m_steps.push_back([step](kxWorldScene& world, int32_t& cursor) { return (world.*step)(cursor); });

    BuildRenderResources();
    BuildTextStyles();

    // The world is itself a parameter block and becomes the parent of the screen's own;
    // m_worldParams is the same world seen as that block.
    m_params.SetParent(&m_world);
    m_worldParams = &m_world;
    m_services->BuildCarShadow(*m_scene, m_world);

    // Read last, after the shared effects and the car shadow have been handed the scene and had
    // their chance to take ids from it.
    firstFreeId = m_scene->GetNextIdCounter();
}

kxGameScreen::~kxGameScreen()
{
    // The game's own entities (the game, the players, the camera) delete themselves on the
    // reset; the program's last frame has ended, so they go now rather than with the process.
    ResetGame();
    if (kxGameCamera* camera = GetGameCamera())
        camera->GetEntity().Destroy();
    // A mission's tanks answer neither message and stay from mission to mission; nobody else
    // holds them.
    std::vector<kxEntity*> tanks;
    // Collected first and destroyed afterwards, so that destroying a tank cannot disturb the walk
    // over the scene's entity table.
    for (const auto& [id, entity] : m_scene->GetEntities())
        if (entity->GetTypeId() == kxTank::TypeId)
            tanks.push_back(entity);
    for (kxEntity* tank : tanks)
        tank->Destroy();
    // Carries out the pending deletes while the world, the services and the hooks still exist.
    m_scene->FlushDeletes();
    // The flare belongs to m_lensFlare, which is destroyed before the scene; it leaves the scene
    // here so that no pointer to it stays behind. It has no scene if loading never began.
    if (m_lensFlare && m_lensFlare->GetScene())
        m_lensFlare->GetScene()->RemoveEntity(m_lensFlare.get());

    // The fonts die with m_textStyles after this body, so the public pointers are cleared before
    // they would dangle.
    for (const TextStyle& style : kTextStyles)
        *style.global = nullptr;
    m_commands->Unregister();
    if (m_video)
        m_video->RemoveListener(this);
    m_blurB.reset();
    m_blurA.reset();
    m_cubeDepth.reset();
    m_world.GetRenderer()->SetHooks(nullptr);
    m_world.SetEnvironment(nullptr);
    // The channels are declared after the scene and are destroyed before it, so the scene must
    // forget them first.
    m_scene->RemoveListener(&m_finalUpdate);
    m_scene->RemoveListener(&m_updateChannel);
    m_scene->RemoveListener(&m_userInput);
    // Leaves the pointer alone if another screen has registered itself in the meantime.
    if (g_gameScreen == this)
        g_gameScreen = nullptr;
}

// Without a video device only the shared effects are built, and the world gets no unit box.
void kxGameScreen::BuildRenderResources()
{
    if (m_video)
    {
        m_unitBox = std::make_unique<kxStaticMeshInstance>(m_video, u"Models\\UnitBox.KXM", u"");
        m_unitSphere = std::make_unique<kxStaticMeshInstance>(m_video, u"Models\\UnitSphere.KXM", u"");
        m_unitBox->SetParent(&m_world);
        m_unitSphere->SetParent(&m_world);
        m_world.SetUnitBox(m_unitBox.get());
    }
    m_services->BuildSharedEffects(*m_scene, m_world);
}

void kxGameScreen::BuildTextStyles()
{
    if (!m_video)
        return;
    constexpr int32_t kAllCharacters =
        kxFontSet_Lower | kxFontSet_Upper | kxFontSet_Digits | kxFontSet_Punctuation | kxFontSet_Extended;
    for (size_t i = 0; i < std::size(kTextStyles); ++i)
    {
        const TextStyle& style = kTextStyles[i];
        const kxString face = m_engine.GetLanguage().GetString(style.faceKey);
        // m_textStyles owns the font; the global is only a borrowed pointer to it. Rows marked
        // digitsOnly get a font with just the digit characters.
        m_textStyles[i].reset(CreateFont(m_video, style.digitsOnly ? kxFontSet_Digits : kAllCharacters, face,
                                         style.points, style.bold, style.glow, style.spacing, kxColour::White,
                                         kxColour::Black));
        *style.global = m_textStyles[i].get();
    }
}

// --- The main-loop process ---

void kxGameScreen::Input()
{
    // Broadcast ahead of the hold and pause checks, so the user-input listeners are also called
    // while the game stands still.
    float lastStep = m_world.GetPhysicsWorld().GetLastStepLength();
    m_userInput.Broadcast(kxUserInput_Type().id, &lastStep, sizeof(lastStep), 0);

    // The engine's input step has set the frame time to the step's length.
    float dt = m_engine.GetFrameTime();
    kxInput* input = m_engine.GetInput();
    // No ticks run during the hold, so the listed entities are sent kxUpdate directly, once per
    // input step. The list is copied because a handler may change it, and ids that no longer
    // resolve are skipped.
    if (holding)
    {
        for (int32_t id : std::vector<int32_t>(holdList))
            if (kxEntity* entity = m_scene->Find(id))
                entity->HandleMessage(kxUpdate_Type().id, &dt, sizeof(dt), 0);
        // Any of the 256 key codes ends the hold; without an input device no key can.
        for (int32_t code = 0; input && code < 256; ++code)
            if (input->WasPressed(code))
            {
                holding = false;
                holdList.clear();
            }
        // Also returns in the step that ends the hold, so the key that ended it does not pause the
        // game or open the menu as well.
        return;
    }
    if (!input)
        return;
    if (!m_client && input->WasPressed(kxDik::Pause))
        paused = !paused;
    // Comes after the Pause toggle, which therefore still works while paused; Escape and the
    // testers' keys do not.
    if (paused)
        return;
    if (input->WasPressed(kxDik::Escape))
    {
        // Marks the game as one the menu can return to; EndGame withdraws the mark.
        m_services->SetGameResumable(true);
        m_services->PushMainMenu();
        return;
    }
    if (g_kxTestMode)
        TestModeKeys(dt);
    // Called in normal play too; only the use of its result below is limited to test mode.
    const bool steered = SteerCameraSetup();
    if (!g_kxTestMode)
        return;
    if (steered)
        EditCameraSetup(dt);
    MoveFreeCamera(dt);
    MoveMapCamera(dt);
}

// Uses the input device without a check; Input calls it only after making sure there is one.
void kxGameScreen::TestModeKeys(float dt)
{
    kxInput& input = *m_engine.GetInput();
    kxGameDebugFlags& debug = GameDebugFlags();
    if (input.WasPressed(kxDik::I))
        JumpToFirstCheckpoint();
    if (input.WasPressed(kxDik::T))
        debug.showVisibilityDebug = !debug.showVisibilityDebug;
    // The letter has to be held when Return goes down, so neither key alone starts a bake.
    if (input.WasDown(kxDik::M) && input.WasPressed(kxDik::Return))
        BakeTopDown(Bake::Map);
    if (input.WasDown(kxDik::S) && input.WasPressed(kxDik::Return))
        BakeTopDown(Bake::Shadow);
    EditFlareAndLight(dt);
    PlaceEditorNodes();
    kxGameCamera* camera = GetGameCamera();
    if (camera && camera->GetMode() == kFreeCameraMode && input.WasPressed(kxDik::F1))
        camera->SetMode(0);
}

void kxGameScreen::EditFlareAndLight(float dt)
{
    kxInput& input = *m_engine.GetInput();
    kxGameDebugFlags& debug = GameDebugFlags();
    // A key held for one second turns by an angle of one third in total, whatever the step length:
    // at dt 0.03 each step adds 0.01.
    const float step = dt / 3.0f;
    struct Turn
    {
        int32_t key;
        float sign;
        bool aboutY; // else the flare turns about z and a light about -x
    };
    const Turn turns[] = {
        {kxDik::Numpad4, -1.0f, true},
        {kxDik::Numpad6, 1.0f, true},
        {kxDik::Numpad8, 1.0f, false},
        {kxDik::Numpad2, -1.0f, false},
    };
    // Each held key is applied by itself, so 4 and 8 together turn about both axes and 4 and 6
    // cancel out. With both edit modes on, one key turns the flare and the light.
    for (const Turn& turn : turns)
    {
        if (!input.IsDown(turn.key))
            continue;
        const float angle = turn.sign * step;
        if (debug.flareEditMode)
        {
            kxMatrix4 rotation;
            MatrixFromQuaternion(rotation,
                                 QuaternionFromAxisAngle(turn.aboutY ? kxVector3::AxisY : kxVector3::AxisZ, angle));
            m_environment->flareDirection = m_environment->flareDirection.Rotated(rotation);
        }
        std::vector<kxLight*>& lights = m_environment->lightTable;
        // The selection is checked here too: the table changes with the area.
        if (debug.lightEditMode && debug.selectedLight >= 0 &&
            debug.selectedLight < static_cast<int32_t>(lights.size()))
            RotateQuaternionAboutAxis(lights[static_cast<size_t>(debug.selectedLight)]->orientation,
                                      turn.aboutY ? kxVector3::AxisY : kxVector3(-1.0f, 0.0f, 0.0f), angle);
    }
}

float kxGameScreen::Approach(float fade, bool on, float dt)
{
    if (on)
        return fade + dt < 1.0f ? fade + dt : 1.0f;
    return fade - dt > 0.0f ? fade - dt : 0.0f;
}

void kxGameScreen::Update()
{
    UpdateFrame(m_engine.GetRawFrameTime());
}

// Order matters here: transports first, then fades and ticks, then the camera, and last the draw
// lists, which depend on the camera the ticks have left.
void kxGameScreen::UpdateFrame(float dt)
{
    m_scene->FlushDeletes();
    if (m_engine.GetSmoothingDepth() < kSmoothingDepthLimit)
        m_engine.SetSmoothingDepth(m_engine.GetSmoothingDepth() + 1);

    // The transports count a peer's silence in the seconds of their updates. The frame time is
    // the length of the frame before this one (its tick comes before its sleep), at the game's
    // pace: after a frame of 8 s it would charge 8 s to the short frame that follows, in which a
    // peer sending once a second may well have sent nothing, and a host whose frames had just
    // run long dropped its players. They get no more than the time that has passed since they
    // were last updated.
    const double now = kxNetSystemSeconds();
    // A negative m_lastNetUpdate marks the first update, which takes dt whole. Later, with dt at 8
    // s but only 0.02 s since the last update, the transports are given 0.02 s.
    const float netDt = m_lastNetUpdate < 0.0 ? dt : std::min(dt, static_cast<float>(now - m_lastNetUpdate));
    m_lastNetUpdate = now;
    if (m_server)
    {
        // Set anew every frame, because a transport may have been handed over with a limit of 0,
        // as TakeNetworkServer leaves it.
        m_server->SetSilenceLimit(kNetSilenceSeconds);
        m_server->Update(netDt);
    }
    if (m_client)
    {
        // The host's own client hears a host that runs in this program: it cannot fall silent
        // while the client goes on.
        m_client->SetSilenceLimit(m_server ? 0.0f : kNetSilenceSeconds);
        m_client->Update(netDt, true);
        // A participant whose host is gone has no game left to play (the host runs it). What the
        // update handled may have ended the network game and released the client already.
        if (m_client && !m_server && !m_client->IsConnected() && !m_hostLost)
        {
            // Set before the call so that the services are told once per client; SetNetworkClient
            // clears it for the next one.
            m_hostLost = true;
            m_services->LeaveLostNetworkGame();
        }
    }

    // The fades use the unscaled dt and run outside the ticks, so they go on moving while the game
    // is paused or held.
    pauseFade = Approach(pauseFade, paused, dt);
    holdFade = Approach(holdFade, holding, dt);

    kxGameCamera* camera = GetGameCamera();
    // Stopped ticks still need the input step: Input runs from it, and without it no key could end
    // the pause or the hold.
    if (!paused && !holding)
        m_world.FixedStep(camera ? &camera->GetCamera() : nullptr, dt * gameTimeScale, *this);
    else
        m_engine.StepInput(dt * gameTimeScale);

    // A handler of the ticks may have replaced the camera.
    camera = GetGameCamera();
    m_world.renderCamera = camera ? &camera->GetCamera() : nullptr;
    if (camera)
        camera->Update();

    m_services->ClearDecalQueues();
    ClearWorldDrawLists();
    GatherVisibility(kFirstObjectPass, kObjectPassCount);

    // With reflection option 1 the cube map is redrawn every frame; otherwise one request buys one
    // redraw.
    if (m_services->GetReflectionOption() == 1 || cubeMapRequest)
    {
        cubeMapRequest = false;
        RedrawCubeMap();
    }
    if (motionBlur <= 0.99f)
        AccumulateMotionBlur();
}

// The world renderer's draw lists start the frame empty.
void kxGameScreen::ClearWorldDrawLists()
{
    m_world.GetRenderer()->ClearDrawLists();
}

// The visibility set gathers what the game camera sees in the passes; the world renderer then
// fills its dynamic buffers.
void kxGameScreen::GatherVisibility(int32_t firstPass, int32_t passCount)
{
    m_world.GetVisibility()->GatherVisible(m_world.renderCamera, firstPass, passCount);
    m_world.GetRenderer()->FillDynamicBuffers();
}

// The assignment destroys the old environment, so the world is given the new pointer straight
// away. References obtained from GetEnvironment do not survive this call.
void kxGameScreen::ResetEnvironment()
{
    m_environment->Release();
    m_environment = std::make_unique<kxEnvironment>();
    m_world.SetEnvironment(m_environment.get());
}

void kxGameScreen::Open()
{
    m_services->SaveAndApplyVideoMode();
    fade = 1.5f;
    motionBlur = 1.0f;
}

void kxGameScreen::Close()
{
    m_services->ApplyAudioVideoSettings();
    m_engine.SetSmoothingDepth(1);
}

// The blur pair is made again by OnDeviceReset at the new back buffer size; the cube depth surface
// is not made there.
void kxGameScreen::OnDeviceLost(kxVideo*)
{
    m_blurA.reset();
    m_blurB.reset();
    m_cubeDepth.reset();
}

// With the option off nothing is created, so switching it on later has no targets until this runs
// again.
void kxGameScreen::OnDeviceReset(kxVideo* video)
{
    if (m_services->GetMotionBlurOption() == 0 || !video)
        return;
    TextureDesc desc;
    desc.format = kxFormat_R8G8B8;
    desc.kind = kxTexture_2D;
    desc.imageWidth = desc.width = video->GetBackBufferWidth();
    desc.imageHeight = desc.height = video->GetBackBufferHeight();
    desc.levels = 1;
    desc.renderTarget = true;
    m_blurA.reset(video->CreateTexture(desc));
    m_blurB.reset(video->CreateTexture(desc));
}

// --- Loading and games ---

void kxGameScreen::FrameMinimapOnWorld()
{
    // The map picture shows the world's box from above: its centre is the middle of the
    // picture and its edges the picture's edges. A flat or empty box keeps the unit scale.
    const kxBox& bounds = GetWorld().GetBounds();
    // With centre x 100 and half extent 400, world x 500 maps to (500 - 100) / 400 = 1, the right
    // edge, and x -300 to -1.
    minimapFrame.originX = bounds.centre.x;
    minimapFrame.originZ = bounds.centre.z;
    minimapFrame.scaleX = bounds.halfExtents.x > 0.0f ? bounds.halfExtents.x : 1.0f;
    minimapFrame.scaleZ = bounds.halfExtents.z > 0.0f ? bounds.halfExtents.z : 1.0f;
}

// The call that finishes the last step does not set the loaded flag; the following call does.
// Callers should therefore watch IsLoaded and not the returned progress.
float kxGameScreen::RunLoadStep()
{
    const int32_t count = static_cast<int32_t>(m_steps.size());
    if (m_stepIndex >= count)
    {
        // The steps are not run again once done, so after SetLoaded(false) for a further game the
        // next call comes straight here and only frames the minimap again.
        if (!m_loaded)
            FrameMinimapOnWorld();
        m_loaded = true;
        return 1.0f;
    }
    // Made once, before the first step's work; the null check keeps later calls of a long first
    // step from making another.
    if (m_stepIndex == 0 && !m_lensFlare)
    {
        m_lensFlare = m_services->CreateLensFlare();
        if (m_lensFlare)
            m_scene->AddEntity(m_lensFlare.get());
    }

    const float progress = m_steps[static_cast<size_t>(m_stepIndex)](m_world, m_stepCursor);
    // With nine steps, index 2 and progress 0.5 this gives 2/9 + 0.5/9, about 0.28.
    const float overall =
        static_cast<float>(m_stepIndex) / static_cast<float>(count) + progress / static_cast<float>(count);
    // An exact comparison: a step that returns 0.9999 is called again with its cursor kept. The
    // next step starts with the cursor at 0.
    if (progress == 1.0f)
    {
        ++m_stepIndex;
        m_stepCursor = 0;
    }
    return overall;
}

// Leaves the loaded flag as it is; clear it with SetLoaded when the new steps are to be waited
// for.
void kxGameScreen::ReplaceLoadSteps(std::vector<LoadStep> steps)
{
    m_steps = std::move(steps);
    m_stepIndex = 0;
    m_stepCursor = 0;
}

// Payload 0 is what makes the current game destroy itself; a payload of 1 would keep it for
// another mission.
void kxGameScreen::ResetGame()
{
    if (!m_scene)
        return;
    uint8_t gameEnds = 0;
    m_scene->Broadcast(kxGameReset_Type().id, &gameEnds, sizeof(gameEnds), 0);
    uint8_t destroy = 0;
    m_scene->Broadcast(kxTriggerDestroy_Type().id, &destroy, sizeof(destroy), 0);
}

// The game is reset while the transports are still there, and the client closes before the server.
// A second call finds no transports and an empty list.
void kxGameScreen::EndGame()
{
    m_services->SetGameResumable(false);
    ResetGame();
    if (m_client)
    {
        m_client->Close();
        m_client.reset();
        // The scene belongs to someone else and outlives the transport, so it is detached here and
        // not destroyed.
        if (m_clientScene)
            m_clientScene->SetTransport(nullptr);
        m_clientScene = nullptr;
    }
    if (m_server)
    {
        m_server->Shutdown();
        m_server.reset();
        if (m_hostScene)
            m_hostScene->SetTransport(nullptr);
        m_hostScene = nullptr;
    }
    for (int32_t id : GlobalPlayerList())
        m_scene->DeleteEntityById(id);
    GlobalPlayerList().clear();
}

void kxGameScreen::ClearDecalRing()
{
    m_services->ClearDecalRing();
}

// --- The tick ---

void kxGameScreen::StepInput(float tick)
{
    m_engine.StepInput(tick);
}

// Handlers get the address of a local value, valid only for the duration of the broadcast.
void kxGameScreen::BroadcastUpdate(float tick)
{
    m_updateChannel.Broadcast(kxUpdate_Type().id, &tick, sizeof(tick), 0);
}

void kxGameScreen::BroadcastFinalUpdate(float tick)
{
    m_finalUpdate.Broadcast(kxFinalUpdate_Type().id, &tick, sizeof(tick), 0);
}

int32_t kxGameScreen::GetFrameCounter() const
{
    return m_engine.GetFrameCounter();
}

// --- What the game reads and writes ---

kxGameCamera* kxGameScreen::GetGameCamera() const
{
    // Looking the camera up by id means a destroyed camera gives null, not a dangling pointer; so
    // does an id that belongs to another kind of entity.
    return dynamic_cast<kxGameCamera*>(m_scene->Find(m_gameCameraId));
}

void kxGameScreen::SetGameCamera(kxGameCamera* camera)
{
    // 0 stands for no camera; the scene's own ids start far above it.
    m_gameCameraId = camera ? camera->GetEntity().GetId() : 0;
}

void kxGameScreen::SetNetworkClient(std::unique_ptr<kxNetClient> client, kxClientScene* clientScene)
{
    m_client = std::move(client);
    m_clientScene = clientScene;
    m_hostLost = false;
}

void kxGameScreen::SetNetworkServer(std::unique_ptr<kxNetServer> server, kxServerScene* hostScene)
{
    m_server = std::move(server);
    m_hostScene = hostScene;
}

// Only forgets the client scene and leaves its transport attached, unlike EndGame, because the
// connection lives on with the caller. The move empties m_client, so UpdateFrame stops updating
// it.
std::unique_ptr<kxNetClient> kxGameScreen::TakeNetworkClient()
{
    m_clientScene = nullptr;
    if (m_client)
        m_client->SetSilenceLimit(0.0f); // the lobby's rules from here
    return std::move(m_client);
}

std::unique_ptr<kxNetServer> kxGameScreen::TakeNetworkServer()
{
    m_hostScene = nullptr;
    if (m_server)
        m_server->SetSilenceLimit(0.0f);
    return std::move(m_server);
}
