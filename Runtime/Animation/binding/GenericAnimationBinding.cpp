/*
 * Resolves hashed animation bindings to field addresses, game objects or custom handlers, then
 * reads and writes values through the result. BindFloatCurve and BindReferenceCurve choose a route
 * by custom type and class ID. Plain fields go through a table of hashed field paths, built from a
 * type tree when a class is first bound and kept in one process-wide registry. BindField turns an
 * entry into a BoundTarget, and the read and write functions switch on its bind type. Reference
 * writes consult the script tables again, so those tables must still exist by then.
 */
#include "Runtime/Animation/binding/GenericAnimationBinding.h"

#include "Runtime/Animation/AnimationClassList.h"
#include "Runtime/Animation/sorvik/PortTable.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/CallbackArray.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/PlayerClassList.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Scripting/ScriptAsset.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptObjectOperations.h"
#include "Runtime/Scripting/ScriptingClassList.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace AnimationBindings
{
struct Registry
{
    // Indexed by class ID, with a null slot until a binding first needs that class. The size is
    // fixed in CreateRegistry, so a reference to a slot stays valid while its table is built.
    std::vector<FieldBindingTable*> classTables;
    // In order of first use and searched by scripting class, since script behaviours share one
    // class ID.
    std::vector<FieldBindingTable*> scriptTables;
    uint32_t isActiveHash = 0;
};
}  // namespace AnimationBindings

