/*
 * Checks the table of 32 navigation layers: its default names, costs and edit types, the lookup of
 * a cost by index, and the form in which it is stored. The fixture brings up the class system and
 * the manager context, and Layers() hands out a table with its defaults filled in. The stored form
 * is checked twice, as a type tree whose flags mark the fields a user may not edit, and as bytes
 * that are written, measured and read back into a second table.
 */
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Navigation/NavMeshLayers.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/ObjectTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
class NavMeshLayersTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        RegisterAllClasses();
        RegisterNavigationClasses();
        InitializeEngineClasses();
        CallClassInitializeHooks();
        InitializeManagerContext();
    }
    void TearDown() override
    {
        // A test may have put its own table into the context, as DefaultsAndCostsByIndex does;
        // clearing the slot keeps that pointer from outliving the test.
        SetManagerInContext(kNavMeshLayers, nullptr);
        ObjectModelTest::TearDown();
    }

    // Producing the object is not enough: until ResetToDefaults() runs, even the built-in layers
    // have no names.
    NavMeshLayers& Layers()
    {
        auto* layers = Produce<NavMeshLayers>();
        layers->ResetToDefaults();
        return *layers;
    }

    // The meta flags a record child asked for (without the alignment marks the pass adds).
    static uint32_t Flags(NavMeshLayers& layers, const std::string& path)
    {
        TypeTree tree;
        GenerateTypeTree(layers, tree, 0);
        const TypeTree* node = TypeTree::FindChildByPath(tree, path.c_str());
        // A missing node makes the function return 0, which is also a valid answer for an editable
        // field, so the failure has to be recorded here. ASSERT_NE cannot be used because the
        // function returns a value.
        EXPECT_NE(node, nullptr) << path;
        return node != nullptr ? node->m_MetaFlag & ~uint32_t(MetaFlags::AlignAfter | MetaFlags::ChildAligned) : 0;
    }
};

// Defaults: the three built-in layers by name and cost, then 29 unnamed user layers of cost 1 (the factory
// alone names none); the costs by index, with the bounds reported.
TEST_F(NavMeshLayersTest, DefaultsAndCostsByIndex)
{
    auto* fresh = Produce<NavMeshLayers>();
    for (int i = 0; i < NavMeshLayers::kLayerCount; ++i)
        EXPECT_EQ(fresh->GetLayer(i).name, "") << i;

    NavMeshLayers& layers = Layers();
    // Read together with the flags in the stored form, editType tells what may be edited: 3 name
    // and cost, 2 the cost only, 0 neither.
    const struct
    {
        int index;
        const char* name;
        float cost;
        int editType;
    } cases[] = {{0, "Default", 1, 2}, {1, "Not Walkable", 1, 0}, {2, "Jump", 2, 2}, {3, "", 1, 3}, {31, "", 1, 3}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(layers.GetLayer(c.index).name, c.name) << c.index;
        EXPECT_EQ(layers.GetLayer(c.index).cost, c.cost) << c.index;
        EXPECT_EQ(layers.GetLayer(c.index).editType, c.editType) << c.index;
    }
    layers.GetLayer(31).cost = 4.5f;
    layers.GetLayer(7).name = "Mud";
    layers.ResetToDefaults();
    EXPECT_EQ(layers.GetLayer(7).name, "Mud") << "user names stay";
    EXPECT_EQ(layers.GetLayerCost(2), 2.0f);
    // Set again after the reset, so the lookup below does not depend on whether a reset keeps user
    // costs.
    layers.GetLayer(31).cost = 4.5f;
    EXPECT_EQ(layers.GetLayerCost(31), 4.5f);

    ConsoleCapture console;
    // 32 is the first index past the end, and -1 becomes the largest unsigned value, so one upper
    // bound covers both. Each call answers 0 and reports once.
    EXPECT_EQ(layers.GetLayerCost(32), 0.0f);
    EXPECT_EQ(layers.GetLayerCost(uint32_t(-1)), 0.0f);
    EXPECT_EQ(console.CountReports("Index out of bounds"), 2);

    SetManagerInContext(kNavMeshLayers, &layers);
    EXPECT_EQ(GetNavMeshLayers(), &layers);
}

// The stored form: "Built-in Layer 0..2" then "User Layer 0..28", each a "NavMeshLayerData" whose fields
// the layer does not let the user edit carry 0x10; "editType" always 0x11. It reads back as written.
TEST_F(NavMeshLayersTest, StoredFormNamesRecordsAndMarksFixedFields)
{
    NavMeshLayers& layers = Layers();
    TypeTree tree;
    GenerateTypeTree(layers, tree, 0);
    std::vector<std::string> names;
    for (const TypeTree& child : tree.m_Children)
    {
        names.push_back(child.m_Name);
        EXPECT_EQ(child.m_Type, "NavMeshLayerData") << child.m_Name;
    }
    // Must stop the test on a mismatch, since the fixed indices up to 31 are read next.
    ASSERT_EQ(names.size(), size_t(NavMeshLayers::kLayerCount));
    EXPECT_EQ(names[0], "Built-in Layer 0");
    EXPECT_EQ(names[2], "Built-in Layer 2");
    // User layers are numbered from 0 again, so the record name is the index less 3: index 31 is
    // "User Layer 28".
    EXPECT_EQ(names[3], "User Layer 0");
    EXPECT_EQ(names[31], "User Layer 28");

    const struct
    {
        const char* record;
        uint32_t name, cost;
    } cases[] = {{"Built-in Layer 0", 0x10, 0}, {"Built-in Layer 1", 0x10, 0x10}, {"Built-in Layer 2", 0x10, 0},
                 {"User Layer 0", 0, 0}, {"User Layer 28", 0, 0}};
    for (const auto& c : cases)
    {
        const std::string record = c.record;
        EXPECT_EQ(Flags(layers, record + ".name"), c.name) << c.record;
        EXPECT_EQ(Flags(layers, record + ".cost"), c.cost) << c.record;
        EXPECT_EQ(Flags(layers, record + ".editType"), 0x11u) << c.record;
    }

    // A changed user layer makes sure the round trip carries more than default values.
    layers.GetLayer(9).name = "Swamp";
    layers.GetLayer(9).cost = 3.0f;
    DynamicArray<uint8_t> buffer;
    {
        MemoryCacheWriter cacher(buffer);
        BinaryWriteTransfer transfer;
        transfer.Init(0).InitWrite(cacher);
        layers.TransferWrite(transfer);
        ASSERT_TRUE(transfer.GetCachedWriter().CompleteWriting());
    }
    // 3 records of built-in names plus 29 empty ones: length, characters padded to 4, cost, editType.
    EXPECT_EQ(buffer.Size(), size_t(32 * 12 + 8 + 12 + 4 + 8));
    // Left without ResetToDefaults(), so the built-in names compared below can only come from the
    // buffer.
    auto* copy = Produce<NavMeshLayers>();
    MemoryCacheReader cacher(buffer);
    BinaryReadTransfer transfer;
    transfer.GetCachedReader().InitRead(cacher, 0, buffer.Size());
    copy->TransferRead(transfer);
    transfer.GetCachedReader().End();
    for (int i = 0; i < NavMeshLayers::kLayerCount; ++i)
    {
        EXPECT_EQ(copy->GetLayer(i).name, layers.GetLayer(i).name) << i;
        EXPECT_EQ(copy->GetLayer(i).cost, layers.GetLayer(i).cost) << i;
        EXPECT_EQ(copy->GetLayer(i).editType, layers.GetLayer(i).editType) << i;
    }
}
}  // namespace
