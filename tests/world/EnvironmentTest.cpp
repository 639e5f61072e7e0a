/*
 * Writes sky area files with the world maker's writers, loads them into an environment and
 * compares the fields. The settings are made to differ from the defaults, so a field that was not
 * loaded can be told from one that was. The tests cover a full round trip, a chain of files cut
 * short at different points, folder names that must be refused, and the state before loading and
 * after Release. Files are edited in a map first and reach the disk when AreaFolder is built.
 */
#include "world/Environment.h"
#include "engine/files/FileSource.h"
#include "engine/files/Stream.h"
#include "tests/support/FileFixtures.h"
#include "tools/worldmaker/AreaWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace
{
using Files = std::map<std::string, std::vector<uint8_t>>;

// A data folder holding the given files, the only file source while it lives.
struct AreaFolder
{
    // The members are built before this body runs, so the temporary folder exists and is the data
    // root by the time the source is added. Declaring root after folder also ends the root scope
    // while the folder still exists.
    explicit AreaFolder(const Files& files)
    {
        for (const auto& [name, bytes] : files)
            folder.Write(name, bytes);
        AddFileSource(std::make_unique<kxFolderSource>(folder.Path()));
    }
    kxTempFolder folder;
    kxDataRootScope root{folder};
};

// Changes the evening area in the places the checks read: light 1 of the static set, lights 0 and
// 2 of the dynamic set, and the fog. A light stored at the wrong index or left at its default then
// fails a comparison.
worldmaker::AreaSettings DistinctArea()
{
    worldmaker::AreaSettings area = worldmaker::EveningArea();
    area.staticLights[1].intensity = 0.25f;
    area.dynamicLights[2].diffuse = kxColour(0.1f, 0.2f, 0.3f, 0.4f);
    area.dynamicLights[0].orientation = kxQuaternion(0.5f, 0.5f, 0.5f, 0.5f);
    area.fogRange = 0.6f;
    area.fogColour = kxColour(0.2f, 0.3f, 0.4f, 1.0f);
    area.fogIntensity = 0.7f;
    return area;
}

// Samples a different channel of each colour (g, b, a) and both ends of the quaternion, so shifted
// or swapped fields are noticed without comparing them all. The comparison is exact, since the
// floats should come back unchanged.
void ExpectLight(const kxLight& got, const worldmaker::AreaLight& want, const char* which)
{
    SCOPED_TRACE(which);
    EXPECT_EQ(got.orientation.x, want.orientation.x);
    EXPECT_EQ(got.orientation.w, want.orientation.w);
    EXPECT_EQ(got.intensity, want.intensity);
    EXPECT_EQ(got.ambient.g, want.ambient.g);
    EXPECT_EQ(got.diffuse.b, want.diffuse.b);
    EXPECT_EQ(got.specular.a, want.specular.a);
}

void ExpectDefaultLight(const kxLight& light)
{
    EXPECT_EQ(light.intensity, 1.0f);
    EXPECT_EQ(light.orientation.w, 1.0f);
    EXPECT_EQ(light.diffuse.r, 1.0f);
}
} // namespace

TEST(EnvironmentTest, AreaRoundTripsThroughTheWriters)
{
    const worldmaker::AreaSettings area = DistinctArea();
    Files files;
    worldmaker::AddAreaFiles(files, "Skies/Test", area);
    // Pins the size of the lighting file, so a change of layout in the writer shows here before it
    // shows as wrong values.
    EXPECT_EQ(files["Skies/Test/Lighting.RVS"].size(), 235u);
    AreaFolder data(files);

    kxEnvironment environment;
    // Separator and letter case differ from the name the files were written under; the lookup must
    // find them all the same.
    environment.LoadArea(nullptr, "skies\\TEST", nullptr);

    EXPECT_EQ(environment.flarePresent, 1);
    EXPECT_EQ(environment.flareDirection, area.flareDirection);
    for (int i = 0; i < 3; ++i)
    {
        ExpectLight(environment.staticLights[static_cast<size_t>(i)], area.staticLights[static_cast<size_t>(i)],
                    "static");
        ExpectLight(environment.dynamicLights[static_cast<size_t>(i)], area.dynamicLights[static_cast<size_t>(i)],
                    "dynamic");
    }
    EXPECT_EQ(environment.fogRange, 0.6f);
    EXPECT_EQ(environment.fogColour.b, 0.4f);
    EXPECT_EQ(environment.fogIntensity, 0.7f);
    EXPECT_EQ(environment.carLights, 1);
    ASSERT_EQ(environment.lightTable.size(), 6u);
    // The table holds pointers into the environment's own lights, not copies: static lights take
    // slots 0 to 2 and dynamic lights 3 to 5, so slot 5 is dynamic light 2.
    EXPECT_EQ(environment.lightTable[1], &environment.staticLights[1]);
    EXPECT_EQ(environment.lightTable[5], &environment.dynamicLights[2]);
}

