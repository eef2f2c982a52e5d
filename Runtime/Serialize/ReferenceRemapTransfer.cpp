/*
 * Keeps the meta flags in force while the remap pass descends through nested fields; each stack
 * entry holds the combined flags at its depth.
 */
#include "Runtime/Serialize/ReferenceRemapTransfer.h"

ReferenceRemapTransfer::ReferenceRemapTransfer(uint32_t flags, bool writeBack)
    : TransferBase(flags)
    , m_Functor(nullptr)
    , m_MetaFlagStack(kMemTempAlloc)
    , m_CurrentMetaFlags(0)
    , m_WriteBack(writeBack)
{
    m_MetaFlagStack.Reserve(4);
    m_MetaFlagStack.PushBack(0);
}

void ReferenceRemapTransfer::PushMetaFlag(uint32_t flags)
{
    // Flags accumulate: pushing 1 and then 4 gives 5, and one pop restores 1.
    m_CurrentMetaFlags |= flags;
    m_MetaFlagStack.PushBack(m_CurrentMetaFlags);
}

void ReferenceRemapTransfer::PopMetaFlag()
{
    // The bottom entry 0 stays: an unbalanced pop cannot empty the stack.
    if (m_MetaFlagStack.Size() > 1)
        m_MetaFlagStack.ResizeUninitialized(m_MetaFlagStack.Size() - 1);
    m_CurrentMetaFlags = m_MetaFlagStack[m_MetaFlagStack.Size() - 1];
}
