// Force-feedback effect files: written by the tools' writer and read back, damaged files refused
// with a log line, the effect object's operations on a recording device, and the SDL mapping.
#include "engine/input/ForceEffect.h"
#include "engine/core/Log.h"
#include "engine/platform/SDLHaptics.h"
#include "tests/support/ScriptedInput.h"
#include "tools/ffemaker/EffectFileWriter.h"
#include "tools/ffemaker/SampleEffects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <unistd.h>

namespace
{
// Captures log lines and follows effect descriptions along their whole path: written to bytes,
// parsed back, played through objects made by a scripted input, and mapped to SDL's effect
// structure. The byte-level tests patch a good file through Find and PutU32, while the others
// write into a folder named after the process and removed with its owner. LogCapture listens to
// the process-wide log only while it lives, so where a test declares it decides which lines the
// test can see. The fixture holds its own reference to the haptics recorder, so the calls stay
// readable after an effect object is destroyed.
class LogCapture : public kxLogTarget
{
public:
    // The level is read in the initializer list, before the body calls SetLevel(3), so the
    // destructor has the earlier value to restore.
    LogCapture() : previousLevel(kxLog::Get().GetLevel())
    {
        kxLog::Get().AddTarget(this);
        SetLevel(3);
    }
    ~LogCapture() override
    {
        kxLog::Get().RemoveTarget(this);
        kxLog::Get().SetLevels(previousLevel); // the process-wide level as it was
    }
    const int previousLevel;
    void Print(const kxString& text) override { lines.push_back(text.ToUtf8()); }
    // Matches a part of any line caught since construction, so a check about one operation needs a
    // capture made just before it.
    bool Saw(const std::string& part) const
    {
        for (const std::string& line : lines)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> lines;
};

// Two directions make this a two-axis effect, which the damaged axis count of 1 relies on.
kxEffectDescription Constant(int32_t level)
{
    kxEffectDescription effect;
    effect.kind = kxEffectKind::Constant;
    effect.name = "Push";
    effect.directions = {1, 0};
    effect.parameters = {level};
    return effect;
}

// Uses EXPECT throughout, so one run reports every field that differs. Of the envelope only the
// flag and the fade time are compared.
void ExpectSame(const kxEffectDescription& a, const kxEffectDescription& b)
{
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.flags, b.flags);
    EXPECT_EQ(a.duration, b.duration);
    EXPECT_EQ(a.gain, b.gain);
    EXPECT_EQ(a.triggerButton, b.triggerButton);
    EXPECT_EQ(a.startDelay, b.startDelay);
    EXPECT_EQ(a.directions, b.directions);
    EXPECT_EQ(a.hasEnvelope, b.hasEnvelope);
    EXPECT_EQ(a.envelope.fadeTime, b.envelope.fadeTime);
    EXPECT_EQ(a.parameters, b.parameters);
}

// A folder under the test's working directory, removed afterwards; the effect reader takes
// paths relative to the working directory.
class WorkingFolder
{
public:
    // The process id keeps test processes running at the same time out of each other's files.
    WorkingFolder() : name("ffe_" + std::to_string(getpid())) { std::filesystem::create_directories(name); }
    ~WorkingFolder() { std::filesystem::remove_all(name); }
    std::string name;
};

// Stores the low byte first whatever the host's byte order: 0x7FFFFFF0 becomes F0 FF FF 7F. The
// four bytes must already exist, as nothing here grows the vector.
void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// Looks at every byte offset, not only at chunk starts, and returns the first match. A missing tag
// gives bytes.size(), so callers that add an offset must know the tag is there.
size_t Find(const std::vector<uint8_t>& bytes, const char* tag)
{
    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (std::memcmp(bytes.data() + i, tag, 4) == 0)
            return i;
    return bytes.size();
}
} // namespace

TEST(ForceEffectFile, SampleFilesReadBackAsWritten)
{
    for (const kxSampleEffectFile& file : SampleEffectFiles())
    {
        const std::vector<uint8_t> bytes = BuildEffectFile(file.effects);
        std::vector<kxEffectDescription> read;
        ASSERT_TRUE(ParseForceEffectFile(bytes.data(), bytes.size(), kxString(file.path), read)) << file.path;
        // Must stop the test on a mismatch, because the loop below indexes both lists by the same
        // i.
        ASSERT_EQ(read.size(), file.effects.size()) << file.path;
        for (size_t i = 0; i < read.size(); ++i)
            ExpectSame(read[i], file.effects[i]);
    }
}

