#pragma once

// A running coroutine: a managed enumerator that a script component drives a step at a time. Each step
// calls MoveNext, reads Current and, by what was yielded, schedules the next step (next frame, after
// some seconds, after the next fixed step, at the end of the frame, or when another coroutine ends).
//
// The record is reference-counted: the step that runs holds a reference, so does every queued
// continuation and the link of a coroutine that waits for this one. The last release unlinks it from its
// behaviour and frees it, unless a managed Coroutine handle still points at it; the handle's finaliser
// then frees it. Main thread only: steps run from the delayed-call passes and from script calls, and
// the runtime runs finalisers on the main thread at one fixed point of the frame.

#include "Runtime/Core/Utilities/InstallSlot.h"
#include "Runtime/Core/Utilities/IntrusiveList.h"
#include "Runtime/Scripting/ScriptingApi.h"

class AsyncOperation;
class Object;
class ScriptBehaviour;

// How a coroutine waits for a web request. Requests belong to the platform layer, above scripting,
// which installs this at start-up; without it a yielded request ends the coroutine.
class CoroutineWebRequests
{
public:
    using CompletionCallback = void(Object* owner, void* userData);
    using Cleanup = void(void* userData);

    // The native request of a managed web-request object; null when it has none.
    virtual void* GetNativeRequest(ScriptingObjectPtr request) = 0;
    // Calls callback (owner, userData) once the request's data are complete, while the owner lives;
    // cleanup (userData) runs when the wait ends either way.
    virtual void SetCompletionCallback(void* request, CompletionCallback* callback, Object* owner, void* userData,
                                       Cleanup* cleanup) = 0;
    // Drops the owner's pending completion waits; each runs its clean-up.
    virtual void CancelCompletionCallbacks(int ownerInstanceID) = 0;

protected:
    ~CoroutineWebRequests() = default;
};
extern InstallSlot<CoroutineWebRequests> gCoroutineWebRequests;

class Coroutine
{
public:
    // The continuation of every scheduled step; the object must be the coroutine's behaviour.
    static void ContinueCoroutine(Object* object, void* coroutine);
    // The clean-up of every scheduled step: releases the reference the step held.
    static void Release(void* coroutine);
    // A delayed-call match: the user data is this coroutine.
    static bool IsSameCoroutine(void* userData, void* coroutine);
    // True when the coroutine (the user data) runs this enumerator.
    static bool HasEnumerator(void* userData, void* enumerator);
    // The managed Coroutine handle was finalised.
    static void ReleaseFromManagedHandle(Coroutine* coroutine);

    void Run();
    // Unlinks the coroutine from its behaviour and drops the references of its waits; it never steps
    // again.
    void Stop();

    ScriptBehaviour* GetBehaviour() const { return m_Behaviour; }
    ScriptingObjectPtr GetEnumerator() const { return m_Enumerator; }
    int GetReferenceCount() const { return m_ReferenceCount; }
    bool IsDone() const { return m_Done; }
    bool IsReferencedByManaged() const { return m_ReferencedByManaged; }

private:
    friend class ScriptBehaviour;
    friend ScriptingObjectPtr CreateCoroutineHandle(Coroutine* coroutine);

    Coroutine(ScriptBehaviour& behaviour, ScriptingObjectPtr enumerator, ScriptingMethodPtr moveNext,
              ScriptingMethodPtr getCurrent);
    ~Coroutine();

    void Retain() { ++m_ReferenceCount; }
    void ReleaseReference();
    // True when MoveNext answered true; threw tells whether it raised instead.
    bool InvokeMoveNext(bool& threw);
    void ProcessCurrent();
    void HandleYieldedObject(ScriptingObjectPtr yielded);
    void WaitForWebRequest(ScriptingObjectPtr request);
    void WaitForAsyncOperation(AsyncOperation& operation);
    // Drops the retained asynchronous operation, first clearing the callback it would call.
    void ReleaseAsyncOperation();
    // Adds the reference that the queued continuation holds and queues it.
    void QueueContinuation(int mode, float delay);

    ScriptingObjectPtr m_Enumerator;
    ScriptingGCHandle m_EnumeratorHandle;
    ScriptingMethodPtr m_MoveNext;
    ScriptingMethodPtr m_GetCurrent;
    ScriptBehaviour* m_Behaviour;
    // The coroutine's place in its behaviour's list, where the newest coroutine comes first.
    IntrusiveListNode<Coroutine> m_ListNode{this};
    int m_ReferenceCount = 1;
    bool m_ReferencedByManaged = false;
    bool m_Done = false;
    Coroutine* m_Waiter = nullptr;
    Coroutine* m_WaitingFor = nullptr;
    // Retained while set; its completion callback holds a reference to this coroutine.
    AsyncOperation* m_AsyncOperation = nullptr;
};

// The managed Coroutine handle of a record (its constructor does not run); null for null. The record
// then lives until the handle is finalised.
ScriptingObjectPtr CreateCoroutineHandle(Coroutine* coroutine);
