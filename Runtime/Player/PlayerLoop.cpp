/*
 * Runs one frame of the engine as a fixed sequence of hooks, manager updates and shell services,
 * and decides when the drawn image is shown. PlayerLoop drives it: it calls RunFixedSteps for the
 * physics rate, the update lists once per frame, then PlayerRenderFrame and
 * FinishFramePresentation. Drawing marks an image as pending and presenting it clears the mark, so
 * an image can be carried over into a later loop. The flags, the frame counter and the timings are
 * plain globals without locks, so the loop has to stay on one thread.
 */
#include "Runtime/Player/PlayerLoop.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Core/Objects/GameManager.h"
#include "Runtime/Player/BehaviourManager.h"
#include "Runtime/Player/Loading/PreloadManager.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/Modules/IAudio.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Player/ProceduralHooks.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Time/DelayedCallManager.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Serialize/WebArchive/WebArchiveStream.h"

#include <chrono>
#include <cmath>

PlayerLoopHooks gPlayerLoopHooks;

namespace
{
// Set while a loop runs; a nested call finds it true and turns back.
bool gInLoop = false;
// An image has been drawn but not yet presented. A lost device or a resolution change drops it.
bool gFramePendingPresent = false;
// False until a frame has been finished, and again after a resolution change. While false, the
// next frame is presented even if the device was not ready for it.
bool gPresentedOnce = false;
uint32_t gLoopFrameCount = 0;
PlayerLoopTimings gTimings = {};
// Nothing in the engine sets a target frame rate: the shell's display link picks its own.
constexpr int kTargetFrameRate = -1;

// Below this time scale the physics still takes a step of zero length each frame.
constexpr float kZeroTimeScale = 0.000001f;

void Call(const InstallSlot<PlayerLoopHook>& hook)
{
    // Read once into a local, so that the test and the call use the same pointer.
    if (PlayerLoopHook* function = hook.Get())
        function();
}

// The hook's answer, or the given one while it is empty.
bool Ask(const InstallSlot<bool()>& hook, bool absent)
{
    bool (*function)() = hook.Get();
    return function != nullptr ? function() : absent;
}

// Asked again before each step that needs the device, because it can become invalid in the middle
// of a frame.
bool IsDeviceValid()
{
    return Ask(gPlayerLoopHooks.IsDeviceValid, true);
}

bool RestoreDevice()
{
    return Ask(gPlayerLoopHooks.RestoreDevice, true);
}

// The steady clock does not jump when the system time is changed, so differences between two calls
// are never negative.
int64_t Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Adds the time from its construction to its end to one field of the timings.
class TimedStep
{
public:
    explicit TimedStep(int64_t& total) : m_Total(total), m_Start(Now()) {}
    // Adds instead of assigning, since several scopes share one field: the normal and the late
    // update lists both go to behaviourUpdate, and every fixed step adds to animation.
    ~TimedStep() { m_Total += Now() - m_Start; }
    TimedStep(const TimedStep&) = delete;
    TimedStep& operator=(const TimedStep&) = delete;

private:
    int64_t& m_Total;
    int64_t m_Start;
};

void RunDelayedCalls(int32_t mode)
{
    if (DelayedCallManager* delayed = GetDelayedCallManager())
        delayed->Update(mode);
}

// The end-of-frame run calls RunDelayedCalls directly instead, because it lies inside the render
// timer and would otherwise be counted in two fields.
void RunTimedDelayedCalls(int32_t mode)
{
    TimedStep timed(gTimings.delayedCalls);
    RunDelayedCalls(mode);
}

// Clears the in-loop flag however the loop ends.
class InLoopScope
{
public:
    InLoopScope() { gInLoop = true; }
    ~InLoopScope() { gInLoop = false; }
    InLoopScope(const InLoopScope&) = delete;
    InLoopScope& operator=(const InLoopScope&) = delete;
};

// Repeats for as long as the time manager reports another fixed step, so a frame may hold none,
// one or several. Within a step the scripts go first, then the animation, then the physics, which
// thus works on what the other two changed. Returns the number of steps taken.
int RunFixedSteps(TimeManager* time, bool playMode)
{
    int steps = 0;
    while (time != nullptr && time->NextFixedStep())
    {
        // Outside play mode the steps are still drawn from the time manager and counted, but
        // nothing is simulated.
        if (!playMode)
        {
            ++steps;
            continue;
        }
        // Once per frame, before the first step: in a frame of three steps it runs when steps is 0
        // and not at 1 or 2. Its counterpart PhysicsInterpolate runs after the last step.
        if (steps == 0)
            Call(gPlayerLoopHooks.PhysicsRestorePoses);
        if (IAudio* audio = GetIAudio())
            audio->FixedUpdate();
        {
            TimedStep timed(gTimings.fixedBehaviourUpdate);
            GetFixedBehaviourManager().Update();
        }
        {
            TimedStep timed(gTimings.animation);
            Call(gPlayerLoopHooks.AnimatorFixedUpdateBegin);
            Call(gPlayerLoopHooks.AnimationUpdate);
        }
        {
            TimedStep timed(gTimings.fixedPhysics);
            Call(gPlayerLoopHooks.PhysicsFixedUpdate);
            Call(gPlayerLoopHooks.Physics2DFixedUpdate);
        }
        Call(gPlayerLoopHooks.AnimatorFixedUpdateEnd);
        RunTimedDelayedCalls(DelayedCallManager::kAfterFixedStep);
        ++steps;
    }
    return steps;
}
}

