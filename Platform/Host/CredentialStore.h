#pragma once

// The app's protected store of secrets (remembered passwords), kept apart from the plain preferences.
// Where the desktop's secret service runs (SecretService.h), the store keeps its secrets there, filed
// under the store's path; a file left from a run without it is moved into the service and removed.
// Elsewhere (a headless machine) it is one file in the app container's Library
// ("Credentials/credentials.json") that only the user may read or write (folder 0700, file 0600), holding
// the secrets as they are given: the protection is then the file's ownership and mode alone. Every change
// is written at once, the file by atomic replacement (temporary file with the same mode, then rename), so
// a crash leaves the previous file whole. Thread-safe.

#include "Platform/Base/InstallSlot.h"
#include "Platform/Base/Status.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace host
{
class SecretService;

class CredentialStore
{
public:
    // With a secret service the secrets live in it; without, in the file at path.
    explicit CredentialStore(std::string path, SecretService* service = nullptr);

    // Reads the file. A missing file is an empty store. A file that cannot be read as a store leaves the
    // store empty and answers kReadFailed with the reason; the next write replaces it.
    [[nodiscard]] platform::Status Load();

    std::optional<std::string> Get(const std::string& account) const;
    bool Has(const std::string& account) const;
    // The secret is in the store at once; kWriteFailed, with the reason, when the file could not be written.
    [[nodiscard]] platform::Status Set(const std::string& account, const std::string& secret);
    [[nodiscard]] platform::Status Remove(const std::string& account);

    const std::string& GetPath() const { return m_Path; }
    bool KeptBySecretService() const { return m_Service != nullptr; }

private:
    platform::Status WriteLocked();
    platform::Status ReadFileLocked();
    platform::Status MoveFileIntoServiceLocked();

    const std::string m_Path;
    SecretService* const m_Service;
    mutable std::mutex m_Mutex;
    std::map<std::string, std::string> m_Secrets;
};

// The store of the current app container, opened on first use and again whenever the container changes.
// A store installed in gCredentialStoreOverride answers instead (tests use ScopedInstall).
CredentialStore& StandardCredentialStore();
// Where the current container keeps its store.
std::string StandardCredentialStorePath();

extern constinit InstallSlot<CredentialStore> gCredentialStoreOverride;
} // namespace host
