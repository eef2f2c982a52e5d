/*
 * Drives managed enumerators one step at a time on behalf of ScriptBehaviour. CreateCoroutine
 * links a new record into the behaviour's list and runs its first step at once; Run calls
 * MoveNext, ProcessCurrent reads Current, and HandleYieldedObject passes the record to the
 * delayed-call manager, a web request, an asynchronous operation or another coroutine. The first
 * three come back through ContinueCoroutine with Release as their clean-up, while a coroutine that
 * ends runs its waiter directly from Run. Retains and releases must stay paired along these paths,
 * and code that may have dropped the last reference must not touch the record again.
 */
#include "Runtime/Scripting/Coroutine.h"

#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Loading/AsyncOperation.h"
#include "Runtime/Player/Time/DelayedCallManager.h"
#include "Runtime/Scripting/DorvanManager.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

#include <unordered_set>

namespace
{
// The first field after the object header: the native record of a managed Coroutine handle, the seconds
// of a WaitForSeconds.
constexpr size_t kFirstFieldOffset = 16;

// Reads the object's memory in place with no check of null or of its class, so the caller must
// first have established that the class really starts with a field of type T.
template<class T>
T& FirstField(ScriptingObjectPtr object)
{
    return *reinterpret_cast<T*>(static_cast<char*>(object) + kFirstFieldOffset);
}

// Next frame, after the Update list.
constexpr int kNextFrameMode = DelayedCallManager::kAfterUpdateLists | DelayedCallManager::kNotBeforeNextFrame;

// Null while there is no manager; callers then start no coroutine, make no handle, or treat a
// yielded object as one of no known class.
const CommonScriptingClasses* GetCommonClasses()
{
    const DorvanManager* manager = GetDorvanManager();
    return manager != nullptr ? &manager->GetCommonScriptingClasses() : nullptr;
}

// A class that was not found (a null base) matches nothing, which lets the chain in
// HandleYieldedObject fall through to its default.
bool IsOfClass(ScriptingClassPtr klass, ScriptingClassPtr base)
{
    return base != nullptr && ScriptingClassIsSubclassOf(klass, base);
}

void Report(const std::string& message, int line, uint32_t mode, int instanceID)
{
    LogDiagnostic(message.c_str(), 0, "", line, mode, instanceID, 0);
}

// The records that a managed handle points at. Only the collector's heap refers to them otherwise, and
// a handle that is never finalised (the process ends first) must not make its record look lost. The set
// lives to the very end of the process, past the static destructors.
std::unordered_set<Coroutine*>& RecordsWithHandles()
{
    static auto* records = new std::unordered_set<Coroutine*>();
    return *records;
}
}  // namespace

// Constant initialisation makes the slot valid before any dynamic initialiser runs, so it can be
// filled in early at start-up whatever the order of the source files.
constinit InstallSlot<CoroutineWebRequests> gCoroutineWebRequests;

// The GC handle keeps the enumerator alive while the raw pointer beside it is used for calls and
// comparisons. The record starts with one reference, which belongs to its creator, and is not yet
// in the behaviour's list.
Coroutine::Coroutine(ScriptBehaviour& behaviour, ScriptingObjectPtr enumerator, ScriptingMethodPtr moveNext,
                     ScriptingMethodPtr getCurrent)
    : m_Enumerator(enumerator),
      m_EnumeratorHandle(ScriptingGCHandleNew(enumerator)),
      m_MoveNext(moveNext),
      m_GetCurrent(getCurrent),
      m_Behaviour(&behaviour)
{
}

Coroutine::~Coroutine() = default;

bool Coroutine::IsSameCoroutine(void* userData, void* coroutine)
{
    return userData == coroutine;
}