namespace genericbinding
{
constexpr int kManagedClassTypeCode = 18;
// Fields a transfer marks as not to be animated.
constexpr uint32_t kNotAnimatableMetaFlag = 0x800000;
// A "UInt8" the inspector shows as a boolean.
constexpr uint32_t kBooleanUInt8MetaFlag = 0x100;

using AnimationBindings::Registry;
Registry* gRegistry = nullptr;

void ClearScriptTablesHook()
{
    AnimationBindings::ClearScriptFieldTables();
}

// Runs as a start-up callback and from each GetRegistry call, so it must do nothing once the
// registry exists; a second one would leak the tables and register the hook again.
void CreateRegistry()
{
    if (gRegistry != nullptr)
        return;
    gRegistry = new Registry();
    gRegistry->classTables.assign(AnimationBindings::kClassTableCount, nullptr);
    gRegistry->isActiveHash = AnimationBindings::HashText("m_IsActive");
    GetRuntimeCallbackArrays()[kCallbackAnimationCleanup].Register(&ClearScriptTablesHook);
}

// Frees the tables before the registry that lists them; unused class slots are null, which
// FreeFieldBindingTable accepts. The pointer is reset so that a later GetRegistry starts afresh.
void DestroyRegistry()
{
    if (gRegistry == nullptr)
        return;
    for (FieldBindingTable* table : gRegistry->classTables)
        AnimationBindings::FreeFieldBindingTable(table);
    for (FieldBindingTable* table : gRegistry->scriptTables)
        AnimationBindings::FreeFieldBindingTable(table);
    delete gRegistry;
    gRegistry = nullptr;
    GetRuntimeCallbackArrays()[kCallbackAnimationCleanup].Unregister(&ClearScriptTablesHook);
}

// Programs that never run the start-up callbacks (tests, tools) get the registry on first use.
Registry& GetRegistry()
{
    CreateRegistry();
    return *gRegistry;
}

struct RegisterGenericBindingRegistry
{
    RegisterGenericBindingRegistry() { RegisterStartupAndShutdownCallbacks(this, &CreateRegistry, &DestroyRegistry, 0); }
} gRegisterGenericBindingRegistry;

// Classifies a node by its type name. The not-animatable flag is tested first, so it excludes even
// a float. A structure is unbound itself, but CollectFieldBindings still visits its children.
int BindTypeOfNode(const TypeTree& node)
{
    if ((node.m_MetaFlag & kNotAnimatableMetaFlag) != 0)
        return kBoundUnbound;
    if (node.m_Type == "float")
        return kBoundFloatField;
    if (node.m_Type == "bool" || (node.m_Type == "UInt8" && (node.m_MetaFlag & kBooleanUInt8MetaFlag) != 0))
        return kBoundBoolField;
    return kBoundUnbound;
}

struct TableWalk
{
    std::vector<FieldBinding> entries;
    ScriptingObjectPtr instance = nullptr;
    ScriptingClassPtr scriptClass = nullptr;
    int32_t instanceSize = 0;
};

// Adds an entry for the node if it can be bound, then descends into its children either way. Names
// are joined with dots before hashing, so a child r of m_Color is stored as m_Color.r.
void CollectFieldBindings(TableWalk& walk, const TypeTree& node, const std::string& path, bool topLevel)
{
    const uint32_t hash = AnimationBindings::HashText(path.c_str());
    const int bindType = BindTypeOfNode(node);
    if (walk.instance == nullptr)
    {
        if (bindType != kBoundUnbound && node.m_ByteOffset != -1)
            walk.entries.push_back(FieldBinding{hash, node.m_ByteOffset, bindType, -1});
    }
    else if (bindType != kBoundUnbound)
    {
        // A managed field: only an address inside the instance may ever be written.
        const char* start = static_cast<const char*>(static_cast<const void*>(walk.instance));
        // The tree was generated from this instance, so the pointer minus the instance start gives
        // an offset usable for other instances of the class. With an instance size of 64, a
        // pointer 24 bytes in gives offset 24 and one 64 bytes in is dropped.
        const char* data = static_cast<const char*>(node.m_DirectPtr);
        if (data != nullptr && data >= start && data - start < walk.instanceSize)
            walk.entries.push_back(FieldBinding{hash, static_cast<int32_t>(data - start), bindType, -1});
    }
    else if (topLevel)
    {
        // The lookup by name is made on the script class itself, so nested nodes are left out:
        // their names belong to another type.
        ScriptingFieldPtr field = ScriptingClassGetField(walk.scriptClass, node.m_Name.c_str());
        if (field != nullptr)
        {
            ScriptingTypePtr type = ScriptingFieldGetType(field);
            if (type != nullptr && ScriptingTypeGetTypeCode(type) == kManagedClassTypeCode)
            {
                const int classID = ScriptingClassToClassID(ScriptingTypeGetClass(type));
                const int32_t offset = ScriptingFieldGetOffset(field);
                // The whole pointer has to fit inside the instance. With 8-byte pointers and 64
                // bytes, offset 56 passes (56 + 8 = 64) and offset 60 fails. The class ID kept in
                // the entry is what WriteBoundReference later checks new objects against.
                if (classID != -1 && classID != 0 && classID != kClassIDScriptBehaviour && offset >= 0 &&
                    offset + static_cast<int32_t>(sizeof(void*)) <= walk.instanceSize)
                    walk.entries.push_back(FieldBinding{hash, offset, kBoundScriptReference, classID});
            }
        }
    }
    for (const TypeTree& child : node.m_Children)
        CollectFieldBindings(walk, child, path + "." + child.m_Name, false);
}

// The script component a binding's script names on the game object, or null.
Component* ComponentOfScript(GameObject& gameObject, const GenericBinding& binding)
{
    Object* script = binding.script.operator->();
    if (script == nullptr || !IsDerivedFromClassID(script->GetClassID(), ScriptAsset::kClassID))
        return nullptr;
    return GetComponentWithScript(gameObject, kClassIDScriptBehaviour, static_cast<ScriptAsset*>(script));
}

Component* ComponentOfBinding(GameObject& gameObject, const GenericBinding& binding)
{
    if (binding.classID == kClassIDScriptBehaviour)
        return ComponentOfScript(gameObject, binding);
    return gameObject.FindComponentDerivedFrom(binding.classID);
}

// Fills a local record and copies it out once the handler has accepted, so a refusal leaves the
// caller's record as it was. The custom type becomes the bind type, which sends later reads and
// writes to customBinding.
int BindCustom(GameObject& gameObject, const GenericBinding& binding, BoundTarget& bound)
{
    Component* component = ComponentOfBinding(gameObject, binding);
    IAnimationBinding* custom = AnimationBindings::GetBinding(binding.customType);
    if (component == nullptr || custom == nullptr)
        return IAnimationBinding::kNotBound;
    BoundTarget candidate;
    candidate.targetPtr = 0;
    candidate.bindType = binding.customType;
    candidate.customBinding = custom;
    candidate.targetObject = component;
    const int type = custom->BindValue(*component, binding, candidate);
    if (type == IAnimationBinding::kNotBound)
        return type;
    bound = candidate;
    return type;
}

// Finds or builds the table of the behaviour's script class, then binds relative to the managed
// instance, not the native component. Without an instance there is neither a table source nor a
// target address.
int BindScriptField(GameObject& gameObject, const GenericBinding& binding, bool referenceCurve, BoundTarget& bound)
{
    Component* component = ComponentOfScript(gameObject, binding);
    if (component == nullptr || !component->IsScriptComponent())
        return IAnimationBinding::kNotBound;
    ScriptBehaviour& behaviour = static_cast<ScriptBehaviour&>(*component);
    ScriptingObjectPtr instance = behaviour.GetInstance();
    if (instance == nullptr)
        return IAnimationBinding::kNotBound;
    ScriptingClassPtr scriptClass = behaviour.GetClass();
    Registry& registry = GetRegistry();
    FieldBindingTable* table = nullptr;
    for (FieldBindingTable* candidate : registry.scriptTables)
        if (candidate->scriptClass == scriptClass)
        {
            table = candidate;
            break;
        }
    if (table == nullptr)
    {
        TypeTree tree;
        GenerateTypeTree(behaviour, tree, 0);
        table = AnimationBindings::BuildFieldBindingTable(tree, kClassIDScriptBehaviour, instance);
        // The search above compares with the class the behaviour reports, so the table must be
        // stored under that same class to be found again.
        table->scriptClass = scriptClass;
        registry.scriptTables.push_back(table);
    }
    return AnimationBindings::BindField(*table, binding, instance, behaviour, referenceCurve, bound);
}

int BindComponentField(GameObject& gameObject, const GenericBinding& binding, BoundTarget& bound)
{
    if (binding.classID >= AnimationBindings::kClassTableCount)
        return IAnimationBinding::kNotBound;
    Component* component = gameObject.FindComponentDerivedFrom(binding.classID);
    if (component == nullptr)
        return IAnimationBinding::kNotBound;
    // Taken by reference so that a new table lands in the registry slot and later bindings of this
    // class ID reuse it.
    FieldBindingTable*& table = GetRegistry().classTables[binding.classID];
    if (table == nullptr)
    {
        TypeTree tree;
        GenerateTypeTree(*component, tree, 0);
        table = AnimationBindings::BuildFieldBindingTable(tree, binding.classID, nullptr);
    }
    return AnimationBindings::BindField(*table, binding, component, *component, false, bound);
}

// The native class a script reference field accepts: from the table of the behaviour's class, by the
// field's offset in the instance; -1 when the table is gone.
int ReferenceFieldClassID(const BoundTarget& bound)
{
    if (gRegistry == nullptr || bound.targetObject == nullptr || !bound.targetObject->IsScriptComponent())
        return -1;
    const ScriptBehaviour& behaviour = static_cast<const ScriptBehaviour&>(*bound.targetObject);
    ScriptingObjectPtr instance = behaviour.GetInstance();
    if (instance == nullptr)
        return -1;
    // Undoes the base plus offset sum that BindField stored. An instance at 0x1000 with a target
    // at 0x1018 gives offset 24, which is then matched against the entries.
    const intptr_t offset =
        static_cast<intptr_t>(bound.targetPtr) - reinterpret_cast<intptr_t>(static_cast<void*>(instance));
    ScriptingClassPtr scriptClass = behaviour.GetClass();
    for (const FieldBindingTable* table : gRegistry->scriptTables)
    {
        if (table->scriptClass != scriptClass)
            continue;
        for (int i = 0; i < table->count; ++i)
            if (table->entries[i].bindType == kBoundScriptReference && table->entries[i].offset == offset)
                return table->entries[i].classID;
    }
    // Also reached after ClearScriptFieldTables, so reference writes are refused until a new bind
    // has rebuilt the table.
    return -1;
}

// Values from -0.001 to 0.001 count as false, so 0.0005 is false and -0.5 is true. NaN fails both
// comparisons and is false.
bool BooleanOfFloat(float value)
{
    return value > 0.001f || value < -0.001f;
}
}  // namespace genericbinding

