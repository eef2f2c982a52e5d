#pragma once

#include "Runtime/Animation/sorvik/BlobTransfer.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Serialize/MemoryCacher.h"

#include <string>

// Reading and writing the constant blob an animator asset owns in its chained allocator.
namespace animator_detail
{
    // A blob takes more room in memory than in the stream, but never this much more.
    constexpr uint64_t kMaximumMemoryPerStreamByte = 16;

    // Reads the root record and everything it points to into the allocator, which must hold no other blob.
    // The recorded size opens the first block only while it is plausible for the bytes left. On a failed
    // read or a constant the check refuses, the fault is reported against the asset, the allocator reset
    // and null returned.
    template<class T, class FindFault>
    T* ReadAssetConstant(BinaryReadTransfer& transfer, sorvik::memory::ChainedAllocator& allocator, uint64_t recordedSize, const char* fieldName,
                         const char* assetKind, const char* assetName, int instanceID, FindFault findFault)
    {
        allocator.Reset();
        BlockCachedReader& stream = transfer.GetCachedReader();
        const uint64_t bytesLeft = stream.GetRangeEnd() > stream.GetPosition() ? stream.GetRangeEnd() - stream.GetPosition() : 0;
        if (recordedSize <= kMaximumMemoryPerStreamByte * bytesLeft)
            allocator.AddBlock(recordedSize);
        T* constant = allocator.Construct<T>(alignof(T));
        sorvik::BlobReader reader(transfer, allocator);
        const char* fault = nullptr;
        if (constant == nullptr)
        {
            fault = "out of memory";
            T scratch;
            reader.Record(scratch, fieldName);
        }
        else
        {
            reader.Record(*constant, fieldName);
            fault = reader.HasFailed() ? "its data is truncated or corrupted" : findFault(*constant);
        }
        if (fault == nullptr)
            return constant;
        const std::string message = FormatToString("The %s '%s' cannot be loaded: %s.", assetKind, assetName, fault);
        LogDiagnostic(message.c_str(), 0, "", __LINE__, kLogModeCorruptData, instanceID, 0);
        allocator.Reset();
        return nullptr;
    }

    // Writes the constant, first giving a missing one a default root (and the allocator its first block of
    // the recorded size); null pointers met on the way receive default records. A failed allocation
    // writes a default constant from scratch memory so that the stream stays whole.
    template<class T>
    void WriteAssetConstant(BinaryWriteTransfer& transfer, sorvik::memory::ChainedAllocator& allocator, T*& constant, uint64_t recordedSize,
                            const char* fieldName)
    {
        if (constant == nullptr)
        {
            allocator.AddBlock(recordedSize);
            constant = allocator.Construct<T>(alignof(T));
        }
        if (constant != nullptr)
        {
            sorvik::BlobWriter writer(transfer, allocator);
            writer.Record(*constant, fieldName);
            return;
        }
        sorvik::memory::ChainedAllocator scratchAllocator(sorvik::memory::ChainedAllocator::kAssetBlockSize);
        T scratch;
        sorvik::BlobWriter writer(transfer, scratchAllocator);
        writer.Record(scratch, fieldName);
    }

    // The byte size the constant takes in the stream (0 when writing it failed).
    template<class T>
    uint32_t MeasureAssetConstant(sorvik::memory::ChainedAllocator& allocator, T& constant)
    {
        DynamicArray<uint8_t> buffer;
        MemoryCacheWriter cacher(buffer);
        BinaryWriteTransfer transfer;
        transfer.Init(0).InitWrite(cacher);
        sorvik::BlobWriter writer(transfer, allocator);
        writer.Record(constant, "constant");
        if (writer.HasFailed() || !transfer.GetCachedWriter().CompleteWriting())
            return 0;
        return static_cast<uint32_t>(buffer.Size());
    }
}
