/*
 * Keeps secrets by account in m_Secrets, in a secret service, or in both for a while, with m_Mutex
 * guarding the map and the file. Load comes first: it fills the map from the file and, given a
 * service, hands the entries over and deletes the file. Without a service the map is the working
 * copy, and a change to it rewrites the whole file through WriteLocked. Methods whose names end in
 * Locked need m_Mutex already held. StandardCredentialStore builds and loads a store for the
 * current container's path.
 */
#include "Platform/Host/CredentialStore.h"

#include "Platform/Base/StatusSink.h"
#include "Platform/Host/AppContainer.h"
#include "Platform/Host/SecretService.h"
#include "Platform/Host/StoreFile.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace host
{
constinit InstallSlot<CredentialStore> gCredentialStoreOverride;

namespace
{
// File layout: {"format": 1, "secrets": {"<account>": "<secret>"}}.
constexpr int kCredentialFormat = 1;
constexpr mode_t kCredentialFileMode = 0600;
constexpr mode_t kCredentialFolderMode = 0700;

// Guards the two variables below; each store has its own m_Mutex for its secrets.
std::mutex gCredentialMutex;
std::unique_ptr<CredentialStore> gCredentialStandard;
// Stores of earlier containers stay alive: a caller may still hold a reference.
std::vector<std::unique_ptr<CredentialStore>> gCredentialRetired;
} // namespace

CredentialStore::CredentialStore(std::string path, SecretService* service) : m_Path(std::move(path)), m_Service(service) {}

platform::Status CredentialStore::Load()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const platform::Status read = ReadFileLocked();
    // A file that could not be read ends here, so it is never moved or deleted.
    if (m_Service == nullptr || !read.IsOk())
        return read;
    return MoveFileIntoServiceLocked();
}

platform::Status CredentialStore::MoveFileIntoServiceLocked()
{
    // A missing file and one without entries both end here; the latter stays on disk.
    if (m_Secrets.empty())
        return platform::Status::Ok();
    // The map is not touched in this loop, so after a refusal halfway Get still finds the accounts
    // that were not moved.
    for (const auto& [account, secret] : m_Secrets)
    {
        const platform::Status stored = m_Service->Store(m_Path, account, secret);
        if (!stored.IsOk())
            return stored;  // the file stays, and is moved on a later start
    }
    // Reached only when the service has accepted every entry, so neither the map nor the file is
    // needed any more.
    m_Secrets.clear();
    if (unlink(m_Path.c_str()) != 0)
        return platform::Status(platform::StatusCode::kWriteFailed,
                                "cannot remove credentials " + m_Path + " after moving them: " + std::strerror(errno));
    return platform::Status::Ok();
}

platform::Status CredentialStore::ReadFileLocked()
{
    // Needed for a repeated Load: emplace below does not overwrite, so old values would win over
    // the file's.
    m_Secrets.clear();
    const StoreFileContents contents = ReadStoreFile(m_Path, kCredentialFormat, "secrets");
    if (!contents.found)
        return platform::Status::Ok();
    std::string problem = contents.problem;
    if (problem.empty())
    {
        for (const auto& [account, secret] : contents.entries.items())
        {
            // One value that is not a string rejects the whole file: the entries read before it
            // are dropped below.
            if (!secret.is_string())
            {
                problem = "bad entry for \"" + account + "\"";
                break;
            }
            m_Secrets.emplace(account, secret.get<std::string>());
        }
    }
    if (problem.empty())
        return platform::Status::Ok();
    m_Secrets.clear();
    return platform::Status(platform::StatusCode::kReadFailed, "cannot read credentials " + m_Path + ": " + problem);
}

std::optional<std::string> CredentialStore::Get(const std::string& account) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Service != nullptr)
    {
        platform::Status status;
        std::optional<std::string> secret = m_Service->Lookup(m_Path, account, status);
        // A failed lookup is reported here and not passed on; the caller gets whatever the map
        // holds, or nothing.
        if (!status.IsOk())
            PLATFORM_REPORT_STATUS(status);
        if (secret.has_value())
            return secret;
    }
    // A secret the service refused is kept for this run (and the file's, without a service).
    const auto it = m_Secrets.find(account);
    if (it == m_Secrets.end())
        return std::nullopt;
    return it->second;
}