namespace AnimationBindings
{
uint32_t HashText(const char* text)
{
    return sorvik::ComputeNameCRC32(text);
}

// Walks the tree, sorts the entries for the binary search in BindField and copies them behind the
// header. The root node is skipped, so paths do not start with its name. The caller owns the
// block.
FieldBindingTable* BuildFieldBindingTable(const TypeTree& tree, int classID, ScriptingObjectPtr instance)
{
    genericbinding::TableWalk walk;
    walk.instance = instance;
    if (instance != nullptr)
    {
        walk.scriptClass = ScriptingObjectGetClass(instance);
        walk.instanceSize = ScriptingClassGetInstanceSize(walk.scriptClass);
    }
    for (const TypeTree& child : tree.m_Children)
        genericbinding::CollectFieldBindings(walk, child, child.m_Name, true);
    std::sort(walk.entries.begin(), walk.entries.end(),
              [](const FieldBinding& a, const FieldBinding& b) { return a.attribute < b.attribute; });

    // With 8-byte pointers the header takes 24 bytes and an entry 16, so three fields need 24 + 3
    // * 16 = 72 bytes.
    const size_t bytes = sizeof(FieldBindingTable) + walk.entries.size() * sizeof(FieldBinding);
    void* memory = ::operator new(bytes);
    FieldBindingTable* table = new (memory) FieldBindingTable();
    table->scriptClass = instance != nullptr ? walk.scriptClass : nullptr;
    table->classID = classID;
    table->count = static_cast<int32_t>(walk.entries.size());
    table->entries = reinterpret_cast<FieldBinding*>(table + 1);
    // An empty vector may give a null data pointer, which memcpy must not receive even for zero
    // bytes.
    if (!walk.entries.empty())
        std::memcpy(table->entries, walk.entries.data(), walk.entries.size() * sizeof(FieldBinding));
    return table;
}

void FreeFieldBindingTable(FieldBindingTable* table)
{
    if (table != nullptr)
        ::operator delete(table);
}

// The record is filled as soon as the hash matches and wiped again if curve and field disagree,
// for example a float curve on a script reference. For a reference curve the value type returned
// is the entry's class ID.
int BindField(const FieldBindingTable& table, const GenericBinding& binding, void* base, Object& target,
              bool referenceCurve, BoundTarget& bound)
{
    const FieldBinding* begin = table.entries;
    const FieldBinding* end = begin + table.count;
    const FieldBinding* found = std::lower_bound(
        begin, end, binding.attribute,
        [](const FieldBinding& entry, uint32_t attribute) { return entry.attribute < attribute; });
    if (found == end || found->attribute != binding.attribute)
    {
        bound.bindType = kBoundUnbound;
        return IAnimationBinding::kNotBound;
    }
    bound.targetObject = &target;
    bound.targetPtr = reinterpret_cast<uintptr_t>(static_cast<char*>(base) + found->offset);
    bound.bindType = found->bindType;
    if (!referenceCurve && found->bindType == kBoundBoolField)
        return IAnimationBinding::kBoolValue;
    if (!referenceCurve && found->bindType == kBoundFloatField)
        return IAnimationBinding::kFloatValue;
    if (referenceCurve && found->bindType == kBoundScriptReference)
        return found->classID;
    bound.targetObject = nullptr;
    bound.targetPtr = 0;
    bound.bindType = kBoundUnbound;
    return IAnimationBinding::kNotBound;
}

// A custom type wins over the class ID, and the class table comes last, for what the special cases
// leave. The registry argument supplies just the active-state hash; the field tables are reached
// through GetRegistry.
int BindFloatCurve(Registry* registry, const GenericBinding& binding, Transform& transform, BoundTarget& bound)
{
    const Registry& tables = registry != nullptr ? *registry : genericbinding::GetRegistry();
    GameObject* gameObject = transform.GetGameObjectPtr();
    if (gameObject == nullptr)
        return IAnimationBinding::kNotBound;
    if (binding.customType != 0)
        return genericbinding::BindCustom(*gameObject, binding, bound);
    if (binding.classID == kClassIDScriptBehaviour)
        return genericbinding::BindScriptField(*gameObject, binding, false, bound);
    // Answers a value type but leaves the record untouched, so its bind type stays at the cleared
    // 0 and callers do not read or write through it.
    if (binding.classID == kClassIDAnimator)
        return IAnimationBinding::kFloatValue;
    if (binding.classID == kClassIDGameObject)
    {
        // The animated root's own game object is never switched off by its clips.
        if (binding.attribute != tables.isActiveHash || binding.path == 0)
            return IAnimationBinding::kNotBound;
        bound.targetPtr = 0;
        bound.bindType = kBoundGameObjectActive;
        bound.targetObject = gameObject;
        return IAnimationBinding::kBoolValue;
    }
    return genericbinding::BindComponentField(*gameObject, binding, bound);
}

// Native class tables hold just float and bool entries, so a reference curve can bind through a
// custom binding or a script field and in no other way.
int BindReferenceCurve(Registry*, const GenericBinding& binding, Transform& transform, BoundTarget& bound)
{
    GameObject* gameObject = transform.GetGameObjectPtr();
    if (gameObject == nullptr)
        return IAnimationBinding::kNotBound;
    if (binding.customType != 0)
        return genericbinding::BindCustom(*gameObject, binding, bound);
    if (binding.classID == kClassIDScriptBehaviour)
        return genericbinding::BindScriptField(*gameObject, binding, true, bound);
    return IAnimationBinding::kNotBound;
}

}  // namespace AnimationBindings

