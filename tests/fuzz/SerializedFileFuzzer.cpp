// A serialized file read from a memory block list, as the files of a downloaded archive are read: the
// header and metadata, then every object of the table produced and filled from its bytes and
// destroyed again. Malformed input must end in an error report, never a fault.

#include "Runtime/Serialize/SerializedFile.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/SerializedFileFuzzing.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
// The block size of the memory reader; the last block holds only the input's remaining bytes, so
// that a read past the file's end is an overflow that the address sanitizer sees.
constexpr size_t kBlockSize = 102400;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SilenceEngineReports();
    fuzz::StartObjectModel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::vector<uint8_t>> storage;
    std::vector<uint8_t*> blocks;
    for (size_t offset = 0; offset < size || blocks.empty(); offset += kBlockSize)
    {
        const size_t count = std::min(kBlockSize, size - offset);
        storage.emplace_back(data + offset, data + offset + count);
        blocks.push_back(storage.back().data());
    }

    SerializedFile file;
    if (!file.InitializeReadFromMemory(blocks.data(), size, 0, 0))
        return 0;
    std::vector<int32_t> pathIDs;
    file.GetAllLoadableObjectIDs(pathIDs);
    for (int32_t pathID : pathIDs)
    {
        Object* object = nullptr;
        file.ReadObject(pathID, 0, kCreateObjectDefault, true, object);
        if (object != nullptr)
            DestroySingleObject(object);
    }
    return 0;
}