// Compares identity, not contents. The null checks matter because a record kept only by its
// managed handle has already given up its enumerator.
bool Coroutine::HasEnumerator(void* userData, void* enumerator)
{
    auto* coroutine = static_cast<Coroutine*>(userData);
    return coroutine->m_Enumerator != nullptr && enumerator != nullptr && coroutine->m_Enumerator == enumerator;
}

void Coroutine::ContinueCoroutine(Object* object, void* userData)
{
    auto* coroutine = static_cast<Coroutine*>(userData);
    // Stop clears m_Behaviour, so a continuation that still arrives for a stopped coroutine fails
    // this test and is reported instead of stepping the enumerator.
    if (object == nullptr || object != coroutine->m_Behaviour)
    {
        Report("Coroutine continue failure", 65, kLogModeError, 0);
        return;
    }
    coroutine->Run();
}

void Coroutine::Release(void* userData)
{
    static_cast<Coroutine*>(userData)->ReleaseReference();
}

// Drops one reference and, at zero, takes the record out of everything that points at it. It may
// free the record, and through the waiter link other records too, so callers must read what they
// need beforehand.
void Coroutine::ReleaseReference()
{
    if (--m_ReferenceCount > 0)
        return;
    // A handle can outlive the last reference; this flag tells a coroutine that yields such a
    // handle later that there is nothing left to wait for.
    m_Done = true;
    // A waiter still linked here was not resumed by Run, because this coroutine was stopped or
    // raised an exception. Its link reference is dropped without stepping it, so a waiter with no
    // other reference ends as well, and so on along a chain of waiters.
    if (Coroutine* waiter = m_Waiter)
    {
        m_Waiter = nullptr;
        // Both ends of the link are cleared before the release, since the waiter's own teardown
        // would otherwise follow m_WaitingFor back into this record.
        waiter->m_WaitingFor = nullptr;
        waiter->ReleaseReference();
    }
    if (m_WaitingFor != nullptr)
    {
        m_WaitingFor->m_Waiter = nullptr;
        m_WaitingFor = nullptr;
    }
    m_ListNode.Unlink();
    ReleaseAsyncOperation();
    // Freed here and not in the destructor, so a script that keeps the managed handle does not
    // keep the finished enumerator alive with it.
    if (m_EnumeratorHandle != 0)
    {
        ScriptingGCHandleFree(m_EnumeratorHandle);
        m_EnumeratorHandle = 0;
        m_Enumerator = nullptr;
    }
    if (!m_ReferencedByManaged)
        delete this;
}

void Coroutine::ReleaseFromManagedHandle(Coroutine* coroutine)
{
    if (coroutine == nullptr || !coroutine->m_ReferencedByManaged)
        return;
    RecordsWithHandles().erase(coroutine);
    // The coroutine is still running or waiting: it only loses its handle, and the last
    // ReleaseReference then frees the record itself.
    if (coroutine->m_ReferenceCount > 0)
    {
        coroutine->m_ReferencedByManaged = false;
        return;
    }
    // A record still in its behaviour's list is reported, and taken out of the list before it is freed:
    // the list would otherwise keep a node of freed memory, which stopping the behaviour's coroutines
    // walks.
    if (coroutine->m_ListNode.IsLinked())
    {
        Report("coroutine->IsInList()", 151, kLogModeError, 0);
        coroutine->m_ListNode.Unlink();
    }
    delete coroutine;
}

// An exception counts as not moved, and threw lets Run tell it from a normal end, which would
// resume the waiter.
bool Coroutine::InvokeMoveNext(bool& threw)
{
    ScriptingInvocation invocation(m_MoveNext);
    invocation.object = m_Enumerator;
    invocation.logContext = m_Behaviour != nullptr ? m_Behaviour->GetInstanceID() : 0;
    ScriptingExceptionPtr exception = nullptr;
    const bool moved = invocation.InvokeReturnsBoolWithException(&exception);
    threw = exception != nullptr;
    return moved && !threw;
}

