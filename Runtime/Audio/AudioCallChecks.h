#pragma once

// What the engine does with the answer of an audio library call that it has no other use for: a failure
// is reported through the engine's error report, the attempt followed by the library's text. Calls on
// channels treat StatusCode::kInvalidHandle as no failure: the channel finished or was stopped, which
// is how a channel ends.

#include "Platform/Audio/AudioTypes.h"

// True when the call succeeded; otherwise reports "<what> failed: <text>" against the object.
bool CheckAudioCall(const audio::Status& status, const char* what, int instanceID = 0);
// As CheckAudioCall, and true for a channel that no longer exists.
bool CheckChannelCall(const audio::Status& status, const char* what, int instanceID = 0);