TEST(ForceEffectFile, ReadFromTheWorkingDirectoryWithBackslashesAndAnyCase)
{
    WorkingFolder folder;
    ASSERT_TRUE(WriteSampleEffects(folder.name));
    std::vector<kxEffectDescription> effects;
    // The folder name stays as created; only the part below it differs in case from the files on
    // disk.
    ASSERT_TRUE(ReadForceEffectFile(kxString(folder.name.c_str()) + u"\\MISC\\steerspring.ffe", effects));
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_EQ(effects[0].kind, kxEffectKind::Spring);
    EXPECT_EQ(effects[0].name, kxString(u"Steering spring"));

    // Declared after the successful read, so it holds only what the failing reads log.
    LogCapture log;
    // The list still holds the spring from the first read, so finding it empty afterwards shows
    // that a failed read clears it.
    EXPECT_FALSE(ReadForceEffectFile(kxString(folder.name.c_str()) + u"\\Misc\\Missing.FFE", effects));
    EXPECT_TRUE(effects.empty());
    EXPECT_TRUE(log.Saw("Missing.FFE could not be read"));
    EXPECT_FALSE(ReadForceEffectFile(u"..\\outside.FFE", effects));
}

TEST(ForceEffectFile, DamagedFilesLogAndGiveNoEffects)
{
    kxEffectDescription spring = SampleEffectFiles()[0].effects[0];
    // The constant effect comes first, so Find lands on its chunks and not on the spring's.
    const std::vector<uint8_t> good = BuildEffectFile({Constant(5000), spring});
    struct Case
    {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    // A chunk is a four-byte tag, a four-byte size, then its data, so tag + 4 patches a size and
    // tag + 8 + 24 the axis count inside the data. An axis count of 1 is a plausible number but
    // contradicts the two stored directions, and an id of 15 bytes is one short of a GUID.
    const Case cases[] = {
        {"empty", [](std::vector<uint8_t>& b) { b.clear(); }},
        {"cut in the header", [](std::vector<uint8_t>& b) { b.resize(10); }},
        {"cut in an effect", [](std::vector<uint8_t>& b) { b.resize(b.size() - 7); }},
        {"wrong form", [](std::vector<uint8_t>& b) { std::memcpy(b.data() + 8, "WAVE", 4); }},
        {"form size past the end", [](std::vector<uint8_t>& b) { PutU32(b, 4, 0x7FFFFFF0u); }},
        {"list size past the form", [](std::vector<uint8_t>& b) { PutU32(b, Find(b, "LIST") + 4, 0xFFFFFFFFu); }},
        {"no parameters", [](std::vector<uint8_t>& b) { std::memcpy(b.data() + Find(b, "prms"), "xxxx", 4); }},
        {"huge axis count", [](std::vector<uint8_t>& b) { PutU32(b, Find(b, "data") + 8 + 24, 100000); }},
        {"axis count not matching the directions",
         [](std::vector<uint8_t>& b) { PutU32(b, Find(b, "data") + 8 + 24, 1); }},
        {"short id", [](std::vector<uint8_t>& b) { PutU32(b, Find(b, "id  ") + 4, 15); }},
    };
    for (const Case& c : cases)
    {
        // Each case damages a fresh copy, so the faults don't add up.
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        LogCapture log;
        // Starts with one effect in the list, so the check for an empty list proves the parser
        // cleared it.
        std::vector<kxEffectDescription> effects{Constant(1)};
        EXPECT_FALSE(ParseForceEffectFile(bytes.data(), bytes.size(), u"Misc\\Bad.FFE", effects)) << c.what;
        EXPECT_TRUE(effects.empty()) << c.what;
        EXPECT_TRUE(log.Saw("Misc\\Bad.FFE contains errors")) << c.what;
    }
}

TEST(ForceEffectFile, WrongParameterCountsAreDamage)
{
    struct Case
    {
        kxEffectKind kind;
        std::vector<int32_t> parameters;
        size_t axes;
        bool good;
    };
    // A constant takes one value, a ramp two and a periodic effect four. Conditions come in blocks
    // of six: one block may serve both axes (6 values, 2 axes) or each axis has its own (12
    // values, 2 axes), but 12 values for 3 axes fit neither.
    const Case cases[] = {
        {kxEffectKind::Constant, {1}, 1, true},
        {kxEffectKind::Constant, {1, 2}, 1, false},
        {kxEffectKind::Ramp, {1, 2}, 1, true},
        {kxEffectKind::Ramp, {1}, 1, false},
        {kxEffectKind::Sine, {1, 2, 3, 4}, 1, true},
        {kxEffectKind::Square, {1, 2, 3}, 1, false},
        {kxEffectKind::Spring, {1, 2, 3, 4, 5, 6}, 2, true},
        {kxEffectKind::Damper, std::vector<int32_t>(12, 1), 2, true},
        {kxEffectKind::Friction, std::vector<int32_t>(12, 1), 3, false},
        {kxEffectKind::Inertia, {1, 2, 3}, 1, false},
    };
    for (const Case& c : cases)
    {
        kxEffectDescription effect;
        effect.kind = c.kind;
        // The number of directions sets the axis count that the writer stores; their values don't
        // matter here.
        effect.directions.assign(c.axes, 0);
        effect.parameters = c.parameters;
        const std::vector<uint8_t> bytes = BuildEffectFile({effect});
        std::vector<kxEffectDescription> read;
        EXPECT_EQ(ParseForceEffectFile(bytes.data(), bytes.size(), u"x.FFE", read), c.good)
            << static_cast<int>(c.kind) << " with " << c.parameters.size();
    }
}

TEST(ForceEffectFile, UnknownEffectTypesAreSkipped)
{
    // Different levels tell the two effects apart, so the 200 checked at the end proves that the
    // first was the one skipped.
    std::vector<uint8_t> bytes = BuildEffectFile({Constant(100), Constant(200)});
    // The first effect becomes a custom force (the next GUID after friction).
    bytes[Find(bytes, "id  ") + 8] = static_cast<uint8_t>(0x20 + 11);
    std::vector<kxEffectDescription> effects;
    ASSERT_TRUE(ParseForceEffectFile(bytes.data(), bytes.size(), u"x.FFE", effects));
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_EQ(effects[0].parameters[0], 200);
}

namespace
{
class ForceEffectObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The constant gets index 0 and the sine index 1, the order the tests below count on.
        ASSERT_TRUE(WriteEffectFile(folder.name + "/Two.FFE", {Constant(3000), SampleEffectFiles()[1].effects[0]}));
        input.Init(nullptr, false);
    }
    kxString Path(const char* file) const { return kxString(folder.name.c_str()) + u"\\" + kxString(file); }
    // Turns each recorded call into a short text: running handle 1 with 0 iterations gives
    // "run1x0", stopping it gives "stop1". Only "run" carries an iteration count.
    std::vector<std::string> Operations() const
    {
        std::vector<std::string> out;
        for (const auto& call : haptics->calls)
            out.push_back(call.operation + std::to_string(call.handle) +
                          (call.operation == "run" ? "x" + std::to_string(call.iterations) : ""));
        return out;
    }

    WorkingFolder folder;
    // Must be declared before input, whose initializer copies this pointer into the first device.
    std::shared_ptr<kxScriptedHaptics> haptics = std::make_shared<kxScriptedHaptics>();
    kxScriptedInput input{{{u"Wheel", 0x046D, 0xC294, haptics}, {u"Pad", 1, 2, nullptr}}};
};
} // namespace

