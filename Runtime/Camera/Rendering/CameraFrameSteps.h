#pragma once

// The camera subsystem's steps of the player's frame, for the application's player services.

#include "Runtime/Core/Utilities/InstallSlot.h"

// Waits for the frame's particle jobs; the particle module installs it while its class is registered.
using ParticleJobsSync = void();
extern InstallSlot<ParticleJobsSync> gSyncParticleJobs;

// After the late updates: the frame's particle jobs are waited for, then every renderer queued for an
// update refreshes its scene entry.
void UpdateQueuedRenderers();
// Early in a frame that renders: renderers seen last frame and not since are told they became invisible.
void NotifyInvisibleRenderers();
// The render step: cameras with a target texture, then the on-screen cameras.
void RenderAllCameras();
// After the frame's cameras: the renderers queued for this frame without a camera are destroyed.
void DestroySceneIntermediateRenderers();
