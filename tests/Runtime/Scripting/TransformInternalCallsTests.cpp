/*
 * Drives the Transform calls through their registered script names and checks the results against
 * the native hierarchy. Arguments travel as scripting wrappers, and vectors, rotations and
 * matrices as pointers to the caller's values. The tests cover world and local values across
 * reparenting, the treatment of null and destroyed objects, child lookup by index and path, and
 * the changed flag. The fixture has to register the calls before a test makes one.
 */
#include "Runtime/Player/Transform.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/GameObjectCreation.h"
#include "Runtime/Scripting/TransformInternalCalls.h"
#include "tests/Runtime/Scripting/ScriptBehaviourTestSupport.h"

#include "Platform/Dorvan/InternalCall.h"
#include "Platform/Dorvan/Runtime.h"
#include "tests/support/ManagedRaise.h"

#include <string>
#include <utility>

namespace
{
using dorvan::InternalCall;

class TransformInternalCallsTest : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        RegisterEngineInternalCalls();
    }
    Transform* NewTransform(const char* name) { return ::CreateGameObject(name)->GetTransform(); }
    // Asking again for the same live object has to give the same wrapper, since the tests compare
    // returned wrappers by pointer with a fresh W(...).
    static ScriptingObjectPtr W(Object* object) { return GetOrCreateScriptingWrapper(object); }
};

// These objects are constructed during static initialization, before the fixture's SetUp registers
// anything, so their construction must not depend on the calls being registered already.
InternalCall<void(ScriptingObjectPtr, Vector3f*)> s_GetPosition("VornaEngine.Transform::INTERNAL_get_position");
InternalCall<void(ScriptingObjectPtr, const Vector3f*)> s_SetPosition("VornaEngine.Transform::INTERNAL_set_position");
InternalCall<void(ScriptingObjectPtr, Vector3f*)> s_GetLocalPosition("VornaEngine.Transform::INTERNAL_get_localPosition");
InternalCall<void(ScriptingObjectPtr, const Quaternionf*)> s_SetLocalRotation(
    "VornaEngine.Transform::INTERNAL_set_localRotation");
InternalCall<void(ScriptingObjectPtr, const Vector3f*)> s_SetLocalScale("VornaEngine.Transform::INTERNAL_set_localScale");
InternalCall<void(ScriptingObjectPtr, Vector3f*)> s_GetLossyScale("VornaEngine.Transform::INTERNAL_get_lossyScale");
InternalCall<Vector3f(ScriptingObjectPtr, const Vector3f*)> s_TransformPoint(
    "VornaEngine.Transform::INTERNAL_CALL_TransformPoint");
InternalCall<Vector3f(ScriptingObjectPtr, const Vector3f*)> s_InverseTransformPoint(
    "VornaEngine.Transform::INTERNAL_CALL_InverseTransformPoint");
InternalCall<void(ScriptingObjectPtr, Matrix4x4f*)> s_LocalToWorld("VornaEngine.Transform::INTERNAL_get_localToWorldMatrix");
InternalCall<void(ScriptingObjectPtr, ScriptingObjectPtr)> s_SetParentInternal("VornaEngine.Transform::set_parentInternal");
InternalCall<void(ScriptingObjectPtr, ScriptingObjectPtr, int32_t)> s_SetParent("VornaEngine.Transform::SetParent");
InternalCall<ScriptingObjectPtr(ScriptingObjectPtr, int32_t)> s_GetChild("VornaEngine.Transform::GetChild");
InternalCall<int32_t(ScriptingObjectPtr)> s_GetChildCount("VornaEngine.Transform::GetChildCount");
InternalCall<void(ScriptingObjectPtr)> s_SetAsFirstSibling("VornaEngine.Transform::SetAsFirstSibling");
InternalCall<ScriptingObjectPtr(ScriptingObjectPtr, ScriptingStringPtr)> s_Find("VornaEngine.Transform::Find");
InternalCall<int32_t(ScriptingObjectPtr)> s_GetHasChanged("VornaEngine.Transform::get_hasChanged");
InternalCall<void(ScriptingObjectPtr, int32_t)> s_SetHasChanged("VornaEngine.Transform::set_hasChanged");

