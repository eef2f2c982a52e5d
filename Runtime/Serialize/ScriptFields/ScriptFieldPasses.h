#pragma once

// Internal to the script-field transfer: the value kinds a field's selection yields and the table of
// command functions each pass supplies for them.

#include "Runtime/Serialize/ScriptFields/ScriptFieldCommands.h"

#include <string>

enum ScriptValueKind : uint8_t
{
    kValueUInt8,
    kValueSInt8,
    kValueUInt16,
    kValueSInt16,
    kValueInt,
    kValueUInt,
    kValueSInt64,
    kValueUInt64,
    kValueFloat,
    kValueDouble,
    kValueString,
    kValueVector3,
    kValueVector2,
    kValueVector4,
    kValueRect,
    kValueQuaternion,
    kValueMatrix4x4,
    kValueBounds,
    kValueColor,
    kValueColor32,
    kValueLayerMask,
    kValueObjectReference,
    kValueAnimationCurve,
    kValueGradient,
    kValueRectOffset,
    kValueGUIStyle,
    kValueKindCount,
    kValueNone = kValueKindCount
};

constexpr bool IsEngineValueKind(ScriptValueKind kind)
{
    return kind >= kValueAnimationCurve && kind <= kValueGUIStyle;
}

// The conversions of an engine value kind, from the bridge; null when its subsystem has not installed them.
const ScriptEngineValueType* GetEngineValueType(ScriptValueKind kind);

// A temporary native value of an engine type, released with the command.
class TemporaryEngineValue
{
public:
    explicit TemporaryEngineValue(const ScriptEngineValueType& type) : m_Type(type), m_Native(type.NewNative()) {}
    ~TemporaryEngineValue() { m_Type.DeleteNative(m_Native); }
    TemporaryEngineValue(const TemporaryEngineValue&) = delete;
    TemporaryEngineValue& operator=(const TemporaryEngineValue&) = delete;
    void* Get() const { return m_Native; }

private:
    const ScriptEngineValueType& m_Type;
    void* m_Native;
};

// The managed object of an engine-type field or element; a null slot receives a new object whose
// parameterless constructor has run.
DorvanObject* GetOrCreateEngineValueObject(DorvanObject*& slot, DorvanClass* klass);

// The copies between an engine-type field's managed object and a native value of its type (value class,
// managed object slot, native value). A null slot first receives a new object of the value class, its
// parameterless constructor run.
void CopyAnimationCurveFromManaged(DorvanClass* klass, DorvanObject*& slot, void* native);
void CopyGradientFromManaged(DorvanClass* klass, DorvanObject*& slot, void* native);
void CopyRectOffsetFromManaged(DorvanClass* klass, DorvanObject*& slot, void* native);
void CopyGUIStyleFromManaged(DorvanClass* klass, DorvanObject*& slot, void* native);
void CopyAnimationCurveToManaged(DorvanClass* klass, const void* native, DorvanObject*& slot);
void CopyGradientToManaged(DorvanClass* klass, const void* native, DorvanObject*& slot);
void CopyRectOffsetToManaged(DorvanClass* klass, const void* native, DorvanObject*& slot);
void CopyGUIStyleToManaged(DorvanClass* klass, const void* native, DorvanObject*& slot);
// The copy of the engine value kind above.
void CopyEngineValueFromManaged(ScriptValueKind kind, DorvanClass* klass, DorvanObject*& slot, void* native);
void CopyEngineValueToManaged(ScriptValueKind kind, DorvanClass* klass, const void* native, DorvanObject*& slot);

// Runs "InternalOnAfterDeserialize" of the managed GUIStyle object's class or its nearest base that has
// one; an exception goes to the bridge's log.
void InvokeGUIStyleAfterDeserialize(DorvanObject* object);

// "PPtr<$" + the class's name + ">": the type name of an engine-object reference's node.
std::string MakeObjectReferenceTypeName(DorvanClass* klass);

// Bytes one value takes in a managed field or array element; references take a pointer.
constexpr int ScriptValueSize(ScriptValueKind kind)
{
    constexpr int kSizes[kValueKindCount] = {1, 1, 2, 2, 4, 4, 8, 8, 4, 8, 8, 12, 8, 16, 16, 16, 64, 24, 16, 4, 4,
                                             8, 8, 8, 8, 8};
    return kSizes[kind];
}
// Bytes one value takes in the stream, for checking an element count against the bytes left.
int ScriptValueMinimumStreamSize(ScriptValueKind kind);

struct ScriptValueSelection
{
    ScriptValueKind kind = kValueNone;
    bool mayHoldReference = false;
};

// The selection rule: type codes first, then the engine's value classes, enums by their base type, and
// classes derived from VornaEngine.Object as references. info.valueClass / valueTypeCode are examined;
// bool adds kScriptBoolMetaFlag to metaFlags. declaringClass names the class in the enum message.
ScriptValueSelection SelectScriptValue(const ScriptFieldInfo& info, DorvanClass* declaringClass, uint32_t& metaFlags);

struct ScriptPassCommands
{
    ScriptCommandFunction value[kValueKindCount];    // one value in a field; null: the pass has none
    ScriptCommandFunction element[kValueKindCount];  // the elements of an array or list
    ScriptCommandFunction classCommand;
    ScriptCommandFunction arrayCommand;
    ScriptCommandFunction classArrayCommand;
    ScriptCommandFunction beforeHook;  // null: the pass appends no "OnBeforeSerialize" command
    ScriptCommandFunction afterHook;
};

const ScriptPassCommands& GetReadPassCommands();
const ScriptPassCommands& GetWritePassCommands();
const ScriptPassCommands& GetTypeTreePassCommands();
const ScriptPassCommands& GetRemapPassCommands();

// Invokes the command's callback on the context's instance.
void InvokeCallbackCommand(const ScriptFieldCommand& command, ScriptCommandContext& context);

// The instance ID a managed engine-object wrapper carries; 0 for null.
inline int ScriptingWrapperGetInstanceID(DorvanObject* object)
{
    return object ? *reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(object) + 16) : 0;
}

// An instance ID in the shape the transfers' TransferPPtr takes.
struct ScriptReferenceID
{
    int id;
    int GetInstanceID() const { return id; }
    void SetInstanceID(int value) { id = value; }
};

// The instance ID to managed object, through the bridge; a resolved object that is not of the field's
// class reads as null.
DorvanObject* InstanceIDToFieldObject(int instanceID, uint32_t transferFlags, DorvanClass* fieldClass);
