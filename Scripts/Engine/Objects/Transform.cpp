/*
 * Forwards placement, hierarchy and conversion requests on a transform to the engine, and
 * registers the methods under the names scripts use. Each forwarding method keeps a static
 * InternalCall built from the engine signature, made on its first run and shared by all
 * transforms. Vectors, quaternions and matrices go in or come out through pointers to locals,
 * while references and integers go directly. Walking the children is done here on top of those
 * calls: GetEnumerator makes a ChildEnumerator, which asks its transform for the count and then
 * the child.
 */
#include "Scripts/Engine/Objects/Transform.h"

#include "Platform/Dorvan/CoreLibrary/Enumerator.h"
#include "Platform/Dorvan/InternalCall.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"
#include "Scripts/Engine/Objects/GameObject.h"

namespace VornaEngine
{
using dorvan::InternalCall;

namespace
{
// Logged by the one-argument SetParent only; the other ways to set a parent skip it.
constexpr const char* kRectTransformParentWarning =
    "Parent of a RectTransform is being set with the parent property. Use SetParent with worldPositionStays "
    "false to keep its layout consistent.";
}  // namespace

// A value the engine writes into a zeroed local passed by reference, and one it reads from a copy.
#define VORNA_TRANSFORM_GETTER(Type, Getter, Name) \
    Type Transform::Getter() \
    { \
        static InternalCall<void(Transform*, Type*)> s_Call("VornaEngine.Transform::INTERNAL_get_" Name \
                                                            "(VornaEngine." #Type "&)"); \
        Type value{}; \
        s_Call(this, &value); \
        return value; \
    }
// The engine gets the address of a local that lives just for the call, so the caller's value
// cannot change through it.
#define VORNA_TRANSFORM_SETTER(Type, Setter, Name) \
    void Transform::Setter(Type value) \
    { \
        static InternalCall<void(Transform*, Type*)> s_Call("VornaEngine.Transform::INTERNAL_set_" Name \
                                                            "(VornaEngine." #Type "&)"); \
        Type copy = value; \
        s_Call(this, &copy); \
    }
// Makes the getter and setter as a pair, so both share one type and one property name; read-only
// properties use the getter macro alone.
#define VORNA_TRANSFORM_VALUE(Type, Getter, Setter, Name) \
    VORNA_TRANSFORM_GETTER(Type, Getter, Name) \
    VORNA_TRANSFORM_SETTER(Type, Setter, Name)
// The type and the name are pasted into the signature: this line binds to
// "VornaEngine.Transform::INTERNAL_get_position(VornaEngine.Vector3&)" and its INTERNAL_set_ twin.
// A changed type here therefore changes the engine entry that is looked up, not just the C++ side.
VORNA_TRANSFORM_VALUE(Vector3, GetPosition, SetPosition, "position")
VORNA_TRANSFORM_VALUE(Vector3, GetLocalPosition, SetLocalPosition, "localPosition")
VORNA_TRANSFORM_VALUE(Quaternion, GetRotation, SetRotation, "rotation")
VORNA_TRANSFORM_VALUE(Quaternion, GetLocalRotation, SetLocalRotation, "localRotation")
VORNA_TRANSFORM_VALUE(Vector3, GetLocalScale, SetLocalScale, "localScale")
VORNA_TRANSFORM_GETTER(Vector3, GetLossyScale, "lossyScale")
VORNA_TRANSFORM_GETTER(Matrix4x4, GetWorldToLocalMatrix, "worldToLocalMatrix")
VORNA_TRANSFORM_GETTER(Matrix4x4, GetLocalToWorldMatrix, "localToWorldMatrix")
#undef VORNA_TRANSFORM_VALUE
#undef VORNA_TRANSFORM_SETTER
#undef VORNA_TRANSFORM_GETTER

Vector3 Transform::GetForward()
{
    // Derived from the rotation at each call, with nothing cached: an identity rotation gives (0,
    // 0, 1) back.
    return GetRotation() * Vector3(0.0f, 0.0f, 1.0f);
}

// Unlike the getters, these return the result by value, and the signature lists the transform as
// an explicit first parameter. Only the input vector goes by address.
#define VORNA_TRANSFORM_CONVERSION(Method, Name) \
    Vector3 Transform::Method(Vector3 value) \
    { \
        static InternalCall<Vector3(Transform*, Vector3*)> s_Call( \
            "VornaEngine.Transform::INTERNAL_CALL_" Name "(VornaEngine.Transform,VornaEngine.Vector3&)"); \
        Vector3 copy = value; \
        return s_Call(this, &copy); \
    }
VORNA_TRANSFORM_CONVERSION(TransformDirection, "TransformDirection")
VORNA_TRANSFORM_CONVERSION(InverseTransformDirection, "InverseTransformDirection")
VORNA_TRANSFORM_CONVERSION(TransformPoint, "TransformPoint")
VORNA_TRANSFORM_CONVERSION(InverseTransformPoint, "InverseTransformPoint")
#undef VORNA_TRANSFORM_CONVERSION

Transform* Transform::GetParentInternal()
{
    // GetParent forwards here too, so both script names, get_parent and get_parentInternal, end in
    // this one call.
    static InternalCall<Transform*(Transform*)> s_Call("VornaEngine.Transform::get_parentInternal()");
    return s_Call(this);
}

void Transform::SetParent(Transform* parent)
{
    // The test is on the exact class name and namespace, so a class derived from RectTransform
    // would not be warned about. The transform goes along with the message as its second argument.
    if (GetClass()->name == "RectTransform" && GetClass()->nameSpace == "VornaEngine")
        Debug::LogLevel1(dorvan::NewStringUtf8(kRectTransformParentWarning), this);
    // Runs whether or not the warning was logged: the warning never blocks the change.
    SetParentInternal(parent);
}

void Transform::SetParentInternal(Transform* parent)
{
    // This entry takes no flag for the world placement; the choice exists only in the two-argument
    // SetParent.
    static InternalCall<void(Transform*, Transform*)> s_Call(
        "VornaEngine.Transform::set_parentInternal(VornaEngine.Transform)");
    s_Call(this, parent);
}

void Transform::SetParent(Transform* parent, bool worldPositionStays)
{
    static InternalCall<void(Transform*, Transform*, int32_t)> s_Call(
        "VornaEngine.Transform::SetParent(VornaEngine.Transform,System.Boolean)");
    // The signature's Boolean travels as a 32-bit 1 or 0. SetParentKeepingWorld arrives here with
    // true.
    s_Call(this, parent, worldPositionStays ? 1 : 0);
}

void Transform::SetAsFirstSibling()
{
    static InternalCall<void(Transform*)> s_Call("VornaEngine.Transform::SetAsFirstSibling()");
    s_Call(this);
}

Transform* Transform::Find(dorvan::String* name)
{
    // The name is handed on unchecked, null included, so what it matches is decided by the engine
    // alone.
    static InternalCall<Transform*(Transform*, dorvan::String*)> s_Call("VornaEngine.Transform::Find(System.String)");
    return s_Call(this, name);
}

bool Transform::GetHasChanged()
{
    static InternalCall<int32_t(Transform*)> s_Call("VornaEngine.Transform::get_hasChanged()");
    // The flag comes back as a 32-bit integer, and every non-zero value counts as true.
    return s_Call(this) != 0;
}

void Transform::SetHasChanged(bool value)
{
    static InternalCall<void(Transform*, int32_t)> s_Call("VornaEngine.Transform::set_hasChanged(System.Boolean)");
    s_Call(this, value ? 1 : 0);
}

int32_t Transform::GetChildCount()
{
    static InternalCall<int32_t(Transform*)> s_Call("VornaEngine.Transform::get_childCount()");
    return s_Call(this);
}

// A separate engine entry from the get_childCount property, registered under its own script name.
// ChildEnumerator uses the property, not this one.
int32_t Transform::GetChildCountByCall()
{
    static InternalCall<int32_t(Transform*)> s_Call("VornaEngine.Transform::GetChildCount()");
    return s_Call(this);
}

Transform* Transform::GetChild(int32_t index)
{
    // No range check on this side: the index reaches the engine as given, including the -1 that
    // ChildEnumerator holds before its first step.
    static InternalCall<Transform*(Transform*, int32_t)> s_Call("VornaEngine.Transform::GetChild(System.Int32)");
    return s_Call(this, index);
}

ChildEnumerator* Transform::GetEnumerator()
{
    ChildEnumerator* enumerator = dorvan::New<ChildEnumerator>();
    // Ctor has to run before the first step, as the fields have no initialisers: it stores the
    // transform and sets the index to -1, so that the first MoveNext lands on child 0.
    enumerator->Ctor(this);
    return enumerator;
}

// With two children the index goes from -1 to 0 and 1, both true, then to 2, which is false. The
// refused step moves the index as well, so starting over takes a Reset.
bool ChildEnumerator::MoveNext()
{
    // Read before the index moves, so a null transform is caught with the position unchanged.
    const int32_t count = dorvan::NullCheck(m_Outer)->GetChildCount();
    return ++m_CurrentIndex < count;
}

// Ties each script name to its C++ method. Where a C++ name is overloaded, the cast picks the
// overload by its parameter list; without it the address would be ambiguous.
DORVAN_DEFINE_CLASS(Transform, "VornaEngine", "Transform", kEngineAssemblyName, Component)
{
    c.Method<&Transform::GetPosition>("get_position");
    c.Method<&Transform::SetPosition>("set_position");
    c.Method<&Transform::GetLocalPosition>("get_localPosition");
    c.Method<&Transform::SetLocalPosition>("set_localPosition");
    c.Method<&Transform::GetRotation>("get_rotation");
    c.Method<&Transform::SetRotation>("set_rotation");
    c.Method<&Transform::GetLocalRotation>("get_localRotation");
    c.Method<&Transform::SetLocalRotation>("set_localRotation");
    c.Method<&Transform::GetLocalScale>("get_localScale");
    c.Method<&Transform::SetLocalScale>("set_localScale");
    c.Method<&Transform::GetLossyScale>("get_lossyScale");
    c.Method<&Transform::GetWorldToLocalMatrix>("get_worldToLocalMatrix");
    c.Method<&Transform::GetLocalToWorldMatrix>("get_localToWorldMatrix");
    c.Method<&Transform::GetForward>("get_forward");
    c.Method<&Transform::TransformDirection>("TransformDirection");
    c.Method<&Transform::InverseTransformDirection>("InverseTransformDirection");
    c.Method<static_cast<Vector3 (Transform::*)(Vector3)>(&Transform::TransformPoint)>("TransformPoint");
    c.Method<static_cast<Vector3 (Transform::*)(float, float, float)>(&Transform::TransformPoint)>("TransformPoint");
    c.Method<&Transform::InverseTransformPoint>("InverseTransformPoint");
    c.Method<&Transform::GetParentInternal>("get_parentInternal");
    c.Method<&Transform::GetParent>("get_parent");
    // The property setter is the overload that may warn.
    c.Method<static_cast<void (Transform::*)(Transform*)>(&Transform::SetParent)>("set_parent");
    c.Method<&Transform::SetParentInternal>("set_parentInternal");
    c.Method<static_cast<void (Transform::*)(Transform*, bool)>(&Transform::SetParent)>("SetParent");
    // Shares the script name with the line above and differs by its parameters: one argument here,
    // two there.
    c.Method<&Transform::SetParentKeepingWorld>("SetParent");
    c.Method<&Transform::SetAsFirstSibling>("SetAsFirstSibling");
    c.Method<&Transform::Find>("Find");
    c.Method<&Transform::GetHasChanged>("get_hasChanged");
    c.Method<&Transform::SetHasChanged>("set_hasChanged");
    c.Method<&Transform::GetChildCount>("get_childCount");
    c.Method<&Transform::GetChildCountByCall>("GetChildCount");
    c.Method<&Transform::GetChild>("GetChild");
    // Declared to scripts as returning the interface, although the C++ method returns the concrete
    // ChildEnumerator.
    c.MethodReturning<&Transform::GetEnumerator, dorvan::IEnumerator>("GetEnumerator", dorvan::kMethodVirtual);
}

DORVAN_DEFINE_CLASS(ChildEnumerator, "VornaEngine", "Transform.ChildEnumerator", kEngineAssemblyName, dorvan::Object)
{
    // The three virtual methods below are the members of this interface, through which a script's
    // foreach walks the children.
    c.Implements<dorvan::IEnumerator>();
    c.Field("outer", &ChildEnumerator::m_Outer, dorvan::kFieldPrivate);
    c.Field("currentIndex", &ChildEnumerator::m_CurrentIndex, dorvan::kFieldPrivate);
    c.Method<&ChildEnumerator::MoveNext>("MoveNext", dorvan::kMethodVirtual);
    c.Method<&ChildEnumerator::GetCurrent>("get_Current", dorvan::kMethodVirtual);
    c.Method<&ChildEnumerator::Reset>("Reset", dorvan::kMethodVirtual);
}
}  // namespace VornaEngine
