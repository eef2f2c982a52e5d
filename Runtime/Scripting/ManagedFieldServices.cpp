/*
 * Gives native code access to the fields of managed objects and maps instance IDs to managed
 * objects. ManagedFieldHolder turns a field into an address; ManagedArrayField builds on it and
 * treats arrays and generic lists alike by working on the list's inner item array and its size. A
 * list made for a null field reaches its owner only when an array is stored. ScriptFieldServices
 * copies the common classes from the scripting manager once and answers questions about script
 * images, script assets and exceptions.
 */
#include "Runtime/Scripting/ManagedFieldServices.h"

#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Scripting/DorvanManager.h"
#include "Runtime/Scripting/NativeRecordValueType.h"
#include "Runtime/Scripting/ScriptAsset.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/Serialize/TransferFlags.h"

namespace
{
constexpr size_t kObjectHeaderSize = 16;

template<class T>
T& ValueAt(void* address)
{
    return *static_cast<T*>(address);
}

// The list's element count, the field after its item array.
ScriptingFieldPtr ListSizeField(ScriptingClassPtr listClass)
{
    return ScriptingClassGetField(listClass, "_size");
}
}  // namespace

// Field offsets count from the start of an object, header included, but bare struct data has no
// header. A field at offset 24 thus lies 24 bytes into an object and 8 bytes into struct data.
// Without data or a field the answer is null, which callers have to test.
void* ManagedFieldHolder::FieldAddress(ScriptingFieldPtr field) const
{
    if (data == nullptr || field == nullptr)
        return nullptr;
    const size_t offset = static_cast<size_t>(ScriptingFieldGetOffset(field)) - (isObject ? 0 : kObjectHeaderSize);
    return static_cast<char*>(data) + offset;
}

ManagedArrayField::ManagedArrayField(const ManagedFieldHolder& holder, ScriptingFieldPtr field)
{
    ScriptingTypePtr type = ScriptingFieldGetType(field);
    if (ScriptingTypeGetTypeCode(type) == DORVAN_TYPE_SZARRAY)
    {
        // For a plain array, the field itself holds the array, so the given holder is used
        // directly.
        m_ArrayField = field;
        m_ArrayHolder = holder;
        m_ElementClass = ScriptingTypeGetClassOrElementClass(type);
        return;
    }
    m_IsArray = false;
    m_ListField = field;
    m_ListHolder = holder;
    ScriptingClassPtr listClass = nullptr;
    // With store false, a list made for a null field is not written to its owner, so merely
    // looking at the field leaves it unchanged. SetArray writes it later.
    ScriptingObjectPtr list = GetOrCreateList(field, holder, false, listClass);
    m_ArrayField = ScriptingGenericListItemsField(listClass);
    m_ArrayHolder = ManagedFieldHolder{true, list, listClass};
    m_ElementClass = ScriptingTypeGetClassOrElementClass(ScriptingFieldGetType(m_ArrayField));
}

ScriptingArrayPtr ManagedArrayField::GetArray(int32_t& count) const
{
    void* address = m_ArrayHolder.FieldAddress(m_ArrayField);
    ScriptingArrayPtr array = address != nullptr ? ValueAt<ScriptingArrayPtr>(address) : nullptr;
    if (array == nullptr)
    {
        // -1 tells a missing array from an empty one, whose count is 0.
        count = -1;
        return nullptr;
    }
    // A list's item array can be longer than the list: with 8 slots and a _size of 5 the count is
    // 5, and the other slots hold no elements. The array's own length would be wrong there.
    if (m_IsArray)
        count = static_cast<int32_t>(ScriptingArrayLengthUnchecked(array));
    else
        count = ValueAt<int32_t>(m_ArrayHolder.FieldAddress(ListSizeField(m_ArrayHolder.klass)));
    return array;
}

void ManagedArrayField::SetArray(ScriptingArrayPtr array, int32_t count)
{
    if (!m_IsArray && m_ArrayHolder.data == nullptr)
    {
        // The list is made now that there is something to store.
        ScriptingClassPtr listClass = nullptr;
        ScriptingObjectPtr list = GetOrCreateList(m_ListField, m_ListHolder, false, listClass);
        m_ArrayHolder = ManagedFieldHolder{true, list, listClass};
    }
    void* address = m_ArrayHolder.FieldAddress(m_ArrayField);
    if (address == nullptr)
        return;
    ValueAt<ScriptingArrayPtr>(address) = array;
    // A plain array carries its own length, so count matters for lists only.
    if (m_IsArray)
        return;
    ValueAt<int32_t>(m_ArrayHolder.FieldAddress(ListSizeField(m_ArrayHolder.klass))) = count;
    // Puts the list into its owner's field. This is needed when the list was made here or in the
    // constructor; for a list that was already there it writes the same pointer again.
    if (void* listAddress = m_ListHolder.FieldAddress(m_ListField))
        ValueAt<ScriptingObjectPtr>(listAddress) = m_ArrayHolder.data;
}

