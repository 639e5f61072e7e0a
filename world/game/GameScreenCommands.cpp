/*
 * Builds the console commands as small objects that pair a name with a lambda, lends them to the
 * game screen and takes them back on destruction. When a command runs, Execute passes the typed
 * argument to its lambda, which looks up the environment, world, camera or player at that moment
 * instead of keeping pointers from registration. The light commands share the selected index in
 * the global debug flags: SETLIGHT stores it, and the colour and intensity commands resolve it
 * through SelectedLight before they edit. Register withdraws the earlier set first, so it can be
 * called again with another mode.
 */
#include "world/game/GameScreenCommands.h"

#include "engine/MLP.h"
#include "engine/core/Log.h"
#include "engine/math/Camera.h"
#include "engine/net/ServerScene.h"
#include "engine/physics/PhysicsObject.h"
#include "world/Environment.h"
#include "world/game/GameDebugFlags.h"
#include "world/game/GameScreen.h"
#include "world/game/GameServices.h"
#include "world/game/ScriptGame.h"

namespace
{
// Colour components are typed as 0 to 255.
float ColourArgument(const kxString& argument)
{
    // Divided but not clamped: 255 gives 1.0, 51 gives 0.2 and 510 gives 2.0.
    return static_cast<float>(argument.ToInt()) / 255.0f;
}

kxPlayerRecord* CurrentPlayer(kxGameScreen& screen)
{
    kxScriptGame* game = screen.GetCurrentGame();
    return game ? game->GetPlayer() : nullptr;
}

// Null as soon as the game, the player or the car is absent, so callers test one pointer.
kxGameCar* PlayerCar(kxGameScreen& screen)
{
    kxPlayerRecord* player = CurrentPlayer(screen);
    return player ? player->GetCar() : nullptr;
}

// Points at the camera inside the game camera, so callers fetch it anew for each command and don't
// store it.
kxCamera* GameCamera(kxGameScreen& screen)
{
    kxGameCamera* camera = screen.GetGameCamera();
    return camera ? &camera->GetCamera() : nullptr;
}
} // namespace

// Adapts a std::function to the console's virtual Execute. The header only declares it, so code
// that creates or destroys commands belongs in this file, where the type is complete.
class kxGameScreenCommands::Command : public kxConsoleCommand
{
public:
    Command(const char* commandName, Action commandAction)
        : kxConsoleCommand(kxString(commandName)), action(std::move(commandAction))
    {
    }
    ~Command() = default;
    void Execute(const kxString& argument) override { action(argument); }

    Action action;
};

// Registers nothing yet. The screen has to outlive the commands, because their lambdas reach it
// through m_screen.
kxGameScreenCommands::kxGameScreenCommands(kxGameScreen& screen) : m_screen(screen) {}

kxGameScreenCommands::~kxGameScreenCommands()
{
    // The body runs before m_commands is destroyed, so each owner lets go of its command while the
    // object still exists.
    Unregister();
}

void kxGameScreenCommands::Add(const char* name, Action action)
{
    // Held by unique_ptr so that a command keeps its address when the vector grows; the raw
    // pointers handed out in Register depend on that.
    m_commands.push_back(std::make_unique<Command>(name, std::move(action)));
}

void kxGameScreenCommands::Register(bool testMode)
{
    // Has to come before the clear, which destroys the commands their owners may still point to.
    Unregister();
    m_commands.clear();
    // The test commands go in first, which makes BOOST the last in registration order and in
    // Names.
    if (testMode)
        AddTestCommands();
    Add("BOOST", [this](const kxString&) {
        if (kxGameCar* car = PlayerCar(m_screen))
            car->FillBoostMeter();
    });
    // The screen receives raw pointers only; ownership stays with m_commands.
    for (auto& command : m_commands)
        m_screen.RegisterCommand(command.get());
}

void kxGameScreenCommands::Unregister()
{
    for (auto& command : m_commands)
        if (command->owner)
            command->owner->UnregisterCommand(command.get());
}

std::vector<kxString> kxGameScreenCommands::Names() const
{
    std::vector<kxString> names;
    for (const auto& command : m_commands)
        names.push_back(command->name);
    return names;
}

