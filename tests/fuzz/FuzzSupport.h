#pragma once

// Shared by the fuzz targets and their seed generator.

#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz
{
// Every malformed input reports its fault through the engine's error report; the reports are the
// expected answer, and printing them would slow a run down many times.
inline void SilenceEngineReports()
{
    gLogEntryCallback.Install([](std::string&, std::string&, std::string&, int, std::string&, int&, uint32_t, int) {});
    gConsolePrintCallback.Install([](int, const char*, va_list) { return 0; });
}

// Reads an engine object from the input as the loader reads it from a file.
template<class T>
void ReadObject(T& object, const uint8_t* data, size_t size)
{
    DynamicArray<uint8_t> buffer;
    buffer.Assign(data, data + size);
    MemoryCacheReader cacher(buffer);
    BinaryReadTransfer transfer;
    transfer.GetCachedReader().InitRead(cacher, 0, size);
    object.TransferRead(transfer);
    transfer.GetCachedReader().End();
}

// The object's bytes as its write pass makes them; false when they could not be written.
template<class T>
bool WriteObject(T& object, DynamicArray<uint8_t>& bytes)
{
    MemoryCacheWriter cacher(bytes);
    BinaryWriteTransfer writer;
    writer.Init(0).InitWrite(cacher);
    object.TransferWrite(writer);
    return writer.GetCachedWriter().CompleteWriting();
}
}  // namespace fuzz
