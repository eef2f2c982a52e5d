/*
 * Checks how the fields of managed scripts are reached from native code when they are stored and
 * loaded. Arrays and lists go through one accessor, object references through instance IDs, and
 * exceptions through the serialization bridge that the scripting manager installs. The last test
 * sends an object with a curve and a gradient field through a write, a read and a type tree, using
 * the same class description for all three. The fixture adds the classes for that test to those of
 * the script behaviour fixture, which also supplies the scripts, the manager and the log.
 */
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Scripting/ManagedFieldServices.h"
#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/ScriptFields/ScriptFieldTransfer.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "Platform/Dorvan/Exceptions.h"
#include "tests/Runtime/Scripting/ScriptBehaviourTestSupport.h"

using namespace scriptingtest;

namespace fieldservicestest
{
// The engine's curve and gradient classes as the engine's assembly declares them: the native record in
// the first field.
class EngineCurve : public dorvan::Object
{
    DORVAN_CLASS(EngineCurve)
public:
    // Points to a native AnimationCurve. The tests allocate and delete the record themselves.
    void* m_Ptr;
};
// Namespace, name and assembly are the engine's own, because the field transfer has to recognise
// the class as the engine's curve and not as an ordinary script class.
DORVAN_DEFINE_CLASS(EngineCurve, "VornaEngine", "AnimationCurve", "VornaEngine", dorvan::Object)
{
    c.Field("m_Ptr", &EngineCurve::m_Ptr, dorvan::kFieldPrivate);
}

class EngineGradient : public dorvan::Object
{
    DORVAN_CLASS(EngineGradient)
public:
    void* m_Ptr;
};
DORVAN_DEFINE_CLASS(EngineGradient, "VornaEngine", "Gradient", "VornaEngine", dorvan::Object)
{
    c.Field("m_Ptr", &EngineGradient::m_Ptr, dorvan::kFieldPrivate);
}

// Has one field of each kind, so that a test can fill the curve and leave the gradient null.
class Landscape : public dorvan::Object
{
    DORVAN_CLASS(Landscape)
public:
    EngineCurve* m_Height;
    EngineGradient* m_Tint;
};
// The height is declared before the tint, and the stored bytes are counted in that order further
// down.
DORVAN_DEFINE_CLASS(Landscape, "Game", "Landscape", "Game", dorvan::Object)
{
    c.Field("m_Height", &Landscape::m_Height);
    c.Field("m_Tint", &Landscape::m_Tint);
}
}  // namespace fieldservicestest

namespace
{
using fieldservicestest::EngineCurve;
using fieldservicestest::EngineGradient;
using fieldservicestest::Landscape;
class ManagedFieldServicesTest : public ScriptBehaviourTest
{
protected:
    // The base call comes first and keeps the fixture's own classes, such as the ones AddScript
    // needs; the three classes of this test are added to them.
    void RegisterManagedClasses() override
    {
        ScriptBehaviourTest::RegisterManagedClasses();
        dorvan::RegisterClasses({&EngineCurve::StaticClass, &EngineGradient::StaticClass, &Landscape::StaticClass});
    }

