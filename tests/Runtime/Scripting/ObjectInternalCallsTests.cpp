/*
 * Drives the managed calls of Object and Behaviour as scripts do, by name and with wrappers as
 * arguments, and compares the outcome with the native objects behind them. A wrapper finds its
 * object through an instance ID and a cached pointer, and most cases turn on what happens when one
 * of these is null, stale or of the wrong class. Instance calls raise a null reference exception
 * then, while the static ones treat such a wrapper as null. The destroy tests also depend on
 * frames, since a normal destroy takes effect when a later frame runs.
 */
#include "Runtime/Player/Transform.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/GameObjectCreation.h"
#include "Runtime/Scripting/ObjectInternalCalls.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "tests/Runtime/Scripting/ScriptBehaviourTestSupport.h"

#include "Platform/Dorvan/InternalCall.h"
#include "Platform/Dorvan/Runtime.h"
#include "tests/support/ManagedRaise.h"

#include <climits>
#include <string>
#include <utility>

namespace
{
using dorvan::InternalCall;
using scriptingtest::Recorder;

// Exception class name and message as RaisedManagedException returns them; the message is expected
// to be empty.
const std::pair<std::string, std::string> kNullSelf{"NullReferenceException", ""};

class ObjectInternalCallsTest : public ScriptBehaviourTest
{
protected:
    // The base set-up goes first, and the calls are registered once the scripting side stands.
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        RegisterEngineInternalCalls();
    }

    // A wrapper bound to a game object that has since been destroyed: it keeps the run-time ID only.
    ScriptingObjectPtr DestroyedWrapper()
    {
        // Unqualified, this is the fixture's function, which makes a game object without a
        // transform. The engine's own is written ::CreateGameObject in these tests.
        GameObject* gameObject = CreateGameObject("Gone", true);
        ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(gameObject);
        // The wrapper must exist before this line, because a destroyed object can no longer be
        // given one.
        DestroyObjectImmediate(gameObject);
        return wrapper;
    }

    // A recorder script on a game object that, unlike the fixture's, has a transform.
    ScriptBehaviour* AddRecorderWithTransform(GameObject** gameObjectOut)
    {
        GameObject* gameObject = ::CreateGameObject("Holder");
        ScriptBehaviour* behaviour = Produce<ScriptBehaviour>();
        // The asset is looked up first and made only when there is none, so a second recorder in
        // the same test shares the first one's script asset.
        ScriptAsset* script = manager->FindScriptAssetForClass(Recorder::StaticClass());
        if (script == nullptr)
            script = CreateScriptAssetForClass(Recorder::StaticClass());
        // Set before the component is added, so that the behaviour already has its script when it
        // joins the game object.
        behaviour->SetScript(script->GetInstanceID(), nullptr);
        gameObject->AddComponentInternal(behaviour);
        *gameObjectOut = gameObject;
        return behaviour;
    }

    static std::string Text(ScriptingStringPtr string) { return ScriptingStringToCpp(string); }
};

TEST_F(ObjectInternalCallsTest, AnObjectKeepsTheWrapperBoundFirstAndScriptComponentsNeedAnInstance)
{
    GameObject* gameObject = CreateGameObject("Barn", true);
    ScriptingObjectPtr first = GetOrCreateScriptingWrapper(gameObject);
    ASSERT_NE(first, nullptr);
    // A wrapper made for the same object by another thread before it bound: the bound one wins and the
    // late one stays unbound.
    ScriptingObjectPtr late = CreateScriptingWrapperByClassID(gameObject->GetClassID());
    ASSERT_NE(late, nullptr);
    // The call returns the wrapper that ends up bound, which need not be the one passed in. A
    // caller has to go on with the returned one.
    EXPECT_EQ(ConnectScriptingWrapperToObject(static_cast<DorvanObject*>(late), *gameObject), first);
    EXPECT_EQ(gameObject->GetScriptingObject(), first);
    // An ID of 0 and a null pointer mark a wrapper that belongs to no object.
    EXPECT_EQ(ScriptingWrapperGetInstanceID(late), 0);
    EXPECT_EQ(ScriptingWrapperGetCachedPtr(late), nullptr);
    EXPECT_EQ(GetOrCreateScriptingWrapper(gameObject), first);

    // A script component without a script instance is null to scripts, not a bare behaviour wrapper.
    ScriptBehaviour* bare = Produce<ScriptBehaviour>();
    gameObject->AddComponentInternal(bare);
    EXPECT_EQ(GetOrCreateScriptingWrapper(bare), nullptr);
    // The failed request must not leave a wrapper behind on the component.
    EXPECT_EQ(bare->GetScriptingObject(), nullptr);
    EXPECT_EQ(InstanceIDToScriptingWrapper(bare->GetInstanceID()), nullptr);
}

