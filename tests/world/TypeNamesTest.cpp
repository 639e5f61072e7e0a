/*
 * Holds the list of world type names against a frozen list of names and ids, row by row, and then
 * against the ids that the classes and messages themselves report. A changed name, id or position
 * in the list fails here.
 */
#include "world/TypeNames.h"

#include "world/WorldGeometry.h"
#include "world/WorldMessages.h"
#include "world/WorldObject.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// The ids are part of the network frames and the mission files: frozen here.
struct GoldenName
{
    const char* name;
    int32_t id;
};

TEST(WorldTypeNames, ListMatchesTheGoldenIdsInStartUpOrder)
{
    const GoldenName golden[] = {
#include "TypeNamesGolden.inc"
    };
    const auto& names = WorldTypeNames();
    // Stops the test on a different length, as the loop indexes both lists with the same i.
    ASSERT_EQ(names.size(), std::size(golden));
    for (size_t i = 0; i < names.size(); ++i)
    {
        SCOPED_TRACE(golden[i].name);
        EXPECT_STREQ(names[i].name, golden[i].name);
        EXPECT_EQ(names[i].id, golden[i].id);
        // Hashing the name again shows that the stored id is really the one the name produces.
        EXPECT_EQ(HashTypeName(golden[i].name), golden[i].id);
    }
}

TEST(WorldTypeNames, ClassesAndMessagesBuiltHereAnswerWithTheListedIds)
{
    const auto find = [](const std::string& name) {
        for (const WorldTypeName& entry : WorldTypeNames())
            if (name == entry.name)
                return entry.id;
        // A name missing from the list gives 0, which fails the comparison for any type with a
        // nonzero id.
        return 0;
    };
    EXPECT_EQ(kxWorldGeometry::TypeId, find("kxWorldGeometry"));
    EXPECT_EQ(kxWorldObject::TypeId, find("kxWorldObject"));
    EXPECT_EQ(kxDynamicObject::TypeId, find("kxDynamicObject"));
    EXPECT_EQ(kxLightCallback::TypeId, find("kxLightCallback"));
    EXPECT_EQ(kxDropPointRay::TypeId, find("kxDropPointRay"));
    EXPECT_EQ(kxDamageMessage_Type().id, find("kxDamageMessage"));
    EXPECT_EQ(kxExtDamageMessage_Type().id, find("kxExtDamageMessage"));
    EXPECT_EQ(kxTLData_TypeId, find("kxTLData"));
    EXPECT_EQ(kxDynamicObject().GetTypeName(), kxString("kxDynamicObject"));
}

TEST(WorldTypeNames, TlDataHasAnIdButNoNameRecord)
{
    for (const WorldTypeName& entry : WorldTypeNames())
        EXPECT_EQ(entry.hasName, std::string(entry.name) != "kxTLData") << entry.name;
}

} // namespace
