#pragma once

#include "Runtime/Core/Memory/MemoryFunctions.h"

#include <atomic>

// Base of the objects the render thread may hold while the main thread lets go of them (programs,
// property sheets): reference counted, the count starting at 1 for the creator. Adding and releasing
// are atomic with full barriers, so any thread may do either; the last release deletes the object.
class ThreadSharedObject
{
public:
    ThreadSharedObject() = default;
    ThreadSharedObject(const ThreadSharedObject&) : m_RefCount(1) {}
    ThreadSharedObject& operator=(const ThreadSharedObject&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_seq_cst); }
    void Release()
    {
        if (m_RefCount.fetch_sub(1, std::memory_order_seq_cst) == 1)
            delete this;
    }
    // For objects made with NewWithLabel under that label: the last release destroys the object and
    // returns its storage to the label.
    void Release(MemoryLabel label)
    {
        if (m_RefCount.fetch_sub(1, std::memory_order_seq_cst) != 1)
            return;
        void* storage = dynamic_cast<void*>(this);
        this->~ThreadSharedObject();
        DeleteWithLabel(storage, label);
    }
    int GetRefCount() const { return m_RefCount.load(); }

protected:
    virtual ~ThreadSharedObject() = default;

private:
    std::atomic<int> m_RefCount{1};
};
