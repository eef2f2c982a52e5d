/*
 * Checks which script components a game object accepts, what is added along with them, and the
 * error text of a refusal. The fixture installs the engine's component rules for the length of a
 * test. The tests steer those rules through two static maps of the attribute helper, one for the
 * classes a script requires and one for the class it may not appear beside. Components are added
 * by class, by name or by managed type, and most results are read back as component names in index
 * order. The maps outlive a test, so they are cleared before and after it.
 */
#include "Runtime/Player/AddComponent.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Scripting/GameObjectCreation.h"
#include "Runtime/Scripting/ScriptComponentRules.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"
#include "tests/Runtime/Scripting/ScriptBehaviourTestSupport.h"

#include <string>
#include <vector>

namespace rulestest
{
// An abstract engine component class of the managed API.
class ManagedCollider : public scriptingtest::EngineComponent
{
    DORVAN_CLASS(ManagedCollider)
};
// The strings are namespace, name and assembly. Managed code knows this class as
// VornaEngine.Collider; the C++ name is for this test alone.
DORVAN_DEFINE_CLASS(ManagedCollider, "VornaEngine", "Collider", "VornaEngine", scriptingtest::EngineComponent) {}
// A concrete engine component class that requires a Transform.
class ManagedMeshFilter : public scriptingtest::EngineComponent
{
    DORVAN_CLASS(ManagedMeshFilter)
};
// The Transform requirement is not declared here. It comes from the native component that the
// fixture registers.
DORVAN_DEFINE_CLASS(ManagedMeshFilter, "VornaEngine", "MeshFilter", "VornaEngine", scriptingtest::EngineComponent) {}
}  // namespace rulestest

namespace
{
using rulestest::ManagedCollider;
using rulestest::ManagedMeshFilter;
using scriptingtest::AbstractScript;
using scriptingtest::DerivedScript;
using scriptingtest::EngineAttributeHelper;
using scriptingtest::EngineTransform;
using scriptingtest::Farmer;
using scriptingtest::Recorder;
using scriptingtest::SettingsAsset;
using scriptingtest::StartOnly;
using scriptingtest::WellFormedScript;

class ScriptComponentRulesTest : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        dorvan::RegisterClasses({&ManagedCollider::StaticClass});
        // Cleared here as well as in TearDown, so that entries made outside this fixture can't
        // reach a test.
        EngineAttributeHelper::RequiredClasses().clear();
        EngineAttributeHelper::DisallowingClasses().clear();
    }
    // The native MeshFilter: a component that requires a Transform.
    void RegisterFixtureClasses() override { RecordingBehaviour::AddToClassRegistry(); }
    // Empties the maps before the base takes the scene down, so no class pointer of this test
    // stays behind in them.
    void TearDown() override
    {
        EngineAttributeHelper::RequiredClasses().clear();
        EngineAttributeHelper::DisallowingClasses().clear();
        ScriptBehaviourTest::TearDown();
    }

    // The class's script asset, made when the manager has none.
    ScriptAsset* ScriptOf(ScriptingClassPtr klass)
    {
        // Asking the manager first avoids a second asset for a class that already has one.
        ScriptAsset* script = manager->FindScriptAssetForClass(klass);
        return script != nullptr ? script : CreateScriptAssetForClass(klass);
    }
    // An empty list is not the same as no entry. Without an entry the helper gives an answer of
    // its own: the behaviour tests set none for Recorder and get two elements back.
    static void RequireNothing(ScriptingClassPtr klass) { EngineAttributeHelper::RequiredClasses()[klass] = {}; }

    // The game object's components as class names, script components by their script class.
    static std::vector<std::string> Contents(GameObject& gameObject)
    {
        std::vector<std::string> names;
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            Component* component = gameObject.GetComponentAtIndex(i);
            // Script components share one native class, so its name would not tell them apart. The
            // cast picks them out, and their script's class name is listed instead.
            auto* behaviour = dynamic_cast<ScriptBehaviour*>(component);
            names.push_back(behaviour != nullptr ? behaviour->GetScriptClassName() : component->GetClassName());
        }
        return names;
    }

    // As a member it is in place before SetUp runs and goes when the fixture is destroyed, after
    // TearDown.
    ScopedInstall<IScriptComponentRules> installRules{gScriptComponentRules, &GetScriptComponentRules()};
};

TEST_F(ScriptComponentRulesTest, ScriptsThatAreNoBehaviourScriptsAreRefusedByKind)
{
    const struct
    {
        ScriptingClassPtr klass;
        const char* error;
    } cases[] = {
        {AbstractScript::StaticClass(), "Can't add script behaviour AbstractScript. The script class can't be abstract!"},
        {SettingsAsset::StaticClass(),
         "Can't add script behaviour SettingsAsset. The script needs to derive from ScriptBehaviour!"},
    };
    GameObject* gameObject = CreateGameObject("Holder", true);
    for (const auto& c : cases)
    {
        // With a script asset at hand, the refusal can only rest on the kind of the class and not
        // on a missing asset.
        ScriptOf(c.klass);
        std::string error;
        EXPECT_EQ(AddComponent(*gameObject, ScriptBehaviour::kClassID, c.klass, error), nullptr);
        EXPECT_EQ(error, c.error);
    }
    // A refused add must leave nothing on the game object.
    EXPECT_EQ(gameObject->GetComponentCount(), 0);
}

