/*
 * Checks how shader property names become integer ids and back. Ordinary names are numbered from 0
 * as they are first interned, while built-in names and their aliases map to fixed ids with high
 * bits set. Most tests use a registry of their own, so exact numbers can be expected; those that
 * go through the process-wide table compare ids with each other instead. The rest covers lookup by
 * hash, clean-up, the id limit, interning from several threads and the serialized form, which
 * holds the text and not the id.
 */
#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

// Numbering is checked on registries of the tests' own; the process-wide one behind FastPropertyName
// is shared by every test of the program, so tests of it check what holds in any order.

TEST(PropertyNameRegistryTest, NumbersOrdinaryNamesInTheOrderFirstInterned)
{
    PropertyNameTable registry;
    EXPECT_EQ(registry.Intern("_MainTex"), 0);
    EXPECT_EQ(registry.Intern("_Color"), 1);
    EXPECT_EQ(registry.Intern("_MainTex"), 0);
    EXPECT_EQ(registry.Intern("_maintex"), 2) << "names are case-sensitive";
    EXPECT_EQ(registry.Intern(""), 3) << "the empty text is an ordinary name";
    EXPECT_EQ(registry.Intern("_Next"), 4) << "interning a known name did not advance the counter";
    EXPECT_STREQ(registry.NameOf(0), "_MainTex");
    EXPECT_STREQ(registry.NameOf(2), "_maintex");
    EXPECT_STREQ(registry.NameOf(3), "");
}

TEST(PropertyNameRegistryTest, BuiltinNamesAndAliasesInternToTheirTableIds)
{
    struct Case
    {
        const char* name;
        int32_t id;
        const char* canonical;
    };
    // Each alias must give the same id as its canonical name, and the id must read back as the
    // canonical text whichever alias was interned. The top two bits differ by kind: 01 for the
    // vector, 10 for the matrix and 11 for "white". Ids with the top bit set do not fit a positive
    // int32_t, hence the casts.
    const Case cases[] = {
        {"vorna_LightColor0", 0x40000000, "vorna_LightColor0"},
        {"glstate_light0_diffuse", 0x40000000, "vorna_LightColor0"},
        {"vorna_World2Shadow", int32_t(0x80000005u), "_World2Shadow"},
        {"vorna_World2Shadow0", int32_t(0x80000005u), "_World2Shadow"},
        {"_World2Shadow", int32_t(0x80000005u), "_World2Shadow"},
        {"white", int32_t(0xC0000000u), "white"},
    };
    PropertyNameTable registry;
    for (const Case& c : cases)
    {
        EXPECT_EQ(registry.Intern(c.name), c.id) << c.name;
        EXPECT_STREQ(registry.NameOf(c.id), c.canonical) << c.name;
    }
    EXPECT_EQ(registry.Intern("_First"), 0) << "built-in names take no ordinary id";
}

TEST(PropertyNameRegistryTest, UnknownIdsReadNoninit)
{
    PropertyNameTable registry;
    EXPECT_STREQ(registry.NameOf(0), "<noninit>") << "before any interning";
    registry.Intern("_A");
    // Only id 0 is assigned at this point, so -1 and 1 probe the values just outside the ordinary
    // range on both sides.
    EXPECT_STREQ(registry.NameOf(-1), "<noninit>");
    EXPECT_STREQ(registry.NameOf(1), "<noninit>");
    EXPECT_STREQ(registry.NameOf(int32_t(0x4000FFFFu)), "<noninit>") << "past the built-in vector table";
    EXPECT_STREQ(FastPropertyName().GetName(), "<noninit>");
}

