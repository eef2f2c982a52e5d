#include "Runtime/Serialize/ScriptFields/ScriptFieldTransfer.h"

#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Serialize/ScriptFields/ScriptFieldCommands.h"

namespace
{
void TransferScriptInstance(uint16_t key, void* transfer, DorvanObject* instance, DorvanClass* klass,
                            ScriptFieldCache* fieldCache)
{
    if (gScriptSerializationBridge.Get() == nullptr)
    {
        ReportError("Script fields cannot be transferred before the scripting bridge is installed", __LINE__);
        return;
    }
    if (klass == nullptr)
        return;
    ScriptCommandContext context{true, instance, klass, nullptr, transfer, nullptr, key};
    bool reported = false;
    if (const ScriptFieldCommandList* list = GetScriptCommands(fieldCache, key, reported))
    {
        RunScriptCommands(*list, context);
        return;
    }
    // Without a field cache the list serves this call only.
    ScriptFieldCommandList list;
    BuildScriptCommands(klass, 0, key, list);
    RunScriptCommands(list, context);
}
}  // namespace

void TransferScriptInstanceWrite(BinaryWriteTransfer& transfer, DorvanObject* instance, DorvanClass* klass,
                                 ScriptFieldCache* fieldCache)
{
    TransferScriptInstance(kScriptPassWrite, &transfer, instance, klass, fieldCache);
}

void TransferScriptInstanceRead(BinaryReadTransfer& transfer, DorvanObject* instance, DorvanClass* klass,
                                ScriptFieldCache* fieldCache)
{
    TransferScriptInstance(kScriptPassRead, &transfer, instance, klass, fieldCache);
}

void TransferScriptInstanceRemap(ReferenceRemapTransfer& transfer, DorvanObject* instance, DorvanClass* klass,
                                 ScriptFieldCache* fieldCache)
{
    TransferScriptInstance(kScriptPassRemap, &transfer, instance, klass, fieldCache);
}

void TransferScriptInstanceTypeTree(TypeTreeTransfer& transfer, DorvanObject* instance, DorvanClass* klass,
                                    ScriptFieldCache* fieldCache)
{
    TransferScriptInstance(kScriptPassTypeTree, &transfer, instance, klass, fieldCache);
}