// DerivedScript inherits from WellFormedScript, and both are marked with WellFormedScript as the
// class allowed once. Whichever of them comes first therefore keeps the other out, and the test
// tries both orders.
TEST_F(ScriptComponentRulesTest, ATypeMarkedOncePerGameObjectRefusesASecondOfItsKind)
{
    for (ScriptingClassPtr klass : {WellFormedScript::StaticClass(), DerivedScript::StaticClass()})
    {
        ScriptOf(klass);
        RequireNothing(klass);
        EngineAttributeHelper::DisallowingClasses()[klass] = WellFormedScript::StaticClass();
    }
    std::string error;
    GameObject* first = CreateGameObject("Holder", true);
    ASSERT_NE(AddComponent(*first, ScriptBehaviour::kClassID, WellFormedScript::StaticClass(), error), nullptr) << error;
    EXPECT_EQ(AddComponent(*first, ScriptBehaviour::kClassID, DerivedScript::StaticClass(), error), nullptr);
    // The text names the class being added first and the one already present second.
    EXPECT_EQ(error, "Can't add 'DerivedScript' to Holder because a 'WellFormedScript' is already added to the game "
                     "object!");

    // The string still holds the refusal from the first game object. Clearing it makes sure that
    // the text compared below comes from the second.
    error.clear();
    GameObject* second = CreateGameObject("Shed", true);
    ASSERT_NE(AddComponent(*second, ScriptBehaviour::kClassID, DerivedScript::StaticClass(), error), nullptr) << error;
    EXPECT_EQ(AddComponent(*second, ScriptBehaviour::kClassID, WellFormedScript::StaticClass(), error), nullptr);
    // The extra line appears in this direction only, where the class being added is itself the one
    // allowed once. DerivedScript above is marked with its base class and gets the first sentence
    // alone.
    EXPECT_EQ(error, "Can't add 'WellFormedScript' to Shed because a 'DerivedScript' is already added to the game "
                     "object!\nA GameObject can only contain one 'WellFormedScript' component");
    EXPECT_EQ(Contents(*first), std::vector<std::string>{"WellFormedScript"});
    EXPECT_EQ(Contents(*second), std::vector<std::string>{"DerivedScript"});
}

TEST_F(ScriptComponentRulesTest, RequiredEngineClassesAndScriptsComeFirstAndWhatIsThereIsNotAddedAgain)
{
    // A required script is added through its asset, so StartOnly needs one. Its empty requirement
    // list ends the chain there.
    ScriptOf(StartOnly::StaticClass());
    RequireNothing(StartOnly::StaticClass());
    // An engine class, a script with an asset, a missing element, a class no script asset stands for, and
    // the script itself.
    EngineAttributeHelper::RequiredClasses()[Recorder::StaticClass()] = {
        EngineTransform::StaticClass(), StartOnly::StaticClass(), nullptr, Farmer::StaticClass(),
        Recorder::StaticClass()};
    ScriptOf(Recorder::StaticClass());

    GameObject* gameObject = CreateGameObject("Holder", true);
    std::string error;
    auto* added = dynamic_cast<ScriptBehaviour*>(
        AddComponent(*gameObject, ScriptBehaviour::kClassID, Recorder::StaticClass(), error));
    ASSERT_NE(added, nullptr) << error;
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_EQ(ScriptingObjectGetClass(added->GetInstance()), Recorder::StaticClass());
    // Two of the five required entries lead to a component of their own. The null element and
    // Farmer are passed over without an error, and Recorder naming itself neither adds another one
    // nor goes round in a circle. The requirements stand first because they are added before the
    // script.
    EXPECT_EQ(Contents(*gameObject), (std::vector<std::string>{"Transform", "StartOnly", "Recorder"}));

    // A second one finds its requirements met.
    ASSERT_NE(AddComponent(*gameObject, ScriptBehaviour::kClassID, Recorder::StaticClass(), error), nullptr) << error;
    // Recorder is not marked as allowed once, so a second one is accepted.
    EXPECT_EQ(Contents(*gameObject), (std::vector<std::string>{"Transform", "StartOnly", "Recorder", "Recorder"}));
}