// Conversion needs a non-zero ID, then takes the cached pointer or resolves the ID, and checks the
// class in either case. The steps are tested by altering one part of a bound wrapper at a time.
TEST_F(ObjectInternalCallsTest, ConversionOfSelfFollowsIdCachedPointerAndClass)
{
    GameObject* gameObject = CreateGameObject("Barn", true);
    ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(gameObject);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(ScriptingObjectToObject<GameObject>(wrapper), gameObject);
    EXPECT_EQ(ScriptingObjectToInstanceID(wrapper), gameObject->GetInstanceID());
    EXPECT_EQ(ScriptingObjectToInstanceID(nullptr), 0);

    // Cached pointer cleared: the ID is resolved, and the class is then checked.
    ScriptingWrapperSetCachedPtr(wrapper, nullptr);
    EXPECT_EQ(ScriptingObjectToObject<GameObject>(wrapper), gameObject);
    EXPECT_EQ(ScriptingObjectToObject<Behaviour>(wrapper), nullptr);
    static InternalCall<int32_t(ScriptingObjectPtr)> s_GetEnabled("VornaEngine.Behaviour::get_enabled");
    // The conversion itself gives null for the wrong class; the managed call turns that null into
    // an exception.
    EXPECT_EQ(RaisedManagedException([&] { s_GetEnabled(wrapper); }), kNullSelf);

    // With the cached pointer back the class is checked all the same: a game object is no behaviour.
    ScriptingWrapperSetCachedPtr(wrapper, gameObject);
    EXPECT_EQ(ScriptingObjectToObject<Behaviour>(wrapper), nullptr);
    EXPECT_EQ(RaisedManagedException([&] { s_GetEnabled(wrapper); }), kNullSelf);

    // ID 0 gives null even with a cached pointer.
    ScriptingWrapperSetInstanceID(wrapper, 0);
    EXPECT_EQ(ScriptingObjectToObject<Object>(wrapper), nullptr);
    // Puts the ID back, so that the wrapper and its object agree again when the test ends.
    ScriptingWrapperSetInstanceID(wrapper, gameObject->GetInstanceID());
}