void Coroutine::Run()
{
    // Script code inside MoveNext may stop this very coroutine and drop the other references, so
    // the step holds its own until the call has returned.
    Retain();
    bool threw = false;
    const bool moved = InvokeMoveNext(threw);
    // The count is read before the release because the record may be gone after it. A count of 1
    // means that only this step's reference was left, so the release was the last and no member
    // may be read. In a first step the creator's reference makes it 2, and the code goes on.
    const int count = m_ReferenceCount;
    ReleaseReference();
    if (count == 1 || threw)
        return;
    if (moved)
    {
        // A coroutine stopped during its own MoveNext has no behaviour any more; Current is not
        // read and nothing further is scheduled.
        if (m_Behaviour != nullptr)
            ProcessCurrent();
        return;
    }
    // The enumerator has finished, so its waiter steps now, within the same call and not a frame
    // later. The link is cleared first, so that this record's teardown cannot release the waiter a
    // second time.
    if (Coroutine* waiter = m_Waiter)
    {
        waiter->m_WaitingFor = nullptr;
        m_Waiter = nullptr;
        if (waiter->m_Behaviour != nullptr)
            waiter->Run();
        // This is the reference the link held. It is dropped only after the waiter's step, which
        // has by then taken a reference of its own if it waits again.
        waiter->ReleaseReference();
    }
}

void Coroutine::ProcessCurrent()
{
    ScriptingInvocation invocation(m_GetCurrent);
    invocation.object = m_Enumerator;
    invocation.logContext = m_Behaviour->GetInstanceID();
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr current = invocation.Invoke(&exception);
    // With no continuation queued the coroutine ends here: the record goes when the caller drops
    // its reference.
    if (exception != nullptr)
        return;
    // A plain "yield return null" arrives as a null object and waits for the next frame.
    if (current != nullptr)
        HandleYieldedObject(current);
    else
        QueueContinuation(kNextFrameMode, 0.0f);
}

// Without a delayed-call manager no reference is taken, as no clean-up would ever give it back;
// the coroutine then gets no further step.
void Coroutine::QueueContinuation(int mode, float delay)
{
    DelayedCallManager* delayedCalls = GetDelayedCallManager();
    if (delayedCalls == nullptr)
        return;
    Retain();
    delayedCalls->CallDelayed(&Coroutine::ContinueCoroutine, m_Behaviour, this, &Coroutine::Release, mode, delay, 0.0f);
}

// Chooses the wait by the class of the yielded object, including derived classes. Each branch
// either arranges one later step or leaves the coroutine without one, which ends it. Objects of
// other classes, such as a boxed number, wait for the next frame.
void Coroutine::HandleYieldedObject(ScriptingObjectPtr yielded)
{
    static const CommonScriptingClasses kNoClasses;
    const CommonScriptingClasses* found = GetCommonClasses();
    const CommonScriptingClasses& common = found != nullptr ? *found : kNoClasses;
    ScriptingClassPtr klass = ScriptingObjectGetClass(yielded);
    if (IsOfClass(klass, common.waitForSeconds))
        QueueContinuation(kNextFrameMode, FirstField<float>(yielded));
    else if (IsOfClass(klass, common.waitForFixedUpdate))
        QueueContinuation(DelayedCallManager::kAfterFixedStep, 0.0f);
    else if (IsOfClass(klass, common.waitForEndOfFrame))
        QueueContinuation(DelayedCallManager::kAtEndOfFrame, -1.0f);
    else if (IsOfClass(klass, common.coroutine))
    {
        Coroutine* other = FirstField<Coroutine*>(yielded);
        if (other == nullptr || other->m_Done)
        {
            // The awaited coroutine is already over, so this one takes its next step immediately,
            // nested in the current one. Yielding several finished coroutines in a row therefore
            // uses up no frame.
            ContinueCoroutine(m_Behaviour, this);
            return;
        }
        // A record has room for a single waiter. The second one is not queued anywhere, so it does
        // not step again.
        if (other->m_Waiter != nullptr)
        {
            Report("Another coroutine is already waiting for this coroutine!\n"
                   "Currently only one coroutine can wait for another coroutine!",
                   341, kLogModeLog, m_Behaviour->GetInstanceID());
            return;
        }
        // The link owns this reference; Run, Stop or ReleaseReference gives it back, whichever
        // breaks the link first.
        Retain();
        other->m_Waiter = this;
        m_WaitingFor = other;
    }
    else if (IsOfClass(klass, common.www))
        WaitForWebRequest(yielded);
    else if (AsyncOperation* operation =
                 IsOfClass(klass, common.asyncOperation) ? FirstField<AsyncOperation*>(yielded) : nullptr)
        WaitForAsyncOperation(*operation);
    else
        QueueContinuation(kNextFrameMode, 0.0f);
}

