// Player bodies: the body file in its three versions (and damaged), the default joint records of
// the skeleton, and the melee-move files with their keys, combos and spread attributes.
#include "actors/PlayerBody.h"
#include "tests/actors/FigureTestSupport.h"
#include "tools/figuremaker/BodyFileWriter.h"
#include "vehicles/VehicleDesc.h"

#include <gtest/gtest.h>

namespace
{

namespace fm = figuremaker;

// Loads player bodies from files written into the fixture's folder and checks the joint records
// and melee moves that result; a last test checks the key names alone. Files have to be in place
// before Load, which starts from default joint records, lays the body file's entries over them and
// then reads the move files it lists. The joint entries stand before the move list, so damage to
// the list leaves the joints loaded.
class PlayerBodyTest : public FigureDataFixture
{
protected:
    // Replaces the Hero.KXC that the fixture already supplies. TheSampleBodiesCarryTheirMoves
    // loads that supplied copy, so it must not call this.
    void WriteBody(const fm::BodyFile& file) { folder.Write("Players/Hero.KXC", fm::MakeBodyFile(file)); }
    void WriteMoves(const std::string& name, const std::vector<fm::MoveAttributes>& elements)
    {
        folder.WriteText("Players/Hero/" + name, fm::MakeMoveFile(elements));
    }
    static std::string Path(const char* name) { return std::string("Players\\Hero\\") + name; }
    // The skeleton's 16 bones below "Scene" make 15 parent-child pairs.
    static constexpr size_t kDefaultPairs = 15;
};

TEST_F(PlayerBodyTest, BodyFileVersionsFillTheJointRecords)
{
    fm::BodyJointEntry spine;
    spine.parent = "Pelvis";
    spine.child = "Spine";
    spine.mass = 20.0f;
    spine.second = 5;
    spine.limits1 = {1, -10.0f, 30.0f, 1.0f, 2.0f};
    spine.limits2 = {1, -5.0f, 5.0f, 3.0f, 4.0f};
    // Both Spine-Head entries name one skeleton pair and share its record. Base and Head are not
    // parent and child, so that entry gets a record of its own: four entries turn 15 records into
    // 16.
    fm::BodyJointEntry headFirst{"Spine", "Head", 1.0f, 2, {}, {}};
    fm::BodyJointEntry headLater{"Spine", "Head", 3.0f, 2, {}, {}};
    fm::BodyJointEntry apart{"Base", "Head", 7.0f, 2, {}, {}};

    for (int32_t version : {0, 1, 2})
    {
        SCOPED_TRACE(version);
        WriteBody({version, {spine, headFirst, headLater, apart}, {}});
        kxPlayerBody body;
        body.Load(kxString("Hero.KXC"));
        EXPECT_EQ(body.GetName(), kxString("Hero"));
        EXPECT_EQ(body.GetFolder(), kxString("Players\\Hero"));
        EXPECT_EQ(body.GetNameHash(), HashVehicleName(kxString("Hero")));
        ASSERT_EQ(body.GetJoints().size(), kDefaultPairs + 1) << "the pair that is not parent and child is added";

        const kxBodyJointRecord* record = body.FindJoint(kxString("Pelvis"), kxString("Spine"));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->mass, 20.0f);
        EXPECT_EQ(record->second, 5);
        EXPECT_EQ(record->depth, 1);
        // Version 0 holds no enabled flags: the limits are read but stay off.
        EXPECT_EQ(record->limits1.enabled, version > 0 ? 1 : 0);
        EXPECT_EQ(record->limits2.enabled, version > 0 ? 1 : 0);
        EXPECT_EQ(record->limits1.high, 30.0f);
        EXPECT_EQ(record->limits2.further2, 4.0f);
        EXPECT_EQ(body.FindJoint(kxString("Spine"), kxString("Head"))->mass, 3.0f) << "the later entry wins";
        EXPECT_EQ(body.GetJoints().back().child, kxString("Head"));
        EXPECT_EQ(body.GetJoints().back().mass, 7.0f);
        // Untouched pairs keep the defaults.
        const kxBodyJointRecord* knee = body.FindJoint(kxString("Leg1_Up"), kxString("Leg1_Down"));
        ASSERT_NE(knee, nullptr);
        EXPECT_EQ(knee->mass, 10.0f);
        EXPECT_EQ(knee->second, 2);
        EXPECT_EQ(knee->limits1.enabled, 0);
    }
}