// An abstract class can't be created to meet the requirement, so the whole add is refused. The
// error lists concrete classes to choose from and names the game object.
TEST_F(ScriptComponentRulesTest, AnAbstractRequiredEngineClassRefusesWithTheConcreteChoices)
{
    ScriptOf(WellFormedScript::StaticClass());
    EngineAttributeHelper::RequiredClasses()[WellFormedScript::StaticClass()] = {ManagedCollider::StaticClass()};
    GameObject* gameObject = CreateGameObject("Holder", true);
    std::string error;
    EXPECT_EQ(AddComponent(*gameObject, ScriptBehaviour::kClassID, WellFormedScript::StaticClass(), error), nullptr);
    EXPECT_EQ(error, "Adding component failed. Add required component of type 'MeshCollider' or 'BoxCollider' or "
                     "'SphereCollider' or 'CapsuleCollider' or 'RaycastCollider' or 'CharacterController' or "
                     "'WheelCollider' or 'TerrainCollider' to the game object 'Holder' first.");
    // The script itself is not left behind either, so the requirements are settled before it is
    // added.
    EXPECT_EQ(gameObject->GetComponentCount(), 0);
}

TEST_F(ScriptComponentRulesTest, ScriptsAreAddedByNameAndByManagedType)
{
    ScriptOf(StartOnly::StaticClass());
    RequireNothing(StartOnly::StaticClass());
    GameObject* gameObject = CreateGameObject("Holder", true);
    std::string error;
    // The name is that of the script's class. One that matches no class gives null and an error,
    // as Scarecrow shows below.
    auto* byName = dynamic_cast<ScriptBehaviour*>(AddComponentByName(*gameObject, "StartOnly", error));
    ASSERT_NE(byName, nullptr) << error;
    EXPECT_EQ(ScriptingObjectGetClass(byName->GetInstance()), StartOnly::StaticClass());
    EXPECT_EQ(AddComponentByName(*gameObject, "Scarecrow", error), nullptr);
    EXPECT_EQ(error, "Can't add component because class 'Scarecrow' doesn't exist!");

    // This way in takes a reflection type and returns the managed instance, not the native
    // component, so the class is checked on the returned object directly.
    DorvanObject* instance =
        AddComponentOfScriptType(*gameObject, dorvan::GetReflectionType(StartOnly::StaticClass()));
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(ScriptingObjectGetClass(instance), StartOnly::StaticClass());
    EXPECT_EQ(Contents(*gameObject), (std::vector<std::string>{"StartOnly", "StartOnly"}));
}

// A managed type adds its component under the same rules as any add: a script class that no script
// asset names gets one, made once and found by the second add; an engine class gets what it requires.
TEST_F(ScriptComponentRulesTest, ManagedTypesMakeTheirScriptAssetOnceAndBringTheirRequirements)
{
    RequireNothing(WellFormedScript::StaticClass());
    // The test means something only when no asset exists beforehand. Otherwise the first add would
    // have nothing to make.
    ASSERT_EQ(manager->FindScriptAssetForClass(WellFormedScript::StaticClass()), nullptr);
    GameObject* gameObject = CreateGameObject("Holder", true);
    DorvanReflectionType* type = dorvan::GetReflectionType(WellFormedScript::StaticClass());
    ASSERT_NE(AddComponentOfScriptType(*gameObject, type), nullptr);
    ScriptAsset* script = manager->FindScriptAssetForClass(WellFormedScript::StaticClass());
    ASSERT_NE(script, nullptr);
    // Counted after the first add, so the asset made by it is included. The second add must leave
    // the number as it is.
    const size_t scripts = manager->GetScripts().size();
    ASSERT_NE(AddComponentOfScriptType(*gameObject, type), nullptr);
    EXPECT_EQ(manager->FindScriptAssetForClass(WellFormedScript::StaticClass()), script);
    EXPECT_EQ(manager->GetScripts().size(), scripts);
    ASSERT_EQ(gameObject->GetComponentCount(), 2);
    // Both components have to refer to the one asset. The cast holds because the empty requirement
    // list keeps other kinds of component off this game object.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(static_cast<ScriptBehaviour*>(gameObject->GetComponentAtIndex(i))->GetScriptInstanceID(),
                  script->GetInstanceID());

    // This game object starts without a Transform, so the one found at index 0 must have been
    // brought in by the requirement of the mesh filter.
    GameObject* bare = CreateGameObject("Bare", true);
    DorvanObject* filter = AddComponentOfScriptType(*bare, dorvan::GetReflectionType(ManagedMeshFilter::StaticClass()));
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->GetClass(), ManagedMeshFilter::StaticClass());
    ASSERT_EQ(bare->GetComponentCount(), 2);
    EXPECT_EQ(bare->GetComponentAtIndex(0)->GetClassID(), Transform::kClassID);
    // Matching instance ids show that the returned wrapper stands for the filter at index 1 and
    // not for the Transform that was added before it.
    EXPECT_EQ(static_cast<dorvan::EngineObjectWrapper*>(filter)->m_InstanceID,
              bare->GetComponentAtIndex(1)->GetInstanceID());
}
}  // namespace