void Coroutine::WaitForWebRequest(ScriptingObjectPtr request)
{
    CoroutineWebRequests* requests = gCoroutineWebRequests.Get();
    void* native = requests != nullptr ? requests->GetNativeRequest(request) : nullptr;
    // Without a native request the coroutine ends here.
    if (native == nullptr)
        return;
    // Taken before the callback is registered, because Release is handed over as the clean-up and
    // will drop it.
    Retain();
    requests->SetCompletionCallback(native, &Coroutine::ContinueCoroutine, m_Behaviour, this, &Coroutine::Release);
}

void Coroutine::WaitForAsyncOperation(AsyncOperation& operation)
{
    // A finished operation is not given a callback; the coroutine simply goes on in the next
    // frame.
    if (operation.IsDone())
    {
        QueueContinuation(kNextFrameMode, 0.0f);
        return;
    }
    // An operation holds one coroutine callback, so setting another would displace that of the
    // coroutine already waiting. The latecomer is reported and continues next frame without
    // waiting for the operation.
    if (operation.HasCoroutineCallback())
    {
        Report("This asynchronous operation is already being yielded from another coroutine. An asynchronous "
               "operation can only be yielded once.",
               381, kLogModeError, 0);
        QueueContinuation(kNextFrameMode, 0.0f);
        return;
    }
    Retain();
    // An operation this coroutine waited for before has completed (its callback runs this step): only
    // its retain is left to drop.
    if (m_AsyncOperation != nullptr)
        m_AsyncOperation->Release();
    // The owner is passed by instance ID here, unlike the delayed-call and web-request waits,
    // which take the pointer.
    operation.SetCoroutineCallback(&Coroutine::ContinueCoroutine, m_Behaviour->GetInstanceID(), this,
                                   &Coroutine::Release);
    m_AsyncOperation = &operation;
    operation.Retain();
}

void Coroutine::ReleaseAsyncOperation()
{
    AsyncOperation* operation = m_AsyncOperation;
    if (operation == nullptr)
        return;
    // The callback is cleared only if it is still this coroutine's, as the operation may by now
    // serve another one. Leaving it in place would let the operation call into a record that is
    // about to be freed.
    m_AsyncOperation = nullptr;
    if (operation->IsCoroutineCallbackFor(this))
        operation->SetCoroutineCallback(nullptr, 0, nullptr, nullptr);
    operation->Release();
}

// Ends the waits on another coroutine or an operation; queued delayed calls must be cancelled by
// the caller. The record may be freed on return unless the caller holds a reference.
void Coroutine::Stop()
{
    m_ListNode.Unlink();
    // Clearing this also stops a step in progress: Run sees null after MoveNext and schedules
    // nothing.
    m_Behaviour = nullptr;
    if (Coroutine* waitingFor = m_WaitingFor)
    {
        waitingFor->m_Waiter = nullptr;
        m_WaitingFor = nullptr;
        ReleaseReference();
    }
    else if (m_AsyncOperation != nullptr && m_AsyncOperation->IsCoroutineCallbackFor(this))
    {
        // The operation's pending callback held that reference: it must not call or release it again.
        m_AsyncOperation->SetCoroutineCallback(nullptr, 0, nullptr, nullptr);
        ReleaseReference();
    }
}

