/*
 * Moves a managed script instance's serialized fields through one of four passes: write, read,
 * reference remap or type tree. Each public entry point pairs a pass key with its build and run
 * functions and hands its transfer, as an untyped pointer, to one shared routine. That routine
 * takes the pass's command list from the field cache, or builds a temporary one, and runs it on
 * the instance. Key, builder, runner and transfer type must belong to the same pass, because the
 * pointer no longer carries its type.
 */
#include "Runtime/Serialize/ScriptFields/ScriptFieldTransfer.h"

#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Serialize/ScriptFields/ScriptFieldCommands.h"

namespace
{
struct ScriptPass
{
    uint16_t key;
    void (*build)(DorvanClass*, int, ScriptFieldCommandList&);
    void (*run)(const ScriptFieldCommandList&, ScriptCommandContext&);
};

void TransferScriptInstance(const ScriptPass& pass, void* transfer, DorvanObject* instance, DorvanClass* klass,
                            ScriptFieldCache* fieldCache)
{
    if (gScriptSerializationBridge.Get() == nullptr)
    {
        ReportError("Script fields cannot be transferred before the scripting bridge is installed", __LINE__);
        return;
    }
    // Having no class means having no script fields, so this is a silent return and not an error.
    if (klass == nullptr)
        return;
    // The initialisers are positional, so they depend on the member order of ScriptCommandContext.
    ScriptCommandContext context{true, instance, klass, nullptr, transfer, nullptr, pass.key};
    bool reported = false;
    if (const ScriptFieldCommandList* list = GetScriptCommands(fieldCache, pass.key, reported))
    {
        pass.run(*list, context);
        return;
    }
    // Without a field cache the list serves this call only.
    ScriptFieldCommandList list;
    pass.build(klass, 0, list);
    pass.run(list, context);
}
}  // namespace

void TransferScriptInstanceWrite(BinaryWriteTransfer& transfer, DorvanObject* instance, DorvanClass* klass,
                                 ScriptFieldCache* fieldCache)
{
    static constexpr ScriptPass kWrite{kScriptPassWrite, &BuildWriteCommands, &RunWriteCommands};
    TransferScriptInstance(kWrite, &transfer, instance, klass, fieldCache);
}

void TransferScriptInstanceRead(BinaryReadTransfer& transfer, DorvanObject* instance, DorvanClass* klass,
                                ScriptFieldCache* fieldCache)
{
    static constexpr ScriptPass kRead{kScriptPassRead, &BuildReadCommands, &RunReadCommands};
    TransferScriptInstance(kRead, &transfer, instance, klass, fieldCache);
}

void TransferScriptInstanceRemap(ReferenceRemapTransfer& transfer, DorvanObject* instance, DorvanClass* klass,
                                 ScriptFieldCache* fieldCache)
{
    static constexpr ScriptPass kRemap{kScriptPassRemap, &BuildRemapCommands, &RunRemapCommands};
    TransferScriptInstance(kRemap, &transfer, instance, klass, fieldCache);
}

void TransferScriptInstanceTypeTree(TypeTreeTransfer& transfer, DorvanObject* instance, DorvanClass* klass,
                                    ScriptFieldCache* fieldCache)
{
    static constexpr ScriptPass kTypeTree{kScriptPassTypeTree, &BuildTypeTreeCommands, &RunTypeTreeCommands};
    TransferScriptInstance(kTypeTree, &transfer, instance, klass, fieldCache);
}