TEST_F(ForceEffectObjectTest, StartStopAndDestroyDriveEveryEffect)
{
    // The lower-case name still finds Two.FFE.
    std::unique_ptr<kxForceEffect> effect(input.CreateForceEffect(0, Path("two.ffe")));
    effect->Start();
    effect->Start();
    effect->Stop();
    effect->Stop();
    effect.reset();
    // The repeated Start and Stop leave no calls of their own. Destruction stops each effect once
    // more, although it is already stopped, and destroys it before going on to the next.
    EXPECT_EQ(Operations(), (std::vector<std::string>{"create0", "create1", "run0x0", "run1x0", "stop0", "stop1",
                                                      "stop0", "destroy0", "stop1", "destroy1"}));
    EXPECT_EQ(haptics->liveEffects, 0);
}

TEST_F(ForceEffectObjectTest, MagnitudeReplacesTheFirstParameterAndGainTheEffectGain)
{
    std::unique_ptr<kxForceEffect> owned(input.CreateForceEffect(0, Path("Two.FFE")));
    auto& effect = static_cast<kxHapticForceEffect&>(*owned);
    ASSERT_EQ(effect.EffectCount(), 2);
    // Until a setter is called both getters report 10, a value outside the range the setters limit
    // their input to.
    EXPECT_EQ(effect.GetGain(), 10.0f);
    EXPECT_EQ(effect.GetMagnitude(), 10.0f);
    struct Case
    {
        float value;
        int32_t level;
    };
    // The level is the value times 10000, held within -10000 and 10000: 0.5 gives 5000, while 2.0
    // would give 20000 and stops at 10000.
    for (const Case& c : {Case{0.5f, 5000}, Case{2.0f, 10000}, Case{-3.0f, -10000}, Case{-0.25f, -2500}})
    {
        effect.SetMagnitude(c.value, true);
        EXPECT_EQ(effect.GetEffect(0).parameters[0], c.level) << c.value;
        EXPECT_EQ(effect.GetEffect(1).parameters[0], c.level) << c.value;
        EXPECT_EQ(effect.GetEffect(1).parameters[3], 40000) << c.value; // the rest stays
    }
    // Gain has no negative side, so -1.0 ends at 0 where a magnitude would reach -10000.
    for (const Case& c : {Case{0.25f, 2500}, Case{3.0f, 10000}, Case{-1.0f, 0}})
    {
        effect.SetGain(c.value, true);
        EXPECT_EQ(effect.GetEffect(0).gain, static_cast<uint32_t>(c.level)) << c.value;
    }
    // With keep set, the last call is the update itself; a restart would have left a "run" behind
    // it.
    EXPECT_EQ(haptics->calls.back().operation, "update");
    EXPECT_EQ(haptics->calls.back().effect.gain, 0u);

    // Without keep the changed effect starts again, once.
    haptics->calls.clear();
    effect.SetMagnitude(0.1f, false);
    // Each effect is updated and run before the next one is touched, with one iteration where
    // Start passes 0.
    EXPECT_EQ(Operations(), (std::vector<std::string>{"update0", "run0x1", "update1", "run1x1"}));
}

