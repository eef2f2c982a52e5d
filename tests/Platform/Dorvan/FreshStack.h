#pragma once

#include <functional>

namespace dorvantest
{
// Runs body on a new thread attached to the runtime, on a stack mapped for it alone and unmapped when
// the thread ends. The collector scans the stacks of attached threads conservatively, the collecting
// thread's own included: a collection that marks a live object leaves its address in dead slots below
// the caller's frame, and a later collection called from the same frame covers those slots with its own
// frames and finds the address again. A stack that no earlier step used cannot hold such a copy (a
// std::thread may reuse a cached stack of an earlier thread). A test that expects a collection to free
// an object therefore makes, touches and collects it only on fresh stacks.
void RunOnFreshStack(const std::function<void()>& body);

// Zeroes the stack below the caller's frame. For steps that must run on the main thread (the finaliser
// pump): what they leave there is scanned when a later collection suspends the main thread, whose
// frames at that moment cover the same slots only in part (frames are larger under AddressSanitizer).
void ScrubStackBelowCaller();
}  // namespace dorvantest
