#pragma once

#include "Runtime/Core/Objects/GlobalGameManager.h"
#include "Runtime/Player/PlayerClassList.h"
#include "Runtime/Serialize/ObjectTransfer.h"

#include <cstdint>
#include <map>

// Runs native callbacks on behalf of an object later, once or repeatedly, at chosen points of the
// frame. The player loop calls Update with the point it has reached; a call runs only at the points its
// mode allows, once its due time (in the time manager's time) has come. Main thread only; callbacks may
// schedule and cancel calls, including the one that runs and the one due next.
class DelayedCallManager : public GlobalGameManager
{
public:
    VORNA_ENGINE_CLASS(DelayedCallManager)

    // The points of the frame; a call's mode is a combination of them.
    enum Mode : int32_t
    {
        kAfterFixedStep = 1,
        kAfterUpdateLists = 2,  // after the Update list and again after the LateUpdate list
        kAtFrameStart = 4,
        kNotBeforeNextFrame = 8,  // not a point: holds the call back until the next frame
        kAfterLevelLoad = 16,
        kAtEndOfFrame = 32,
    };

    using Callback = void(Object* object, void* userData);
    using CleanupFunction = void(void* userData);
    using MatchFunction = bool(void* userData, void* argument);

    explicit DelayedCallManager(MemoryLabel label) : GlobalGameManager(label) {}
    // Every call left is cleaned up.
    ~DelayedCallManager() override;
    int GetClassID() const override { return kClassID; }

    static void AddToClassRegistry();
    static void RegisterClass();
    // No stored fields: the type tree is the root "Base" of the class's name alone.
    DECLARE_OBJECT_TRANSFER()

    // Due at the time manager's current time + delay (a delay of 0 counts as -1: due at once); a
    // repeat rate other than 0 repeats the call every repeatRate seconds while the object lives. The
    // clean-up function frees the user data when the call ends (not after each repetition).
    void CallDelayed(Callback* callback, Object* object, void* userData, CleanupFunction* cleanup, int32_t mode,
                     float delay, float repeatRate);
    // Removes the object's calls of that callback for which match (user data, argument) answers true;
    // all of them without a match function. Clean-up runs, the callback does not.
    void CancelCallDelayed(int objectInstanceID, Callback* callback, MatchFunction* match, void* argument);
    void CancelCallDelayedByCallback(int objectInstanceID, Callback* callbackA, Callback* callbackB);
    // Runs the due calls whose mode shares a bit with mask. Calls scheduled during this run wait for
    // the next one.
    void Update(int32_t mask);

    size_t GetCallCount() const { return m_Calls.size(); }

private:
    struct Call
    {
        int32_t frame;  // first frame count at which the call may run; -1 for no limit
        float repeatRate;
        bool repeat;
        void* userData;
        Callback* callback;
        CleanupFunction* cleanup;
        int32_t objectInstanceID;
        int32_t mode;
        uint32_t runStamp;  // the run counter when scheduled
    };
    // By due time; equal due times in the order of insertion.
    using CallSet = std::multimap<float, Call>;

    template<class Predicate>
    void CancelMatching(Predicate matches);
    static void CleanUp(const Call& call);

    CallSet m_Calls;
    CallSet::iterator m_Cursor = m_Calls.end();  // the call Update visits next
    uint32_t m_RunCounter = 0;
};

// The manager of slot 8; null while the global managers are not loaded.
DelayedCallManager* GetDelayedCallManager();
