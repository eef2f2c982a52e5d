#pragma once

// The stand-in's GPU: one thread for the process that runs committed command buffers and every GL call
// of the stand-in, in the order they were handed over, with a surfaceless EGL context made on first need.

#include <cstddef>
#include <functional>
#include <string>

namespace mtl::gpu
{
// Runs the task on the GPU thread (at once when called there) after everything handed over before it,
// and waits for it.
void RunSync(const std::function<void()>& task);
// Hands the task over without waiting.
void Post(std::function<void()> task);
// Hands over the deletion of a released object's GL object (any thread), counted until it has run.
void PostRelease(std::function<void()> task);
// Deletions handed over by PostRelease that have not run yet. Whoever tears down what the GPU thread's
// work uses (the engine's allocators, at shutdown) first waits for idle, after which this is 0.
size_t PendingReleaseCount();
// Whether the GPU thread has been started (nothing ran on it before otherwise).
bool Started();
bool OnGpuThread();

// On the GPU thread: makes the GL context when there is none yet; false when it cannot be made (the
// reason in GLFailure, reported once).
bool EnsureGL();
const std::string& GLFailure();
} // namespace mtl::gpu
