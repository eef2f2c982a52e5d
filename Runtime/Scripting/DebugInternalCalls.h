#pragma once

// The native side of the managed debug log.

#include "Platform/Dorvan/DorvanApi.h"

#include <cstdint>

// The managed call "VornaEngine.Debug::Internal_Log": one log entry with the message (null logs the
// empty message) as a script log (level 0), a script warning (level 1) or a script error (any other
// level), with the context engine object's instance ID (0 for null) as the entry's object.
void Debug_CUSTOM_Internal_Log(int32_t level, DorvanString* message, DorvanObject* context);