AnimationBindings::Registry* GetAnimationBindings() { return genericbinding::gRegistry; }

namespace AnimationBindings
{
// Null also for a class that no binding has reached yet; asking does not build the table.
const FieldBindingTable* GetClassFieldTable(int classID)
{
    if (genericbinding::gRegistry == nullptr || classID < 0 || classID >= kClassTableCount)
        return nullptr;
    return genericbinding::gRegistry->classTables[classID];
}

int GetScriptFieldTableCount()
{
    return genericbinding::gRegistry != nullptr ? static_cast<int>(genericbinding::gRegistry->scriptTables.size()) : 0;
}

// Bound records hold addresses rather than table pointers, so float and bool access does not need
// the tables afterwards, while reference writes do. The native class tables stay in place.
void ClearScriptFieldTables()
{
    if (genericbinding::gRegistry == nullptr)
        return;
    for (FieldBindingTable* table : genericbinding::gRegistry->scriptTables)
        FreeFieldBindingTable(table);
    genericbinding::gRegistry->scriptTables.clear();
}
}  // namespace AnimationBindings

// Booleans and the active state come back as 1 or 0. Bind types without a case go to the custom
// binding, and give 0 if there is none.
float ReadBoundFloat(const BoundTarget& bound)
{
    switch (bound.bindType)
    {
        case kBoundFloatField:
            return *reinterpret_cast<const float*>(bound.targetPtr);
        case kBoundBoolField:
            return *reinterpret_cast<const uint8_t*>(bound.targetPtr) != 0 ? 1.0f : 0.0f;
        case kBoundGameObjectActive:
            return static_cast<GameObject*>(bound.targetObject)->IsActive() ? 1.0f : 0.0f;
        default:
            return bound.customBinding != nullptr ? bound.customBinding->GetFloatValue(bound) : 0.0f;
    }
}