TEST_F(TransformInternalCallsTest, ValuesCrossByAddressThroughTheHierarchy)
{
    Transform* parent = NewTransform("Barn");
    Transform* child = NewTransform("Loft");
    const Vector3f parentPosition(10.0f, 0.0f, 0.0f);
    s_SetPosition(W(parent), &parentPosition);
    const Vector3f scale(2.0f, 2.0f, 2.0f);
    s_SetLocalScale(W(parent), &scale);
    // The child starts at local zero and stays there, so its world position moves from the origin
    // to the parent's (10, 0, 0).
    s_SetParent(W(child), W(parent), 0);  // local values stay

    const Vector3f local(1.0f, 0.0f, 0.0f);
    Vector3f seen;
    s_GetLocalPosition(W(child), &seen);
    EXPECT_EQ(seen, Vector3f(0.0f, 0.0f, 0.0f));
    // Scale is applied before translation: x = 1 * 2 + 10 = 12. The inverse below undoes them in
    // the opposite order: (12 - 10) / 2 = 1.
    EXPECT_EQ(s_TransformPoint(W(parent), &local), Vector3f(12.0f, 0.0f, 0.0f));
    const Vector3f world(12.0f, 0.0f, 0.0f);
    EXPECT_EQ(s_InverseTransformPoint(W(parent), &world), local);
    // With a zero local position and unit local scale, the child's world values are exactly those
    // of the parent.
    s_GetPosition(W(child), &seen);
    EXPECT_EQ(seen, parentPosition);
    s_GetLossyScale(W(child), &seen);
    EXPECT_EQ(seen, scale);
    Matrix4x4f matrix;
    s_LocalToWorld(W(parent), &matrix);
    EXPECT_EQ(matrix.GetPosition(), parentPosition);

    // Set through the world-position-stays form, the child keeps its world position.
    Transform* other = NewTransform("Shed");
    // This form has no flag argument. The child has to receive a new local position here, because
    // its old local zero would put it at the new parent's origin instead of x = 10.
    s_SetParentInternal(W(child), W(other));
    s_GetPosition(W(child), &seen);
    EXPECT_EQ(seen, parentPosition);
    EXPECT_EQ(child->GetParent(), other);

    // This is the identity rotation at length 2. The setter has to normalise it, dividing w = 2 by
    // 2, for the stored w to be 1.
    const Quaternionf unnormalised(0.0f, 0.0f, 0.0f, 2.0f);
    s_SetLocalRotation(W(child), &unnormalised);
    EXPECT_EQ(child->GetLocalRotation().w, 1.0f);
}

TEST_F(TransformInternalCallsTest, NullOrDestroyedParentMakesARootAndChildIndexIsChecked)
{
    Transform* parent = NewTransform("Barn");
    Transform* first = NewTransform("Loft");
    Transform* second = NewTransform("Stall");
    first->SetParent(parent, Transform::kWorldPositionStays);
    second->SetParent(parent, Transform::kWorldPositionStays);

    EXPECT_EQ(s_GetChildCount(W(parent)), 2);
    EXPECT_EQ(s_GetChild(W(parent), 1), W(second));
    const std::pair<std::string, std::string> outOfBounds{"VornaException", "Transform child out of bounds"};
    // With two children the valid indices are 0 and 1, so 2 is the first one past the end. The
    // negative index has to raise the same exception.
    EXPECT_EQ(RaisedManagedException([&] { s_GetChild(W(parent), 2); }), outOfBounds);
    EXPECT_EQ(RaisedManagedException([&] { s_GetChild(W(parent), -1); }), outOfBounds);

    // The second child moves from index 1 to index 0.
    s_SetAsFirstSibling(W(second));
    EXPECT_EQ(parent->GetChild(0), second);

    s_SetParent(W(first), nullptr, 1);
    EXPECT_EQ(first->GetParent(), nullptr);
    GameObject* gone = ::CreateGameObject("Gone");
    // The wrapper is taken while the object is alive. After the destruction it is still a non-null
    // reference, but one without a live native transform, which is the case the calls below need.
    ScriptingObjectPtr goneTransform = W(gone->GetTransform());
    DestroyObjectImmediate(gone);
    // The second child still belongs to the barn here, so the null parent afterwards shows that a
    // destroyed parent detaches it, as a null one does, and that the call is not simply ignored.
    s_SetParentInternal(W(second), goneTransform);
    EXPECT_EQ(second->GetParent(), nullptr);

    const std::pair<std::string, std::string> nullSelf{"NullReferenceException", ""};
    // As the transform being called on, null and destroyed objects are errors, unlike in the
    // parent argument. Both raise the same exception type with an empty message.
    EXPECT_EQ(RaisedManagedException([&] { s_SetParent(nullptr, W(parent), 1); }), nullSelf);
    EXPECT_EQ(RaisedManagedException([&] { s_GetChildCount(goneTransform); }), nullSelf);
    Vector3f seen;
    EXPECT_EQ(RaisedManagedException([&] { s_GetPosition(goneTransform, &seen); }), nullSelf);
}

TEST_F(TransformInternalCallsTest, FindByPathAndTheChangedFlag)
{
    Transform* barn = NewTransform("Barn");
    Transform* loft = NewTransform("Loft");
    loft->SetParent(barn, Transform::kWorldPositionStays);
    EXPECT_EQ(s_Find(W(barn), dorvan::NewStringUtf8("Loft")), W(loft));
    // A name that matches no child gives null without raising, whereas a null path gives the
    // starting transform itself.
    EXPECT_EQ(s_Find(W(barn), dorvan::NewStringUtf8("Cellar")), nullptr);
    EXPECT_EQ(s_Find(W(barn), nullptr), W(barn));
    EXPECT_EQ(s_Find(W(barn), dorvan::NewStringUtf8("")), W(barn));

    s_SetHasChanged(W(barn), 0);
    EXPECT_EQ(s_GetHasChanged(W(barn)), 0);
    // Any nonzero value is stored as true, so 42 reads back as 1.
    s_SetHasChanged(W(barn), 42);
    EXPECT_EQ(s_GetHasChanged(W(barn)), 1);
    // The flag is still set from the step above; without this reset the last check would pass even
    // if moving the transform did not set it.
    s_SetHasChanged(W(barn), 0);
    const Vector3f moved(0.0f, 1.0f, 0.0f);
    s_SetPosition(W(barn), &moved);
    EXPECT_EQ(s_GetHasChanged(W(barn)), 1);
}
}  // namespace