TEST_F(ForceEffectObjectTest, NothingPlaysWithoutADeviceOrFromADamagedFile)
{
    std::vector<uint8_t> bytes = BuildEffectFile({Constant(1)});
    // Dropping three bytes leaves the sizes in the headers pointing past the end of the data.
    bytes.resize(bytes.size() - 3);
    {
        // The inner scope closes the stream, so the bytes are on disk before the effect is created
        // from them.
        std::ofstream file(folder.name + "/Bad.FFE", std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    LogCapture log;
    std::unique_ptr<kxForceEffect> damaged(input.CreateForceEffect(0, Path("Bad.FFE")));
    EXPECT_TRUE(log.Saw("Bad.FFE contains errors"));
    std::unique_ptr<kxForceEffect> missing(input.CreateForceEffect(0, Path("Missing.FFE")));
    std::unique_ptr<kxForceEffect> noMotor(input.CreateForceEffect(1, Path("Two.FFE")));
    // Two devices exist, so 2 is the first index past the end. Creation still returns an object
    // whose calls do nothing, which spares callers a null check.
    for (int32_t index : {-1, 2, 99})
    {
        std::unique_ptr<kxForceEffect> invalid(input.CreateForceEffect(index, Path("Two.FFE")));
        ASSERT_NE(invalid, nullptr);
        invalid->Start();
        invalid->SetMagnitude(1.0f, false);
        invalid->SetGain(1.0f, false);
        invalid->Stop();
    }
    for (kxForceEffect* effect : {damaged.get(), missing.get(), noMotor.get()})
    {
        effect->Start();
        effect->SetMagnitude(0.5f, false);
        effect->Stop();
        EXPECT_EQ(static_cast<kxHapticForceEffect*>(effect)->EffectCount(), 0);
    }
    // Device 0 does have a recorder, so an empty list also shows that the damaged and the missing
    // file never reached it.
    EXPECT_TRUE(haptics->calls.empty());
}

TEST_F(ForceEffectObjectTest, EffectsTheDeviceRefusesAreSkipped)
{
    // Has to be set before the effect object is made, because creation is when the device accepts
    // or refuses each effect.
    haptics->unsupported = {kxEffectKind::Sine};
    std::unique_ptr<kxForceEffect> owned(input.CreateForceEffect(0, Path("Two.FFE")));
    auto& effect = static_cast<kxHapticForceEffect&>(*owned);
    ASSERT_EQ(effect.EffectCount(), 1);
    EXPECT_EQ(effect.GetEffect(0).kind, kxEffectKind::Constant);
}

TEST(SDLHapticMapping, LevelsTimesAndShapes)
{
    // SDL's effect is a union reused for every case, so each block checks the type and then reads
    // only the member that belongs to it.
    SDL_HapticEffect out;

    kxEffectDescription constant = Constant(5000);
    constant.duration = 150000;
    constant.startDelay = 2000;
    ASSERT_TRUE(ToSDLHapticEffect(constant, out));
    EXPECT_EQ(out.type, SDL_HAPTIC_CONSTANT);
    // 5000 of 10000 is half of 32767, or 16383.5, and the fraction is dropped. Times go from
    // microseconds to milliseconds, so 150000 becomes 150.
    EXPECT_EQ(out.constant.level, 16383);
    EXPECT_EQ(out.constant.length, 150u);
    EXPECT_EQ(out.constant.delay, 2u);
    EXPECT_EQ(out.constant.direction.type, SDL_HAPTIC_CARTESIAN);
    EXPECT_EQ(out.constant.direction.dir[0], 1);

    // Gain scales the level: a full -10000 at half gain gives -16383.5, cut towards zero to
    // -16383. The infinite duration maps to SDL's own constant instead of being divided by 1000.
    constant.gain = 5000;
    constant.duration = kxEffectInfinite;
    constant.parameters = {-10000};
    ASSERT_TRUE(ToSDLHapticEffect(constant, out));
    EXPECT_EQ(out.constant.level, -16383);
    EXPECT_EQ(out.constant.length, SDL_HAPTIC_INFINITY);

    kxEffectDescription ramp;
    ramp.kind = kxEffectKind::Ramp;
    ramp.flags = kxEffectFlags::Polar;
    ramp.directions = {9000, 0};
    // 20000 is twice the full level and must be limited to 32767, as SDL stores ramp ends in 16
    // signed bits.
    ramp.parameters = {-10000, 20000};
    ASSERT_TRUE(ToSDLHapticEffect(ramp, out));
    EXPECT_EQ(out.type, SDL_HAPTIC_RAMP);
    EXPECT_EQ(out.ramp.start, -32767);
    EXPECT_EQ(out.ramp.end, 32767);
    EXPECT_EQ(out.ramp.direction.type, SDL_HAPTIC_POLAR);
    // Polar angles pass unchanged, since both sides count hundredths of a degree: 9000 is 90
    // degrees.
    EXPECT_EQ(out.ramp.direction.dir[0], 9000);

    const kxEffectDescription boost = SampleEffectFiles()[1].effects[0];
    ASSERT_TRUE(ToSDLHapticEffect(boost, out));
    EXPECT_EQ(out.type, SDL_HAPTIC_SINE);
    EXPECT_EQ(out.periodic.period, 40u);
    // 0.4 of 32767 is 13106.8, again with the fraction dropped.
    EXPECT_EQ(out.periodic.magnitude, 13106);

    const kxEffectDescription spring = SampleEffectFiles()[0].effects[0];
    ASSERT_TRUE(ToSDLHapticEffect(spring, out));
    EXPECT_EQ(out.type, SDL_HAPTIC_SPRING);
    // SDL's condition arrays have three entries and all are filled. Saturation is unsigned with
    // 65535 as full scale, while coefficients are signed: 0.6 of 32767 gives 19660.
    for (int axis = 0; axis < 3; ++axis)
    {
        EXPECT_EQ(out.condition.right_sat[axis], 65535) << axis;
        EXPECT_EQ(out.condition.right_coeff[axis], 19660) << axis;
        EXPECT_EQ(out.condition.center[axis], 0) << axis;
    }

    // A ramp needs a start and an end, so a single parameter is refused instead of read past.
    kxEffectDescription broken;
    broken.kind = kxEffectKind::Ramp;
    broken.parameters = {1};
    EXPECT_FALSE(ToSDLHapticEffect(broken, out));
}