void kxGameScreenCommands::AddTestCommands()
{
    // The lambdas capture this reference to the global flags, not a local copy, so they stay valid
    // after this function returns and their edits are seen everywhere.
    kxGameDebugFlags& flags = GameDebugFlags();
    // Captured by value below because this helper is a local; it asks the screen for the
    // environment on each call.
    const auto environment = [this]() -> kxEnvironment& { return m_screen.GetEnvironment(); };
    // Turns a small edit function into a console action that finds the selected light, scales the
    // argument and applies the edit. AMBIENTR 51 sets ambient.r to 0.2; with no light selected
    // nothing changes.
    const auto light = [this](void (*edit)(kxLight&, float)) {
        return [this, edit](const kxString& argument) {
            if (kxLight* selected = SelectedLight())
                edit(*selected, ColourArgument(argument));
        };
    };

    // SHOWDF and CAMEDIT flip their flag on each use and ignore the argument, while LENSFLARE and
    // LIGHTEDIT only switch theirs on.
    Add("SHOWDF", [&flags](const kxString&) { flags.showDynamicFrameDebug = !flags.showDynamicFrameDebug; });
    Add("MISSIONEDITOR", [this](const kxString&) { m_screen.GetServices().OpenMissionEditor(); });
    Add("ENTITYDUMP", [this](const kxString&) { m_screen.GetScene().EntityDump(); });
    Add("FOGRANGE", [environment](const kxString& a) { environment().fogRange = a.ToFloat(); });
    Add("FOGR", [environment](const kxString& a) { environment().fogColour.r = ColourArgument(a); });
    Add("FOGG", [environment](const kxString& a) { environment().fogColour.g = ColourArgument(a); });
    Add("FOGB", [environment](const kxString& a) { environment().fogColour.b = ColourArgument(a); });
    // Range and intensity of the fog are taken as typed, without the division by 255 that the fog
    // colours get.
    Add("FOGINT", [environment](const kxString& a) { environment().fogIntensity = a.ToFloat(); });
    Add("MOTIONBLUR", [this](const kxString& a) { m_screen.ForceMotionBlur(a.ToFloat()); });
    Add("FINDTEXTURE", [&flags](const kxString& a) {
        // Names are stored in upper case so that the duplicate test ignores case: "road" followed
        // by "Road" leaves one entry.
        const kxString name = a.Upper();
        for (const kxString& listed : flags.findTextureList)
            if (listed == name)
                return;
        flags.findTextureList.push_back(name);
    });
    Add("SETSTEPSIZE", [this](const kxString& a) { m_screen.GetWorld().SetTickRate(static_cast<float>(a.ToInt())); });
    Add("LENSFLARE", [&flags, environment](const kxString&) {
        flags.flareEditMode = true;
        environment().flarePresent = 1;
    });
    Add("FLARESAVE", [environment](const kxString&) { environment().SaveFlare(); });
    Add("SETGRAVITY", [this](const kxString& a) {
        // The typed value counts as downward pull: 9.8 becomes a y of -9.8, and a negative number
        // pulls upwards.
        m_screen.GetWorld().GetPhysicsWorld().SetGravity(kxVector3(0.0f, -a.ToFloat(), 0.0f));
    });
    Add("CAMEDIT", [&flags](const kxString&) { flags.cameraEditMode = !flags.cameraEditMode; });
    Add("CAMSETVIEWCAR", [this](const kxString& a) {
        if (kxGameCamera* camera = m_screen.GetGameCamera())
            camera->SetSetupViewCar(a.ToInt() != 0);
    });
    Add("CAMSETATTACHED", [this](const kxString& a) {
        if (kxGameCamera* camera = m_screen.GetGameCamera())
            camera->SetSetupAttached(a.ToInt() != 0);
    });
    Add("SAVECAM", [this](const kxString&) {
        if (kxGameCamera* camera = m_screen.GetGameCamera())
            camera->SaveSetups();
    });
    Add("LIGHTEDIT", [&flags](const kxString&) { flags.lightEditMode = true; });
    Add("SETLIGHT", [this](const kxString& a) { SetLight(a); });
    Add("AMBIENTR", light([](kxLight& l, float v) { l.ambient.r = v; }));
    Add("AMBIENTG", light([](kxLight& l, float v) { l.ambient.g = v; }));
    Add("AMBIENTB", light([](kxLight& l, float v) { l.ambient.b = v; }));
    Add("DIFFUSER", light([](kxLight& l, float v) { l.diffuse.r = v; }));
    Add("DIFFUSEG", light([](kxLight& l, float v) { l.diffuse.g = v; }));
    Add("DIFFUSEB", light([](kxLight& l, float v) { l.diffuse.b = v; }));
    Add("SPECULARR", light([](kxLight& l, float v) { l.specular.r = v; }));
    Add("SPECULARG", light([](kxLight& l, float v) { l.specular.g = v; }));
    Add("SPECULARB", light([](kxLight& l, float v) { l.specular.b = v; }));
    // Intensity shares the 0 to 255 scale of the colours, which is why SetLight multiplies it by
    // 255 for printing.
    Add("SETINT", light([](kxLight& l, float v) { l.intensity = v; }));
    Add("SAVELIGHT", [environment](const kxString&) { environment().SaveLighting(); });
    Add("TELEPORT", [this](const kxString&) { Teleport(); });
    Add("CAMLOC", [this](const kxString&) {
        kxCamera* camera = GameCamera(m_screen);
        if (!camera)
            return;
        const kxVector3& p = camera->GetPosition();
        const kxQuaternion& q = camera->GetOrientation();
        kxLog::Print("Pos = %.2f, %.2f, %.2f", p.x, p.y, p.z);
        kxLog::Print("Rot = %.2f, %.2f, %.2f, %.2f", q.x, q.y, q.z, q.w);
    });
    Add("CAMFIX", [this](const kxString&) { FixCamera(); });
    Add("SHOWNODES", [this](const kxString& a) {
        kxWorldScene& world = m_screen.GetWorld();
        world.showNodes = ConsoleBooleanArgument(a, world.showNodes);
    });
}