// Each settings file ends the chain when it is missing or damaged; what follows keeps its
// defaults, and the light table is filled all the same.
TEST(EnvironmentTest, LoadingStopsAtTheFirstUnusableFile)
{
    const worldmaker::AreaSettings area = DistinctArea();
    // Begins with the right KX2 tag, so this case fails on what follows the tag, unlike the case
    // where the tag itself is spoiled.
    const std::vector<uint8_t> nineBytes = {'K', 'X', '2', 0, 0, 0, 0, 0, 0};
    struct Case
    {
        const char* name;
        std::function<void(Files&)> damage;
        // In loading order, except that static lights and fog come from the same file.
        bool flare, staticLights, fog, dynamicLights, carLights;
    };
    // Once a file is unusable, the flags after it are false. Lighting version 0 is the exception:
    // it is a valid file that brings the lights but leaves the fog at its defaults, and the chain
    // goes on to the dynamic lights.
    const Case cases[] = {
        {"complete", [](Files&) {}, true, true, true, true, true},
        {"no flare", [](Files& f) { f.erase("Skies/A/Flare.RVS"); }, false, false, false, false, false},
        {"nine-byte flare", [&](Files& f) { f["Skies/A/Flare.RVS"] = nineBytes; }, false, false, false, false, false},
        {"flare without KX2", [](Files& f) { f["Skies/A/Flare.RVS"][0] = 'X'; }, false, false, false, false, false},
        {"no lighting", [](Files& f) { f.erase("Skies/A/Lighting.RVS"); }, true, false, false, false, false},
        {"lighting version 0", [&](Files& f) { f["Skies/A/Lighting.RVS"] = worldmaker::MakeLightingFile(area, 0); },
         true, true, false, true, true},
        {"no dynamic lighting", [](Files& f) { f.erase("Skies/A/DynamicLighting.RVS"); }, true, true, true, false,
         false},
        {"no car lights", [](Files& f) { f.erase("Skies/A/CarLights.RVS"); }, true, true, true, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Files files;
        worldmaker::AddAreaFiles(files, "Skies/A", area);
        // Must run before AreaFolder is built, which writes the map to disk; later edits would
        // have no effect.
        c.damage(files);
        AreaFolder data(files);
        kxEnvironment environment;
        environment.LoadArea(nullptr, "Skies\\A", nullptr);

        EXPECT_EQ(environment.flarePresent, c.flare ? 1 : 0);
        EXPECT_EQ(environment.flareDirection, c.flare ? area.flareDirection : kxVector3(0.0f, 0.0f, -1.0f));
        if (c.staticLights)
            ExpectLight(environment.staticLights[1], area.staticLights[1], "static");
        else
            ExpectDefaultLight(environment.staticLights[1]);
        EXPECT_EQ(environment.fogRange, c.fog ? area.fogRange : 1.0f);
        EXPECT_EQ(environment.fogColour.r, c.fog ? area.fogColour.r : 1.0f);
        EXPECT_EQ(environment.fogIntensity, c.fog ? area.fogIntensity : 1.0f);
        if (c.dynamicLights)
            ExpectLight(environment.dynamicLights[2], area.dynamicLights[2], "dynamic");
        else
            ExpectDefaultLight(environment.dynamicLights[2]);
        EXPECT_EQ(environment.carLights, c.carLights ? 1 : 0);
        EXPECT_EQ(environment.lightTable.size(), 6u);
    }
}

// Area folders come from mission data: anything but one plain name under "Skies" is refused
// before a file is opened, and the environment keeps its defaults.
TEST(EnvironmentTest, RefusesAreaFoldersOutsideSkies)
{
    Files files;
    worldmaker::AddAreaFiles(files, "Skies/A", DistinctArea());
    // A complete area outside Skies, so that a path leading there is stopped by the name check and
    // not by missing files.
    worldmaker::AddAreaFiles(files, "Elsewhere", DistinctArea());
    AreaFolder data(files);
    const struct
    {
        const char* folder;
        bool accepted;
    } cases[] = {
        {"Skies\\A", true},      {"SKIES\\a", true},     {"Skies\\..\\Elsewhere", false},
        {"Skies\\A\\..", false}, {"Skies\\A/B", false},  {"Skies\\C:A", false},
        {"Skies\\", false},      {"Elsewhere", false},   {"C:\\Skies\\A", false},
        {"\\Skies\\A", false},   {"Skies\\a..b", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.folder);
        // A fresh capture for each case, so the count below covers one load: exactly one refusal
        // line, or none.
        kxLogCapture log;
        kxEnvironment environment;
        environment.LoadArea(nullptr, c.folder, nullptr);
        EXPECT_EQ(environment.flarePresent, c.accepted ? 1 : 0);
        EXPECT_EQ(log.CountContaining("refused"), c.accepted ? 0 : 1);
        // A refused folder still leaves a full light table, so users of the table need not know
        // whether the load succeeded.
        EXPECT_EQ(environment.lightTable.size(), 6u);
    }
}

TEST(EnvironmentTest, DefaultsAndRelease)
{
    kxEnvironment environment;
    // The lights exist from construction, but the table is filled by LoadArea and stays empty
    // until then.
    EXPECT_TRUE(environment.lightTable.empty());
    ASSERT_EQ(environment.staticLights.size(), 3u);
    ExpectDefaultLight(environment.staticLights[0]);
    EXPECT_EQ(environment.fogRange, 1.0f);
    EXPECT_EQ(environment.carLights, 0);
    // The light base vector: an unturned light shines along +Z; a quarter turn about Y, with
    // the quaternion's axis negated, turns it to -X.
    kxLight turned;
    turned.orientation = QuaternionFromAxisAngle(kxVector3::AxisY, 1.5707964f);
    const kxVector3 direction = LightDirection(turned);
    EXPECT_NEAR(direction.x, -1.0f, 1e-6f);
    EXPECT_NEAR(direction.z, 0.0f, 1e-6f);
    EXPECT_EQ(LightDirection(kxLight{}), kxVector3::AxisZ);

    // Called without a load before it, so Release must also cope with an environment that has no
    // area.
    environment.Release();
    EXPECT_TRUE(environment.staticLights.empty());
    EXPECT_EQ(environment.GetAreaFolder(), kxString());
}
