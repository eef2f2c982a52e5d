#include "Runtime/Serialize/ScriptFields/ScriptFieldTransfer.h"

#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Serialize/ScriptFields/ScriptFieldCommands.h"

namespace
{
void TransferScriptInstance(uint16_t key, void* transfer, DorvanObject* instance, DorvanClass* klass,
                            ScriptMethodCache* methodCache)
{
    if (gScriptSerializationBridge.Get() == nullptr)
    {
        ReportError("Script fields cannot be transferred before the scripting bridge is installed", __LINE__);
        return;
    }
    if (klass == nullptr)
        return;
    ScriptCommandContext context{true, instance, klass, nullptr, transfer, nullptr};
    bool reported = false;
    if (const ScriptFieldCommandList* list = GetScriptCommands(methodCache, key, reported))
    {
        RunScriptCommands(*list, context);
        return;
    }
    // Without a method cache the list serves this call only.
    ScriptFieldCommandList list;
    BuildScriptCommands(klass, 0, key, list);
    RunScriptCommands(list, context);
}
}  // namespace

void TransferScriptInstanceWrite(BinaryWriteTransfer& transfer, DorvanObject* instance, DorvanClass* klass,
                                 ScriptMethodCache* methodCache)
{
    TransferScriptInstance(kScriptPassWrite, &transfer, instance, klass, methodCache);
}

void TransferScriptInstanceRead(BinaryReadTransfer& transfer, DorvanObject* instance, DorvanClass* klass,
                                ScriptMethodCache* methodCache)
{
    TransferScriptInstance(kScriptPassRead, &transfer, instance, klass, methodCache);
}

void TransferScriptInstanceRemap(ReferenceRemapTransfer& transfer, DorvanObject* instance, DorvanClass* klass,
                                 ScriptMethodCache* methodCache)
{
    TransferScriptInstance(kScriptPassRemap, &transfer, instance, klass, methodCache);
}

void TransferScriptInstanceTypeTree(TypeTreeTransfer& transfer, DorvanObject* instance, DorvanClass* klass,
                                    ScriptMethodCache* methodCache)
{
    TransferScriptInstance(kScriptPassTypeTree, &transfer, instance, klass, methodCache);
}
