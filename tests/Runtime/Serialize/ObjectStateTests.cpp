/*
 * Checks how object state is walked and copied in memory: remapping references through a functor,
 * collecting strongly referenced IDs, copying one object onto another, and looking up former field
 * names. The fixture builds a small graph with a weak target, a resolved strong child, a null
 * child and a named weak entry. The remap test walks that graph with a functor that logs what it
 * is shown, and a copy test uses the same graph as its source. The rename test stands apart from
 * the fixture and creates and destroys its registry itself.
 */
#include "Runtime/Serialize/FieldRenames.h"
#include "Runtime/Serialize/ObjectStateCopy.h"
#include "Runtime/Serialize/ReferenceCollector.h"
#include "tests/Runtime/Serialize/SerializeTestSupport.h"
#include "tests/Runtime/Serialize/TransferTestClasses.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
    // Records every reference it is shown and maps IDs by adding 1000.
    class ShiftingFunctor : public GenerateIDFunctor
    {
    public:
        int GenerateInstanceID(int instanceID, uint32_t metaFlags) override
        {
            seen.emplace_back(instanceID, metaFlags);
            // A null reference has to stay null, so 0 is not shifted, while 5 would become 1005.
            return instanceID == 0 ? 0 : instanceID + 1000;
        }
        std::vector<std::pair<int, uint32_t>> seen;
    };

    class ObjectStateTest : public TransferTest
    {
    protected:
        // Hands both referenced objects back through the out parameters so that tests can compare
        // IDs. The weak one is referenced twice, by m_Target and by the entry "x"; the strong one
        // sits in front of a null child.
        FieldsObject* MakeLinked(ScalarsObject*& weak, ScalarsObject*& strong)
        {
            FieldsObject* object = Produce<FieldsObject>();
            weak = Produce<ScalarsObject>();
            strong = Produce<ScalarsObject>();
            object->m_Target = PPtr<Object>(weak);
            object->m_Children = {ImmediatePtr<Object>(strong), ImmediatePtr<Object>()};
            object->m_Named = {{"x", PPtr<Object>(weak)}};
            return object;
        }
    };
}

TEST_F(ObjectStateTest, RemapVisitsEveryReferenceWithItsMetaFlags)
{
    ScalarsObject* weak;
    ScalarsObject* strong;
    FieldsObject* object = MakeLinked(weak, strong);

    // The pass without write-back runs first, because the writing pass changes the IDs the object
    // holds.
    for (bool writeBack : {false, true})
    {
        SCOPED_TRACE(writeBack);
        ShiftingFunctor functor;
        ReferenceRemapTransfer transfer(0x2002000, writeBack);
        transfer.SetGenerateIDFunctor(&functor);
        // Read before the transfer, since the writing pass replaces the ID stored in m_Target.
        const int weakID = object->m_Target.GetInstanceID();
        object->TransferRemapReferences(transfer);

        // The fields are visited in the order m_Target, m_Children, m_Named. The null child is
        // shown too, as ID 0, and both children carry the strong flag while the PPtr fields carry
        // none.
        const std::vector<std::pair<int, uint32_t>> expected = {
            {weakID, 0u},
            {strong->GetInstanceID(), MetaFlags::StrongReference},
            {0, MetaFlags::StrongReference},
            {weakID, 0u},
        };
        EXPECT_EQ(functor.seen, expected);
        // The strong flag seen on the children must not remain set once the walk is over.
        EXPECT_EQ(transfer.GetCurrentMetaFlags(), 0u);
        EXPECT_EQ(transfer.GetFlags(), 0x2002000u);
        if (writeBack)
        {
            EXPECT_EQ(object->m_Target.GetInstanceID(), weakID + 1000);
            // Writing back leaves the child with the shifted ID in place of its resolved pointer.
            EXPECT_FALSE(object->m_Children[0].IsResolved());
            EXPECT_EQ(object->m_Children[0].GetInstanceID(), strong->GetInstanceID() + 1000);
            EXPECT_EQ(object->m_Named.at("x").GetInstanceID(), weakID + 1000);
        }
        else
        {
            EXPECT_EQ(object->m_Target.GetInstanceID(), weak->GetInstanceID());
            EXPECT_EQ(object->m_Children[0].Get(), strong);
            EXPECT_TRUE(object->m_Children[0].IsResolved());
            EXPECT_EQ(object->m_Named.at("x").GetInstanceID(), weak->GetInstanceID());
        }
    }
}

TEST_F(ObjectStateTest, MetaFlagsStackAndUnstack)
{
    ReferenceRemapTransfer transfer(0, false);
    transfer.PushMetaFlag(0x40);
    transfer.PushMetaFlag(0x1);
    // Pushed flags combine with those below them: 0x40 | 0x1 = 0x41, and one pop brings back 0x40.
    EXPECT_EQ(transfer.GetCurrentMetaFlags(), 0x41u);
    transfer.PopMetaFlag();
    EXPECT_EQ(transfer.GetCurrentMetaFlags(), 0x40u);
    transfer.PopMetaFlag();
    transfer.PopMetaFlag();  // one too many keeps the bottom entry
    EXPECT_EQ(transfer.GetCurrentMetaFlags(), 0u);
}