// A destroyed object must look the same to a script as a null reference, so both kinds of self go
// through the same list of getters, setters and the clone call.
TEST_F(ObjectInternalCallsTest, InstanceCallsOnNullOrDestroyedSelfRaiseNullReference)
{
    static InternalCall<ScriptingStringPtr(ScriptingObjectPtr)> s_GetName("VornaEngine.Object::get_name");
    static InternalCall<void(ScriptingObjectPtr, ScriptingStringPtr)> s_SetName("VornaEngine.Object::set_name");
    static InternalCall<void(ScriptingObjectPtr, int32_t)> s_SetHideFlags("VornaEngine.Object::set_hideFlags");
    static InternalCall<void(ScriptingObjectPtr, int32_t)> s_SetEnabled("VornaEngine.Behaviour::set_enabled");
    static InternalCall<int32_t(ScriptingObjectPtr)> s_ActiveAndEnabled("VornaEngine.Behaviour::get_isActiveAndEnabled");
    static InternalCall<ScriptingObjectPtr(ScriptingObjectPtr)> s_Clone("VornaEngine.Object::Internal_CloneSingle");

    // The second wrapper is itself not null and still has an ID, but that ID leads to no object.
    const ScriptingObjectPtr selves[] = {nullptr, DestroyedWrapper()};
    for (ScriptingObjectPtr self : selves)
    {
        EXPECT_EQ(RaisedManagedException([&] { s_GetName(self); }), kNullSelf);
        EXPECT_EQ(RaisedManagedException([&] { s_SetName(self, dorvan::NewStringUtf8("x")); }), kNullSelf);
        EXPECT_EQ(RaisedManagedException([&] { s_SetHideFlags(self, 1); }), kNullSelf);
        EXPECT_EQ(RaisedManagedException([&] { s_SetEnabled(self, 0); }), kNullSelf);
        EXPECT_EQ(RaisedManagedException([&] { s_ActiveAndEnabled(self); }), kNullSelf);
        EXPECT_EQ(RaisedManagedException([&] { s_Clone(self); }), kNullSelf);
    }
}

// The native name is a UTF-8 byte string and the managed one is a string object, so the text is
// checked on both sides of each conversion.
TEST_F(ObjectInternalCallsTest, NamesAndTextCrossAsUtf8)
{
    static InternalCall<ScriptingStringPtr(ScriptingObjectPtr)> s_GetName("VornaEngine.Object::get_name");
    static InternalCall<void(ScriptingObjectPtr, ScriptingStringPtr)> s_SetName("VornaEngine.Object::set_name");
    static InternalCall<ScriptingStringPtr(ScriptingObjectPtr)> s_ToString("VornaEngine.Object::ToString");

    GameObject* gameObject = CreateGameObject("Barn", true);
    ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(gameObject);
    EXPECT_EQ(Text(s_GetName(wrapper)), "Barn");
    // The bytes C3 A9 are the UTF-8 form of an accented e. The letter after them is not a
    // hexadecimal digit; a digit or a letter from a to f there would be read as part of the
    // escape.
    s_SetName(wrapper, dorvan::NewStringUtf8("Grange \xC3\xA9t\xC3\xA9"));
    EXPECT_STREQ(gameObject->GetName(), "Grange \xC3\xA9t\xC3\xA9");
    EXPECT_EQ(Text(s_GetName(wrapper)), "Grange \xC3\xA9t\xC3\xA9");
    // A null string sets an empty name and raises nothing.
    s_SetName(wrapper, nullptr);
    EXPECT_STREQ(gameObject->GetName(), "");

    s_SetName(wrapper, dorvan::NewStringUtf8("Silo"));
    // The form is the object's name followed by the full managed class name in brackets.
    EXPECT_EQ(Text(s_ToString(wrapper)), "Silo (VornaEngine.GameObject)");
    // ToString is static: null and destroyed objects are "null", not an exception.
    EXPECT_EQ(Text(s_ToString(nullptr)), "null");
    EXPECT_EQ(Text(s_ToString(DestroyedWrapper())), "null");
}

// Wrappers are compared by the objects behind them, so one whose object is destroyed equals null.
TEST_F(ObjectInternalCallsTest, EqualityOfNullDeadAndLiveWrappers)
{
    static InternalCall<bool(ScriptingObjectPtr, ScriptingObjectPtr)> s_Compare(
        "VornaEngine.Object::CompareBaseObjectsInternal");
    ScriptingObjectPtr live = GetOrCreateScriptingWrapper(CreateGameObject("Barn", true));
    ScriptingObjectPtr other = GetOrCreateScriptingWrapper(CreateGameObject("Silo", true));
    ScriptingObjectPtr dead = DestroyedWrapper();

    EXPECT_TRUE(s_Compare(nullptr, nullptr));
    EXPECT_TRUE(s_Compare(dead, nullptr));
    // Two different wrappers of two different destroyed objects are equal, since both count as
    // null.
    EXPECT_TRUE(s_Compare(dead, DestroyedWrapper()));
    EXPECT_FALSE(s_Compare(live, nullptr));
    EXPECT_FALSE(s_Compare(live, dead));
    EXPECT_FALSE(s_Compare(live, other));
    EXPECT_TRUE(s_Compare(live, live));
}

