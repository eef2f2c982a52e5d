#pragma once

#include "Runtime/Core/Utilities/InstallSlot.h"

#include <cstdint>

// The points of the frame where optional modules (animator, legacy animation, 3D and 2D physics,
// particle systems, navigation, canvas UI, the renderers, skinned meshes, shaders, input, the graphics
// device and the screen) take part. Each module
// installs its entries once at registration; an empty entry is skipped.
using PlayerLoopHook = void();
struct PlayerLoopHooks
{
    InstallSlot<PlayerLoopHook> AnimatorFixedUpdateBegin;
    InstallSlot<PlayerLoopHook> AnimatorFixedUpdateEnd;
    InstallSlot<PlayerLoopHook> AnimatorUpdateBegin;
    InstallSlot<PlayerLoopHook> AnimatorUpdateEnd;
    InstallSlot<PlayerLoopHook> AnimationUpdate;
    InstallSlot<PlayerLoopHook> PhysicsFixedUpdate;
    InstallSlot<PlayerLoopHook> PhysicsInterpolate;
    InstallSlot<PlayerLoopHook> PhysicsSimulateZeroStep;
    InstallSlot<PlayerLoopHook> PhysicsClothUpdate;
    InstallSlot<PlayerLoopHook> PhysicsRestorePoses;
    InstallSlot<PlayerLoopHook> Physics2DFixedUpdate;
    InstallSlot<PlayerLoopHook> Physics2DInterpolate;
    InstallSlot<PlayerLoopHook> ParticleUpdateBegin;
    InstallSlot<PlayerLoopHook> ParticleUpdateEnd;
    InstallSlot<PlayerLoopHook> LegacyEmitterUpdate;
    InstallSlot<PlayerLoopHook> NavMeshUpdate;
    InstallSlot<PlayerLoopHook> CanvasFrameUpdate;
    InstallSlot<PlayerLoopHook> CanvasFitCameraCanvases;
    InstallSlot<PlayerLoopHook> CanvasSendWillRender;
    InstallSlot<PlayerLoopHook> CanvasBatchWorldCanvases;
    InstallSlot<PlayerLoopHook> CanvasBatchCameraCanvases;
    InstallSlot<PlayerLoopHook> CanvasRenderOverlays;
    // The renderer scene's steps (camera module): invisible renderers told early in a rendering frame, the
    // queued renderers refreshed after the late updates (and after a level load), the frame's intermediate
    // renderers destroyed after it.
    InstallSlot<PlayerLoopHook> NotifyInvisibleRenderers;
    InstallSlot<PlayerLoopHook> UpdateQueuedRenderers;
    InstallSlot<PlayerLoopHook> DestroyIntermediateRenderers;
    // The skinning pass over every skinned mesh renderer (mesh module).
    InstallSlot<PlayerLoopHook> UpdateSkinning;
    // The shaders queued to give up the error shader's programs (shader module).
    InstallSlot<PlayerLoopHook> ReleaseQueuedShaders;
    // The input manager's steps (input module): the screen told whether the mouse is inside it, the frame's
    // input (joystick axes merged, input sources polled) after the shell's game controllers; at the frame's
    // end, whether it asks for its per-frame state to be reset, what lasts one frame (keys, typed text, the
    // GUI's queued events), its axes and keys.
    InstallSlot<PlayerLoopHook> UpdateMouseInsideScreen;
    InstallSlot<PlayerLoopHook> UpdateInput;
    InstallSlot<bool()> InputResetRequested;
    InstallSlot<PlayerLoopHook> ResetInputFrameState;
    InstallSlot<PlayerLoopHook> ResetInputAxes;
    // The immediate-mode GUI's steps (IMGUI module): the queued input events, the scripts' mouse messages,
    // the repaint after the cameras.
    InstallSlot<PlayerLoopHook> ProcessGUIInputEvents;
    InstallSlot<PlayerLoopHook> SendMouseEventsToScripts;
    InstallSlot<PlayerLoopHook> RepaintGUI;
    // The current graphics device as a frame sees it (graphics, installed when a device is made current):
    // whether it is valid, whether it is usable again after trying to restore it, whether it can begin a
    // frame now, and the reset of its frame statistics. Empty, the answers are those of a valid device.
    InstallSlot<bool()> IsDeviceValid;
    InstallSlot<bool()> RestoreDevice;
    InstallSlot<bool()> CanBeginFrame;
    InstallSlot<PlayerLoopHook> ResetFrameStats;
    // What a frame no longer needs, early in it: the temporary render textures not used for 15 frames (the
    // pool, installed when it is created), the text meshes not used for more than 5 frames (text meshes,
    // installed when the first is made), the finalisers the managed collector found due (scripting,
    // installed with the scripting manager's class).
    InstallSlot<PlayerLoopHook> CollectIdleRenderTextures;
    InstallSlot<PlayerLoopHook> CollectUnusedTextMeshes;
    InstallSlot<PlayerLoopHook> RunPendingFinalizers;
    // The screen manager applies a pending resolution or full-screen change and answers whether it did
    // (graphics, installed when the screen manager is created).
    InstallSlot<bool()> ApplyPendingResolutionChange;
};
extern PlayerLoopHooks gPlayerLoopHooks;

// Where the frame's time went since the last presentation, in nanoseconds of the monotonic clock. The
// shell reads it when a frame is presented; the presentation then zeroes it.
struct PlayerLoopTimings
{
    int64_t fixedBehaviourUpdate;
    int64_t fixedPhysics;
    int64_t behaviourUpdate;
    int64_t delayedCalls;     // every delayed-call run but the end-of-frame one
    int64_t skinning;
    int64_t animation;
    int64_t render;           // the render step with the end-of-frame calls and presentation
    int32_t fixedStepCount;   // fixed steps of the last loop
};

// The engine's frame: time, finished loads, input, the fixed steps, the update lists, animation,
// particles, audio, skinning, messages for scripts, canvases, rendering and presentation, end-of-frame
// housekeeping. Main thread; not re-entrant (a nested call is reported and answers true at once).
// False when the frame was skipped because the graphics device is lost.
bool PlayerLoop(bool headless, bool render);
void PlayerRenderFrame(bool presentNow);
void PresentPendingFrame();
void FinishFramePresentation(bool frameReady);

const PlayerLoopTimings& GetPlayerLoopTimings();
int GetTargetFrameRate();
// Completed loops since the process started.
uint32_t GetPlayerLoopFrameCount();
