#pragma once

#include "Runtime/Core/Memory/MemoryFunctions.h"

#include <atomic>
#include <cstdint>
#include <new>
#include <utility>

class Object;

// Work that completes later (level loads, bundle and web requests). Reference counted: the creator
// holds the first reference, and every holder (the preload queue, a managed wrapper, a waiting
// coroutine) keeps one; the last release deletes the operation on the releasing thread.
class AsyncOperation
{
public:
    using CompletionCallback = void(Object* target, void* userData);
    using CleanupFunction = void(void* userData);

    AsyncOperation() = default;
    virtual ~AsyncOperation() = default;
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    virtual bool IsDone() const = 0;
    virtual float GetProgress() const = 0;  // 0 to 1
    virtual int GetPriority() const { return 0; }
    virtual void SetPriority(int) {}
    virtual bool GetAllowSceneActivation() const { return true; }
    virtual void SetAllowSceneActivation(bool) {}

    // What the preload manager runs. Perform runs on the loading thread; when HasIntegration answers
    // true the loading thread then waits until IntegrateMainThread has run on the main thread.
    virtual void Perform() = 0;
    virtual void IntegrateMainThread() {}
    virtual bool HasIntegration() const { return false; }
    // When any queued operation answers true, the next frame waits for every queued load.
    virtual bool MustCompleteNextFrame() const { return false; }

    void Retain() { m_References.fetch_add(1, std::memory_order_acq_rel); }
    void Release();
    int GetReferenceCount() const { return m_References.load(std::memory_order_acquire); }

    // callback (target, user data) runs once, on the main thread, when the operation completes and the
    // target (an instance ID) still exists; cleanup (user data) runs after it, or alone when the
    // operation is dropped unfinished.
    void SetCoroutineCallback(CompletionCallback* callback, int targetInstanceID, void* userData,
                              CleanupFunction* cleanup);
    void InvokeCompletionCallback();
    bool HasCoroutineCallback() const { return m_Callback != nullptr; }
    // Whether the set callback carries this user data.
    bool IsCoroutineCallbackFor(const void* userData) const { return m_Callback != nullptr && m_UserData == userData; }
    // Runs the clean-up of a set callback without the callback, and clears it.
    void DropCompletionCallback();

private:
    std::atomic<int32_t> m_References{1};
    CompletionCallback* m_Callback = nullptr;
    CleanupFunction* m_Cleanup = nullptr;
    void* m_UserData = nullptr;
    int m_Target = 0;
};

// Operations live under the manager label; Release frees them there.
template<class T, class... Args>
T* NewAsyncOperation(Args&&... args)
{
    void* storage = NewWithLabel(sizeof(T), kMemManager, true, alignof(T), "", __LINE__);
    return new (storage) T(std::forward<Args>(args)...);
}
