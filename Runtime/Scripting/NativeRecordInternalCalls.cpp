#include "Runtime/Scripting/NativeRecordInternalCalls.h"

#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Player/Loading/AsyncOperation.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

namespace
{
template<class T>
T*& RecordField(ScriptingObjectPtr self)
{
    return ScriptingNativeRecord<T>(self);
}

// Takes the record out of the object, so that a second release finds none.
template<class T>
T* TakeRecord(ScriptingObjectPtr self)
{
    T* record = RecordField<T>(self);
    RecordField<T>(self) = nullptr;
    return record;
}
}  // namespace

void Gradient_CUSTOM_Init(ScriptingObjectPtr self)
{
    if (self == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    delete TakeRecord<Gradient>(self);
    RecordField<Gradient>(self) = new Gradient();
}

void Gradient_CUSTOM_Cleanup(ScriptingObjectPtr self)
{
    if (self != nullptr)
        delete TakeRecord<Gradient>(self);
}

void AsyncOperation_CUSTOM_InternalDestroy(ScriptingObjectPtr self)
{
    // The field is cleared with the release: a second call finds no record instead of releasing the
    // same reference twice.
    if (self == nullptr || RecordField<AsyncOperation>(self) == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    TakeRecord<AsyncOperation>(self)->Release();
}

namespace
{
const InternalCallBinding kNativeRecordCalls[] = {
#include "Runtime/Scripting/NativeRecordInternalCalls.calls.inc"
};
}  // namespace

constinit const InternalCallBindings kNativeRecordInternalCalls = kNativeRecordCalls;
