/*
 * Checks how pedestrian kinds are built from data folders and found again by name. The flag test
 * calls the name parser directly; the others construct a PedestrianWorld, which writes sample
 * folders and fills the global kind list, and then read or search that list. The list is shared by
 * the whole process and the world's destructor clears it, so a world has to stay alive while its
 * kinds are looked up.
 */
#include "actors/PedestrianKind.h"
#include "render/Animation.h"
#include "render/MeshInstance.h"
#include "tests/actors/PedestrianTestSupport.h"

#include <gtest/gtest.h>

TEST(PedestrianKind, FlagsComeFromTheStartOfTheFolderName)
{
    const struct
    {
        const char* name;
        uint32_t flags;
    } cases[] = {
        {"TERRORIST_Bomber", kxPedestrianKind::Terrorist},
        {"terroristX", kxPedestrianKind::Terrorist},
        {"Hooker2", kxPedestrianKind::Hooker},
        {"cop", kxPedestrianKind::Cop},
        {"COPPER", kxPedestrianKind::Cop},
        {"Special_Guest", kxPedestrianKind::Special},
        {"Walker", kxPedestrianKind::Ordinary},
        {"MyCop", kxPedestrianKind::Ordinary}, // the word must start the name
        {"", kxPedestrianKind::Ordinary},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kxPedestrianKind::FlagsFromName(kxString(c.name)), c.flags) << c.name;
}

TEST(PedestrianKind, LoadsEveryFolderWithItsAttacksPairedToTheirSounds)
{
    // Walker is passed first but must come out last, so the order checked below cannot be that of
    // the argument.
    PedestrianWorld world({"Walker", "COP_Officer", "HOOKER_Rose"});
    std::vector<kxPedestrianKindPtr>& kinds = PedestrianKinds();
    ASSERT_EQ(kinds.size(), 3u);
    // The listing's order, whatever the letters' case.
    EXPECT_EQ(kinds[0]->name, kxString("COP_Officer"));
    EXPECT_EQ(kinds[1]->name, kxString("HOOKER_Rose"));
    EXPECT_EQ(kinds[2]->name, kxString("Walker"));

    const kxPedestrianKind& cop = *kinds[0];
    EXPECT_EQ(cop.flags, kxPedestrianKind::Cop);
    ASSERT_EQ(cop.attacks.size(), 2u);
    ASSERT_EQ(cop.highAttacks.size(), 1u);
    EXPECT_EQ(cop.attacks[0], cop.highAttacks[0]); // high set first
    EXPECT_EQ(cop.attacks[1], cop.lowAttacks[0]);
    // attacks and attackSounds run in parallel: index 0 pairs the high attack with ATTACKH1, index
    // 1 the low one with ATTACKL1.
    EXPECT_EQ(cop.attackSounds[0].Upper(), kxString("PEDESTRIANS\\COP_OFFICER\\ATTACKH1.WAV"));
    EXPECT_EQ(cop.attackSounds[1].Upper(), kxString("PEDESTRIANS\\COP_OFFICER\\ATTACKL1.WAV"));
    EXPECT_EQ(cop.gunSounds.size(), 1u);
    EXPECT_TRUE(kinds[2]->gunSounds.empty());
    EXPECT_EQ(cop.screamSounds.front(), kxString("Pedestrians\\COP_Officer\\Scream1.WAV"));
    EXPECT_FALSE(cop.body2); // no "Body2.KXM"
    EXPECT_GT(cop.walk->GetKeyCount(), 0);
    // A figure about 16 units tall whose model origin stands 10 units above its feet.
    EXPECT_NEAR(cop.size.y, 16.2f, 1.0f);
    // Centre minus half the height is the bottom of the bounds: with a height of 16.2 the centre
    // has to lie near -1.9 to give -10.
    EXPECT_NEAR(cop.boundsCentre.y - cop.size.y * 0.5f, -10.0f, 0.5f);
    EXPECT_EQ(cop.walkSpeed, 20.0f);
    EXPECT_EQ(cop.runSpeed, 60.0f);

    EXPECT_EQ(PedestrianKindsWithFlags(kxPedestrianKind::Hooker).size(), 1u);
}

TEST(PedestrianKind, AFolderWithoutFilesStillLoads)
{
    PedestrianWorld world({"Walker", "Empty"});
    const kxPedestrianKindPtr empty = FindPedestrianKind(kxString("empty"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->name, kxString("Empty"));
    // The animations exist even without files, with zero keys, so code may dereference walk and
    // pray for such a kind.
    EXPECT_EQ(empty->walk->GetKeyCount(), 0);
    EXPECT_EQ(empty->pray->GetKeyCount(), 0);
    EXPECT_TRUE(empty->attacks.empty());
    EXPECT_TRUE(empty->hitSounds.empty());
    EXPECT_EQ(empty->size, kxVector3());
    EXPECT_EQ(empty->flags, kxPedestrianKind::Ordinary);
}

TEST(PedestrianKind, FindTakesTheFirstPrefixMatchAndFallsBackToTheFirstKind)
{
    PedestrianWorld world({"Walker", "WalkerTwo", "COP_Officer"});
    // "walk" begins both Walker and WalkerTwo and the earlier one wins; "WALKERT" fits only the
    // second.
    EXPECT_EQ(FindPedestrianKind(kxString("walk"))->name, kxString("Walker"));
    EXPECT_EQ(FindPedestrianKind(kxString("WALKERT"))->name, kxString("WalkerTwo"));
    kxLogCapture log;
    EXPECT_EQ(FindPedestrianKind(kxString("Nobody"))->name, kxString("COP_Officer"));
    EXPECT_EQ(log.Count(kxString("Unable to find Ped: Nobody")), 1);

    // Rebuilding the list leaves a held kind whole.
    const kxPedestrianKindPtr held = FindPedestrianKind(kxString("Walker"));
    PedestrianKinds().clear();
    EXPECT_EQ(held->name, kxString("Walker"));
    // With the list empty there is no first kind to fall back to, so the result is null.
    EXPECT_FALSE(FindPedestrianKind(kxString("Walker")));
}
