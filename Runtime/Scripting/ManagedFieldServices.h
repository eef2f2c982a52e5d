#pragma once

// What the transfer passes of a script's serialized fields need from the scripting bridge: one view of
// array fields and list fields (an array of elements plus a count), the managed object of a serialized
// object reference (also while the loading thread reads), and the bridge object that the field transfer
// reaches these through.

#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Serialize/ScriptFields/ScriptFieldBridge.h"

#include <cstdint>

class DorvanManager;

// Where a field's value lives: a managed object with its header, or raw value-type data without it.
struct ManagedFieldHolder
{
    bool isObject = true;
    void* data = nullptr;
    ScriptingClassPtr klass = nullptr;

    // The address of the field's value; null without data.
    void* FieldAddress(ScriptingFieldPtr field) const;
};

// An array field (a one-dimensional array) or a field holding the core library's list, both seen as an
// array plus a count. A list field that holds no list gets one only when SetArray stores into it.
class ManagedArrayField
{
public:
    ManagedArrayField(const ManagedFieldHolder& holder, ScriptingFieldPtr field);

    // The array and its count: its length for an array, the list's size for a list; (null, -1) when
    // the field holds no array.
    ScriptingArrayPtr GetArray(int32_t& count) const;
    // Stores the array; for a list also its size, and the list into the list field.
    void SetArray(ScriptingArrayPtr array, int32_t count);
    ScriptingClassPtr GetElementClass() const { return m_ElementClass; }

    // The list the field holds, or a new one (its constructor run) stored into the field only with store
    // set; null without holder data.
    static ScriptingObjectPtr GetOrCreateList(ScriptingFieldPtr listField, const ManagedFieldHolder& holder, bool store,
                                              ScriptingClassPtr& listClass);

private:
    ScriptingFieldPtr m_ArrayField = nullptr;
    ManagedFieldHolder m_ArrayHolder;
    ScriptingClassPtr m_ElementClass = nullptr;
    bool m_IsArray = true;
    ScriptingFieldPtr m_ListField = nullptr;
    ManagedFieldHolder m_ListHolder;
};

// The managed object of a serialized reference: null for 0 and for no object. On the loading thread
// (TransferFlags::ThreadedLoading) the object is looked up under the registry lock and read on this thread
// when it is not loaded.
ScriptingObjectPtr InstanceIDToScriptingObject(int instanceID, uint32_t transferFlags);

// The bridge the script-field transfer calls, filled from the scripting manager's common classes.
class ScriptFieldServices : public ScriptSerializationBridge
{
public:
    explicit ScriptFieldServices(DorvanManager& manager);
    const ScriptFieldClasses& GetCommonClasses() const override { return m_Classes; }
    bool IsScriptImage(DorvanImage* image) const override;
    // Main thread: the lookup walks the manager's script set.
    int GetScriptAssetInstanceID(DorvanClass* klass) const override;
    DorvanObject* InstanceIDToScriptingObject(int instanceID, uint32_t transferFlags) const override;
    void LogException(DorvanException* exception, DorvanObject* target) const override;

private:
    DorvanManager& m_Manager;
    ScriptFieldClasses m_Classes;
};
