/*
 * Creates game objects and components through the native functions and through the entry points
 * that scripts call, then checks the table of managed call names. Small managed classes declared
 * here under engine and game names supply the wrappers to bind and the types to add. The object
 * tests follow the links between wrapper and native object through the instance ID, the object
 * registry and the component list. The table tests walk the class list and the flat name list side
 * by side, then register the calls and resolve the names. The managed runtime has to be running
 * first, which a global test environment sees to.
 */
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Scripting/EngineInternalCallTable.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/GameObjectCreation.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"

#include "Platform/Dorvan/Runtime.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace creationtest
{
// The slice of the engine's managed API these tests need.
class EngineObject : public dorvan::EngineObjectWrapper
{
    DORVAN_CLASS(EngineObject)
};
// Inherits the instance ID and cached pointer that the create call fills in, so a test can follow
// them to the native object.
class ManagedGameObject : public EngineObject
{
    DORVAN_CLASS(ManagedGameObject)
};
class ManagedMeshFilter : public EngineObject
{
    DORVAN_CLASS(ManagedMeshFilter)
};
class ManagedScriptBehaviour : public EngineObject
{
    DORVAN_CLASS(ManagedScriptBehaviour)
};
// A game script class: it derives from the script base class but has a name that no engine class
// has.
class Scarecrow : public ManagedScriptBehaviour
{
    DORVAN_CLASS(Scarecrow)
};
class Tractor : public EngineObject
{
    DORVAN_CLASS(Tractor)
};

// The strings give the managed namespace, class name and assembly. The namespace and name decide
// which engine class a type stands for, so the "VornaEngine" names below must stay as the engine
// spells them, while the C++ names are free.
DORVAN_DEFINE_CLASS(EngineObject, "VornaEngine", "Object", "Test.Engine", dorvan::Object) {}
DORVAN_DEFINE_CLASS(ManagedGameObject, "VornaEngine", "GameObject", "Test.Engine", EngineObject) {}
DORVAN_DEFINE_CLASS(ManagedMeshFilter, "VornaEngine", "MeshFilter", "Test.Engine", EngineObject) {}
DORVAN_DEFINE_CLASS(ManagedScriptBehaviour, "VornaEngine", "ScriptBehaviour", "Test.Engine", EngineObject) {}
DORVAN_DEFINE_CLASS(Scarecrow, "Game", "Scarecrow", "Test.Scripts", ManagedScriptBehaviour) {}
DORVAN_DEFINE_CLASS(Tractor, "Game", "Tractor", "Test.Scripts", EngineObject) {}

namespace
{
class RuntimeEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        // On the main thread, before any test thread touches the heap: the thread that starts the
        // collector stays registered with it for the whole process.
        if (dorvan_thread_current() == nullptr)
            dorvan_start_runtime("DORVAN Root Domain");
    }
};
// Registering during static initialisation puts the environment in place before the test run
// begins. The test framework takes ownership of the object, so nothing here deletes it; the
// variable exists to make the registration run.
const testing::Environment* const gRuntime = testing::AddGlobalTestEnvironment(new RuntimeEnvironment);

class GameObjectCreationTest : public PlayerTest
{
};

// The add-component calls take a reflection type, as a script's typeof expression yields, and not
// the class itself.
DorvanReflectionType* TypeOf(dorvan::Class* klass)
{
    return dorvan::GetReflectionType(klass);
}

// Without a name the object is called "New Game Object" and starts with one component, its
// transform at index 0. The component counts in the later tests build on that one.
TEST_F(GameObjectCreationTest, NullNameGivesAnActiveNewGameObjectWithATransform)
{
    GameObject* gameObject = CreateGameObject(nullptr);
    ASSERT_NE(gameObject, nullptr);
    EXPECT_STREQ(gameObject->GetName(), "New Game Object");
    // Asserted, not just expected, because the next line reads index 0.
    ASSERT_EQ(gameObject->GetComponentCount(), 1);
    EXPECT_EQ(gameObject->GetComponentAtIndex(0)->GetClassID(), Transform::kClassID);
    EXPECT_TRUE(gameObject->IsActive());
    EXPECT_LT(gameObject->GetInstanceID(), 0);  // a run-time ID

    EXPECT_STREQ(CreateGameObject("Barn")->GetName(), "Barn");
}

// Binding has to hold in both directions: the wrapper receives the object's instance ID and
// pointer, and the object refers back to the same wrapper.
TEST_F(GameObjectCreationTest, ManagedCreateBindsTheCallingWrapper)
{
    auto* wrapper = dorvan::New<ManagedGameObject>();
    GameObject_CUSTOM_Internal_CreateGameObject(wrapper, dorvan::NewStringUtf8("Silo"));
    // Looking the object up by the ID, not by the cached pointer, tests the two links separately.
    Object* object = FindObjectInRegistry(wrapper->m_InstanceID);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(wrapper->m_CachedPtr, object);
    EXPECT_EQ(object->GetScriptingObject(), wrapper);
    EXPECT_STREQ(object->GetName(), "Silo");
}