ScriptingObjectPtr CreateCoroutineHandle(Coroutine* coroutine)
{
    const CommonScriptingClasses* common = GetCommonClasses();
    if (coroutine == nullptr || common == nullptr || common->coroutine == nullptr)
        return nullptr;
    ScriptingObjectPtr handle = ScriptingObjectNew(common->coroutine);
    if (handle == nullptr)
        return nullptr;
    // From here the last ReleaseReference leaves the record in memory, and
    // ReleaseFromManagedHandle becomes responsible for deleting it.
    coroutine->m_ReferencedByManaged = true;
    RecordsWithHandles().insert(coroutine);
    FirstField<Coroutine*>(handle) = coroutine;
    return handle;
}

// The behaviour's side.

Coroutine* ScriptBehaviour::CreateCoroutine(ScriptingObjectPtr enumerator, ScriptingMethodPtr creatingMethod)
{
    const CommonScriptingClasses* common = GetCommonClasses();
    ScriptingMethodPtr moveNext =
        common != nullptr ? ScriptingObjectGetVirtualMethod(enumerator, common->iEnumeratorMoveNext) : kScriptingNullMethod;
    ScriptingMethodPtr getCurrent =
        common != nullptr ? ScriptingObjectGetVirtualMethod(enumerator, common->iEnumeratorGetCurrent) : kScriptingNullMethod;
    if (enumerator == nullptr || moveNext.IsNull() || getCurrent.IsNull())
    {
        Report(creatingMethod.IsNull()
                   ? std::string("Coroutine couldn't be started!")
                   : FormatToString("Coroutine '%s' couldn't be started!", ScriptingMethodGetName(creatingMethod)),
               786, kLogModeLog, GetInstanceID());
        return nullptr;
    }
    auto* coroutine = new Coroutine(*this, enumerator, moveNext, getCurrent);
    // Linked before the first step, so that a script stopping all coroutines from within that step
    // finds this one too.
    m_Coroutines.PushFront(coroutine->m_ListNode);
    coroutine->Run();
    // Counts the creator's reference plus whatever the first step left waiting. After "yield
    // return null" it is 2, the release leaves 1 for the queued step, and the record is returned.
    // If the enumerator ended at once it is 1, the release frees the record, and null is returned.
    const int count = coroutine->m_ReferenceCount;
    coroutine->ReleaseReference();
    return count < 2 ? nullptr : coroutine;
}

ScriptingObjectPtr ScriptBehaviour::StartCoroutineFromEnumerator(ScriptingObjectPtr enumerator)
{
    if (!IsGameObjectActive())
    {
        Report(FormatToString("Coroutine couldn't be started because the the game object '%s' is inactive!", GetName()),
               849, kLogModeError, GetInstanceID());
        return nullptr;
    }
    return CreateCoroutineHandle(CreateCoroutine(enumerator, kScriptingNullMethod));
}

Coroutine* ScriptBehaviour::StartCoroutineByNameImpl(const char* name, ScriptingObjectPtr argument)
{
    if (!IsGameObjectActive())
    {
        Report(FormatToString("Coroutine '%s' couldn't be started because the the game object '%s' is inactive!", name,
                              GetName()),
               989, kLogModeError, GetInstanceID());
        return nullptr;
    }
    ScriptingMethodPtr method = FindMethod(name);
    if (method.IsNull())
    {
        Report(FormatToString("Coroutine '%s' couldn't be started!", name), 996, kLogModeError, GetInstanceID());
        return nullptr;
    }
    return CallMethodOrCoroutine(method, argument);
}

ScriptingObjectPtr ScriptBehaviour::StartCoroutineByName(const char* name, ScriptingObjectPtr argument)
{
    return CreateCoroutineHandle(StartCoroutineByNameImpl(name, argument));
}

