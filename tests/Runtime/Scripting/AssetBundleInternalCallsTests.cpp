#include "Runtime/Player/Loading/AssetBundle.h"
#include "Runtime/Player/Loading/AssetBundleCreateRequest.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Scripting/AssetBundleInternalCalls.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/GameObjectCreation.h"
#include "tests/Runtime/Scripting/BehaviourTestScripts.h"
#include "tests/Runtime/Scripting/ScriptBehaviourTestSupport.h"
#include "tests/Runtime/Scripting/ScriptTestClasses.h"
#include "tests/Runtime/Scripting/ScriptingTestImage.h"

#include "Platform/Dorvan/InternalCall.h"
#include "Platform/Dorvan/Runtime.h"
#include "tests/support/ManagedRaise.h"

#include <string>
#include <utility>

namespace assetbundlecallstest
{
class ManagedAssetBundle : public scriptingtest::EngineObject
{
    DORVAN_CLASS(ManagedAssetBundle)
};
DORVAN_DEFINE_CLASS(ManagedAssetBundle, "VornaEngine", "AssetBundle", "VornaEngine", scriptingtest::EngineObject) {}

// The managed request: its native operation right after the object header.
class ManagedCreateRequest : public dorvan::Object
{
    DORVAN_CLASS(ManagedCreateRequest)
public:
    AsyncOperation* m_Ptr;
};
DORVAN_DEFINE_CLASS(ManagedCreateRequest, "VornaEngine", "AssetBundleCreateRequest", "VornaEngine", dorvan::Object) {}

namespace
{
using dorvan::InternalCall;
using scriptingtest::Recorder;

// These handles are built during static initialisation, before a SetUp has registered the calls,
// so they are for use inside tests only.
InternalCall<ScriptingObjectPtr(ScriptingObjectPtr, ScriptingStringPtr, ScriptingObjectPtr)> s_Load(
    "VornaEngine.AssetBundle::Load");
InternalCall<ScriptingObjectPtr(ScriptingObjectPtr)> s_GetBundle("VornaEngine.AssetBundleCreateRequest::get_assetBundle");
InternalCall<void(ScriptingObjectPtr)> s_DisableChecks("VornaEngine.AssetBundleCreateRequest::DisableCompatibilityChecks");

// All three are the same exception type and differ only in the message, which is what tells the
// tests which check raised it.
const std::pair<std::string, std::string> kNullSelf{"NullReferenceException", ""};
const std::pair<std::string, std::string> kNullType{"NullReferenceException", "(null)"};
const std::pair<std::string, std::string> kGetRef{"NullReferenceException", "GetRef"};

class AssetBundleInternalCallsTest : public ScriptBehaviourTest
{
protected:
    // The base classes are registered first, and the two declared above are added to them rather
    // than replacing them.
    void RegisterManagedClasses() override
    {
        ScriptBehaviourTest::RegisterManagedClasses();
        dorvan::RegisterClasses({&ManagedAssetBundle::StaticClass, &ManagedCreateRequest::StaticClass});
    }
    void RegisterFixtureClasses() override { AssetBundle::AddToClassRegistry(); }
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        RegisterEngineInternalCalls();
    }
    static ScriptingObjectPtr TypeOf(ScriptingClassPtr klass) { return ScriptingClassGetReflectionType(klass); }
    static ScriptingStringPtr Text(const char* text) { return dorvan::NewStringUtf8(text); }
};

TEST_F(AssetBundleInternalCallsTest, LoadFindsTheAssetOrTheComponentOfTheTypeUnderTheLowerCasedName)
{
    // Two entries share the key "farmer": the first points at the shed's transform, the second at
    // the farm game object. A search by name alone would stop at the first, so the requested type
    // has to decide between them.
    GameObject* shed = ::CreateGameObject("Shed");
    GameObject* farm = nullptr;
    ScriptBehaviour* farmer = AddScript(Recorder::StaticClass(), &farm);
    AssetBundle* bundle = Produce<AssetBundle>();
    bundle->GetContainer().entries = {{"farmer", AssetInfo{0, 0, PPtr<Object>(shed->GetTransform())}},
                                      {"farmer", AssetInfo{0, 0, PPtr<Object>(farm)}}};
    ScriptingObjectPtr self = GetOrCreateScriptingWrapper(bundle);
    ASSERT_NE(self, nullptr);

    const ScriptingObjectPtr transformType = TypeOf(scriptingtest::EngineTransform::StaticClass());
    const ScriptingObjectPtr recorderType = TypeOf(Recorder::StaticClass());
    // The shed's transform comes first; the farm is asked for its script.
    EXPECT_EQ(s_Load(self, Text("Farmer"), recorderType), GetOrCreateScriptingWrapper(farmer));
    // The transform type matches the first entry directly, so the answer is the shed's transform
    // even though the farm is stored under the same name. "Farmer" and "FARMER" both reach the
    // lower-case key.
    EXPECT_EQ(s_Load(self, Text("FARMER"), transformType), GetOrCreateScriptingWrapper(shed->GetTransform()));
    EXPECT_EQ(s_Load(self, Text("silo"), transformType), nullptr);
    EXPECT_EQ(s_Load(self, nullptr, transformType), nullptr);
    // The name matches both entries but neither offers this type, and the result is null rather
    // than an exception, just as for an unknown or null name.
    EXPECT_EQ(s_Load(self, Text("farmer"), TypeOf(ManagedAssetBundle::StaticClass())), nullptr);
}

TEST_F(AssetBundleInternalCallsTest, LoadTestsTheTypeFirstThenTheBundle)
{
    AssetBundle* bundle = Produce<AssetBundle>();
    ScriptingObjectPtr self = GetOrCreateScriptingWrapper(bundle);
    const ScriptingObjectPtr transformType = TypeOf(scriptingtest::EngineTransform::StaticClass());
    // Both the bundle and the type are null here, and the type's message comes out, which proves
    // the type is tested first.
    EXPECT_EQ(RaisedManagedException([&] { s_Load(nullptr, Text("a"), nullptr); }), kNullType);
    EXPECT_EQ(RaisedManagedException([&] { s_Load(self, Text("a"), nullptr); }), kNullType);
    EXPECT_EQ(RaisedManagedException([&] { s_Load(nullptr, Text("a"), transformType); }), kNullSelf);
    // The managed wrapper outlives its native bundle. Loading through it must then raise the same
    // exception as a null bundle, not reach the destroyed object.
    DestroySingleObject(bundle);
    EXPECT_EQ(RaisedManagedException([&] { s_Load(self, Text("a"), transformType); }), kNullSelf);
}

TEST_F(AssetBundleInternalCallsTest, CreateRequestHandsOutItsBundleAndItsCompatibilitySwitch)
{
    // The request holds a bare pointer to the operation and its class declares no finaliser, so
    // the test keeps ownership and releases the operation itself at the end.
    AssetBundle* bundle = Produce<AssetBundle>();
    auto* operation = NewAsyncOperation<AssetBundleCreateRequest>();
    auto* request = dorvan::New<ManagedCreateRequest>();
    request->m_Ptr = operation;

    EXPECT_EQ(s_GetBundle(request), nullptr);  // not finished: no bundle yet
    // Completion passes the bundle's instance ID, not a pointer, so the getter has to turn the ID
    // back into an object and then into its wrapper.
    operation->Complete(bundle->GetInstanceID());
    EXPECT_EQ(s_GetBundle(request), GetOrCreateScriptingWrapper(bundle));
    EXPECT_TRUE(operation->GetCompatibilityChecks());
    s_DisableChecks(request);
    EXPECT_FALSE(operation->GetCompatibilityChecks());

    // A request without an operation and a null request must fail alike. Clearing the field also
    // parts the request from the operation before that is released.
    request->m_Ptr = nullptr;
    EXPECT_EQ(RaisedManagedException([&] { s_GetBundle(request); }), kGetRef);
    EXPECT_EQ(RaisedManagedException([&] { s_DisableChecks(request); }), kGetRef);
    EXPECT_EQ(RaisedManagedException([&] { s_GetBundle(nullptr); }), kGetRef);
    operation->Release();
}
}  // namespace
}  // namespace assetbundlecallstest