// The type's managed name selects the native class, here the one with RecordingBehaviour's class
// ID. The returned object is the new component's wrapper, of the managed class that was asked for.
TEST_F(GameObjectCreationTest, AddingANativeTypeAddsThatComponentAndReturnsItsWrapper)
{
    auto* wrapper = dorvan::New<ManagedGameObject>();
    GameObject_CUSTOM_Internal_CreateGameObject(wrapper, nullptr);
    DorvanObject* added = GameObject_CUSTOM_Internal_AddComponentWithType(wrapper, TypeOf(ManagedMeshFilter::StaticClass()));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetClass(), ManagedMeshFilter::StaticClass());
    auto* gameObject = static_cast<GameObject*>(FindObjectInRegistry(wrapper->m_InstanceID));
    // The transform is at index 0, so the added component makes two and is found at index 1.
    ASSERT_EQ(gameObject->GetComponentCount(), 2);
    Component* component = gameObject->GetComponentAtIndex(1);
    EXPECT_EQ(component->GetClassID(), RecordingBehaviour::kClassID);
    // Equal IDs show that the returned wrapper belongs to the component now on the game object,
    // not to some other object.
    EXPECT_EQ(static_cast<dorvan::EngineObjectWrapper*>(added)->m_InstanceID, component->GetInstanceID());
    EXPECT_TRUE(reports.Reports().empty());
}

// A refused type gives null and leaves the game object unchanged. A null type is refused silently,
// while the three unsuitable types that follow leave one report each.
TEST_F(GameObjectCreationTest, TypesThatCannotBeAddedGiveNull)
{
    GameObject& gameObject = *CreateGameObject("Field");
    EXPECT_EQ(AddComponentOfScriptType(gameObject, nullptr), nullptr);
    EXPECT_TRUE(reports.Reports().empty());  // no class: no message

    // A class named like no engine class never reaches the class tables.
    EXPECT_EQ(AddComponentOfScriptType(gameObject, TypeOf(Tractor::StaticClass())), nullptr);
    EXPECT_EQ(AddComponentOfScriptType(gameObject, TypeOf(Scarecrow::StaticClass())), nullptr);
    // This name does match an engine class, but a game object is not a component and so cannot be
    // added to another one.
    EXPECT_EQ(AddComponentOfScriptType(gameObject, TypeOf(ManagedGameObject::StaticClass())), nullptr);
    EXPECT_EQ(reports.Reports().size(), 3u);
    // Still the transform alone: none of the four refused calls left a component behind.
    EXPECT_EQ(gameObject.GetComponentCount(), 1);

    // The same type gave null on a live game object above, so the exception here comes from the
    // null wrapper.
    EXPECT_THROW(GameObject_CUSTOM_Internal_AddComponentWithType(nullptr, TypeOf(Tractor::StaticClass())),
                 dorvan::ManagedThrow);
}

// The registration order as the engine's class table gives it: class name and number of calls.
const char* const kExpectedClassTable =
    "VornaEngine.Animation 7, VornaEngine.AnimationCurve 3, VornaEngine.AnimationEvent 19, "
    "VornaEngine.AnimationInfo 1, VornaEngine.AnimationState 6, VornaEngine.Animator 10, "
    "VornaEngine.Application 10, VornaEngine.AssetBundle 1, VornaEngine.AssetBundleCreateRequest 2, "
    "VornaEngine.AsyncOperation 1, VornaEngine.AudioSource 8, VornaEngine.Behaviour 3, "
    "VornaEngine.Bounds 3, VornaEngine.BoxCollider 3, VornaEngine.BoxCollider2D 2, "
    "VornaEngine.Camera 37, VornaEngine.Canvas 13, VornaEngine.CanvasGroup 3, "
    "VornaEngine.CanvasRenderer 8, VornaEngine.Collider 4, VornaEngine.Collider2D 2, "
    "VornaEngine.Component 17, VornaEngine.Coroutine 1, VornaEngine.Debug 3, VornaEngine.Display 5, "
    "VornaEngine.Event 30, VornaEngine.Font 7, VornaEngine.GameObject 20, VornaEngine.Gradient 2, "
    "VornaEngine.GUI 5, VornaEngine.GUILayer 1, VornaEngine.GUILayoutUtility 2, VornaEngine.GUIStyle 24, "
    "VornaEngine.GUIStyleState 5, VornaEngine.GUIUtility 6, VornaEngine.Input 17, VornaEngine.iPhone 1, "
    "VornaEngine.LayerMask 2, VornaEngine.Light 2, VornaEngine.LocationService 4, "
    "VornaEngine.Material 17, VornaEngine.Matrix4x4 7, VornaEngine.Mesh 11, VornaEngine.MeshFilter 2, "
    "VornaEngine.ScriptBehaviour 6, VornaEngine.Object 11, VornaEngine.Physics 2, "
    "VornaEngine.Physics2D 5, VornaEngine.PlayerPrefs 8, VornaEngine.QualitySettings 1, "
    "VornaEngine.Quaternion 4, VornaEngine.Random 1, VornaEngine.RectOffset 13, "
    "VornaEngine.RectTransform 11, VornaEngine.RectTransformUtility 3, VornaEngine.Renderer 6, "
    "VornaEngine.RenderTexture 2, VornaEngine.Resources 3, VornaEngine.Rigidbody 2, "
    "VornaEngine.Screen 3, VornaEngine.ScriptableObject 3, VornaEngine.Shader 2, "
    "VornaEngine.SocialPlatforms.GameCenter.GameCenterPlatform 18, "
    "VornaEngine.SocialPlatforms.GameCenter.GcLeaderboard 4, VornaEngine.Sprite 7, "
    "VornaEngine.SpriteRenderer 3, VornaEngine.Sprites.DataUtility 4, VornaEngine.SystemInfo 3, "
    "VornaEngine.Terrain 49, VornaEngine.TerrainCollider 1, VornaEngine.TerrainData 1, "
    "VornaEngine.TextAsset 2, VornaEngine.TextGenerator 14, VornaEngine.Texture 2, "
    "VornaEngine.Texture2D 12, VornaEngine.Time 6, VornaEngine.TouchScreenKeyboard 9, "
    "VornaEngine.Transform 27, VornaEngine.UnhandledExceptionHandler 1, VornaEngine.WWW 5";

