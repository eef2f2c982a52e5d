#include "Runtime/Scripting/ManagedFieldServices.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "tests/Runtime/Scripting/ScriptBehaviourTestSupport.h"

using namespace scriptingtest;

namespace
{
class ManagedFieldServicesTest : public ScriptBehaviourTest
{
protected:
    ManagedArrayField FieldOf(FieldHolder* holder, const char* name)
    {
        return ManagedArrayField(ManagedFieldHolder{true, holder, FieldHolder::StaticClass()},
                                 ScriptingClassGetField(FieldHolder::StaticClass(), name));
    }
};

TEST_F(ManagedFieldServicesTest, ArraysAndListsReadAsAnArrayAndACount)
{
    FieldHolder* holder = dorvan::New<FieldHolder>();
    int32_t count = 0;
    EXPECT_EQ(FieldOf(holder, "m_Numbers").GetArray(count), nullptr);
    EXPECT_EQ(count, -1) << "no array";
    EXPECT_EQ(FieldOf(holder, "m_List").GetArray(count), nullptr);
    EXPECT_EQ(holder->m_List, nullptr) << "reading makes no list";
    EXPECT_EQ(FieldOf(holder, "m_Numbers").GetElementClass(), dorvan::ClassOf<int32_t>());
    EXPECT_EQ(FieldOf(holder, "m_List").GetElementClass(), dorvan::ClassOf<int32_t>());

    holder->m_Numbers = dorvan::NewArrayOf<int32_t>(3);
    EXPECT_EQ(FieldOf(holder, "m_Numbers").GetArray(count), holder->m_Numbers);
    EXPECT_EQ(count, 3);

    ScriptingArrayPtr items = ScriptingArrayNew(dorvan::ClassOf<int32_t>(), 4, 8);
    FieldOf(holder, "m_List").SetArray(items, 5);
    ASSERT_NE(holder->m_List, nullptr) << "storing makes the list";
    EXPECT_EQ(holder->m_List->Count(), 5);
    EXPECT_EQ(FieldOf(holder, "m_List").GetArray(count), items);
    EXPECT_EQ(count, 5) << "the list's size, not its item array's length";
}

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
    ScriptingObjectPtr wrapper = InstanceIDToScriptingObject(gameObject->GetInstanceID(), 0);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(ScriptingWrapperGetCachedPtr(wrapper), gameObject);
    EXPECT_EQ(InstanceIDToScriptingObject(gameObject->GetInstanceID(), TransferFlags::ThreadedLoading), wrapper)
        << "one wrapper per object";

    ScriptSerializationBridge* services = gScriptSerializationBridge.Get();
    ASSERT_NE(services, nullptr) << "installed by the scripting manager's start-up";
    EXPECT_TRUE(services->IsScriptImage(ScriptingClassGetImage(Recorder::StaticClass())));
    EXPECT_FALSE(services->IsScriptImage(ScriptingGetCorlibImage()));
    EXPECT_EQ(services->GetCommonClasses().scriptBehaviour, EngineScriptBehaviour::StaticClass());
    EXPECT_EQ(services->GetScriptAssetInstanceID(Recorder::StaticClass()), behaviour->GetScriptInstanceID());
}
}  // namespace
