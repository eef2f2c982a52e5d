#pragma once

// Binding an Animator's generic bindings (hashed path and attribute) to the fields of scene objects,
// and reading and writing the bound values. Plain fields of native classes and of script classes are
// found through field tables built once per class from its type tree; properties that need code of
// their own go through the custom bindings of AnimationBindings.h. Main thread only.

#include "Runtime/Core/Objects/EngineClassIdentity.h"
#include "Runtime/Player/Modules/AnimationBindings.h"
#include "Runtime/Player/Modules/GenericBinding.h"
#include "Runtime/Scripting/ScriptingApi.h"

#include <cstdint>

class Object;
class Transform;
class TypeTree;

// BoundTarget::bindType values besides the custom binding indices (20-24).
enum BoundTargetType : int32_t
{
    kBoundUnbound = 0,
    kBoundTransformPosition = 1,
    kBoundTransformRotation = 2,
    kBoundTransformScale = 3,
    kBoundFloatField = 5,
    kBoundBoolField = 6,
    kBoundGameObjectActive = 7,
    kBoundScriptReference = 9,
};

// One bindable field: its attribute hash, its byte offset from the object (or managed instance), its
// bind type (5, 6 or 9) and, for a reference field, the native class ID it refers to (-1 otherwise).
struct FieldBinding
{
    uint32_t attribute;
    int32_t offset;
    int32_t bindType;
    int32_t classID;
};

// The bindable fields of one native class or script class, sorted by attribute hash. Header and
// entries are one allocation (FreeFieldBindingTable).
struct FieldBindingTable
{
    ScriptingClassPtr scriptClass;  // null for a native class
    int32_t classID;
    int32_t count;
    FieldBinding* entries;
};

namespace AnimationBindings
{
// The registry of the field tables (per native class ID and per script class) and the hash of
// "m_IsActive"; one per process, made by the start-up callbacks and freed at shutdown.
struct Registry;

// Field tables are kept per class ID below this.
constexpr int kClassTableCount = kClassIDSpace;

// CRC-32 of a text, the hash of paths and attributes.
uint32_t HashText(const char* text);

// The registry is GetAnimationBindings(); a program that never runs the start-up callbacks (a test, a
// tool) passes null and gets the registry made on first use. The transform is the one the binding's
// path names below the animated root (the root itself when the path is 0). The caller clears the
// bound record's bind type and target object first; on failure they stay cleared. Both answer the
// value type code (IAnimationBinding::kFloatValue, kBoolValue, a class ID) or
// IAnimationBinding::kNotBound.
int BindFloatCurve(Registry* registry, const GenericBinding& binding, Transform& transform, BoundTarget& bound);
int BindReferenceCurve(Registry* registry, const GenericBinding& binding, Transform& transform, BoundTarget& bound);

// The table of a type tree: of a native object (instance null; offsets are the tree's byte offsets) or
// of a script component's managed instance (offsets from the instance, fields outside it dropped).
FieldBindingTable* BuildFieldBindingTable(const TypeTree& tree, int classID, ScriptingObjectPtr instance);
void FreeFieldBindingTable(FieldBindingTable* table);
// Looks the attribute up and fills the bound record (base + offset); answers the value type code.
int BindField(const FieldBindingTable& table, const GenericBinding& binding, void* base, Object& target,
              bool referenceCurve, BoundTarget& bound);

// The cached tables; script tables are also dropped through the animation-cleanup callback array.
const FieldBindingTable* GetClassFieldTable(int classID);
int GetScriptFieldTableCount();
void ClearScriptFieldTables();
}  // namespace AnimationBindings

// The registry; null before start-up and after shutdown.
AnimationBindings::Registry* GetAnimationBindings();

// Callers read and write only records whose bind type is not 0. The writes answer whether the stored
// value changed (the target object then needs a change notification); custom and game-object writes
// always answer false.
float ReadBoundFloat(const BoundTarget& bound);
bool WriteBoundFloat(const BoundTarget& bound, float value);
int32_t ReadBoundReference(const BoundTarget& bound);
bool WriteBoundReference(const BoundTarget& bound, int32_t instanceID);