TEST(PropertyNameRegistryTest, CleanupFreesTheNamesButNeverReusesIds)
{
    PropertyNameTable registry;
    for (const char* name : {"_A", "_B", "_C", "_D", "_E", "_F", "_G", "_H"})
        registry.Intern(name);
    // Eight names take ids 0 to 7; interning the last one again confirms its id without using up
    // another.
    ASSERT_EQ(registry.Intern("_H"), 7);
    registry.Cleanup();
    EXPECT_STREQ(registry.NameOf(7), "<noninit>");
    EXPECT_EQ(registry.FindByHash(HashPropertyName("_H")), -1);
    // Numbering goes on from 8 instead of starting over at 0, so an id kept from before the
    // clean-up cannot come to mean a different name.
    EXPECT_EQ(registry.Intern("_H"), 8);
    EXPECT_EQ(registry.Intern("vorna_LightColor0"), 0x40000000);
}

// A kept name gives the id the table has for its text, and after a clean-up the fresh one that the
// sheets of a shader system started again hold.
TEST(KeptPropertyNameTest, FollowsTheTableAcrossACleanup)
{
    static const KeptPropertyName kept("_KeptPropertyNameTest");
    EXPECT_EQ(kept.Get(), FastPropertyName("_KeptPropertyNameTest"));
    // A plain copy keeps the id it was made with, which is what lets the check below tell the old
    // id from the new one.
    const FastPropertyName before = kept;
    CleanupFastPropertyNames();
    // The text is interned anew and gets a new id, since the clean-up dropped the old entry
    // without giving its number back.
    const FastPropertyName fresh("_KeptPropertyNameTest");
    EXPECT_NE(fresh, before);
    EXPECT_EQ(kept.Get(), fresh);
    EXPECT_STREQ(kept.Get().GetName(), "_KeptPropertyNameTest");
    static const KeptPropertyName builtin("vorna_LightColor0");
    EXPECT_EQ(builtin.Get().GetId(), 0x40000000);
}

TEST(PropertyNameRegistryTest, StopsInterningAtTheOrdinaryIdLimit)
{
    // The argument is the number of ordinary ids the registry may give out, here 0 and 1.
    PropertyNameTable registry(2);
    ConsoleCapture console;
    EXPECT_EQ(registry.Intern("_A"), 0);
    EXPECT_EQ(registry.Intern("_B"), 1);
    EXPECT_EQ(registry.Intern("_C"), -1);
    EXPECT_EQ(console.CountReports("Too many shader property names: no id is left for a new name"), 1);
    EXPECT_EQ(registry.Intern("_C"), -1) << "a refused name is not stored";
    // The limit stops new names only: a name already stored is still found, and a built-in name
    // needs no free id.
    EXPECT_EQ(registry.Intern("_A"), 0);
    EXPECT_EQ(registry.Intern("vorna_LightColor0"), 0x40000000) << "built-in names need no ordinary id";
}

TEST(PropertyNameRegistryTest, FindByHashAnswersTheLastCollidingNameInNameOrder)
{
    // These two names share the 28 low bits of their CRC-32 (0x1BE4023).
    PropertyNameTable registry;
    EXPECT_EQ(registry.FindByHash(0x1BE4023), -1) << "nothing interned yet";
    // The name that sorts last is interned first, so the lookup below cannot pass by returning the
    // newest entry: '4' sorts after '3', which makes "_P4420602" the last of the two in name
    // order.
    const int32_t later = registry.Intern("_P4420602");
    const int32_t earlier = registry.Intern("_P3985819");
    ASSERT_EQ(HashPropertyName("_P4420602"), HashPropertyName("_P3985819"));
    EXPECT_EQ(registry.FindByHash(0x1BE4023), later);
    EXPECT_NE(later, earlier);
    EXPECT_EQ(registry.FindByHash(HashPropertyName("_Other")), -1);
}

TEST(PropertyNameRegistryTest, ConcurrentInterningGivesEveryNameOneId)
{
    PropertyNameTable registry;
    std::vector<std::string> names;
    for (int i = 0; i < 200; ++i)
        names.push_back("_Name" + std::to_string(i));
    // Sized before the threads start, so each thread appends to its own inner vector and the outer
    // one is not reallocated under them. The names are only read.
    std::vector<std::vector<int32_t>> ids(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (const std::string& name : names)
                ids[t].push_back(registry.Intern(name.c_str()));
        });
    for (std::thread& thread : threads)
        thread.join();
    // The threads race to intern the same texts in the same order, so equal lists mean that each
    // name got one id whichever thread came first.
    for (int t = 1; t < 4; ++t)
        EXPECT_EQ(ids[t], ids[0]);
    // The 200 names used ids 0 to 199 exactly; a number lost or doubled in a race would shift this
    // one.
    EXPECT_EQ(registry.Intern("_Last"), 200);
}

