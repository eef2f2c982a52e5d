#pragma once

// The audio library: a software mixer with channels, a tree of channel groups, DSP units on groups, a
// 64-bit mixer clock in output samples, scheduled starts and ends, 3D attributes with a rolloff callback,
// and output through the machine's audio device (SDL2) or into nothing (no-sound and offline outputs,
// whose mix the owner pulls with System::MixOffline).
//
// Threads: every call may come from any thread; one lock guards the mixer's state. The mixer runs on the
// device's thread (or the caller of MixOffline) and calls the rolloff callback and DSP read callbacks
// while it holds that lock; a call into the same system from inside such a callback is refused with
// StatusCode::kInvalidOperation instead of waiting for itself. A call that returns
// has taken effect for the next mixed block: after Channel::Stop returns, no callback sees that channel.
//
// Channels are handles: a channel that finished or was stopped answers StatusCode::kInvalidHandle to every
// call, also when its slot plays something else by then.

#include "Platform/Audio/AudioTypes.h"
#include "Platform/Audio/Channel.h"
#include "Platform/Audio/ChannelGroup.h"
#include "Platform/Audio/DSP.h"
#include "Platform/Audio/Reverb.h"
#include "Platform/Audio/Sound.h"
#include "Platform/Audio/System.h"
