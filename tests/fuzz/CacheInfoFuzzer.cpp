// A download cache entry's "__info" and a cache folder's "__info" read from arbitrary bytes: a count
// larger than the lines present, odd numbers or no lines at all must end in a false answer or a list
// no longer than the file, never a fault or a list sized by the count.

#include "Runtime/DownloadCache/DownloadCache.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
std::string gFolder;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SilenceEngineReports();
    char folder[] = "/tmp/vorna-cache-info-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        std::abort();
    gFolder = folder;
    std::atexit([] {
        std::remove((gFolder + "/__info").c_str());
        std::remove(gFolder.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* file = std::fopen((gFolder + "/__info").c_str(), "wb");
    if (file == nullptr)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size)
        std::abort();
    std::fclose(file);

    int64_t time = 0;
    (void)DownloadCache::ReadInfoFile(gFolder, &time, nullptr);
    std::vector<std::string> names;
    if (DownloadCache::ReadInfoFile(gFolder, &time, &names))
    {
        size_t lines = 0;
        for (size_t i = 0; i < size; ++i)
            lines += data[i] == '\n';
        if (names.size() > lines + 1)
            std::abort();
    }
    uint64_t expiration = 0, oldest = 0;
    (void)DownloadCache::ReadFolderInfo(gFolder, &expiration, &oldest);
    return 0;
}
