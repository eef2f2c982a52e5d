#pragma once

// Attachment of threads the engine does not own (audio library callbacks, platform completion callbacks)
// to the managed runtime for the duration of a callback. Up to kMaxAttachedNativeThreads such threads
// are attached at once; nested attachments on one thread are counted and attach it once.

#include "Platform/Dorvan/DorvanApi.h"

constexpr int kMaxAttachedNativeThreads = 4;

// Attaches the calling thread when it has no entry yet and counts the attachment. The token is the
// thread's managed thread, null when every entry is held by other threads (nothing is attached then).
// A thread that was attached to the runtime before its first entry stays attached after its last one.
DorvanThread* AttachNativeThreadToScripting(DorvanDomain* domain);
// Drops one attachment of the calling thread and detaches it with the last one; false when the thread
// has no entry.
bool DetachNativeThreadFromScripting();

// What a foreign callback holds while it may run managed code: attaches a thread other than the main
// thread for its lifetime. When the table is full, CanRunManagedCode answers false and the callback must
// skip its managed part; the first refusal in the process is reported.
class AttachScriptingThreadIfNotMain
{
public:
    AttachScriptingThreadIfNotMain();
    // Attaches to the given domain (one recorded when the callback's owner was made).
    explicit AttachScriptingThreadIfNotMain(DorvanDomain* domain);
    ~AttachScriptingThreadIfNotMain();
    AttachScriptingThreadIfNotMain(const AttachScriptingThreadIfNotMain&) = delete;
    AttachScriptingThreadIfNotMain& operator=(const AttachScriptingThreadIfNotMain&) = delete;

    bool CanRunManagedCode() const { return m_CanRunManagedCode; }

private:
    bool m_Attached = false;
    bool m_CanRunManagedCode = true;
};

// Forgets that a refusal was reported, so that the next one is reported as the process's first.
void ResetAttachmentRefusalReportForTesting();