TEST_F(ObjectStateTest, CollectsStrongReferencesOnceAcrossCycles)
{
    FieldsObject* a = Produce<FieldsObject>();
    FieldsObject* b = Produce<FieldsObject>();
    FieldsObject* parent = Produce<FieldsObject>();
    a->m_Children = {ImmediatePtr<Object>(b)};
    b->m_Children = {ImmediatePtr<Object>(a)};
    b->m_Target = PPtr<Object>(parent);  // weak back-link: not followed
    // A strong reference to an object that no longer exists is skipped.
    FieldsObject* gone = Produce<FieldsObject>();
    ImmediatePtr<Object> dangling;
    // The ID has to be read while the object still exists, before it is destroyed on the next
    // line.
    dangling.SetInstanceID(gone->GetInstanceID());
    DestroySingleObject(gone);
    a->m_Children.push_back(dangling);

    std::set<int> collected;
    CollectReferencedInstanceIDs(*a, collected);
    // The starting object belongs to the result, and the cycle from a to b and back must end.
    // Neither parent nor the destroyed object's ID appears.
    EXPECT_EQ(collected, (std::set<int>{a->GetInstanceID(), b->GetInstanceID()}));
}

TEST_F(ObjectStateTest, CopySerializedCopiesStateAndAfterLoads)
{
    ScalarsObject* weak;
    ScalarsObject* strong;
    FieldsObject* source = MakeLinked(weak, strong);
    source->m_Name = "farm";
    source->m_Layer = 9;
    FieldsObject* destination = Produce<FieldsObject>();

    ConsoleCapture reports;
    CopySerialized(*source, *destination);
    EXPECT_EQ(reports.Reports().size(), 0u);
    EXPECT_EQ(destination->m_Name, "farm");
    EXPECT_EQ(destination->m_Layer, 9);
    EXPECT_EQ(destination->m_Target.GetInstanceID(), weak->GetInstanceID());
    // The destination alone is after-loaded, with mode 4; the source gets no entry.
    ASSERT_EQ(PostLoadLog().size(), 1u);
    EXPECT_EQ(PostLoadLog()[0], std::make_pair(destination->GetInstanceID(), 4));
}

TEST_F(ObjectStateTest, CopySerializedRefusesMismatchedTypes)
{
    FieldsObject* source = Produce<FieldsObject>();
    source->m_Layer = 3;
    ScalarsObject* other = Produce<ScalarsObject>();
    other->m_Count = 77;

    ScriptObject* scriptA = Produce<ScriptObject>();
    ScriptObject* scriptB = Produce<ScriptObject>();
    scriptA->m_Speed = 12;
    scriptB->m_Speed = 1;

    ConsoleCapture reports;
    CopySerialized(*source, *other);
    EXPECT_EQ(other->m_Count, 77);

    // Script components copy when their fields match and are refused when one has an extra field.
    CopySerialized(*scriptA, *scriptB);
    EXPECT_EQ(scriptB->m_Speed, 12);
    // A value other than the 12 already copied, so a copy made despite the extra field would show.
    scriptA->m_Speed = 20;
    scriptB->m_HasExtraField = true;
    CopySerialized(*scriptA, *scriptB);
    EXPECT_EQ(scriptB->m_Speed, 12);

    // One report for the two different classes and one for the extra field; the matching script
    // copy adds none.
    ASSERT_EQ(reports.Reports().size(), 2u);
    for (const ConsoleCapture::Report& report : reports.Reports())
        EXPECT_EQ(report.message, "Source and Destination Types do not match");
    // The single after-load belongs to the one copy that went through, so a refused copy does not
    // after-load its destination.
    EXPECT_EQ(PostLoadLog().size(), 1u);
}

TEST(FieldRenameTest, FormerNamesAreKeptOnceInOrder)
{
    CreateFieldRenameRegistry();
    // The arguments are class, former name and current name. Repeating a registration must not add
    // a second entry.
    RegisterFieldRename("Camera", "is ortho graphic", "orthographic");
    RegisterFieldRename("Camera", "is ortho graphic", "orthographic");
    RegisterFieldRename("Camera", "ortho", "orthographic");
    RegisterFieldRename("MeshFilter", "m_LodMesh", "m_Mesh");
    std::vector<const char*> names = GetFormerFieldNames("Camera", "orthographic");
    ASSERT_EQ(names.size(), 2u);
    EXPECT_STREQ(names[0], "is ortho graphic");
    EXPECT_STREQ(names[1], "ortho");
    // Renames are kept per class: "orthographic" has former names in Camera but not in MeshFilter.
    EXPECT_TRUE(GetFormerFieldNames("MeshFilter", "orthographic").empty());
    DestroyFieldRenameRegistry();
    EXPECT_TRUE(GetFormerFieldNames("Camera", "orthographic").empty());
}