bool CredentialStore::Has(const std::string& account) const
{
    // Get locks m_Mutex itself, so this branch must come before the lock below: a std::mutex
    // cannot be locked twice by one thread.
    if (m_Service != nullptr)
        return Get(account).has_value();
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Secrets.count(account) != 0;
}

platform::Status CredentialStore::Set(const std::string& account, const std::string& secret)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Service != nullptr)
    {
        const platform::Status stored = m_Service->Store(m_Path, account, secret);
        // Success erases the copy an earlier refusal may have left in the map; a refusal keeps the
        // secret there and still returns the error.
        if (stored.IsOk())
            m_Secrets.erase(account);
        else
            m_Secrets[account] = secret;
        return stored;
    }
    // The map changes before the write, so after a failed write the next successful one carries
    // this secret too.
    m_Secrets[account] = secret;
    return WriteLocked();
}

platform::Status CredentialStore::Remove(const std::string& account)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Service != nullptr)
    {
        m_Secrets.erase(account);
        return m_Service->Clear(m_Path, account);
    }
    // An account that was not there leaves the file as it is.
    if (m_Secrets.erase(account) == 0)
        return platform::Status::Ok();
    return WriteLocked();
}

platform::Status CredentialStore::WriteLocked()
{
    // The reason is taken from errno, so call this directly after the call that failed.
    auto fail = [this](const std::string& what) {
        return platform::Status(platform::StatusCode::kWriteFailed,
                                "cannot write credentials " + m_Path + ": " + what + ": " + std::strerror(errno));
    };
    // The folder is the user's alone, whatever made it before.
    const std::string folder = FolderHoldingFile(m_Path);
    // mkdir makes one level only: the parent folder must exist, which StandardCredentialStore
    // prepares by creating the container.
    if (mkdir(folder.c_str(), kCredentialFolderMode) != 0 && errno != EEXIST)
        return fail("make " + folder);
    if (chmod(folder.c_str(), kCredentialFolderMode) != 0)
        return fail("protect " + folder);

    nlohmann::json secrets = nlohmann::json::object();
    for (const auto& [account, secret] : m_Secrets)
        secrets[account] = secret;
    const nlohmann::json document = {{"format", kCredentialFormat}, {"secrets", std::move(secrets)}};
    // The replace handler writes U+FFFD for invalid UTF-8, where the default one would throw.
    const std::string text = document.dump(1, '\t', false, nlohmann::json::error_handler_t::replace);

    const std::string temporary = m_Path + ".tmp";
    // A temporary file left by a crash may have been made by someone else: start from a fresh one.
    unlink(temporary.c_str());
    // O_EXCL makes the open fail if the name has reappeared since the unlink, so the text never
    // goes into a file made elsewhere.
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kCredentialFileMode);
    if (fd < 0)
        return fail("open " + temporary);
    // The order matters: the mode is set before any secret is written, and the data is synced
    // before the file takes its final name.
    const bool written = fchmod(fd, kCredentialFileMode) == 0 && WriteWholeText(fd, text) && fsync(fd) == 0;
    if (const std::optional<std::string> failed = ReplaceFileByTemporary(fd, written, temporary, m_Path))
        return fail(*failed);
    return platform::Status::Ok();
}

std::string StandardCredentialStorePath()
{
    return CurrentAppContainer().GetLibraryPath() + "/Credentials/credentials.json";
}

CredentialStore& StandardCredentialStore()
{
    if (CredentialStore* installed = gCredentialStoreOverride.Get())
        return *installed;
    const std::string path = StandardCredentialStorePath();
    // Held until the store is loaded, so two first callers cannot build two stores for one path.
    std::lock_guard<std::mutex> lock(gCredentialMutex);
    if (gCredentialStandard != nullptr && gCredentialStandard->GetPath() == path)
        return *gCredentialStandard;
    if (gCredentialStandard != nullptr)
        gCredentialRetired.push_back(std::move(gCredentialStandard));
    // The store works in memory whatever the files allow; what they refuse is reported.
    const platform::Status made = CurrentAppContainer().Create();
    if (!made.IsOk())
        PLATFORM_REPORT_STATUS(made);
    gCredentialStandard = std::make_unique<CredentialStore>(path, SessionSecretService());
    const platform::Status loaded = gCredentialStandard->Load();
    if (!loaded.IsOk())
        PLATFORM_REPORT_STATUS(loaded);
    return *gCredentialStandard;
}
} // namespace host