// With render false the simulation still runs, but cloth, skinning, drawing and the end-of-frame
// delayed calls are left out. With headless true and render true those delayed calls do run, while
// nothing is drawn or presented.
bool PlayerLoop(bool headless, bool render)
{
    if (gInLoop)
    {
        ReportError("PlayerLoop called recursively!", __LINE__);
        return true;
    }
    // Made only after the nested-call test, so a rejected inner call cannot clear the flag of the
    // loop that is still running.
    InLoopScope inLoop;
    PlayerServices& services = GetPlayerServices();

    // An image drawn before the device was lost is given up. If the restore fails, the function
    // returns before time is advanced or the loop counted; if it succeeds, the frame goes on as
    // usual.
    if (!IsDeviceValid())
    {
        gFramePendingPresent = false;
        if (!RestoreDevice())
        {
            ReportLog("Skipped frame because GfxDevice is in invalid state (device lost)", __LINE__);
            return false;
        }
    }
    UpdateProceduralMaterials(false);
    if (!headless)
        Call(gPlayerLoopHooks.UpdateMouseInsideScreen);

    // Asked once and kept for the whole frame: the answer selects between early and late
    // presentation and between the two places where the frame statistics are reset.
    const bool frameReady = Ask(gPlayerLoopHooks.CanBeginFrame, true);
    const bool playMode = IsPlayMode();
    // The device cannot begin a frame yet, so the image held from an earlier loop is shown now.
    // The statistics are reset here, and the reset at the end of the loop is skipped, which leaves
    // one reset per completed loop.
    if (!frameReady)
    {
        if (!headless && gFramePendingPresent)
            PresentPendingFrame();
        Call(gPlayerLoopHooks.ResetFrameStats);
    }

    TimeManager* time = GetTimeManager();
    if (time != nullptr)
        time->AdvanceFrame();

    UpdateAllWebArchiveStreams();
    UpdatePreloadManager();
    if (render)
        Call(gPlayerLoopHooks.NotifyInvisibleRenderers);
    Call(gPlayerLoopHooks.CollectIdleRenderTextures);
    Call(gPlayerLoopHooks.CollectUnusedTextMeshes);
    Call(gPlayerLoopHooks.RunPendingFinalizers);
    Call(gPlayerLoopHooks.CanvasFrameUpdate);
    if (playMode)
    {
        services.UpdateGameControllers();
        Call(gPlayerLoopHooks.UpdateInput);
    }
    RunTimedDelayedCalls(DelayedCallManager::kAtFrameStart);

    // Fetched afresh, because finished loads and delayed calls have run since the first fetch.
    time = GetTimeManager();
    // The absolute value lets tiny negative scales count as zero too: 0 and -0.0000005 qualify,
    // 0.01 does not.
    if (time != nullptr && std::fabs(time->GetTimeScale()) < kZeroTimeScale)
        Call(gPlayerLoopHooks.PhysicsSimulateZeroStep);
    services.DeliverPlatformEvents();

    // Assigned, unlike the times, so it describes this loop alone and not the sum since the last
    // presentation.
    gTimings.fixedStepCount = RunFixedSteps(time, playMode);

    if (playMode)
    {
        Call(gPlayerLoopHooks.PhysicsInterpolate);
        Call(gPlayerLoopHooks.Physics2DInterpolate);
    }

    // Remembered before the GUI events and the scripts run. At the end of the loop the axes are
    // reset only if the answer has changed from false to true since then.
    const bool resetRequestedBefore = Ask(gPlayerLoopHooks.InputResetRequested, false);
    Call(gPlayerLoopHooks.ProcessGUIInputEvents);
    BuildSettings* build = GetBuildSettingsIfExists();
    if (playMode && build != nullptr && build->usesOnMouseEvents)
        Call(gPlayerLoopHooks.SendMouseEventsToScripts);
    Call(gPlayerLoopHooks.NavMeshUpdate);

    {
        TimedStep timed(gTimings.behaviourUpdate);
        GetBehaviourManager().Update();
    }
    RunTimedDelayedCalls(DelayedCallManager::kAfterUpdateLists);

    if (playMode)
    {
        {
            TimedStep timed(gTimings.animation);
            Call(gPlayerLoopHooks.AnimatorUpdateBegin);
            Call(gPlayerLoopHooks.AnimationUpdate);
            Call(gPlayerLoopHooks.AnimatorUpdateEnd);
        }
        // The network manager and the master-server interface take their packets and send states.
        for (int slot : {kNetworkManager, kMasterServerInterface})
            if (GameManager* manager = GetManagerFromContext(slot))
                manager->NetworkUpdate();
    }

    // The particle update is split in two, with the late update list, the audio and the legacy
    // emitters between its beginning and its end.
    Call(gPlayerLoopHooks.ParticleUpdateBegin);
    {
        TimedStep timed(gTimings.behaviourUpdate);
        GetLateBehaviourManager().Update();
    }
    RunTimedDelayedCalls(DelayedCallManager::kAfterUpdateLists);

    if (IAudio* audio = GetIAudio())
        audio->Update();
    Call(gPlayerLoopHooks.LegacyEmitterUpdate);
    if (playMode && render && IsDeviceValid())
        Call(gPlayerLoopHooks.PhysicsClothUpdate);
    Call(gPlayerLoopHooks.ParticleUpdateEnd);
    Call(gPlayerLoopHooks.UpdateQueuedRenderers);

    {
        TimedStep timed(gTimings.skinning);
        if (render && IsDeviceValid())
            Call(gPlayerLoopHooks.UpdateSkinning);
    }
    services.DeliverNativeMessages();
    if (render && IsDeviceValid())
    {
        if (IAudio* audio = GetIAudio())
            audio->VideoTexturesEndFrame();
    }
    Call(gPlayerLoopHooks.CanvasFitCameraCanvases);
    Call(gPlayerLoopHooks.CanvasSendWillRender);
    Call(gPlayerLoopHooks.CanvasBatchWorldCanvases);
    Call(gPlayerLoopHooks.CanvasBatchCameraCanvases);

    if (render)
    {
        TimedStep timed(gTimings.render);
        // Drawn without presenting, so that the end-of-frame delayed calls still run before the
        // image is shown.
        if (!headless)
            PlayerRenderFrame(false);
        RunDelayedCalls(DelayedCallManager::kAtEndOfFrame);
        if (!headless)
        {
            services.EndFrame();
            FinishFramePresentation(frameReady);
        }
    }

    Call(gPlayerLoopHooks.DestroyIntermediateRenderers);
    // A held image was drawn for the old screen and is dropped. Clearing gPresentedOnce makes the
    // next finished frame appear at once instead of being held.
    if (Ask(gPlayerLoopHooks.ApplyPendingResolutionChange, false))
    {
        gFramePendingPresent = false;
        gPresentedOnce = false;
    }
    Call(gPlayerLoopHooks.ResetInputFrameState);
    // Skipped frames and rejected nested calls return earlier and are not counted.
    ++gLoopFrameCount;
    Call(gPlayerLoopHooks.ReleaseQueuedShaders);
    if (Ask(gPlayerLoopHooks.InputResetRequested, false) && !resetRequestedBefore)
        Call(gPlayerLoopHooks.ResetInputAxes);
    GetMemoryManager().FrameMaintenance(false);
    services.DeliverGameCenterCompletions();
    if (frameReady)
        Call(gPlayerLoopHooks.ResetFrameStats);
    return true;
}

