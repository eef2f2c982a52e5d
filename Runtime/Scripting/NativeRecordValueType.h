#pragma once

// The script-field transfer's view of a managed engine type whose object keeps a native record in its
// first field (AnimationCurve, Gradient, RectOffset, GUIStyle): fields of the type are copied through a
// temporary record and stored with the record's own transfers. A managed object without a record gets
// a new one when a value is stored into it.

#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"
#include "Runtime/Serialize/ScriptFields/ScriptFieldBridge.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

// How a record is transferred; a record without a Transfer of its own specialises this.
template<class Record>
struct NativeRecordTransfer
{
    template<class TransferFunction>
    static void Transfer(Record& record, TransferFunction& transfer)
    {
        record.Transfer(transfer);
    }
};

template<class Record>
class NativeRecordValueType : public ScriptEngineValueType
{
public:
    explicit NativeRecordValueType(const char* typeName) : m_TypeName(typeName) {}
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
        if (object == nullptr)
            return;
        Record*& record = ScriptingNativeRecord<Record>(object);
        if (record == nullptr)
            record = new Record();
        *record = *static_cast<const Record*>(native);
    }
    void TransferTypeTree(void* native, TypeTreeTransfer& transfer) const override
    {
        NativeRecordTransfer<Record>::Transfer(*static_cast<Record*>(native), transfer);
    }
    void TransferRead(void* native, BinaryReadTransfer& transfer) const override
    {
        NativeRecordTransfer<Record>::Transfer(*static_cast<Record*>(native), transfer);
    }
    void TransferWrite(void* native, BinaryWriteTransfer& transfer) const override
    {
        NativeRecordTransfer<Record>::Transfer(*static_cast<Record*>(native), transfer);
    }

private:
    const char* m_TypeName;
};

// The values of AnimationCurve and Gradient fields, whose records belong to the core.
const ScriptEngineValueType& GetAnimationCurveValueType();
const ScriptEngineValueType& GetGradientValueType();
