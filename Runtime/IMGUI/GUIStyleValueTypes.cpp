#include "Runtime/IMGUI/GUIStyleValueTypes.h"

#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"
#include "Runtime/Serialize/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/ScriptFields/ScriptFieldBridge.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

namespace
{
// The record of a managed object, made when it has none.
template<class Record>
Record& ManagedRecord(DorvanObject* object)
{
    Record*& record = ScriptingNativeRecord<Record>(object);
    if (record == nullptr)
        record = new Record();
    return *record;
}

template<class Record>
class RecordValueType : public ScriptEngineValueType
{
public:
    explicit RecordValueType(const char* typeName) : m_TypeName(typeName) {}
    const char* GetTypeName() const override { return m_TypeName; }
    void* NewNative() const override { return new Record(); }
    void DeleteNative(void* native) const override { delete static_cast<Record*>(native); }
    void CopyFromManaged(DorvanObject* object, void* native) const override
    {
        Record* record = object != nullptr ? ScriptingNativeRecord<Record>(object) : nullptr;
        *static_cast<Record*>(native) = record != nullptr ? *record : Record();
    }
    void CopyToManaged(const void* native, DorvanObject* object) const override
    {
        if (object != nullptr)
            ManagedRecord<Record>(object) = *static_cast<const Record*>(native);
    }
    void TransferTypeTree(void* native, TypeTreeTransfer& transfer) const override
    {
        static_cast<Record*>(native)->Transfer(transfer);
    }
    void TransferRead(void* native, BinaryReadTransfer& transfer) const override
    {
        static_cast<Record*>(native)->Transfer(transfer);
    }
    void TransferWrite(void* native, BinaryWriteTransfer& transfer) const override
    {
        static_cast<Record*>(native)->Transfer(transfer);
    }

private:
    const char* m_TypeName;
};

class GUIStyleValueType : public RecordValueType<GUIStyle>
{
public:
    GUIStyleValueType() : RecordValueType<GUIStyle>("GUIStyle") {}
    bool HoldsReferences() const override { return true; }
    void TransferRemap(void* native, ReferenceRemapTransfer& transfer) const override
    {
        static_cast<GUIStyle*>(native)->Transfer(transfer);
    }
    bool InvokesAfterDeserialize() const override { return true; }
};
}  // namespace

const ScriptEngineValueType& GetRectOffsetValueType()
{
    static const RecordValueType<RectOffset> value("RectOffset");
    return value;
}

const ScriptEngineValueType& GetGUIStyleValueType()
{
    static const GUIStyleValueType value;
    return value;
}

void InstallGUIStyleValueTypes()
{
    gRectOffsetValueType.Install(&GetRectOffsetValueType());
    gGUIStyleValueType.Install(&GetGUIStyleValueType());
}