TEST_F(PlayerBodyTest, ADamagedBodyFileKeepsTheDefaults)
{
    fm::BodyFile file{2, {{"Pelvis", "Spine", 20.0f, 2, {}, {}}}, {Path("Punch.XML")}};
    std::vector<uint8_t> whole = fm::MakeBodyFile(file);
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        // 20 only where the joint entry was read in full before the damage; 10 is the default mass
        // of this pair.
        float spineMass;
    };
    std::vector<uint8_t> hugeCount = whole;
    hugeCount[18] = 0x7F; // the entry count's high byte
    std::vector<uint8_t> hugeMoves = whole;
    // The file ends with the move count (4 bytes), the length of the one name (4 bytes) and its 22
    // characters, so the count starts 30 bytes before the end. Raising its last byte, the high
    // one, turns 1 into 0x7F000001. A second move in the file would break this sum.
    const size_t moveCount = whole.size() - 4 - 4 - Path("Punch.XML").size();
    hugeMoves[moveCount + 3] = 0x7F;
    std::vector<uint8_t> foreign = whole;
    foreign[0] = 'Q';
    const Case cases[] = {
        {"cut inside the entry", std::vector<uint8_t>(whole.begin(), whole.begin() + 30), 10.0f},
        {"an entry count past the end", hugeCount, 10.0f},
        {"a move count past the end", hugeMoves, 20.0f},
        {"not a body file", foreign, 10.0f},
        {"nine bytes", std::vector<uint8_t>(whole.begin(), whole.begin() + 9), 10.0f},
    };
    for (const Case& c : cases)
    {
        folder.Write("Players/Hero.KXC", c.bytes);
        kxPlayerBody body;
        body.Load(kxString("Hero.KXC"));
        // Pelvis-Spine is a default pair, so there are 15 records whether or not the entry was
        // applied; the mass below tells the two apart.
        EXPECT_EQ(body.GetJoints().size(), kDefaultPairs) << c.name;
        EXPECT_EQ(body.FindJoint(kxString("Pelvis"), kxString("Spine"))->mass, c.spineMass) << c.name;
        EXPECT_TRUE(body.GetMoves().empty()) << c.name;
    }
}

