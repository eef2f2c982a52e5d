/*
 * Serves managed code's requests for stored secrets by converting the strings to C++ and calling
 * the host's credential store. Reads and presence checks return the store's answer directly, while
 * set and delete pass their status through one helper that turns it into 1 or 0. The binding table
 * at the end exposes the functions to the scripting layer.
 */
#include "Runtime/Preferences/CredentialStoreInternalCalls.h"

#include "Platform/Host/CredentialStore.h"
#include "Runtime/Core/Utilities/LogAssert.h"

#include <optional>
#include <string>

namespace
{
bool CredentialWritten(const platform::Status& written)
{
    if (!written.IsOk())
        ReportError(("Credentials: " + written.Text()).c_str(), __LINE__);
    return written.IsOk();
}
} // namespace

ScriptingStringPtr KiruCredentials_CUSTOM_GetSecret(ScriptingStringPtr account)
{
    const std::optional<std::string> secret = host::StandardCredentialStore().Get(ScriptingStringToCpp(account));
    if (!secret)
        return nullptr;
    // The length comes from the stored string, so no terminator search decides where the secret
    // ends.
    return ScriptingStringNewWithLength(secret->data(), secret->size());
}

int32_t KiruCredentials_CUSTOM_SetSecret(ScriptingStringPtr account, ScriptingStringPtr secret)
{
    return CredentialWritten(host::StandardCredentialStore().Set(ScriptingStringToCpp(account), ScriptingStringToCpp(secret)))
               ? 1
               : 0;
}

int32_t KiruCredentials_CUSTOM_HasSecret(ScriptingStringPtr account)
{
    return host::StandardCredentialStore().Has(ScriptingStringToCpp(account)) ? 1 : 0;
}

int32_t KiruCredentials_CUSTOM_DeleteSecret(ScriptingStringPtr account)
{
    return CredentialWritten(host::StandardCredentialStore().Remove(ScriptingStringToCpp(account))) ? 1 : 0;
}

namespace
{
const InternalCallBinding kCredentialStoreCalls[] = {
#include "Runtime/Preferences/CredentialStoreInternalCalls.calls.inc"
};
} // namespace

// constinit forces compile-time initialisation, so the table is ready before any dynamic
// initialiser runs.
constinit const InternalCallBindings kCredentialStoreInternalCalls = kCredentialStoreCalls;