kxLight* kxGameScreenCommands::SelectedLight()
{
    std::vector<kxLight*>& table = m_screen.GetEnvironment().lightTable;
    const int32_t index = GameDebugFlags().selectedLight;
    // The index is global but the table belongs to the current environment, so a selection made in
    // one may not fit another: index 5 with four lights gives null. The negative test also
    // protects the cast to size_t, which would turn -1 into a huge index.
    if (index < 0 || index >= static_cast<int32_t>(table.size()))
        return nullptr;
    return table[static_cast<size_t>(index)];
}

void kxGameScreenCommands::SetLight(const kxString& argument)
{
    const int32_t count = static_cast<int32_t>(m_screen.GetEnvironment().lightTable.size());
    const int32_t number = argument.ToInt();
    // Numbers below 1 select the first light; one beyond the table would let every later edit
    // write past it.
    const int32_t index = number - 1 > 0 ? number - 1 : 0;
    // Also refuses every number when the table is empty, since 0 >= 0. The earlier selection stays
    // in place after a refusal.
    if (index >= count)
    {
        kxLog::Print("SETLIGHT: there are %d lights", count);
        return;
    }
    GameDebugFlags().selectedLight = index;
    // Cannot be null here: the index has just been checked against the same table. Testers count
    // from 1, so typing 3 stores 2 and prints "Light 3".
    const kxLight& light = *SelectedLight();
    const int32_t n = index + 1;
    kxLog::Print("Light %d Intensity: %.0f", n, light.intensity * 255.0f);
    kxLog::Print("Light %d Ambient: %.0f, %.0f, %.0f", n, light.ambient.r * 255.0f, light.ambient.g * 255.0f,
                 light.ambient.b * 255.0f);
    kxLog::Print("Light %d Diffuse: %.0f, %.0f, %.0f", n, light.diffuse.r * 255.0f, light.diffuse.g * 255.0f,
                 light.diffuse.b * 255.0f);
    kxLog::Print("Light %d Specular: %.0f, %.0f, %.0f", n, light.specular.r * 255.0f, light.specular.g * 255.0f,
                 light.specular.b * 255.0f);
}

// Brings the player to the camera: the car if there is one, otherwise the character on foot.
void kxGameScreenCommands::Teleport()
{
    kxCamera* camera = GameCamera(m_screen);
    kxPlayerRecord* player = CurrentPlayer(m_screen);
    if (!camera || !player)
        return;
    // Taken by value before anything moves, so a camera that follows the player cannot change it
    // halfway.
    const kxVector3 position = camera->GetPosition();
    if (kxGameCar* car = player->GetCar())
    {
        // The camera stores a view rotation; its conjugate is the inverse, the rotation of the
        // camera in the world, which is what the car is given.
        if (kxGameDriver* driver = car->GetDriver())
            driver->PlaceCar(position, camera->GetOrientation().Conjugate());
        // A player with a car never falls through to the character, even if the car has no driver
        // to place it.
        return;
    }
    if (kxGameCharacter* character = player->GetCharacter())
    {
        // The collision box and the placement are set together so that the two agree on where the
        // character is; its rotation is left alone.
        character->GetCollisionBox().SetPosition(position);
        character->GetPlacement().position = position;
    }
}

kxQuaternion kxGameScreenCommands::RemoveRoll(const kxQuaternion& q)
{
    kxMatrix4 rotation;
    MatrixFromQuaternion(rotation, q.Conjugate());
    // After the conjugate, row 2 holds the viewing axis; for the identity it is (0, 0, 1). Only
    // this direction goes into the new basis, so the roll is lost, and the last conjugate turns
    // the result back into a view rotation.
    const kxVector3 direction(rotation.m[2][0], rotation.m[2][1], rotation.m[2][2]);
    kxMatrix4 basis;
    BasisFromDirectionWorldUp(direction, basis);
    kxQuaternion rebuilt;
    rebuilt.FromMatrix(basis);
    return rebuilt.Conjugate();
}

void kxGameScreenCommands::FixCamera()
{
    if (kxCamera* camera = GameCamera(m_screen))
        camera->SetOrientation(RemoveRoll(camera->GetOrientation()));
}
