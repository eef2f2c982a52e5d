/*
 * Checks how a name holder keeps its text: a name found in the common table points into that table
 * and has no count, while other text lives in one counted string that copies share. The tests
 * follow that count through copying, self-assignment, release and destruction.
 */
#include "Runtime/Player/InternedName.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
    TEST(InternedNameTest, CommonNamesAreSharedAndOthersCounted)
    {
        InternedName name;
        EXPECT_TRUE(name.IsShared());
        EXPECT_EQ(name.c_str(), GetCommonNameTable().Get(0));
        name.Assign("TextMesh", kMemBaseObject);
        EXPECT_TRUE(name.IsShared());
        EXPECT_EQ(name.c_str(), GetCommonNameTable().Find("TextMesh"));
        EXPECT_EQ(name.GetReferenceCount(), 0u);
        name.Assign("Cube", kMemBaseObject);
        EXPECT_FALSE(name.IsShared());
        EXPECT_STREQ(name.c_str(), "Cube");
        EXPECT_EQ(name.GetReferenceCount(), 1u);
        name.Release();
        EXPECT_STREQ(name.c_str(), "");
    }

    TEST(InternedNameTest, CopiesShareOneStringUntilTheLastIsReleased)
    {
        auto first = std::make_unique<InternedName>();
        first->Assign("Cube", kMemBaseObject);
        InternedName second(*first);
        InternedName third;
        third = *first;
        EXPECT_EQ(second.c_str(), first->c_str());
        // The three holders have one share each; destroying first brings the count to 2.
        EXPECT_EQ(third.GetReferenceCount(), 3u);
        first.reset();
        EXPECT_EQ(second.GetReferenceCount(), 2u);
        InternedName& alias = second;
        // Self-assignment through the alias must leave both the string and its count as they were.
        second = alias;
        EXPECT_EQ(third.GetReferenceCount(), 2u);
        second.InitEmpty();
        EXPECT_EQ(third.GetReferenceCount(), 1u);
        EXPECT_STREQ(third.c_str(), "Cube");
    }

    TEST(InternedNameTest, MoreThanSixteenBitsOfCopiesKeepTheStringAlive)
    {
        InternedName original;
        original.Assign("Shared", kMemBaseObject);
        // 70000 copies and the original make 70001, more than the 65535 a 16-bit count can hold.
        std::vector<InternedName> copies(70000, original);
        EXPECT_EQ(original.GetReferenceCount(), 70001u);
        copies.resize(1);
        EXPECT_EQ(original.GetReferenceCount(), 2u);
        EXPECT_STREQ(copies[0].c_str(), "Shared");
    }
}
