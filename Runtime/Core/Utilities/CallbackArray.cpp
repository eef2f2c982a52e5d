/*
 * Keeps callbacks in fixed slots where null means free, and calls them by slot, not by age. With
 * A, B, C registered, removing A and adding D puts D in slot 0, ahead of B.
 */
#include "Runtime/Core/Utilities/CallbackArray.h"

void CallbackArray::Register(CallbackArrayFunction function)
{
    for (CallbackArrayFunction& slot : m_Slots)
    {
        if (slot == nullptr)
        {
            slot = function;
            return;
        }
    }
}

void CallbackArray::Unregister(CallbackArrayFunction function)
{
    for (CallbackArrayFunction& slot : m_Slots)
    {
        if (slot == function)
            slot = nullptr;
    }
}

void CallbackArray::Invoke() const
{
    for (CallbackArrayFunction slot : m_Slots)
    {
        if (slot != nullptr)
            slot();
    }
}

CallbackArray* GetRuntimeCallbackArrays()
{
    static CallbackArray arrays[kRuntimeCallbackArrayCount];
    return arrays;
}
