/*
 * Hands engine objects to managed code as wrappers, in a new array or written straight into a
 * script's list, and locates the native record word of a managed object. The list path bypasses
 * the list's managed methods, so it must itself keep items, size and version consistent.
 */
#include "Runtime/Scripting/ScriptingBindings.h"

#include "Runtime/Scripting/ScriptingWrappers.h"

#include "Platform/Dorvan/Object.h"

ScriptingArrayPtr ScriptingArrayOfWrappers(ScriptingClassPtr elementClass, const std::vector<Object*>& objects)
{
    ScriptingArrayPtr array = ScriptingArrayNew(elementClass, sizeof(void*), objects.size());
    for (size_t index = 0; array != nullptr && index < objects.size(); ++index)
        ScriptingArraySetObjectElement(array, index, GetOrCreateScriptingWrapper(objects[index]));
    return array;
}

void ScriptingFillResultsList(ScriptingObjectPtr list, ScriptingClassPtr elementClass,
                              const std::vector<Object*>& objects)
{
    if (list == nullptr)
        RaiseArgumentException("The results list cannot be null");
    ScriptingFieldPtr itemsField = ScriptingGenericListItemsField(ScriptingObjectGetClass(list));
    if (itemsField == nullptr)
        RaiseArgumentException("The results list cannot be null");
    // The list's fields follow one another: items (a reference), size, version (32-bit each).
    char* fields = static_cast<char*>(list) + ScriptingFieldGetOffset(itemsField);
    auto& items = *reinterpret_cast<ScriptingArrayPtr*>(fields);
    auto& size = *reinterpret_cast<int32_t*>(fields + sizeof(void*));
    auto& version = *reinterpret_cast<int32_t*>(fields + sizeof(void*) + sizeof(int32_t));
    // Six objects and four slots give a new array of exactly six, while two objects keep the four
    // slots. A null item array counts as length zero.
    if (ScriptingArrayLength(items) < objects.size())
        items = ScriptingArrayNew(elementClass, sizeof(void*), objects.size());
    const size_t length = ScriptingArrayLength(items);
    // Runs to the array's length, not the count: with two objects in four slots, slots 2 and 3
    // become null, so stale wrappers are not kept reachable.
    for (size_t index = 0; index < length; ++index)
        ScriptingArraySetObjectElement(items, index,
                                       index < objects.size() ? GetOrCreateScriptingWrapper(objects[index]) : nullptr);
    size = static_cast<int32_t>(objects.size());
    // Enumerators of the list compare this number, so a loop running over the list notices the
    // change.
    ++version;
}

void** ScriptingNativeRecordAddress(ScriptingObjectPtr object)
{
    return reinterpret_cast<void**>(static_cast<char*>(object) + dorvan::kObjectHeaderSize);
}
