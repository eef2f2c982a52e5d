#pragma once

// What the OpenGL ES devices ask of the shell about their context (the shell's side of the boundary).

// The device never becomes invalid on this platform.
bool PlatformIsGfxDeviceValid();
// Sets *resetNeeded to false (a context is never lost here) and answers true.
bool PlatformCheckGfxDeviceReset(bool* resetNeeded);
// Any thread (the render thread): makes the main display's context current on the calling thread, or
// leaves it without one. A context is current on one thread at a time: the main thread releases it
// before another thread acquires it.
void GLESAcquireContextForThread();
void GLESReleaseContextForThread();
// An entry the devices call where the platform has nothing to do.
void PlatformGLESNoOpHook(void* argument);
