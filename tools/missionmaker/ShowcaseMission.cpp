/*
 * Builds a two-part demonstration mission as node graphs and writes it together with the media its
 * nodes name. Each part begins with the same mission node, sky, scooter and driver, then hangs its
 * own effects off them, and the links decide what fires after what. Part one ends by calling part
 * two by its script name. The picture, arrow and music are computed in memory, and the names they
 * are saved under must match those set on the nodes.
 */
#include "tools/missionmaker/ShowcaseMission.h"

#include "script/StartTrigger.h"
#include "script/create/CreateTextMessage.h"
#include "script/presentation/CutSceneBars.h"
#include "script/presentation/HUDLink.h"
#include "script/presentation/PlayMusic.h"
#include "script/presentation/ScreenImage.h"
#include "script/presentation/ShowModel.h"
#include "script/presentation/TextNote.h"
#include "script/spawn/CreateCar.h"
#include "script/spawn/CreateHumanDriver.h"
#include "script/triggers/LoadSky.h"
#include "script/triggers/ScriptClean.h"
#include "script/triggers/TimeScalar.h"
#include "tools/meshmaker/MeshWriter.h"
#include "tools/missionmaker/MissionWriter.h"
#include "tools/missionmaker/SampleMissions.h"
#include "tools/soundmaker/SoundWriters.h"
#include "tools/texturemaker/TextureWriter.h"
#include "tools/vehiclemaker/VehicleWriter.h"

#include <cmath>
#include <filesystem>

