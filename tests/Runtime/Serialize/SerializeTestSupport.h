#pragma once

#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Serialize/CacheBase.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// Collects every error report (message and mode flags) while it exists and keeps the console quiet.
class ReportRecorder
{
public:
    struct Report
    {
        std::string message;
        uint32_t mode;
    };

    ReportRecorder() : m_RecordReports(gLogEntryCallback, &Record), m_Silence(gConsolePrintCallback, &Silence)
    {
        Reports().clear();
    }

    const std::vector<Report>& Get() const { return Reports(); }
    size_t Count() const { return Reports().size(); }

private:
    static std::vector<Report>& Reports()
    {
        static std::vector<Report> reports;
        return reports;
    }
    static void Record(std::string& message, std::string&, std::string&, int, std::string&, int&, uint32_t mode, int)
    {
        Reports().push_back({message, mode});
    }
    static int Silence(int, const char*, va_list) { return 0; }

    ScopedInstall<LogEntryCallback> m_RecordReports;
    ScopedInstall<ConsolePrintCallback> m_Silence;
};

// A folder of its own for the test, removed with everything in it.
class TempFolder
{
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "serialize-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            m_Path = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        if (!m_Path.empty())
            std::filesystem::remove_all(m_Path, ignored);
    }
    std::string File(const char* name) const { return m_Path + "/" + name; }

private:
    std::string m_Path;
};

// Wraps a source and counts what the streams ask of it.
class CountingReader : public CacheReaderBase
{
public:
    explicit CountingReader(CacheReaderBase& inner) : inner(inner) {}

    void DirectRead(void* destination, uint64_t position, uint64_t size) override
    {
        directReads.push_back({position, size});
        inner.DirectRead(destination, position, size);
    }
    void LockCacheBlock(int block, uint8_t** begin, uint8_t** end) override
    {
        locks.push_back(block);
        ++pinned;
        inner.LockCacheBlock(block, begin, end);
    }
    void UnlockCacheBlock(int block) override
    {
        unlocks.push_back(block);
        --pinned;
        inner.UnlockCacheBlock(block);
    }
    uint64_t GetCacheSize() const override { return inner.GetCacheSize(); }
    std::string GetPathName() const override { return inner.GetPathName(); }
    uint64_t GetFileLength() const override { return inner.GetFileLength(); }

    struct Range
    {
        uint64_t position, size;
    };
    CacheReaderBase& inner;
    std::vector<Range> directReads;
    std::vector<int> locks;
    std::vector<int> unlocks;
    int pinned = 0;
};
