#pragma once

// The callback queue of the scripts' social platform. A platform completion that ends in a trigger or a
// plain result appends an entry {static method name of the managed GameCenterPlatform class, code}; the
// player loop delivers one entry a frame on the main thread (DeliverQueuedGameCenterCallback). The
// entries that fill the managed caches, and the array results, do not come here: the completion invokes
// them at once on its own thread (InvokeGameCenterPlatform, GcLeaderboard.h), attached to the managed
// runtime when it is not the main thread.

#include <cstddef>
#include <cstdint>

// The code of an entry whose method is invoked without an argument.
constexpr int32_t kGameCenterCallWithoutArgument = -1000;

struct GameCenterCallbackEntry
{
    const char* methodName;  // static text
    int32_t code;
};

// Appends an entry under the queue's mutex; any thread.
void QueueGameCenterCallback(const char* methodName, int32_t code);
// Main thread: invokes the front entry's method (with the code as one 32-bit int, or without argument for
// kGameCenterCallWithoutArgument) while holding the queue's recursive mutex, then removes the entry;
// false when the queue is empty.
bool DeliverQueuedGameCenterCallback();
size_t QueuedGameCenterCallbackCount();
// Drops every queued entry without invoking it.
void ClearGameCenterCallbacks();
