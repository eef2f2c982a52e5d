/*
 * Keeps scheduled callbacks sorted by due time and runs those that are due, match the mask and
 * have reached their first allowed frame. Callbacks may change the set while Update walks it, so
 * Update and CancelMatching share a cursor, which is moved off an entry before a cancel erases it.
 */
#include "Runtime/Player/Time/DelayedCallManager.h"

#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/Time/TimeManager.h"

namespace
{
// The time manager's current time (the fixed clock's during a fixed step) and frame count; both 0
// without a time manager.
double CurrentTime()
{
    TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetCurrentTime() : 0.0;
}

int32_t CurrentFrame()
{
    TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetFrameCount() : 0;
}
}

DelayedCallManager::~DelayedCallManager()
{
    for (const auto& entry : m_Calls)
        CleanUp(entry.second);
}

void DelayedCallManager::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &DelayedCallManager::RegisterClass, nullptr, nullptr, nullptr);
}

void DelayedCallManager::RegisterClass()
{
    RegisterClassAfterBase<DelayedCallManager, GlobalGameManager>(&ProduceObjectOfClass<DelayedCallManager>, false);
}

void DelayedCallManager::CleanUp(const Call& call)
{
    if (call.cleanup != nullptr && call.userData != nullptr)
        call.cleanup(call.userData);
}

void DelayedCallManager::CallDelayed(Callback* callback, Object* object, void* userData, CleanupFunction* cleanup,
                                     int32_t mode, float delay, float repeatRate)
{
    Call call;
    call.frame = (mode & kNotBeforeNextFrame) != 0 ? CurrentFrame() + 1 : -1;
    call.repeatRate = repeatRate;
    call.repeat = repeatRate != 0.0f;
    call.userData = userData;
    call.callback = callback;
    call.cleanup = cleanup;
    call.objectInstanceID = object != nullptr ? object->GetInstanceID() : 0;
    call.mode = mode;
    // Update raises the counter before it runs anything, so a call scheduled by a callback carries
    // the current run's stamp and is passed over until the next run.
    call.runStamp = m_RunCounter;
    // At time 10, a delay of 2.5 gives the key 12.5 and a delay of 0 gives 9, which is already
    // past.
    const double due = CurrentTime() + (delay == 0.0f ? -1.0 : static_cast<double>(delay));
    // A multimap inserts after the entries with an equal key.
    m_Calls.emplace(static_cast<float>(due), call);
}

void DelayedCallManager::Update(int32_t mask)
{
    const float now = static_cast<float>(CurrentTime());
    const int32_t frame = CurrentFrame();
    ++m_RunCounter;

    CallSet::iterator next = m_Calls.begin();
    while (next != m_Calls.end() && next->first <= now)
    {
        const CallSet::iterator current = next;
        m_Cursor = std::next(current);
        const Call call = current->second;
        const bool runsHere = (call.mode & mask) != 0 && call.runStamp != m_RunCounter && frame >= call.frame;
        if (runsHere)
        {
            // If the object is gone, the call is dropped with its clean-up and without its
            // callback, even when it repeats.
            Object* object = FindObjectInRegistry(call.objectInstanceID);
            if (object != nullptr && call.repeat)
            {
                // The copy keeps its old run stamp, so it may run again in this run. With now at
                // 2, a call due at 1 and a rate of 0.5, it lands at 1.5: it is met again if the
                // next entry is due at 1.2, but not if that is due at 1.8.
                Call repeated = call;
                if ((call.mode & kNotBeforeNextFrame) != 0)
                    repeated.frame = frame + 1;
                // Met again in this run only when it lands after the cursor and is still due.
                m_Calls.emplace(current->first + call.repeatRate, repeated);
                m_Calls.erase(current);
                call.callback(object, call.userData);
            }
            else
            {
                // Erased before the callback, so that a cancel from inside it cannot find this
                // call and clean up the user data a second time.
                m_Calls.erase(current);
                if (object != nullptr)
                    call.callback(object, call.userData);
                CleanUp(call);
            }
        }
        // Cancels during the callback moved the cursor past what they removed.
        next = m_Cursor;
    }
    m_Cursor = m_Calls.end();
}

template<class Predicate>
void DelayedCallManager::CancelMatching(Predicate matches)
{
    for (CallSet::iterator entry = m_Calls.begin(); entry != m_Calls.end();)
    {
        if (!matches(entry->second))
        {
            ++entry;
            continue;
        }
        // Erasing the entry Update visits next would leave it with an invalid iterator.
        if (entry == m_Cursor)
            ++m_Cursor;
        const Call call = entry->second;
        entry = m_Calls.erase(entry);
        CleanUp(call);
    }
}

void DelayedCallManager::CancelCallDelayed(int objectInstanceID, Callback* callback, MatchFunction* match,
                                           void* argument)
{
    // The match function comes last, so it sees user data of this object and callback only.
    CancelMatching([&](const Call& call) {
        return call.objectInstanceID == objectInstanceID && call.callback == callback &&
               (match == nullptr || match(call.userData, argument));
    });
}

void DelayedCallManager::CancelCallDelayedByCallback(int objectInstanceID, Callback* callbackA, Callback* callbackB)
{
    CancelMatching([&](const Call& call) {
        return call.objectInstanceID == objectInstanceID && (call.callback == callbackA || call.callback == callbackB);
    });
}

DelayedCallManager* GetDelayedCallManager()
{
    return GetManagerOfClass<DelayedCallManager>(kDelayedCallManager);
}

IMPLEMENT_OBJECT_TRANSFER(DelayedCallManager)

template<class TransferFunction>
void DelayedCallManager::TransferFields(TransferFunction&)
{
}