ScriptingObjectPtr ManagedArrayField::GetOrCreateList(ScriptingFieldPtr listField, const ManagedFieldHolder& holder,
                                                      bool store, ScriptingClassPtr& listClass)
{
    // The class is set before the address is tested, so that even a holder without data gives the
    // constructor what it needs to find the item array field and the element class.
    listClass = ScriptingTypeGetClass(ScriptingFieldGetType(listField));
    void* address = holder.FieldAddress(listField);
    if (address == nullptr)
        return nullptr;
    if (ScriptingObjectPtr list = ValueAt<ScriptingObjectPtr>(address))
        return list;
    ScriptingObjectPtr list = ScriptingObjectNew(listClass);
    ScriptingInvokeDefaultConstructor(list);
    if (store)
        ValueAt<ScriptingObjectPtr>(address) = list;
    return list;
}

// Without the ThreadedLoading flag the ordinary wrapper lookup is used. With it, the object is
// found through the thread-safe lookup, and ID 0, which names no object, is answered before that.
ScriptingObjectPtr InstanceIDToScriptingObject(int instanceID, uint32_t transferFlags)
{
    if ((transferFlags & TransferFlags::ThreadedLoading) == 0)
        return InstanceIDToScriptingWrapper(instanceID);
    if (instanceID == 0)
        return nullptr;
    return GetOrCreateScriptingWrapper(GetObjectThreadSafe(instanceID));
}

// The class pointers are copied here once, so the manager must have looked its classes up before;
// later changes there are not seen.
ScriptFieldServices::ScriptFieldServices(DorvanManager& manager) : m_Manager(manager)
{
    const CommonScriptingClasses& common = manager.GetCommonScriptingClasses();
    m_Classes.scriptBehaviour = common.scriptBehaviour;
    m_Classes.scriptableObject = common.scriptableObject;
    m_Classes.systemObject = common.systemObject;
    m_Classes.multicastDelegate = common.systemMulticastDelegate;
    m_Classes.engineObject = common.object;
    m_Classes.serializeField = common.serializeField;
    m_Classes.serializePrivateVariables = common.serializePrivateVariables;
    m_Classes.serializationCallbackReceiver = common.iSerializationCallbackReceiver;
    m_Classes.vector3 = common.vector3;
    m_Classes.vector2 = common.vector2;
    m_Classes.vector4 = common.vector4;
    m_Classes.rect = common.rect;
    m_Classes.quaternion = common.quaternion;
    m_Classes.matrix4x4 = common.matrix4x4;
    m_Classes.bounds = common.bounds;
    m_Classes.color = common.color;
    m_Classes.color32 = common.color32;
    m_Classes.layerMask = common.layerMask;
    // These four entries pair the managed class with a native value type, where the ones above
    // hold the class alone.
    m_Classes.animationCurve = {common.animationCurve, &GetAnimationCurveValueType()};
    m_Classes.gradient = {common.gradient, &GetGradientValueType()};
    m_Classes.rectOffset = {common.rectOffset, gRectOffsetValueType.Get()};
    m_Classes.guiStyle = {common.guiStyle, gGUIStyleValueType.Get()};
}

bool ScriptFieldServices::IsScriptImage(DorvanImage* image) const
{
    // A negative index means that the image is not among the manager's assemblies.
    return image != nullptr && m_Manager.GetAssemblyIndex(image) >= 0;
}

int ScriptFieldServices::GetScriptAssetInstanceID(DorvanClass* klass) const
{
    ScriptAsset* script = m_Manager.FindScriptAssetForClass(klass);
    // A class without a script asset gets 0, the ID that names no object.
    return script != nullptr ? script->GetInstanceID() : 0;
}

DorvanObject* ScriptFieldServices::InstanceIDToScriptingObject(int instanceID, uint32_t transferFlags) const
{
    // The leading :: selects the free function; without it the name would find this method, which
    // would call itself without end.
    return ScriptingObjectToRuntimeObject(::InstanceIDToScriptingObject(instanceID, transferFlags));
}

void ScriptFieldServices::LogException(DorvanException* exception, DorvanObject* target) const
{
    // Only an engine object's wrapper carries an instance ID.
    const bool engineObject = target != nullptr && m_Classes.engineObject != nullptr &&
                              dorvan_class_is_subclass_of(dorvan_object_get_class(target), m_Classes.engineObject, false);
    // Other managed objects hold unrelated data where a wrapper keeps its ID, so for them, and for
    // a null target, 0 is passed.
    LogScriptingException(exception, engineObject ? ScriptingWrapperGetInstanceID(target) : 0, nullptr);
}
