#pragma once

// Transfer of a managed script instance's serialized fields, one entry point per pass. The script
// component transfers its own fields first and then calls the matching entry point; in the type tree the
// script's fields become further children of the current node.
//
// fieldCache may be null: the pass then builds, runs and frees a list of its own for this call.

#include "Runtime/Serialize/ScriptFields/ScriptFieldBridge.h"

class BinaryReadTransfer;
class BinaryWriteTransfer;
class ReferenceRemapTransfer;
class TypeTreeTransfer;

void TransferScriptInstanceWrite(BinaryWriteTransfer& transfer, DorvanObject* instance, DorvanClass* klass,
                                 ScriptFieldCache* fieldCache);
void TransferScriptInstanceRead(BinaryReadTransfer& transfer, DorvanObject* instance, DorvanClass* klass,
                                ScriptFieldCache* fieldCache);
void TransferScriptInstanceRemap(ReferenceRemapTransfer& transfer, DorvanObject* instance, DorvanClass* klass,
                                 ScriptFieldCache* fieldCache);
// instance may be null: the tree then describes the class.
void TransferScriptInstanceTypeTree(TypeTreeTransfer& transfer, DorvanObject* instance, DorvanClass* klass,
                                    ScriptFieldCache* fieldCache);
