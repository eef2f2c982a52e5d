#pragma once

#include "Runtime/Scripting/EngineInternalCalls.h"

// The managed network calls: Network.Instantiate and Network.Destroy, and a view's remote calls (by mode,
// or to one player) with managed arguments.
extern const InternalCallBindings kNetworkInternalCalls;