    // Builds a new accessor on each call, so every check reads the holder's present state. The
    // name is the managed field name.
    ManagedArrayField FieldOf(FieldHolder* holder, const char* name)
    {
        return ManagedArrayField(ManagedFieldHolder{true, holder, FieldHolder::StaticClass()},
                                 ScriptingClassGetField(FieldHolder::StaticClass(), name));
    }
};

// One accessor serves both kinds of field. Reading a null field leaves it null, while storing into
// a null list field creates the list.
TEST_F(ManagedFieldServicesTest, ArraysAndListsReadAsAnArrayAndACount)
{
    FieldHolder* holder = dorvan::New<FieldHolder>();
    // Starts at 0 so that the -1 below must have been written by the call.
    int32_t count = 0;
    EXPECT_EQ(FieldOf(holder, "m_Numbers").GetArray(count), nullptr);
    EXPECT_EQ(count, -1) << "no array";
    EXPECT_EQ(FieldOf(holder, "m_List").GetArray(count), nullptr);
    EXPECT_EQ(holder->m_List, nullptr) << "reading makes no list";
    // Both fields are still null here, so the element class comes from the declared field type and
    // not from a stored value.
    EXPECT_EQ(FieldOf(holder, "m_Numbers").GetElementClass(), dorvan::ClassOf<int32_t>());
    EXPECT_EQ(FieldOf(holder, "m_List").GetElementClass(), dorvan::ClassOf<int32_t>());

    holder->m_Numbers = dorvan::NewArrayOf<int32_t>(3);
    EXPECT_EQ(FieldOf(holder, "m_Numbers").GetArray(count), holder->m_Numbers);
    EXPECT_EQ(count, 3);

    // Room for eight integers of four bytes each, of which five are then declared used. The list
    // must report 5 although its item array has a length of 8.
    ScriptingArrayPtr items = ScriptingArrayNew(dorvan::ClassOf<int32_t>(), 4, 8);
    FieldOf(holder, "m_List").SetArray(items, 5);
    ASSERT_NE(holder->m_List, nullptr) << "storing makes the list";
    EXPECT_EQ(holder->m_List->Count(), 5);
    // The same array comes back, not a copy, so a change to its elements is a change to the list's
    // contents.
    EXPECT_EQ(FieldOf(holder, "m_List").GetArray(count), items);
    EXPECT_EQ(count, 5) << "the list's size, not its item array's length";
}

// Lookup by instance ID has a normal path and one for threaded loading. Both must agree: ID 0 and
// an ID with no object give null, and a live object gives its one wrapper.
TEST_F(ManagedFieldServicesTest, ReferencesResolveToWrappersOnBothPaths)
{
    ScriptBehaviour* behaviour = AddScript(Recorder::StaticClass());
    for (uint32_t flags : {0u, static_cast<uint32_t>(TransferFlags::ThreadedLoading)})
    {
        EXPECT_EQ(InstanceIDToScriptingObject(0, flags), nullptr) << flags;
        EXPECT_EQ(InstanceIDToScriptingObject(behaviour->GetInstanceID(), flags), behaviour->GetInstance()) << flags;
        EXPECT_EQ(InstanceIDToScriptingObject(-999998, flags), nullptr) << flags;
    }
    GameObject* gameObject = behaviour->GetGameObjectPtr();
    // The wrapper found on the normal path is kept and compared with the result of the threaded
    // path, which must not make a second one.
    ScriptingObjectPtr wrapper = InstanceIDToScriptingObject(gameObject->GetInstanceID(), 0);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(ScriptingWrapperGetCachedPtr(wrapper), gameObject);
    EXPECT_EQ(InstanceIDToScriptingObject(gameObject->GetInstanceID(), TransferFlags::ThreadedLoading), wrapper)
        << "one wrapper per object";

    ScriptSerializationBridge* services = gScriptSerializationBridge.Get();
    ASSERT_NE(services, nullptr) << "installed by the scripting manager's start-up";
    EXPECT_TRUE(services->IsScriptImage(ScriptingClassGetImage(Recorder::StaticClass())));
    // The core library holds the runtime's own classes, so it must not count as a script image.
    EXPECT_FALSE(services->IsScriptImage(ScriptingGetCorlibImage()));
    EXPECT_EQ(services->GetCommonClasses().scriptBehaviour, EngineScriptBehaviour::StaticClass());
    // Going from class to script asset must lead to the same asset that the behaviour refers to.
    EXPECT_EQ(services->GetScriptAssetInstanceID(Recorder::StaticClass()), behaviour->GetScriptInstanceID());
}

// An exception raised by the field transfer is logged as the bridge's invocations log theirs: one script
// exception entry with the exception's own message and trace.
TEST_F(ManagedFieldServicesTest, TransferExceptionsAreLoggedAsScriptExceptions)
{
    ScriptBehaviour* behaviour = AddScript(Recorder::StaticClass());
    ScriptSerializationBridge* services = gScriptSerializationBridge.Get();
    ASSERT_NE(services, nullptr);
    auto* exception = dorvan::New<dorvan::InvalidOperationException>();
    exception->m_Message = dorvan::NewStringUtf8("spilled");
    services->LogException(exception, static_cast<DorvanObject*>(behaviour->GetInstance()));
    // Without an object to blame the exception is still logged, so the two calls give two matching
    // lines.
    services->LogException(exception, nullptr);
    EXPECT_EQ(Reports().LinesContaining("spilled"), 2) << Reports().Text();
    EXPECT_EQ(Reports().LinesContaining("during serialization"), 0) << Reports().Text();
}
}  // namespace

