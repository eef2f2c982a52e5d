/*
 * Attaches foreign threads to the managed runtime through a small fixed table, one counted entry
 * for each thread. AttachScriptingThreadIfNotMain takes an attachment in its constructor and drops
 * it in its destructor, both of which must run on the same thread because entries are found by the
 * calling thread. The mutex guards the table; the report flag is atomic because it is used outside
 * the lock.
 */
#include "Runtime/Scripting/AttachedThreadTable.h"

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/LogAssert.h"

#include <atomic>

namespace
{
struct AttachedThread
{
    ThreadID nativeThread;
    DorvanThread* managedThread;
    int count;  // 0: the entry is free
    // False when the thread was attached to the runtime before it took the entry: it is not detached
    // when the entry is freed.
    bool attachedHere;
};

AttachedThread gAttachedThreads[kMaxAttachedNativeThreads];
Mutex gAttachedThreadsMutex;
std::atomic<bool> gRefusalReported{false};

AttachedThread* FindEntry(ThreadID thread)
{
    for (AttachedThread& entry : gAttachedThreads)
        if (entry.count > 0 && pthread_equal(entry.nativeThread, thread))
            return &entry;
    return nullptr;
}
}  // namespace

DorvanThread* AttachNativeThreadToScripting(DorvanDomain* domain)
{
    Mutex::AutoLock lock(gAttachedThreadsMutex);
    const ThreadID self = Thread::GetCurrentThreadID();
    if (AttachedThread* entry = FindEntry(self))
    {
        // Two nested attachments take the count from 1 to 2; the first detach brings it back to 1
        // and the second frees the entry.
        ++entry->count;
        return entry->managedThread;
    }
    for (AttachedThread& entry : gAttachedThreads)
    {
        if (entry.count != 0)
            continue;
        // Asked before attaching, so that the entry can record who attached the thread.
        DorvanThread* alreadyAttached = dorvan_thread_current();
        DorvanThread* managedThread = alreadyAttached != nullptr ? alreadyAttached : dorvan_thread_attach(domain);
        // The entry is still untouched here, so a failed attach leaves it free.
        if (managedThread == nullptr)
            return nullptr;
        entry = {self, managedThread, 1, alreadyAttached == nullptr};
        return managedThread;
    }
    return nullptr;
}

bool DetachNativeThreadFromScripting()
{
    Mutex::AutoLock lock(gAttachedThreadsMutex);
    AttachedThread* entry = FindEntry(Thread::GetCurrentThreadID());
    if (entry == nullptr)
        return false;
    if (--entry->count == 0)
    {
        if (entry->attachedHere)
            dorvan_thread_detach(entry->managedThread);
        *entry = AttachedThread{};
    }
    return true;
}

AttachScriptingThreadIfNotMain::AttachScriptingThreadIfNotMain() : AttachScriptingThreadIfNotMain(nullptr) {}

AttachScriptingThreadIfNotMain::AttachScriptingThreadIfNotMain(DorvanDomain* domain)
{
    // The main thread keeps the member defaults: it may run managed code and has nothing to
    // detach.
    if (Thread::CurrentThreadIsMainThread())
        return;
    m_Attached = AttachNativeThreadToScripting(domain != nullptr ? domain : dorvan_current_domain()) != nullptr;
    // A thread the runtime already knows (it attached itself) may run managed code without an entry.
    m_CanRunManagedCode = m_Attached || dorvan_thread_current() != nullptr;
    // The exchange lets one thread report, even when several are refused at once.
    if (!m_CanRunManagedCode && !gRefusalReported.exchange(true))
        ReportError("A callback on a native thread skipped its managed code: every managed-runtime attachment "
                    "entry is held by another thread",
                    __LINE__);
}

AttachScriptingThreadIfNotMain::~AttachScriptingThreadIfNotMain()
{
    if (m_Attached)
        DetachNativeThreadFromScripting();
}

void ResetAttachmentRefusalReportForTesting()
{
    gRefusalReported = false;
}