// Both calls must return the wrapper bound to the new object, not the wrapper of the original.
TEST_F(ObjectInternalCallsTest, CloneAndInstantiateReturnWrappersOfTheCopies)
{
    static InternalCall<ScriptingObjectPtr(ScriptingObjectPtr)> s_Clone("VornaEngine.Object::Internal_CloneSingle");
    // Position and rotation are passed by address, unlike the object.
    static InternalCall<ScriptingObjectPtr(ScriptingObjectPtr, const Vector3f*, const Quaternionf*)> s_Instantiate(
        "VornaEngine.Object::INTERNAL_CALL_Internal_InstantiateSingle");

    // Made by the engine's function because the placed copy is asked for its transform below.
    GameObject* original = ::CreateGameObject("Barn");
    ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(original);

    ScriptingObjectPtr clone = s_Clone(wrapper);
    ASSERT_NE(clone, nullptr);
    auto* copy = ScriptingObjectToObject<GameObject>(clone);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, original);
    // The copy takes the original's name with "(Clone)" added.
    EXPECT_STREQ(copy->GetName(), "Barn(Clone)");
    EXPECT_EQ(copy->GetScriptingObject(), clone);

    const Vector3f position(1.0f, 2.0f, 3.0f);
    // The identity rotation, so the position is the part of the placement that this test checks.
    const Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
    ScriptingObjectPtr placed = s_Instantiate(wrapper, &position, &rotation);
    auto* placedCopy = ScriptingObjectToObject<GameObject>(placed);
    ASSERT_NE(placedCopy, nullptr);
    EXPECT_EQ(placedCopy->GetTransform()->GetPosition(), position);
    EXPECT_EQ(RaisedManagedException([&] { s_Instantiate(nullptr, &position, &rotation); }), kNullSelf);
}

// Without a delay, destroying has two steps: behaviours on the object and its children are
// disabled during the call, and the objects go when the next frame runs.
TEST_F(ObjectInternalCallsTest, DestroyDisablesBehavioursAtOnceAndDestroysAtTheNextDelayedPoint)
{
    static InternalCall<void(ScriptingObjectPtr, float)> s_Destroy("VornaEngine.Object::Destroy");
    GameObject* gameObject = nullptr;
    ScriptBehaviour* behaviour = AddRecorderWithTransform(&gameObject);
    GameObject* child = nullptr;
    ScriptBehaviour* childBehaviour = AddRecorderWithTransform(&child);
    // Parenting puts the second recorder below the destroyed object, which shows that children are
    // disabled too.
    child->GetTransform()->SetParent(gameObject->GetTransform(), Transform::kWorldPositionStays);
    // Kept as a number, because the pointer must not be used once the object is gone.
    const int id = gameObject->GetInstanceID();
    RunFrame();

    s_Destroy(nullptr, 0.0f);                  // nothing
    s_Destroy(DestroyedWrapper(), 0.0f);       // an ID that resolves to nothing: nothing
    s_Destroy(GetOrCreateScriptingWrapper(gameObject), 0.0f);
    EXPECT_FALSE(behaviour->GetEnabled());
    EXPECT_FALSE(childBehaviour->GetEnabled());
    EXPECT_NE(FindObjectInRegistry(id), nullptr);  // not at once
    RunFrame();
    EXPECT_EQ(FindObjectInRegistry(id), nullptr);
}