namespace missionmaker
{

namespace
{
constexpr int32_t kImageWidth = 800, kImageHeight = 600;
constexpr int32_t kMusicRate = 22050;

// x and y must lie inside the image. Rows follow each other without padding, four bytes to a
// pixel, the colour's lowest byte first: 0xFFF0C020 is stored as 20 C0 F0 FF.
void PutPixel(TextureWriterImage& image, int32_t x, int32_t y, uint32_t argb)
{
    uint8_t* pixel = &image.bgra[(static_cast<size_t>(y) * image.width + x) * 4];
    pixel[0] = static_cast<uint8_t>(argb);
    pixel[1] = static_cast<uint8_t>(argb >> 8);
    pixel[2] = static_cast<uint8_t>(argb >> 16);
    pixel[3] = static_cast<uint8_t>(argb >> 24);
}

// The start of a part: its mission node with the day's sky, and the player's scooter at the
// demo race's grid handed to the player.
struct PartStart
{
    kxStartTrigger* mission;
    kxCreateCar* scooter;
};

// The mission fires the sky and the scooter, and the scooter fires the driver, so the car's node
// comes before the one that hands it to the player. The returned pointers refer to nodes in the
// caller's graph, to hang more links on.
PartStart AddPartStart(MissionGraph& graph, const char* internalName)
{
    kxStartTrigger& mission = graph.Add<kxStartTrigger>();
    mission.Settings().allowStart = 1;
    mission.Settings().internalName = internalName;
    mission.Settings().playOnce = 0;
    kxLoadSky& sky = graph.Add<kxLoadSky>();
    sky.skyName = "Day1";
    MissionGraph::Link(mission, sky);
    kxCreateCar& scooter = graph.Add<kxCreateCar>();
    scooter.carName = "Scooter1";
    scooter.position = DemoRaceGridFront();
    // Vehicles face their local -Z, so half a turn about Y points the scooter along +Z, as the
    // racers on the grid face.
    scooter.rotation = QuaternionFromAxisAngle(kxVector3::AxisY, kxPi);
    scooter.spotLightAllowed = 1;
    scooter.riderBody = "Scooter1";
    MissionGraph::Link(mission, scooter);
    kxCreateHumanDriver& driver = graph.Add<kxCreateHumanDriver>();
    MissionGraph::Link(scooter, driver);
    return {&mission, &scooter};
}

kxPlayMusic& AddMusic(MissionGraph& graph, kxTrigger& from, float volume)
{
    kxPlayMusic& music = graph.Add<kxPlayMusic>();
    music.trackName = "Showcase.OGG";
    music.volume = volume;
    MissionGraph::Link(from, music);
    return music;
}

// One chain runs from the mission through note, bars, slow motion, picture and clean to the script
// link. The music branches off at the bars, the message at the mission.
bool SavePartOne(const std::string& folder)
{
    MissionGraph graph;
    const PartStart start = AddPartStart(graph, "Showcase");
    kxTextNote& note = graph.Add<kxTextNote>();
    note.text = "Part one: bars, music and a slow-motion moment; the picture leads to part two";
    MissionGraph::Link(*start.mission, note);
    kxCreateTextMessage& intro = graph.Add<kxCreateTextMessage>();
    intro.messageKey = kShowcaseIntroText;
    MissionGraph::Link(*start.mission, intro);
    kxCutSceneBars& bars = graph.Add<kxCutSceneBars>();
    MissionGraph::Link(note, bars);
    AddMusic(graph, bars, 0.8f);

    const ShowcaseSlowMotion slow;
    kxTimeScalar& slowMotion = graph.Add<kxTimeScalar>();
    slowMotion.targetScale = slow.scale;
    slowMotion.fadeIn = slow.fadeIn;
    slowMotion.wait = slow.wait;
    slowMotion.fadeOut = slow.fadeOut;
    MissionGraph::Link(bars, slowMotion);

    // As the game speeds up again the picture comes; as it goes, part two.
    kxScreenImage& picture = graph.Add<kxScreenImage>();
    picture.imageName = "Showcase.KXT";
    picture.fadeIn = 0.5f;
    picture.hold = 2.0f;
    picture.fadeOut = 0.5f;
    MissionGraph::Link(slowMotion, picture);
    kxScriptClean& clean = graph.Add<kxScriptClean>();
    kxScriptLink& next = graph.Add<kxScriptLink>();
    next.scriptName = "Showcase2";
    // The script link hangs off the clean, not the picture, so part one is cleared before part two
    // is asked for.
    MissionGraph::Link(picture, clean);
    MissionGraph::Link(clean, next);
    return graph.SaveFile(folder + "/Scripts/Showcase.kxScript", {start.mission->GetId()});
}

bool SavePartTwo(const std::string& folder)
{
    MissionGraph graph;
    const PartStart start = AddPartStart(graph, "Showcase2");
    kxScreenImage& flash = graph.Add<kxScreenImage>();
    // No image is named here, only a colour. The flash lasts 0.1 + 0.1 + 0.6 = 0.8 seconds, quick
    // to rise and slow to fade.
    flash.colour = {1.0f, 1.0f, 1.0f, 0.8f};
    flash.fadeIn = 0.1f;
    flash.hold = 0.1f;
    flash.fadeOut = 0.6f;
    flash.linkEffectsVolume = 0;
    MissionGraph::Link(*start.mission, flash);

    // The arrow floats over the scooter; the scooter shows on the minimap.
    kxShowModel& arrow = graph.Add<kxShowModel>();
    arrow.modelName = "Models\\ShowcaseArrow.KXM";
    // The list names the node the arrow belongs to, while the link below decides when it appears;
    // both are needed. The arrow's tip is its model's origin, so the offset of 25 is the tip's
    // height.
    arrow.nodeList = {start.scooter->GetId()};
    arrow.position = {0.0f, 25.0f, 0.0f};
    MissionGraph::Link(*start.scooter, arrow);
    kxHUDLink& marker = graph.Add<kxHUDLink>();
    marker.imageName = "Map_Car.KXT"; // white, so it takes the colour
    marker.colour = {0.3f, 1.0f, 0.3f, 1.0f};
    marker.nodeList = {start.scooter->GetId()};
    MissionGraph::Link(*start.scooter, marker);

    kxTextNote& note = graph.Add<kxTextNote>();
    note.text = "Part two: the arrow over the scooter and the music anew";
    MissionGraph::Link(*start.mission, note);
    kxCreateTextMessage& told = graph.Add<kxCreateTextMessage>();
    told.messageKey = kShowcasePartTwoText;
    MissionGraph::Link(*start.mission, told);
    AddMusic(graph, note, 0.6f);
    return graph.SaveFile(folder + "/Scripts/Showcase2.kxScript", {start.mission->GetId()});
}
} // namespace

// Each row has one background colour, and the disc is tested pixel by pixel over it. The band
// covers rows 260 to 339; the disc, of radius 90 about row 300, reaches beyond it on both sides.
std::vector<uint8_t> ShowcaseImageBytes()
{
    TextureWriterImage image = SolidImage(kImageWidth, kImageHeight, 0xFF000000u);
    const float discRadius = 90.0f;
    for (int32_t y = 0; y < kImageHeight; ++y)
    {
        const bool band = y >= 260 && y < 340;
        // The product is taken before the division, as y / kImageHeight alone is 0 in integers.
        // Row 0 gives 24 and row 599 gives 24 + 71 = 95, so blue runs from 24 to 95, with green at
        // half and red at a third of it.
        const uint32_t shade = static_cast<uint32_t>(24 + 72 * y / kImageHeight);
        const uint32_t background = band ? 0xFF7088B0u : (0xFF000000u | (shade / 3) << 16 | (shade / 2) << 8 | shade);
        for (int32_t x = 0; x < kImageWidth; ++x)
        {
            const float dx = static_cast<float>(x - kImageWidth / 2), dy = static_cast<float>(y - kImageHeight / 2);
            PutPixel(image, x, y, dx * dx + dy * dy < discRadius * discRadius ? kShowcaseDisc : background);
        }
    }
    TextureWriterOptions options;
    options.fileFormat = 8; // DXT1: the picture is opaque
    return MakeTextureFile(image, options);
}

std::vector<uint8_t> ShowcaseArrowBytes(float scale)
{
    // A shaft over blocks that narrow to the tip at the origin.
    std::vector<vehiclemaker::NamedBox> boxes = {{"Shaft", {0.0f, 9.0f, 0.0f}, {1.2f, 4.0f, 1.2f}},
                                                 {"Barb", {0.0f, 4.0f, 0.0f}, {4.0f, 1.0f, 4.0f}},
                                                 {"Head", {0.0f, 2.2f, 0.0f}, {2.5f, 0.8f, 2.5f}},
                                                 {"Tip", {0.0f, 0.7f, 0.0f}, {1.0f, 0.7f, 1.0f}}};
    // Centres scale along with extents, so the boxes still touch and the tip stays at the origin.
    // At scale 2 the head spans 2.8 to 6 and the barb 6 to 10.
    for (vehiclemaker::NamedBox& box : boxes)
    {
        box.centre = box.centre * scale;
        box.halfExtents = box.halfExtents * scale;
    }
    return meshmaker::MakeMeshFile(vehiclemaker::MakeBoxesMesh(boxes, {}, "kxMesh.KXS", "Arrow.KXT"));
}

std::vector<uint8_t> ShowcaseMusicBytes()
{
    // Two bars of an arpeggio in A minor, eighth notes at 120 beats a minute, each note fading.
    static const float kNotes[] = {220.0f, 261.63f, 329.63f, 440.0f, 329.63f, 261.63f, 220.0f, 164.81f,
                                   174.61f, 220.0f, 261.63f, 349.23f, 261.63f, 220.0f, 196.0f, 164.81f};
    // A quarter of a second per note: 22050 / 4 truncates to 5512 frames, so the 16 notes make
    // 88192 frames, just under four seconds.
    const int32_t noteFrames = kMusicRate / 4;
    std::vector<int16_t> samples;
    samples.reserve(std::size(kNotes) * noteFrames * 2);
    for (float frequency : kNotes)
    {
        for (int32_t i = 0; i < noteFrames; ++i)
        {
            // Time restarts with each note, so each begins at a zero of the sine and at full
            // envelope, and has fallen to about 0.37 of it by its end.
            const float t = static_cast<float>(i) / kMusicRate;
            const float envelope = std::exp(-4.0f * t);
            const float tone = std::sin(2.0f * kxPi * frequency * t) + 0.3f * std::sin(4.0f * kxPi * frequency * t);
            // The tone stays within 1.3, so the peak is below 11700 and fits 16 bits.
            const auto sample = static_cast<int16_t>(9000.0f * envelope * tone);
            // The same value goes to left and right, giving the interleaved pairs that the channel
            // count of 2 below stands for.
            samples.push_back(sample);
            samples.push_back(sample);
        }
    }
    return soundmaker::OggVorbisBytes(samples, 2, kMusicRate);
}

// The error code keeps folder creation from throwing; the result rests on the writes alone. They
// run in order and stop at the first failure, leaving the files already written in place.
bool WriteShowcaseMission(const std::string& folder)
{
    const std::filesystem::path root(folder);
    std::error_code error;
    std::filesystem::create_directories(root / "Audio", error);
    std::filesystem::create_directories(root / "Textures", error);
    std::filesystem::create_directories(root / "Models", error);
    return SavePartOne(folder) && SavePartTwo(folder) &&
           soundmaker::WriteFileBytes((root / "Audio" / "Showcase.OGG").string(), ShowcaseMusicBytes()) &&
           soundmaker::WriteFileBytes((root / "Textures" / "Showcase.KXT").string(), ShowcaseImageBytes()) &&
           soundmaker::WriteFileBytes((root / "Models" / "ShowcaseArrow.KXM").string(),
                                      ShowcaseArrowBytes());
}

} // namespace missionmaker
