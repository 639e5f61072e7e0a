#include "tests/engine/EngineTestSupport.h"

namespace
{
uint16_t U16(const std::vector<uint8_t>& bytes, size_t at)
{
    return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}
uint32_t U32(const std::vector<uint8_t>& bytes, size_t at)
{
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

class EngineScreenshotTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // 3 x 2, rows top first, with the fourth bytes blending left behind.
        rig.video->frontWidth = 3;
        rig.video->frontHeight = 2;
        rig.video->frontBuffer = {0x00000001, 0x80000002, 0xFF000003, 0x400000A1, 0x000000A2, 0xFF0000A3};
    }
    void Shoot()
    {
        rig.input.Press(kxKey::PrintScreen);
        rig.engine.StepInput(0.02f);
    }
    EngineRig rig;
};

// Top row first with the top-left origin bit set, so that every reader (also those that keep the
// rows in file order) shows it the right way up; every pixel opaque.
TEST_F(EngineScreenshotTest, WritesAnUncompressedOpaqueTgaTopRowFirst)
{
    Shoot();
    ASSERT_TRUE(rig.folder.Exists("Shot0001.TGA"));
    const std::vector<uint8_t> bytes = rig.folder.Read("Shot0001.TGA");
    ASSERT_EQ(bytes.size(), 18u + 6u * 4u);
    const std::vector<uint8_t> start(bytes.begin(), bytes.begin() + 8);
    EXPECT_EQ(start, (std::vector<uint8_t>{0, 0, 2, 0, 0, 0, 0, 0}));
    EXPECT_EQ(U16(bytes, 8), 0);
    EXPECT_EQ(U16(bytes, 10), 0);
    EXPECT_EQ(U16(bytes, 12), 3);
    EXPECT_EQ(U16(bytes, 14), 2);
    EXPECT_EQ(bytes[16], 32);
    EXPECT_EQ(bytes[17], 0x28) << "top-left origin, 8 alpha bits";
    const uint32_t expected[6] = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF0000A1, 0xFF0000A2, 0xFF0000A3};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(U32(bytes, 18 + 4 * i), expected[i]) << "pixel " << i;
}

TEST_F(EngineScreenshotTest, TakesTheFirstFreeNumberWithAtLeastFourDigits)
{
    const struct
    {
        int present;
        const char* next;
    } cases[] = {{3, "Shot0004.TGA"}, {9, "Shot0010.TGA"}, {999, "Shot1000.TGA"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.next);
        for (int n = 1; n <= c.present; ++n)
        {
            char name[32];
            std::snprintf(name, sizeof name, "Shot%04d.TGA", n);
            if (!rig.folder.Exists(name))
                rig.folder.Write(name, {1});
        }
        Shoot();
        EXPECT_TRUE(rig.folder.Exists(c.next));
    }
}

// A disk that will not take the picture is told in the log, and nothing says it was saved.
TEST_F(EngineScreenshotTest, AScreenshotTheDiskRefusesIsLoggedAsNotSaved)
{
    kxLogCapture log;
    {
        kxFileSizeLimitScope fullDisk(20);
        Shoot();
    }
    EXPECT_EQ(log.Count(kxString("Screenshot not saved: Shot0001.TGA could not be written")), 1);
}

TEST_F(EngineScreenshotTest, AFailedGrabWritesNothingButStillResetsTheTimer)
{
    rig.video->grabFails = true;
    const uint32_t before = rig.now;
    Shoot();
    EXPECT_FALSE(rig.folder.Exists("Shot0001.TGA"));
    EXPECT_EQ(rig.now, before + rig.stepMilliseconds) << "one clock reading: the reset";

    // Sizes that do not describe the pixels are refused too.
    rig.video->grabFails = false;
    rig.video->frontWidth = 4;
    Shoot();
    EXPECT_FALSE(rig.folder.Exists("Shot0001.TGA"));
}
}
