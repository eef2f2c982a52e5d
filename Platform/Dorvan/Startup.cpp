// Start-up of the runtime: the host's settings, the root domain and the check of the metadata file.

#include "Platform/Base/FileRead.h"
#include "Platform/Base/StatusSink.h"
#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/MetadataFile.h"
#include "Platform/Dorvan/RuntimeInternal.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace dorvan
{
namespace
{
// Filled by the dorvan_set_* functions. dorvan_start_runtime reads dataDirectory during the call,
// so a directory set afterwards has no effect on the metadata result until the runtime is started
// again.
struct Settings
{
    int unhandledExceptionPolicy = 0;
    std::vector<std::string> commandLine;
    std::string configurationDirectory;
    std::string dataDirectory;
};

Settings& GetSettings()
{
    static Settings settings;
    return settings;
}

// False until dorvan_start_runtime has stored a result; atomic so that other threads can ask while
// the start runs.
std::atomic<bool> gMetadataValid{false};

std::mutex& DomainMutex()
{
    static std::mutex mutex;
    return mutex;
}
Domain* gRootDomain = nullptr;

// The first call creates the domain and fixes its name; later calls return the same domain and
// ignore theirs. If dorvan_current_domain runs before dorvan_start_runtime, the start returns the
// domain already made under the other name.
Domain* CreateDomain(const char* name)
{
    std::lock_guard<std::mutex> lock(DomainMutex());
    if (!gRootDomain)
        gRootDomain = new Domain{name};
    return gRootDomain;
}

bool CheckMetadataFile(const std::string& directory)
{
    std::string path = directory + "/global-metadata.dat";
    std::string bytes;
    const platform::Status read = platform::ReadWholeFile(path, bytes);
    // A missing file is reported apart from one that exists but cannot be read, whose own status
    // code and text are passed on.
    if (read == platform::StatusCode::kNotFound)
    {
        ReportDiagnostic(platform::StatusCode::kNotFound, "Dorvan metadata file not found: " + path);
        return false;
    }
    if (!read.IsOk())
    {
        ReportDiagnostic(read.Code(), "Dorvan metadata file " + path + " could not be read: " + read.Text());
        return false;
    }
    std::string error;
    if (!ValidateMetadata(bytes, &error))
    {
        ReportDiagnostic(platform::StatusCode::kReadFailed, "Dorvan metadata " + path + " does not match this program: " + error);
        return false;
    }
    return true;
}
}  // namespace

void ReportDiagnostic(platform::StatusCode code, const std::string& message)
{
    platform::ReportStatus(platform::Status(code, message), "", 0);
}
}  // namespace dorvan

using namespace dorvan;

void dorvan_set_unhandled_exception_policy(int policy)
{
    GetSettings().unhandledExceptionPolicy = policy;
}

void dorvan_set_command_line(int argc, const char* const* argv)
{
    std::vector<std::string>& commandLine = GetSettings().commandLine;
    commandLine.clear();
    // A null argv leaves the list empty, and a null entry becomes an empty string so that the
    // later arguments keep their positions.
    for (int i = 0; argv && i < argc; ++i)
        commandLine.emplace_back(argv[i] ? argv[i] : "");
}

void dorvan_set_configuration_directory(const char* directory)
{
    GetSettings().configurationDirectory = directory ? directory : "";
}

void dorvan_set_data_directory(const char* directory)
{
    GetSettings().dataDirectory = directory ? directory : "";
}

// The heap comes first, before the domain, the main thread and the core library image. A failed
// metadata check does not stop the start: the domain is returned all the same, and the host learns
// the result from dorvan_runtime_metadata_valid.
DorvanDomain* dorvan_start_runtime(const char* rootDomainName)
{
    EnsureHeap();
    Domain* domain = CreateDomain(rootDomainName ? rootDomainName : "");
    ThreadAttachMain();
    GetCoreLibraryImage();
    const std::string& dataDirectory = GetSettings().dataDirectory;
    // With no data directory set, the check is skipped and the flag becomes false without a
    // diagnostic.
    gMetadataValid.store(!dataDirectory.empty() && CheckMetadataFile(dataDirectory));
    return domain;
}

bool dorvan_runtime_metadata_valid()
{
    return gMetadataValid.load();
}

DorvanDomain* dorvan_current_domain()
{
    return CreateDomain("DORVAN Root Domain");
}