// The name list is flat, and the class list says how many consecutive names belong to each class.
// With 7 calls for Animation and 3 for AnimationCurve, names 0 to 6 belong to the first, 7 to 9 to
// the second, and AnimationEvent begins at 10.
TEST(EngineInternalCallTest, TableListsTheManagedCallsClassByClassInRegistrationOrder)
{
    std::string table;
    size_t total = 0;
    // Runs on across the classes and is not reset in the outer loop, since it indexes the flat
    // name list.
    size_t next = 0;
    for (size_t c = 0; c < kEngineInternalCallClassCount; ++c)
    {
        const EngineInternalCallClass& klass = kEngineInternalCallClasses[c];
        table += (c == 0 ? "" : ", ") + std::string(klass.name) + " " + std::to_string(klass.count);
        total += static_cast<size_t>(klass.count);
        // The "::" is part of the prefix so that "VornaEngine.Animation" does not accept a name of
        // "VornaEngine.AnimationCurve".
        const std::string prefix = std::string(klass.name) + "::";
        for (int i = 0; i < klass.count; ++i, ++next)
        {
            // Stops the test before it reads past the name list when the counts add up to more
            // than there are names.
            ASSERT_LT(next, kEngineInternalCallNameCount) << klass.name;
            // Searching backwards from position 0 can match at the start of the name alone, so a
            // result of 0 means the name begins with the prefix.
            EXPECT_EQ(std::string(kEngineInternalCallNames[next]).rfind(prefix, 0), 0u)
                << kEngineInternalCallNames[next] << " in place of a call of " << klass.name;
        }
    }
    EXPECT_EQ(table, kExpectedClassTable);
    EXPECT_EQ(total, 591u);
    // Catches names left over after the last class, which the loop itself would not visit.
    EXPECT_EQ(next, kEngineInternalCallNameCount);
    // A set keeps one copy of equal strings, so a name listed twice would make it smaller than the
    // list.
    std::set<std::string> unique(kEngineInternalCallNames, kEngineInternalCallNames + kEngineInternalCallNameCount);
    EXPECT_EQ(unique.size(), kEngineInternalCallNameCount);
}

// Registration has to come before the lookups. A name with a working function resolves to that
// very function; one without still resolves, to a function that raises an exception naming the
// call.
TEST(EngineInternalCallTest, EveryNameIsRegisteredAndStandInsRaiseAClearManagedError)
{
    RegisterEngineInternalCalls();
    for (size_t i = 0; i < kEngineInternalCallNameCount; ++i)
        EXPECT_NE(dorvan_codegen_resolve_internal_call(kEngineInternalCallNames[i]), nullptr) << kEngineInternalCallNames[i];
    EXPECT_EQ(dorvan_codegen_resolve_internal_call("VornaEngine.GameObject::Internal_CreateGameObject"),
              reinterpret_cast<const void*>(&GameObject_CUSTOM_Internal_CreateGameObject));

    const char* name = "VornaEngine.Camera::get_main";
    // The lookup returns an untyped address. A signature without arguments or result is enough
    // here, because the function is expected to throw and not return.
    auto standIn = reinterpret_cast<void (*)()>(const_cast<void*>(dorvan_codegen_resolve_internal_call(name)));
    ASSERT_NE(standIn, nullptr);
    try
    {
        standIn();
        FAIL() << "the stand-in returned";
    }
    catch (const dorvan::ManagedThrow& thrown)
    {
        dorvan::Exception* exception = thrown.Get();
        EXPECT_EQ(exception->GetClass(), dorvan::ClassOf<dorvan::NotSupportedException>());
        // The message starts with the full call name, here "VornaEngine.Camera::get_main is not
        // available yet", so a script's author can see which call failed.
        EXPECT_EQ(dorvan::ToUtf8(exception->GetMessage()), std::string(name) + " is not available yet");
    }
}
}  // namespace
}  // namespace creationtest
