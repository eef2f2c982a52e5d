/*
 * Collects a plain body in memory blocks as it arrives, then builds the directory and checks the
 * CRC once the download has finished.
 */
#include "Runtime/Serialize/WebArchive/UncompressedFileStream.h"

#include <algorithm>

#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"

bool UncompressedFileStream::AddFile(const std::string& name, uint64_t start, uint64_t end)
{
    AddEntryIfStored(name, start, end, m_Blocks.GetBlocks());
    return true;
}

void UncompressedFileStream::DownloadFinished()
{
    // The directory must be parsed first, since CheckCRC walks its entries.
    ParseDirectory(false);
    CheckCRC();
}

void UncompressedFileStream::FeedDownloadedData(const uint8_t* data, size_t size)
{
    if (HasError())
        return;
    // The block array is sized on the first feed, not at construction.
    if (!m_Blocks.IsPrepared() && !m_Blocks.Prepare(m_ExpectedSize))
    {
        SetError(kBlockAllocationFailedError);
        return;
    }
    uint64_t position = GetProcessedSize();
    uint64_t received = position + size;
    if (received > m_ExpectedSize)
    {
        ReportError(FormatToString("Processing more than expected, %d < %d", int(m_ExpectedSize), int(received)).c_str(),
                    __LINE__);
        // The surplus data is dropped but still counted, so the processed size stays above the
        // expected one and later calls end here too. GetFirstBlock caps the count for this reason.
        m_BytesReceived.store(received, std::memory_order_release);
        return;
    }
    if (!m_Blocks.Store(position, data, size))
    {
        SetError(kBlockAllocationFailedError);
        return;
    }
    m_BytesReceived.store(received, std::memory_order_release);
}

const uint8_t* UncompressedFileStream::GetFirstBlock(size_t& storedBytes) const
{
    storedBytes = size_t(std::min(GetProcessedSize(), m_ExpectedSize));
    return storedBytes != 0 ? m_Blocks.GetFirstBlock() : nullptr;
}