TEST_F(PlayerBodyTest, MoveFilesFillOneMoveEachAndCombosReuseTheirMove)
{
    // Attributes spread over elements, in any letter case, all fill the file's one move.
    WriteMoves("A.XML", {{{"Key", "AK_HIPUNCH"}, {"KeyModifier", "AK_RUN"}},
                         {{"keymodifier", "ak_jump"}, {"Damage", "12.5"}, {"Combo", Path("A.XML")}},
                         {{"DamageBone", "arm2_hand"}, {"Colour", "red"}},
                         {{"DamageBone", "NoSuchBone"}, {"Begin", Path("Attack1.KXA")}},
                         {{"Begin", Path("Attack2.KXA")}, {"HitSound", "Hit.WAV"}}});
    WriteMoves("B.XML", {{{"Key", "AK_FLY"}, {"Force", "8"}, {"RagdollTime", "1.5"}}});
    folder.WriteText("Players/Hero/C.XML", "<Move Damage=\"3\"/>\n<Move Force=\"4\"");
    WriteBody({2, {}, {Path("A.XML"), Path("B.XML"), Path("C.XML"), Path("Missing.XML")}});

    kxLogCapture log;
    kxPlayerBody body;
    body.Load(kxString("Hero.KXC"));
    ASSERT_EQ(body.GetMoves().size(), 3u) << "a missing file adds nothing";
    EXPECT_EQ(body.GetMoveFileNames().size(), 4u);

    const kxMeleeMove& a = *body.GetMoves()[0];
    EXPECT_EQ(a.key, kxKey_HiPunch);
    // Modifiers add up over the elements: run is 64 and jump is 128, which together give 192.
    EXPECT_EQ(a.keyModifier, kxKey_Run | kxKey_Jump);
    EXPECT_EQ(a.damage, 12.5f);
    ASSERT_EQ(a.combos.size(), 1u);
    EXPECT_EQ(a.combos[0], &a) << "a file naming itself is read once";
    const std::vector<kxString>& bones = body.GetBoneNames();
    // NoSuchBone adds nothing. The bone that is kept is stored as an index into GetBoneNames(),
    // and is found although the file spells it in lower case.
    ASSERT_EQ(a.damageBones.size(), 1u);
    EXPECT_EQ(bones[size_t(a.damageBones[0])], kxString("ARM2_HAND"));
    ASSERT_NE(a.begin, nullptr);
    EXPECT_GT(a.begin->GetKeyCount(), 1) << "the second Begin replaces the first";
    EXPECT_EQ(a.hitSound, kxString("Hit.WAV"));

    const kxMeleeMove& b = *body.GetMoves()[1];
    EXPECT_EQ(b.key, 0);
    EXPECT_EQ(b.force, 8.0f);
    EXPECT_EQ(b.ragdollTime, 1.5f);

    // A file that does not parse keeps what came before the error, and says so.
    const kxMeleeMove& c = *body.GetMoves()[2];
    EXPECT_EQ(c.damage, 3.0f);
    // One message in all, and it names C.XML: the unknown key, bone and attribute in A and B and
    // the missing file are not reported as errors of this kind.
    EXPECT_EQ(log.CountContaining(kxString("contains errors")), 1);
    EXPECT_EQ(log.CountContaining(kxString("C.XML contains errors")), 1);
}

// Writes nothing, so both bodies come from the fixture's samples. Punch and kick name each other
// as combos: the loader has to reuse a move it already has, or it would go round for ever.
TEST_F(PlayerBodyTest, TheSampleBodiesCarryTheirMoves)
{
    for (const char* name : {"Hero.KXC", "Scooter1.KXC"})
    {
        SCOPED_TRACE(name);
        kxPlayerBody body;
        body.Load(kxString(name));
        ASSERT_EQ(body.GetMoves().size(), 2u);
        const kxMeleeMove& punch = *body.GetMoves()[0];
        const kxMeleeMove& kick = *body.GetMoves()[1];
        EXPECT_EQ(punch.key, kxKey_HiPunch);
        EXPECT_EQ(kick.key, kxKey_HiKick);
        ASSERT_EQ(punch.combos.size(), 1u);
        ASSERT_EQ(kick.combos.size(), 1u);
        EXPECT_EQ(punch.combos[0], &kick);
        EXPECT_EQ(kick.combos[0], &punch);
        EXPECT_EQ(punch.damageBones.size(), 1u);
        EXPECT_EQ(body.GetJoints().size(), kDefaultPairs);
        // This limit is off by default, as the first test shows, so 1 means that the sample's own
        // joint entry was applied.
        EXPECT_EQ(body.FindJoint(kxString("Leg1_Up"), kxString("Leg1_Down"))->limits1.enabled, 1);
    }
}

TEST(MeleeKeysTest, KeyNamesInAnyCase)
{
    struct Case
    {
        const char* name;
        int32_t code;
    };
    // Walk, run and jump are single bits that can be joined with |. Punches and kicks are plain
    // numbers, where 1 | 2 would read as 3, the high kick. Apart from case a name must match in
    // full: one letter more, or no AK_, gives 0.
    const Case cases[] = {{"AK_HIPUNCH", 1}, {"ak_lopunch", 2}, {"Ak_HiKick", 3}, {"AK_LOKICK", 4}, {"AK_WALK", 32},
                          {"AK_RUN", 64},    {"AK_JUMP", 128},  {"AK_JUMPS", 0},  {"", 0},          {"HIPUNCH", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(KeyNameToCode(kxString(c.name)), c.code) << c.name;
}

} // namespace
