/*
 * Checks the tree of nodes that describes an object's serialized layout. Some tests run a transfer
 * over an object from the transfer test classes and inspect the resulting names, types, sizes,
 * indices and offsets, while others drive a TypeTreeTransfer by hand to build trees no object
 * produces. The equality and path tests skip transfers and compare small trees put together by
 * BuildFlat. Children are reached by position, so the order of fields in a class's transfer
 * function is part of what is checked.
 */
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "tests/Runtime/Serialize/TransferTestClasses.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace
{
    const TypeTree& Child(const TypeTree& node, size_t index)
    {
        TypeTree::Children::const_iterator it = node.m_Children.begin();
        // Advances one child at a time if the list has no random access. There is no range check,
        // so the index must be below the number of children; tests that depend on the count assert
        // it first.
        std::advance(it, index);
        return *it;
    }

    // A tree of one root with the given children (name, type, size, meta flags).
    struct NodeSpec
    {
        const char* name;
        const char* type;
        int size;
        uint32_t meta;
    };
    // Reset drops the children of an earlier build, so one tree can be refilled for several cases.
    // The root's type and size are not set here, which leaves the child list as what distinguishes
    // two trees built this way.
    void BuildFlat(TypeTree& root, std::initializer_list<NodeSpec> children)
    {
        root.Reset();
        root.m_Name = "Base";
        for (const NodeSpec& child : children)
        {
            // The node is filled in after it joins the list, so the values and the father pointer
            // are set on the stored node and no copy is needed.
            root.m_Children.emplace_back();
            TypeTree& node = root.m_Children.back();
            node.m_Name = child.name;
            node.m_Type = child.type;
            node.m_ByteSize = child.size;
            node.m_MetaFlag = child.meta;
            node.m_Father = &root;
        }
    }
}

typedef TransferTest TypeTreeTest;

TEST_F(TypeTreeTest, ScalarFieldsAddUpWithIndicesAndOffsets)
{
    ScalarsObject* object = Produce<ScalarsObject>();
    TypeTree root;
    GenerateTypeTree(*object, root, 0);

    EXPECT_EQ(root.m_Name, "Base");
    EXPECT_EQ(root.m_Type, "OcclusionPortal");
    // 1 + 4 + 4: the bool takes one byte and nothing is padded, because this class has no
    // alignment point. One Align() after the flag would break this sum.
    EXPECT_EQ(root.m_ByteSize, 9);
    EXPECT_EQ(root.m_Index, 0);
    ASSERT_EQ(root.m_Children.size(), 3u);
    const struct
    {
        const char* name;
        const char* type;
        int size;
        const void* field;
    } expected[] = {{"m_Flag", "bool", 1, &object->m_Flag},
                    {"m_Count", "int", 4, &object->m_Count},
                    {"m_Weight", "float", 4, &object->m_Weight}};
    // The count was asserted above, so position i exists in both the tree and the table.
    for (size_t i = 0; i < 3; ++i)
    {
        const TypeTree& node = Child(root, i);
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(node.m_Name, expected[i].name);
        EXPECT_EQ(node.m_Type, expected[i].type);
        EXPECT_EQ(node.m_ByteSize, expected[i].size);
        // The root holds index 0, so its first child is 1.
        EXPECT_EQ(node.m_Index, static_cast<int>(i + 1));
        // Offsets are distances in the object's memory, not positions in the serialized data. They
        // include the base class and any padding the compiler puts after the bool, so they are
        // computed from the live object rather than written as constants.
        EXPECT_EQ(node.m_ByteOffset, static_cast<const char*>(expected[i].field) - reinterpret_cast<const char*>(object));
        EXPECT_EQ(node.m_Father, &root);
    }
}

