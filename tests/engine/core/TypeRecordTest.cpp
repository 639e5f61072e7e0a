#include "engine/core/TypeRecord.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
KX_TYPE_RECORD(kxTypeRecordTestMessage)

// The hash is a wire and file format: pinned at compile time as well.
static_assert(HashTypeName("abc") == 0x2C17398F);
static_assert(HashTypeName("") == 1);
static_assert(kxTypeRecordTestMessage_TypeId == HashTypeName("kxTypeRecordTestMessage"));
} // namespace

TEST(TypeRecordTest, HashValues)
{
    struct Case
    {
        const char* name;
        int32_t expected;
    };
    const Case cases[] = {
        {"abc", 0x2C17398F},        {"", 1}, // start value 0 gives 0, which is not positive
        {"kxSceneAdd", 0x15511822},          // needs start value 2
        {"kxSceneDel", 0x7954FAFF}, {"kxUserInput", 0x709E3A40},
        {"kxUpdate", 0x0331EE2D},   {"kxFinalUpdate", 0x3569D968},
        {"kxRender", 0x7B9659B5},   {"kxCollisionCull", 0x38DC2896}, // needs start value 32
    };
    for (const Case& c : cases)
    {
        // A runtime string, so the table is checked by the runtime path too.
        const std::string name(c.name);
        EXPECT_EQ(HashTypeName(name), c.expected) << c.name;
        EXPECT_EQ(HashTypeName(kxString(c.name)), c.expected) << c.name;
        EXPECT_GT(HashTypeName(name), 0) << c.name;
    }
}

// The algorithm exactly as stated, one full pass per start value: the reference for the
// shortcut the engine takes. Also tells which start value gave the id.
int32_t ReferenceHash(const std::string& name, uint32_t& startUsed)
{
    uint32_t table[256];
    for (uint32_t i = 0; i < 256; ++i)
    {
        uint32_t crc = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : (crc << 1);
        table[i] = crc;
    }
    for (uint32_t start = 0;; ++start)
    {
        uint32_t crc = start;
        for (unsigned char byte : name)
            crc = (crc << 8) ^ table[byte ^ (crc >> 24)];
        const int32_t result = static_cast<int32_t>(crc ^ static_cast<uint32_t>(name.size()));
        if (result >= 1)
        {
            startUsed = start;
            return result;
        }
    }
}

TEST(TypeRecordTest, MatchesTheStepByStepAlgorithm)
{
    int neededRetry = 0;
    for (int i = 0; i < 3000; ++i)
    {
        std::string name = "kxType" + std::to_string(i * 7919);
        name.append(static_cast<size_t>(i % 5), static_cast<char>(0x80 + i % 128));
        uint32_t start = 0;
        const int32_t expected = ReferenceHash(name, start);
        ASSERT_EQ(HashTypeName(name), expected) << name;
        neededRetry += start > 0 ? 1 : 0;
    }
    EXPECT_GT(neededRetry, 100); // about half the names need a raised start value
}

TEST(TypeRecordTest, WideNamesHashTheirWindows1252Bytes)
{
    EXPECT_EQ(HashTypeName(kxString(u"caf\x00E9\x20AC")), HashTypeName("caf\xE9\x80"));
    EXPECT_NE(HashTypeName("kxupdate"), HashTypeName("kxUpdate"));
}

TEST(TypeRecordTest, DeclaredRecordIsBuiltOnce)
{
    const TypeRecord& record = kxTypeRecordTestMessage_Type();
    EXPECT_EQ(&record, &kxTypeRecordTestMessage_Type());
    EXPECT_EQ(record.name, kxString(u"kxTypeRecordTestMessage"));
    EXPECT_EQ(record.id, HashTypeName("kxTypeRecordTestMessage"));
}

TEST(TypeRecordTest, RegistryKeepsTheFirstName)
{
    // The registry lives as long as the process: a repeated run takes a name not seen before.
    static int run = 0;
    const std::string name = "kxRegistryTestType" + std::to_string(run++);
    const int32_t id = HashTypeName(name.c_str());
    EXPECT_EQ(RegisteredTypeName(id), kxString());
    RegisterTypeName(id, kxString::FromUtf8(name));
    RegisterTypeName(id, kxString(u"kxSomethingElse"));
    EXPECT_EQ(RegisteredTypeName(id), kxString::FromUtf8(name));

    RegisterTypeName(kxTypeRecordTestMessage_Type());
    EXPECT_EQ(RegisteredTypeName(kxTypeRecordTestMessage_TypeId), kxString(u"kxTypeRecordTestMessage"));
}