// The target is the component this time, not its game object. With a delay it has to stay enabled
// until its time comes.
TEST_F(ObjectInternalCallsTest, DelayedDestroyLeavesBehavioursEnabledUntilDue)
{
    static InternalCall<void(ScriptingObjectPtr, float)> s_Destroy("VornaEngine.Object::Destroy");
    GameObject* gameObject = nullptr;
    ScriptBehaviour* behaviour = AddScript(Recorder::StaticClass(), &gameObject);
    const int id = behaviour->GetInstanceID();
    RunFrame();
    s_Destroy(GetOrCreateScriptingWrapper(behaviour), 0.5f);
    EXPECT_TRUE(behaviour->GetEnabled());
    // 0.1 seconds after the call, short of the 0.5 asked for.
    RunFrame(0.1);
    EXPECT_NE(FindObjectInRegistry(id), nullptr);
    // Six more frames bring the time to 0.7 seconds, far enough past 0.5 that rounding in the 0.1
    // steps does not matter.
    for (int frame = 0; frame < 6; ++frame)
        RunFrame(0.1);
    EXPECT_EQ(FindObjectInRegistry(id), nullptr);
    // The fixture's game object has no transform, so without the script no component is left,
    // while the game object itself lives on.
    EXPECT_EQ(gameObject->GetComponentCount(), 0);  // taken out of its game object
}

// Null and destroyed objects pass without an exception. For a live object the result is the same
// with either flag value.
TEST_F(ObjectInternalCallsTest, DestroyImmediateIgnoresItsFlagAndNullObjects)
{
    static InternalCall<void(ScriptingObjectPtr, int32_t)> s_DestroyImmediate("VornaEngine.Object::DestroyImmediate");
    s_DestroyImmediate(nullptr, 1);
    s_DestroyImmediate(DestroyedWrapper(), 0);
    for (int32_t allowAssets : {0, 1})
    {
        GameObject* gameObject = CreateGameObject("Barn", true);
        const int id = gameObject->GetInstanceID();
        s_DestroyImmediate(GetOrCreateScriptingWrapper(gameObject), allowAssets);
        // No frame is run in between: the object is already gone when the call returns.
        EXPECT_EQ(FindObjectInRegistry(id), nullptr) << allowAssets;
    }
}

// The enabled flag belongs to the behaviour alone, whereas the combined query also needs an active
// game object.
TEST_F(ObjectInternalCallsTest, BehaviourEnabledFlagAndRegistration)
{
    static InternalCall<int32_t(ScriptingObjectPtr)> s_GetEnabled("VornaEngine.Behaviour::get_enabled");
    static InternalCall<void(ScriptingObjectPtr, int32_t)> s_SetEnabled("VornaEngine.Behaviour::set_enabled");
    static InternalCall<int32_t(ScriptingObjectPtr)> s_ActiveAndEnabled("VornaEngine.Behaviour::get_isActiveAndEnabled");
    GameObject* gameObject = nullptr;
    ScriptBehaviour* behaviour = AddScript(Recorder::StaticClass(), &gameObject);
    ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(behaviour);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(s_GetEnabled(wrapper), 1);
    EXPECT_EQ(s_ActiveAndEnabled(wrapper), 1);

    s_SetEnabled(wrapper, 0);
    EXPECT_EQ(s_GetEnabled(wrapper), 0);
    EXPECT_EQ(s_ActiveAndEnabled(wrapper), 0);
    s_SetEnabled(wrapper, 7);  // any non-zero value is true
    // Reads back as 1, not 7: the value is reduced to a truth value and the number is not kept.
    EXPECT_EQ(s_GetEnabled(wrapper), 1);

    // Switching the game object off leaves the behaviour's own flag set, so the two queries now
    // differ: 1 for enabled and 0 for active and enabled.
    gameObject->SetActive(false);
    EXPECT_EQ(s_GetEnabled(wrapper), 1);
    EXPECT_EQ(s_ActiveAndEnabled(wrapper), 0);
}
}  // namespace
