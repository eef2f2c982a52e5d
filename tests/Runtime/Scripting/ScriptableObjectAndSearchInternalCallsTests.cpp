/*
 * Calls the engine's internal calls by their managed names, the way script code reaches them, to
 * create scriptable objects, search for objects and look up resources. SetUp registers the calls,
 * and the tests then bind typed InternalCall objects to the names. Bad input shows up in two ways:
 * creation and search return null, mostly with a report, while the resource lookups raise a
 * managed exception for a null type.
 */
#include "Runtime/Player/Transform.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/GameObjectCreation.h"
#include "Runtime/Scripting/ResourcesInternalCalls.h"
#include "Runtime/Scripting/ScriptableObjectInternalCalls.h"
#include "tests/Runtime/Scripting/ScriptBehaviourTestSupport.h"
#include "tests/Runtime/Scripting/ScriptTestClasses.h"
#include "tests/Runtime/Scripting/ScriptingTestImage.h"

#include "Platform/Dorvan/InternalCall.h"
#include "Platform/Dorvan/Runtime.h"
#include "tests/support/ManagedRaise.h"

#include <string>
#include <utility>

namespace
{
using dorvan::InternalCall;

class ScriptableObjectAndSearchTest : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        // The tests look the calls up by name, so they have to be registered before a test body
        // uses one.
        RegisterEngineInternalCalls();
    }
    // The internal calls take a type as a managed reflection object, not as a class pointer.
    static ScriptingObjectPtr TypeOf(ScriptingClassPtr klass) { return ScriptingClassGetReflectionType(klass); }
};

TEST_F(ScriptableObjectAndSearchTest, ScriptableObjectsAreMadeFromTypesNamesAndManagedConstructors)
{
    // As static locals these are built when the test body first runs, which is after SetUp has
    // registered the names.
    static InternalCall<ScriptingObjectPtr(ScriptingObjectPtr)> s_FromType(
        "VornaEngine.ScriptableObject::CreateInstanceFromType");
    static InternalCall<ScriptingObjectPtr(ScriptingStringPtr)> s_FromName("VornaEngine.ScriptableObject::CreateInstance");
    static InternalCall<void(ScriptingObjectPtr)> s_ForWrapper(
        "VornaEngine.ScriptableObject::Internal_CreateScriptableObject");

    ScriptingObjectPtr made = s_FromType(TypeOf(scriptingtest::SettingsAsset::StaticClass()));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(ScriptingObjectGetClass(made), scriptingtest::SettingsAsset::StaticClass());
    EXPECT_LT(ScriptingWrapperGetInstanceID(made), 0);  // a run-time object
    // A null type gives null back without raising.
    EXPECT_EQ(s_FromType(nullptr), nullptr);

    // Creation by name goes through script assets, so the asset must exist first. Recorder gets
    // one too, so that its failure below comes from its base class and not from an unknown name.
    CreateScriptAssetForClass(scriptingtest::SettingsAsset::StaticClass());
    CreateScriptAssetForClass(scriptingtest::Recorder::StaticClass());
    ScriptingObjectPtr named = s_FromName(dorvan::NewStringUtf8("SettingsAsset"));
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(ScriptingObjectGetClass(named), scriptingtest::SettingsAsset::StaticClass());
    EXPECT_EQ(s_FromName(dorvan::NewStringUtf8("Haystack")), nullptr);
    EXPECT_TRUE(Reports().HasReport("Instance of Haystack couldn't be created because there is no script with that name."));
    EXPECT_EQ(s_FromName(dorvan::NewStringUtf8("Recorder")), nullptr);
    EXPECT_TRUE(Reports().HasReport(
        "Instance of Recorder couldn't be created. The the script class needs to derive from ScriptableObject."));

    // Stands for a script writing "new SettingsAsset": the managed object exists first and is then
    // passed to the call its constructor would make. The misuse is reported, but the object still
    // gets a run-time ID.
    auto* byNew = dorvan::New<scriptingtest::SettingsAsset>();
    s_ForWrapper(byNew);
    EXPECT_TRUE(Reports().HasReport(
        "Game.SettingsAsset must be instantiated using the ScriptableObject.CreateInstance method instead of new "
        "SettingsAsset."));
    const int id = ScriptingWrapperGetInstanceID(byNew);
    EXPECT_LT(id, 0);
    s_ForWrapper(byNew);  // already made: nothing more
    EXPECT_EQ(ScriptingWrapperGetInstanceID(byNew), id);
}