TEST(HashPropertyNameTest, IsTheLow28BitsOfTheCrc32)
{
    EXPECT_EQ(HashPropertyName(""), 0u);
    // 0xCBF43926 is the well-known CRC-32 check value of "123456789"; with the top four bits
    // masked off it becomes 0x0BF43926.
    EXPECT_EQ(HashPropertyName("123456789"), 0xCBF43926u & 0x0FFFFFFFu);
    EXPECT_EQ(HashPropertyName("_MainTex") & 0xF0000000u, 0u);
}

TEST(FastPropertyNameTest, InternsThroughTheProcessTable)
{
    const FastPropertyName first("_FastPropertyNameTestFirst");
    const FastPropertyName second("_FastPropertyNameTestSecond");
    // This holds as long as both names are new to the process-wide table and nothing is interned
    // between the two lines, so these texts must stay unique to this test.
    EXPECT_EQ(second.GetId(), first.GetId() + 1);
    EXPECT_EQ(FastPropertyName("_FastPropertyNameTestFirst"), first);
    EXPECT_STREQ(first.GetName(), "_FastPropertyNameTestFirst");
    EXPECT_EQ(FastPropertyName::FindByHash(HashPropertyName("_FastPropertyNameTestSecond")), second);

    const FastPropertyName light("vorna_LightColor0");
    EXPECT_TRUE(light.IsBuiltinVector());
    EXPECT_EQ(light.BuiltinIndex(), 0);
    EXPECT_TRUE(FastPropertyName("_World2Shadow").IsBuiltinMatrix());
    EXPECT_TRUE(FastPropertyName("white").IsBuiltinTexEnv());
    EXPECT_FALSE(first.IsBuiltin());
    EXPECT_FALSE(FastPropertyName().IsBuiltin());
}

TEST(FastPropertyNameTest, IsStoredAsItsNameText)
{
    FastPropertyName written("_Stored");
    // The inner scope ends the writer's life before the buffer is read.
    DynamicArray<uint8_t> buffer;
    {
        MemoryCacheWriter cacher(buffer);
        BinaryWriteTransfer transfer;
        transfer.Init(0).InitWrite(cacher);
        transfer.Transfer(written, "m_Name");
        ASSERT_TRUE(transfer.GetCachedWriter().CompleteWriting());
    }
    // A 32-bit little-endian length of 7 comes first, then the seven characters without a
    // terminator, then one zero that pads 4 + 7 = 11 bytes to 12.
    const std::vector<uint8_t> expected = {7, 0, 0, 0, '_', 'S', 't', 'o', 'r', 'e', 'd', 0};
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.end()), expected);

    // Another run interns the text afresh: the id comes from this table, not from the bytes.
    const std::vector<uint8_t> stored = {9, 0, 0, 0, '_', 'R', 'e', 'a', 'd', 'B', 'a', 'c', 'k', 0, 0, 0};
    // The input follows the same layout: length 9, nine characters and three padding zeros, 16
    // bytes in all.
    DynamicArray<uint8_t> input;
    input.Assign(stored.data(), stored.data() + stored.size());
    FastPropertyName read;
    MemoryCacheReader cacher(input);
    BinaryReadTransfer transfer;
    transfer.GetCachedReader().InitRead(cacher, 0, input.Size());
    transfer.Transfer(read, "m_Name");
    transfer.GetCachedReader().End();
    EXPECT_EQ(read, FastPropertyName("_ReadBack"));
    EXPECT_STREQ(read.GetName(), "_ReadBack");
}