Coroutine* ScriptBehaviour::StartCoroutineIfEnumerator(ScriptingMethodPtr method, ScriptingObjectPtr returned)
{
    const CommonScriptingClasses* common = GetCommonClasses();
    // The declared return type must be exactly IEnumerator. A method declared to return object
    // starts no coroutine, even if the value it returns is an enumerator.
    if (common == nullptr || common->systemIEnumerator == nullptr ||
        ScriptingTypeGetClass(ScriptingMethodGetReturnType(method)) != common->systemIEnumerator)
        return nullptr;
    return CreateCoroutine(returned, method);
}

void ScriptBehaviour::StopCoroutine(Coroutine* coroutine)
{
    if (coroutine == nullptr)
        return;
    // The record is held while its continuations are cancelled: when the queued continuation held its
    // last reference and no managed handle keeps it (the handle was finalised, or the stop came through
    // the enumerator), the cancel frees it, and stopping it would then write to freed memory.
    coroutine->Retain();
    if (DelayedCallManager* delayedCalls = GetDelayedCallManager())
        delayedCalls->CancelCallDelayed(GetInstanceID(), &Coroutine::ContinueCoroutine, &Coroutine::IsSameCoroutine,
                                        coroutine);
    // For a coroutine with one queued step and no handle, the count goes from 1 to 2 with the
    // retain and back to 1 with the cancel; Stop can then still write to the record, and the
    // release below frees it.
    coroutine->Stop();
    coroutine->ReleaseReference();
}

// Lists the component's instance and the enumerators of its linked coroutines, newest first.
std::vector<ScriptingObjectPtr> ScriptBehaviour::GetManagedRoots() const
{
    std::vector<ScriptingObjectPtr> roots;
    if (ScriptingObjectPtr instance = GetInstance())
        roots.push_back(instance);
    for (const IntrusiveListNode<Coroutine>* node = m_Coroutines.Front(); node != nullptr;
         node = m_Coroutines.After(*node))
        if (ScriptingObjectPtr enumerator = node->GetOwner()->GetEnumerator())
            roots.push_back(enumerator);
    return roots;
}

void ScriptBehaviour::StopCoroutineByEnumerator(ScriptingObjectPtr enumerator)
{
    if (enumerator == nullptr)
        return;
    // Only the oldest coroutine running the enumerator stops, so only its continuations are cancelled:
    // a newer one on the same enumerator goes on.
    for (IntrusiveListNode<Coroutine>* node = m_Coroutines.Back(); node != nullptr; node = m_Coroutines.Before(*node))
    {
        Coroutine* coroutine = node->GetOwner();
        if (Coroutine::HasEnumerator(coroutine, enumerator))
        {
            // The walk must end here, because stopping unlinks the node and may free the record
            // that contains it.
            StopCoroutine(coroutine);
            return;
        }
    }
}

void ScriptBehaviour::StopAllCoroutines()
{
    if (!HasCoroutines())
        return;
    // Null match arguments select all of this behaviour's queued steps. Their clean-ups can
    // already free records and shorten the list, so the loop below handles those that remain, such
    // as coroutines waiting for others or for operations.
    if (DelayedCallManager* delayedCalls = GetDelayedCallManager())
        delayedCalls->CancelCallDelayed(GetInstanceID(), &Coroutine::ContinueCoroutine, nullptr, nullptr);
    if (CoroutineWebRequests* requests = gCoroutineWebRequests.Get())
        requests->CancelCompletionCallbacks(GetInstanceID());
    // The back of the list is read afresh each round, as one Stop can remove several nodes:
    // releasing a coroutine also releases its waiter. Stop unlinks its own node first, so the loop
    // comes to an end.
    while (HasCoroutines())
        m_Coroutines.Back()->GetOwner()->Stop();
}