bool WriteBoundFloat(const BoundTarget& bound, float value)
{
    switch (bound.bindType)
    {
        case kBoundFloatField:
        {
            float& field = *reinterpret_cast<float*>(bound.targetPtr);
            // Compared exactly and before the store, so writing the value already there reports no
            // change. NaN differs from itself and reports one each time.
            const bool changed = field != value;
            field = value;
            return changed;
        }
        case kBoundBoolField:
        {
            uint8_t& field = *reinterpret_cast<uint8_t*>(bound.targetPtr);
            // Converted first so that stored forms are compared: writing 0.7 to a field that holds
            // 1 reports no change.
            const uint8_t stored = genericbinding::BooleanOfFloat(value) ? 1 : 0;
            const bool changed = field != stored;
            field = stored;
            return changed;
        }
        case kBoundGameObjectActive:
            static_cast<GameObject*>(bound.targetObject)->SetActive(genericbinding::BooleanOfFloat(value));
            return false;
        default:
            if (bound.customBinding != nullptr)
                bound.customBinding->SetFloatValue(bound, value);
            return false;
    }
}

int32_t ReadBoundReference(const BoundTarget& bound)
{
    if (bound.bindType == kBoundScriptReference)
        return ScriptingWrapperGetInstanceID(*reinterpret_cast<ScriptingObjectPtr const*>(bound.targetPtr));
    return bound.customBinding != nullptr ? bound.customBinding->GetPPtrValue(bound) : 0;
}

bool WriteBoundReference(const BoundTarget& bound, int32_t instanceID)
{
    if (bound.bindType == kBoundScriptReference)
    {
        // Only an object of the field's class (or derived from it) is stored; anything else would leave
        // the managed field holding an object of the wrong type, so the field keeps its value.
        const int fieldClassID = genericbinding::ReferenceFieldClassID(bound);
        if (fieldClassID == -1)
            return false;
        Object* object = PPtr<Object>::Resolve(instanceID);
        // An ID that resolves to null has no class to check, so it goes on to the store below.
        if (object != nullptr && !IsDerivedFromClassID(object->GetClassID(), fieldClassID))
            return false;
        ScriptingObjectPtr& field = *reinterpret_cast<ScriptingObjectPtr*>(bound.targetPtr);
        ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(object);
        const bool changed = field != wrapper;
        field = wrapper;
        return changed;
    }
    if (bound.customBinding != nullptr)
        bound.customBinding->SetPPtrValue(bound, instanceID);
    return false;
}