TEST_F(TypeTreeTest, StringsArraysAndReferencesHaveTheirFixedShapes)
{
    FieldsObject* object = Produce<FieldsObject>();
    TypeTree root;
    GenerateTypeTree(*object, root, 0);

    // A string makes the object variable-sized and the root holds an alignment point.
    EXPECT_EQ(root.m_ByteSize, -1);
    EXPECT_NE(root.m_MetaFlag & MetaFlags::ChildAligned, 0u);
    EXPECT_NE(Child(root, 0).m_MetaFlag & MetaFlags::AlignAfter, 0u);  // m_Enabled, before Align()

    const TypeTree* name = TypeTree::FindChildByPath(root, "m_Name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->m_Type, "string");
    EXPECT_EQ(name->m_ByteSize, -1);
    EXPECT_NE(name->m_MetaFlag & MetaFlags::ChildAligned, 0u);
    // A string is a node with a single level below it: an "Array" node, whose first child is the
    // size and whose second describes one character.
    const TypeTree& nameArray = Child(*name, 0);
    EXPECT_EQ(nameArray.m_Name, "Array");
    EXPECT_EQ(nameArray.m_IsArray, 1);
    EXPECT_EQ(nameArray.m_MetaFlag, 0x1u | MetaFlags::AlignAfter);
    EXPECT_EQ(Child(nameArray, 0).m_Name, "size");
    EXPECT_EQ(Child(nameArray, 0).m_ByteSize, 4);
    EXPECT_EQ(Child(nameArray, 1).m_Type, "char");

    // Int elements add no alignment; byte elements align after "Array".
    const TypeTree* values = TypeTree::FindChildByPath(root, "m_Values.Array.data");
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(values->m_Type, "int");
    EXPECT_EQ(values->m_ByteOffset, -1);  // an element held in a temporary
    EXPECT_EQ(TypeTree::FindChildByPath(root, "m_Values.Array")->m_MetaFlag & MetaFlags::AlignAfter, 0u);
    EXPECT_NE(TypeTree::FindChildByPath(root, "m_Bytes.Array")->m_MetaFlag & MetaFlags::AlignAfter, 0u);

    const TypeTree* target = TypeTree::FindChildByPath(root, "m_Target");
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->m_Type, "PPtr<Object>");
    EXPECT_EQ(target->m_ByteSize, 8);
    // Unlike an array element, a direct member has a place in the object, so its offset is real.
    EXPECT_EQ(target->m_ByteOffset, reinterpret_cast<const char*>(&object->m_Target) - reinterpret_cast<const char*>(object));
    EXPECT_EQ(Child(*target, 0).m_Name, "m_FileID");
    EXPECT_EQ(Child(*target, 1).m_Name, "m_PathID");
    EXPECT_EQ(Child(*target, 1).m_MetaFlag, 0x1u);

    // Children carry their field's meta flags.
    const TypeTree* child = TypeTree::FindChildByPath(root, "m_Children.Array.data.m_PathID");
    // The path runs from the field through the array and its element down to a leaf of the
    // reference. Finding the flag there shows that it was handed down every level and not just set
    // on m_Children.
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->m_MetaFlag, MetaFlags::StrongReference | 0x1u);

    const TypeTree* pair = TypeTree::FindChildByPath(root, "m_Named.Array.data");
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->m_Type, "pair");
    EXPECT_EQ(Child(*pair, 0).m_Type, "string");
    EXPECT_EQ(Child(*pair, 1).m_Type, "PPtr<Object>");
}

TEST_F(TypeTreeTest, VersionsAndUnindexedNodes)
{
    ScriptObject* script = Produce<ScriptObject>();
    TypeTree root;
    GenerateTypeTree(*script, root, 0);
    // SetVersion is called inside the object's field list, before any field, and so applies to the
    // node that is open, the root. Its first child keeps version 1.
    EXPECT_EQ(root.m_Version, 3);
    EXPECT_EQ(Child(root, 0).m_Version, 1);

    // With SkipUnindexed a node flagged Unindexed has no index and the next takes its number.
    TypeTree manual;
    // The null pointer and zero size give the transfer no object to measure from, which is why the
    // offset checked at the end is -1 although the variables have addresses.
    TypeTreeTransfer transfer(manual, TransferFlags::SkipUnindexed, nullptr, 0);
    int32_t a = 0, b = 0, c = 0;
    // Opens the root by hand, as no object does it here. The fields that follow become its
    // children until EndField closes it.
    transfer.BeginField("Base", "Thing", nullptr, 0);
    transfer.Transfer(a, "a");
    transfer.Transfer(b, "b", MetaFlags::Unindexed);
    transfer.Transfer(c, "c");
    transfer.EndField();
    EXPECT_EQ(Child(manual, 0).m_Index, 1);
    // The flagged node stays in the tree as the second child; it just gets no number, so the
    // indices run 1, -1, 2.
    EXPECT_EQ(Child(manual, 1).m_Index, -1);
    EXPECT_EQ(Child(manual, 2).m_Index, 2);
    EXPECT_EQ(Child(manual, 0).m_ByteOffset, -1);
}

TEST_F(TypeTreeTest, GradientDescribesItsKeys)
{
    Gradient gradient;
    TypeTree root;
    TypeTreeTransfer transfer(root, 0, nullptr, 0);
    // No field was opened before this, so the gradient's own node becomes the root.
    transfer.Transfer(gradient, "m_Gradient");
    EXPECT_EQ(root.m_Type, "GradientNEW");
    EXPECT_EQ(root.m_ByteSize, 66);
    ASSERT_EQ(root.m_Children.size(), 26u);
    EXPECT_EQ(Child(root, 0).m_Type, "ColorRGBA");
    EXPECT_EQ(Child(root, 0).m_Version, 2);
    EXPECT_EQ(Child(Child(root, 0), 0).m_Name, "rgba");
    // The checks sample the first child, index 8 and the last of 26. A field added or removed
    // earlier in the gradient would shift these positions.
    EXPECT_EQ(Child(root, 8).m_Name, "ctime0");
    EXPECT_EQ(Child(root, 25).m_Name, "m_NumAlphaKeys");
    EXPECT_NE(Child(root, 25).m_MetaFlag & MetaFlags::AlignAfter, 0u);
}