// Curve and gradient fields of scripts are stored through their native records: the curve's keys and wrap
// modes, the gradient's keys, in the records' own stored forms; a field left null is stored as a default
// value and read back into a new object.
TEST_F(ManagedFieldServicesTest, CurveAndGradientFieldsAreStoredThroughTheirRecords)
{
    Landscape* written = dorvan::New<Landscape>();
    written->m_Height = dorvan::New<EngineCurve>();
    // The native record is held by a plain pointer in the managed object, and the test deletes it
    // at the end.
    auto* curve = new AnimationCurve();
    curve->AddKey(AnimationCurve::KeyframeType(0.0f, 1.0f));
    curve->AddKey(AnimationCurve::KeyframeType(2.0f, 3.0f));
    curve->m_PreInfinity = kCurveWrapRepeat;
    written->m_Height->m_Ptr = curve;

    DynamicArray<uint8_t> buffer;
    {
        MemoryCacheWriter cacher(buffer);
        BinaryWriteTransfer transfer;
        transfer.Init(0).InitWrite(cacher);
        TransferScriptInstanceWrite(transfer, written, Landscape::StaticClass(), nullptr);
        // Writing has to be completed before the buffer's size is looked at below.
        ASSERT_TRUE(transfer.GetCachedWriter().CompleteWriting());
    }
    // Curve: key count, two keys of four floats, two wrap modes. Gradient: 8 colours, 16 times, 2 counts,
    // aligned.
    EXPECT_EQ(buffer.Size(), (4u + 2u * 16u + 8u) + (32u + 32u + 4u));
    EXPECT_EQ(written->m_Tint, nullptr) << "writing stores nothing into a null field";

    // Both fields start out null, so the objects found in them later were made by the read.
    Landscape* read = dorvan::New<Landscape>();
    {
        MemoryCacheReader cacher(buffer);
        BinaryReadTransfer transfer(0);
        transfer.GetCachedReader().InitRead(cacher, 0, buffer.Size());
        TransferScriptInstanceRead(transfer, read, Landscape::StaticClass(), nullptr);
        // The read ends at the last byte written, which shows that reading and writing agree on
        // the layout, padding included.
        EXPECT_EQ(transfer.GetCachedReader().End(), buffer.Size());
    }
    ASSERT_NE(read->m_Height, nullptr);
    auto* readCurve = static_cast<AnimationCurve*>(read->m_Height->m_Ptr);
    ASSERT_NE(readCurve, nullptr);
    ASSERT_EQ(readCurve->GetKeyCount(), 2);
    EXPECT_EQ(readCurve->GetKey(1).time, 2.0f);
    EXPECT_EQ(readCurve->GetKey(1).value, 3.0f);
    EXPECT_EQ(readCurve->m_PreInfinity, kCurveWrapRepeat);
    // Null when written, but an object after the read: a null gradient does not survive the round
    // trip as null.
    ASSERT_NE(read->m_Tint, nullptr);
    auto* readGradient = static_cast<Gradient*>(read->m_Tint->m_Ptr);
    ASSERT_NE(readGradient, nullptr);
    EXPECT_EQ(readGradient->m_NumColorKeys, 2);

    // The type tree describes the stored layout and holds no values. The script's fields are added
    // as children of the open "Base" node, so the paths below start at the field names.
    TypeTree root;
    TypeTreeTransfer typeTree(root, 0, nullptr, 0);
    typeTree.BeginField("Base", "MonoBehaviour", nullptr, 0);
    TransferScriptInstanceTypeTree(typeTree, written, Landscape::StaticClass(), nullptr);
    typeTree.EndField();
    const TypeTree* height = TypeTree::FindChildByPath(root, "m_Height");
    ASSERT_NE(height, nullptr);
    EXPECT_EQ(height->m_Type, "AnimationCurve");
    EXPECT_EQ(height->m_Version, 2);
    EXPECT_NE(TypeTree::FindChildByPath(root, "m_Height.m_Curve.Array.data.outSlope"), nullptr);
    EXPECT_NE(TypeTree::FindChildByPath(root, "m_Height.m_PostInfinity"), nullptr);
    const TypeTree* tint = TypeTree::FindChildByPath(root, "m_Tint");
    ASSERT_NE(tint, nullptr);
    // The stored type name differs from the managed class name "Gradient".
    EXPECT_EQ(tint->m_Type, "GradientNEW");
    EXPECT_NE(TypeTree::FindChildByPath(root, "m_Tint.m_NumAlphaKeys"), nullptr);

    // Three records to free: the one made here and the two made by the read. The written object's
    // tint stayed null and has none.
    delete curve;
    delete readCurve;
    delete readGradient;
}