// Leaves the image pending when presentNow is false, for FinishFramePresentation to deal with;
// otherwise it ends and presents the frame itself. If the device cannot be restored it returns
// without drawing and leaves the pending mark as it was.
void PlayerRenderFrame(bool presentNow)
{
    PlayerServices& services = GetPlayerServices();
    // After a restore the frame is begun and the state checked again.
    for (;;)
    {
        services.BeginFrameIfNeeded();
        if (IsDeviceValid())
            break;
        if (!RestoreDevice())
        {
            ReportLog("Skipped rendering frame because GfxDevice is in invalid state (device lost)", __LINE__);
            return;
        }
    }
    services.RenderCameras();
    Call(gPlayerLoopHooks.CanvasRenderOverlays);
    Call(gPlayerLoopHooks.RepaintGUI);
    gFramePendingPresent = true;
    // This path does not zero the timings, which PresentPendingFrame does.
    if (presentNow)
    {
        services.EndFrame();
        services.PresentFrame();
        gFramePendingPresent = false;
    }
}

void PresentPendingFrame()
{
    GetPlayerServices().PresentFrame();
    gFramePendingPresent = false;
    gTimings = PlayerLoopTimings{};
}

// A ready frame is presented at once, and so is the first one. Any other stays pending: with
// frameReady false and gPresentedOnce true nothing is shown here, and the next loop presents the
// image at its start if the device is again not ready.
void FinishFramePresentation(bool frameReady)
{
    if (frameReady || !gPresentedOnce)
        PresentPendingFrame();
    gPresentedOnce = true;
}

// Refers to the live record, which the running loop changes; a caller that wants to keep the
// values has to copy them.
const PlayerLoopTimings& GetPlayerLoopTimings()
{
    return gTimings;
}

int GetTargetFrameRate()
{
    return kTargetFrameRate;
}

uint32_t GetPlayerLoopFrameCount()
{
    return gLoopFrameCount;
}
