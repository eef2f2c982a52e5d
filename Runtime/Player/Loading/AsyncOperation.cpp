/*
 * Ends an operation's life by reference count and sees to its completion callback. The finished
 * and the dropped path share one clean-up, which also clears the callback, so a later call of
 * either does nothing.
 */
#include "Runtime/Player/Loading/AsyncOperation.h"

#include "Runtime/Core/Objects/InstanceIDMap.h"

void AsyncOperation::Release()
{
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // The storage was taken with NewWithLabel, so the destructor is run by hand before it is
        // given back.
        this->~AsyncOperation();
        DeleteWithLabel(this, kMemManager);
    }
}

void AsyncOperation::SetCoroutineCallback(CompletionCallback* callback, int targetInstanceID, void* userData,
                                          CleanupFunction* cleanup)
{
    m_Callback = callback;
    m_Target = targetInstanceID;
    m_UserData = userData;
    m_Cleanup = cleanup;
}

void AsyncOperation::InvokeCompletionCallback()
{
    if (m_Callback == nullptr)
        return;
    if (Object* target = FindObjectInRegistry(m_Target))
        m_Callback(target, m_UserData);
    DropCompletionCallback();
}

void AsyncOperation::DropCompletionCallback()
{
    if (m_Callback != nullptr && m_Cleanup != nullptr)
        m_Cleanup(m_UserData);
    m_Callback = nullptr;
    m_Cleanup = nullptr;
    m_UserData = nullptr;
}
