/*
 * Checks the message tree node: how a value's runtime type sets its kind, which reads convert or
 * raise, and how a table keys, orders and replaces its children. The tests share no state; each
 * builds its own nodes and reads them back through the accessors or through KeysOf, which shows
 * the key order. A number or bool read that cannot convert is expected to raise
 * dorvan::ManagedThrow, whereas a lookup that finds no child gives null.
 */
#include "Scripts/Network/Wire/MessageNode.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"

#include <gtest/gtest.h>

using namespace GameNet;
using dorvan::Object;

namespace
{
Object* Str(const char* text)
{
    return dorvan::NewStringUtf8(text);
}

// Gives the keys in the table's own order, so a test can check order and content in one
// comparison. A node without a table gives an empty list.
std::vector<std::string> KeysOf(MessageNode* node)
{
    std::vector<std::string> keys;
    MessageTable* table = node->AsTable();
    for (int32_t i = 0; table && i < table->Count(); ++i)
    {
        Object* key = table->KeyAt(i);
        // Integer keys become decimal text, so an integer key 3 and a string key "3" both appear
        // as "3" here. Tests that must tell them apart look the child up by a typed key instead.
        keys.push_back(key->GetClass()->typeCode == dorvan::kTypeString ? dorvan::ToUtf8(static_cast<dorvan::String*>(key))
                                                                       : std::to_string(MessageNode::FromValue(key)->AsLong()));
    }
    return keys;
}

// kMessageNone does not mean that the node is empty: a double has no kind of its own, yet the node
// still holds the object.
TEST(MessageNode, KindFollowsTheValuesRuntimeType)
{
    struct Case
    {
        Object* value;
        int32_t kind;
    } cases[] = {
        {dorvan::BoxValue<int64_t>(7), kMessageInt64},  {dorvan::BoxValue<int32_t>(7), kMessageInt32},
        {Str("x"), kMessageString},                     {dorvan::BoxValue<bool>(true), kMessageBoolean},
        {nullptr, kMessageNone},                        {dorvan::BoxValue<double>(2.5), kMessageNone},
    };
    for (const Case& c : cases)
    {
        MessageNode* node = MessageNode::FromValue(c.value);
        EXPECT_EQ(node->Kind(), c.kind);
        // Compares pointers, so a node that boxed an equal copy would fail.
        EXPECT_EQ(node->m_Value, c.value) << "the node's value is the object it was made from";
    }

    // Nodes made from native scalars hold them boxed, of their own type.
    const auto boxed = [](MessageNode* node, dorvan::TypeCode type) {
        return node->m_Value != nullptr && node->m_Value->GetClass()->typeCode == type;
    };
    EXPECT_TRUE(boxed(MessageNode::FromInt32(-9), dorvan::kTypeInt32));
    EXPECT_EQ(dorvan::UnboxValue<int32_t>(MessageNode::FromInt32(-9)->m_Value), -9);
    // 1 << 40 does not fit in 32 bits, so a node that narrowed the value on the way in would not
    // give it back.
    EXPECT_TRUE(boxed(MessageNode::FromInt64(int64_t(1) << 40), dorvan::kTypeInt64));
    EXPECT_EQ(MessageNode::FromInt64(int64_t(1) << 40)->AsLong(), int64_t(1) << 40);
    EXPECT_TRUE(boxed(MessageNode::FromBool(true), dorvan::kTypeBoolean));
    EXPECT_TRUE(MessageNode::FromBool(true)->AsBool());
    EXPECT_EQ(MessageNode::FromBool(true)->AsLong(), 1);

    Object* real = dorvan::BoxValue<double>(2.5);
    EXPECT_EQ(MessageNode::FromValue(real)->RawValue(), real);  // kept unchanged
    // 2.5 lies halfway between 2 and 3; rounding halves up would give 3.
    EXPECT_EQ(MessageNode::FromValue(real)->AsLong(), 2);       // rounded to even
}

TEST(MessageNode, SixtyFourBitValuesReadOnlyAsLong)
{
    MessageNode* node = MessageNode::FromValue(dorvan::BoxValue<int64_t>(int64_t(1) << 40));
    EXPECT_THROW(node->AsInteger(), dorvan::ManagedThrow);
    EXPECT_EQ(node->AsLong(), int64_t(1) << 40);
    // The conversion goes one way only: a bool reads as the long 1, but the integer 1 does not
    // read as a bool.
    EXPECT_THROW(MessageNode::FromInt32(1)->AsBool(), dorvan::ManagedThrow);
}

TEST(MessageNode, AsLongConvertsNumbersAndNumericText)
{
    EXPECT_EQ(MessageNode::FromInt32(-5)->AsLong(), -5);
    // Blanks around the number and a leading sign are accepted, but a trailing letter, as in "4x",
    // raises.
    EXPECT_EQ(MessageNode::FromUtf8(" -42 ")->AsLong(), -42);
    // A node that holds nothing reads as 0, unlike the empty table below, which raises.
    EXPECT_EQ(MessageNode::New()->AsLong(), 0);
    EXPECT_THROW(MessageNode::FromUtf8("4x")->AsLong(), dorvan::ManagedThrow);
    // Twenty digits exceed the largest 64-bit value, 9223372036854775807, so the read raises
    // instead of wrapping or clamping.
    EXPECT_THROW(MessageNode::FromUtf8("99999999999999999999")->AsLong(), dorvan::ManagedThrow);
    EXPECT_THROW(MessageNode::NewTable()->AsLong(), dorvan::ManagedThrow);
}

TEST(MessageNode, GetFindsChildrenOfTablesOnly)
{
    MessageNode* text = MessageNode::FromUtf8("abc");
    // The key equals the node's own text, which must not count as a match.
    EXPECT_EQ(text->Get(Str("abc")), nullptr);
    MessageNode* table = MessageNode::New();
    // The first Add turns a node made by New into a table; no separate step is needed.
    table->Add(Str("a"), dorvan::BoxValue<int32_t>(1));
    EXPECT_EQ(table->Get(Str("b")), nullptr);
    EXPECT_EQ(table->Get(Str("a"))->AsInteger(), 1);
    EXPECT_EQ(table->Get(u"a")->AsInteger(), 1);
}

TEST(MessageNode, KeysCompareByTypeAndValue)
{
    MessageNode* table = MessageNode::New();
    table->Add(dorvan::BoxValue<int32_t>(3), Str("int"));
    table->Add(dorvan::BoxValue<int64_t>(3), Str("long"));
    table->Add(Str("3"), Str("text"));
    EXPECT_EQ(table->Count(), 3);
    EXPECT_EQ(dorvan::ToUtf8(table->Get(dorvan::BoxValue<int32_t>(3))->AsString()), "int");
    EXPECT_EQ(dorvan::ToUtf8(table->Get(dorvan::BoxValue<int64_t>(3))->AsString()), "long");
    EXPECT_EQ(dorvan::ToUtf8(table->Get(Str("3"))->AsString()), "text");
    // GetIndex looks up the 32-bit integer key and not a position: the three children stand at
    // positions 0 to 2, yet index 3 finds "int".
    EXPECT_EQ(table->GetIndex(3)->AsString(), table->Get(dorvan::BoxValue<int32_t>(3))->AsString());
}

TEST(MessageNode, ReplacingAChildKeepsItsPlace)
{
    MessageNode* table = MessageNode::New();
    table->Add(Str("a"), dorvan::BoxValue<int32_t>(1));
    table->Add(Str("b"), dorvan::BoxValue<int32_t>(2));
    // The second "a" overwrites the value 1 with 3 where it stands. Removing and adding again
    // would give the order b, a.
    table->Add(Str("a"), dorvan::BoxValue<int32_t>(3));
    EXPECT_EQ(KeysOf(table), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(table->Get(Str("a"))->AsInteger(), 3);
}

TEST(MessageNode, SetChildTurnsAScalarIntoATable)
{
    MessageNode* node = MessageNode::FromUtf8("gone");
    node->SetChild(Str("k"), MessageNode::FromInt32(1));
    EXPECT_TRUE(node->IsTable());
    // The former text is dropped with the change to a table, so the string read gives null and not
    // "gone".
    EXPECT_EQ(node->AsString(), nullptr);
    EXPECT_EQ(node->Count(), 1);

    MessageNode* scalar = MessageNode::FromInt32(5);
    scalar->Set(Str("k"), MessageNode::FromInt32(1));  // Set changes tables only
    EXPECT_EQ(scalar->Kind(), kMessageInt32);
}

TEST(MessageNode, AppendKeysByTheNumberOfChildren)
{
    MessageNode* node = MessageNode::New();
    node->Append(MessageNode::FromInt32(10));
    EXPECT_TRUE(node->IsTable());
    EXPECT_EQ(KeysOf(node), (std::vector<std::string>{"0"}));

    // In a keyed table the next index may be taken already: it is replaced in place.
    MessageNode* keyed = MessageNode::New();
    keyed->Add(dorvan::BoxValue<int32_t>(1), Str("one"));
    keyed->Add(Str("x"), Str("x"));
    // The new key is the child count and not the highest integer key plus one. With the keys 1 and
    // "x" the count is 2, so the child gets key 2; the next append finds three children and gets
    // key 3.
    keyed->AppendValue(Str("appended"));
    EXPECT_EQ(KeysOf(keyed), (std::vector<std::string>{"1", "x", "2"}));
    keyed->AppendValue(Str("again"));  // Count() is 3
    keyed->Add(dorvan::BoxValue<int32_t>(1), Str("replaced"));
    EXPECT_EQ(KeysOf(keyed), (std::vector<std::string>{"1", "x", "2", "3"}));
    EXPECT_EQ(dorvan::ToUtf8(keyed->GetIndex(1)->AsString()), "replaced");
}

// The first argument selects how the array is read: 1 takes alternating keys and values, 0 takes
// plain elements keyed from 0. With another value, such as 7, or with an empty array, the node
// stays without a kind.
TEST(MessageNode, ArrayConstructorReadsPairsOrElements)
{
    auto items = [](std::initializer_list<Object*> values) {
        dorvan::Array<Object*>* array = dorvan::NewArrayOf<Object*>(values.size());
        size_t i = 0;
        for (Object* value : values)
            array->Data()[i++] = value;
        return array;
    };
    MessageNode* pairs = MessageNode::FromArray(1, items({Str("a"), dorvan::BoxValue<int32_t>(1), Str("b"), Str("x")}));
    EXPECT_EQ(KeysOf(pairs), (std::vector<std::string>{"a", "b"}));
    MessageNode* elements = MessageNode::FromArray(0, items({Str("a"), Str("b")}));
    EXPECT_EQ(KeysOf(elements), (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(MessageNode::FromArray(1, items({}))->Kind(), kMessageNone);
    EXPECT_EQ(MessageNode::FromArray(7, items({Str("a"), Str("b")}))->Kind(), kMessageNone);

    // An odd count raises after the complete pairs were added; a nested node is taken as the child.
    MessageNode* child = MessageNode::FromInt32(9);
    dorvan::Array<Object*>* odd = items({Str("a"), child, Str("dangling")});
    EXPECT_THROW(MessageNode::FromArray(1, odd), dorvan::ManagedThrow);
}

TEST(MessageNode, AddingNullRaisesAndLeavesTheNodeUnchanged)
{
    MessageNode* node = MessageNode::FromUtf8("kept");
    EXPECT_THROW(node->Add(Str("k"), nullptr), dorvan::ManagedThrow);
    // The null must be refused before the node becomes a table, or the text would already be lost
    // when the raise comes.
    EXPECT_EQ(dorvan::ToUtf8(node->AsString()), "kept");
}

TEST(MessageNode, LargeArraysStayIndexedInOrder)
{
    MessageNode* node = MessageNode::New();
    for (int32_t i = 0; i < 3000; ++i)
        node->Append(MessageNode::FromInt32(i * 2));
    EXPECT_EQ(node->Count(), 3000);
    // Child i holds i * 2, so index 2999 gives 5998 and key 1500 gives 3000. The last valid index
    // is 2999, which makes 3000 the first to find nothing.
    EXPECT_EQ(node->GetIndex(2999)->AsInteger(), 5998);
    EXPECT_EQ(node->Get(dorvan::BoxValue<int32_t>(1500))->AsInteger(), 3000);
    EXPECT_EQ(node->GetIndex(3000), nullptr);
    // Appended children have 32-bit keys, so a 64-bit 1 matches none of them although index 1
    // exists.
    EXPECT_EQ(node->Get(dorvan::BoxValue<int64_t>(1)), nullptr);
}
}  // namespace