TEST_F(ScriptableObjectAndSearchTest, SceneSearchLeavesOutWhatTheFullSearchKeeps)
{
    static InternalCall<ScriptingArrayPtr(ScriptingObjectPtr)> s_InScenes("VornaEngine.Object::FindObjectsOfType");
    static InternalCall<ScriptingArrayPtr(ScriptingObjectPtr)> s_All("VornaEngine.Resources::FindObjectsOfTypeAll");
    GameObject* shown = ::CreateGameObject("Shown");
    GameObject* inactive = ::CreateGameObject("Inactive");
    inactive->SetActive(false);
    GameObject* hidden = ::CreateGameObject("Hidden");
    // The flags are set on the transform, the very object being searched for, and not on its game
    // object.
    hidden->GetTransform()->SetHideFlags(4);

    ScriptingObjectPtr transformType = TypeOf(scriptingtest::EngineTransform::StaticClass());
    ScriptingArrayPtr inScenes = s_InScenes(transformType);
    ASSERT_EQ(ScriptingArrayLength(inScenes), 1u);
    // The array holds the same wrapper that the transform already has or is given, so the pointers
    // can be compared directly.
    EXPECT_EQ(ScriptingArrayGetObjectElement(inScenes, 0), GetOrCreateScriptingWrapper(shown->GetTransform()));
    // The three are the transforms of the shown, inactive and hidden objects. The scene search
    // above kept the first alone.
    EXPECT_EQ(ScriptingArrayLength(s_All(transformType)), 3u);

    // An invalid type gives a null array plus a report, which callers must tell apart from an
    // empty result.
    EXPECT_EQ(s_InScenes(nullptr), nullptr);
    EXPECT_TRUE(Reports().HasReport("FindAllObjectsOfType: Invalid Type"));
    // Farmer is a managed class outside the engine's object hierarchy. The report gives its name
    // without the namespace.
    EXPECT_EQ(s_All(TypeOf(scriptingtest::Farmer::StaticClass())), nullptr);
    EXPECT_TRUE(Reports().HasReport(
        "FindAllObjectsOfType: The type has to be derived from VornaEngine.Object. Type is Farmer."));
}

TEST_F(ScriptableObjectAndSearchTest, ResourceLookupsTestTheirTypeFirst)
{
    static InternalCall<ScriptingObjectPtr(ScriptingStringPtr, ScriptingObjectPtr)> s_Load("VornaEngine.Resources::Load");
    static InternalCall<ScriptingObjectPtr(ScriptingObjectPtr, ScriptingStringPtr)> s_Builtin(
        "VornaEngine.Resources::GetBuiltinResource");
    // The pair holds the exception's class name and its message.
    const std::pair<std::string, std::string> nullType{"NullReferenceException", "(null)"};
    // The two calls take their arguments in opposite order: Load has the name first,
    // GetBuiltinResource the type. In both, the null type raises before a missing resource could
    // simply give null.
    EXPECT_EQ(RaisedManagedException([] { s_Load(dorvan::NewStringUtf8("hay"), nullptr); }), nullType);
    EXPECT_EQ(RaisedManagedException([] { s_Builtin(nullptr, dorvan::NewStringUtf8("")); }), nullType);
    // No resource manager in this scene: nothing is found, nothing raised.
    EXPECT_EQ(s_Load(dorvan::NewStringUtf8("hay"), TypeOf(scriptingtest::EngineTransform::StaticClass())), nullptr);
}
}  // namespace