TEST(TypeTreeEqualityTest, ComparesLayoutNotBookkeeping)
{
    TypeTree a, b;
    // Tree a stays as it is for the whole test, and b is rebuilt from it with one difference at a
    // time.
    BuildFlat(a, {{"m_A", "int", 4, 0}, {"m_B", "bool", 1, 0}});

    const struct
    {
        const char* what;
        std::initializer_list<NodeSpec> other;
        bool equal;
    } cases[] = {
        {"same", {{"m_A", "int", 4, 0}, {"m_B", "bool", 1, 0}}, true},
        {"meta flag 0x1 only", {{"m_A", "int", 4, 0x1}, {"m_B", "bool", 1, 0x1}}, true},
        {"alignment point", {{"m_A", "int", 4, 0}, {"m_B", "bool", 1, MetaFlags::AlignAfter}}, false},
        {"type name", {{"m_A", "unsigned int", 4, 0}, {"m_B", "bool", 1, 0}}, false},
        {"field name", {{"m_A", "int", 4, 0}, {"m_C", "bool", 1, 0}}, false},
        {"size", {{"m_A", "int", 8, 0}, {"m_B", "bool", 1, 0}}, false},
        {"extra field", {{"m_A", "int", 4, 0}, {"m_B", "bool", 1, 0}, {"m_C", "int", 4, 0}}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        BuildFlat(b, c.other);
        EXPECT_EQ(TypeTree::IsEqual(a, b), c.equal);
        // Compared in both directions, because a walk over just the left tree's children would
        // miss the extra field when the longer tree is on the right.
        EXPECT_EQ(TypeTree::IsEqual(b, a), c.equal);
    }
    b = TypeTree();
    BuildFlat(b, {{"m_A", "int", 4, 0}, {"m_B", "bool", 1, 0}});
    // The children match again, so the version is the one thing left that can make the trees
    // differ.
    b.m_Version = 2;
    EXPECT_FALSE(TypeTree::IsEqual(a, b));
}

TEST(TypeTreePathTest, NamesMatchWholeFieldNamesOnly)
{
    TypeTree root;
    BuildFlat(root, {{"m_Colors", "vector", -1, 0}, {"", "int", 4, 0}});
    // m_Color is a prefix of the real name and m_Colorsx extends it, so a comparison that stops at
    // the shorter string would accept one of them. m_Colors has no children here, so a path going
    // below it must fail.
    const struct
    {
        const char* path;
        bool found;
    } cases[] = {{"m_Colors", true}, {"m_Color", false}, {"m_Colorsx", false}, {"m_Colors.Array", false},
                 {"", true}, {"m_Colors.", false}, {"missing", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(TypeTree::FindChildByPath(root, c.path) != nullptr, c.found);
    }
}

TEST(TypeTreeTypelessTest, TypelessDataIsAnAlignedByteArray)
{
    TypeTree root;
    TypeTreeTransfer transfer(root, 0, nullptr, 0);
    uint32_t size = 0;
    transfer.BeginField("Base", "Mesh", nullptr, 0);
    // The size and the bytes come from two calls, made in this order. Together they must yield one
    // child of the root, as the count below checks.
    transfer.TransferTypelessData(&size, "m_Data", 0x1);
    transfer.TransferTypelessDataBytes();
    transfer.EndField();

    ASSERT_EQ(root.m_Children.size(), 1u);
    const TypeTree& data = Child(root, 0);
    EXPECT_EQ(data.m_Type, "TypelessData");
    // The length is data and not part of the layout, so the node has no fixed size.
    EXPECT_EQ(data.m_ByteSize, -1);
    EXPECT_EQ(data.m_IsArray, 1);
    EXPECT_NE(data.m_MetaFlag & MetaFlags::AlignAfter, 0u);
    EXPECT_NE(root.m_MetaFlag & MetaFlags::ChildAligned, 0u);
    ASSERT_EQ(data.m_Children.size(), 2u);
    EXPECT_EQ(Child(data, 0).m_Name, "size");
    EXPECT_EQ(Child(data, 0).m_ByteSize, 4);
    EXPECT_EQ(Child(data, 1).m_Type, "UInt8");
    EXPECT_EQ(Child(data, 1).m_ByteSize, 1);
    EXPECT_EQ(Child(data, 1).m_MetaFlag, 0x1u);
}
