#pragma once

// The managed calls of the kit's credential store (KiruCredentials): remembered secrets in the host's
// protected store of the app container, never in the preferences. Accounts and secrets cross as UTF-8; a
// null account is the empty one. A write the store could not make durable is reported and answers 0.

#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingApi.h"

#include <cstdint>

// The secret, or null when the store holds none for the account.
ScriptingStringPtr KiruCredentials_CUSTOM_GetSecret(ScriptingStringPtr account);
int32_t KiruCredentials_CUSTOM_SetSecret(ScriptingStringPtr account, ScriptingStringPtr secret);
int32_t KiruCredentials_CUSTOM_HasSecret(ScriptingStringPtr account);
int32_t KiruCredentials_CUSTOM_DeleteSecret(ScriptingStringPtr account);

extern const InternalCallBindings kCredentialStoreInternalCalls;
