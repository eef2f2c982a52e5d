/*
 * Each recorder links itself in front of the previously active one, and the static sink function
 * appends to whichever is in front. One mutex shared by all recorders guards that link and the
 * report lists. Queries work on a copy taken under the lock, so reports arriving meanwhile do not
 * disturb them.
 */
#pragma once

// Records what the platform stand-ins report through the platform status sink while the recorder lives,
// instead of passing it on. Recorders nest (the innermost one records); reports may come from any thread.

#include "Platform/Base/StatusSink.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

class StatusRecorder
{
public:
    using Report = std::pair<platform::StatusCode, std::string>;

    // The sink goes in before s_Active is set; a report in between goes to the outer recorder, or
    // is dropped without one.
    StatusRecorder() : m_Install(platform::gStatusSink, &Record)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        m_Previous = s_Active;
        s_Active = this;
    }
    ~StatusRecorder()
    {
        // Recorders must go in reverse order of creation, or s_Active could end up pointing at a
        // destroyed one.
        std::lock_guard<std::mutex> lock(Mutex());
        s_Active = m_Previous;
    }
    StatusRecorder(const StatusRecorder&) = delete;
    StatusRecorder& operator=(const StatusRecorder&) = delete;

    std::vector<Report> Reports() const
    {
        std::lock_guard<std::mutex> lock(Mutex());
        return m_Reports;
    }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        // Reports() locks the non-recursive mutex itself, so it must not be held here.
        for (const Report& report : Reports())
            texts.push_back(report.second);
        return texts;
    }
    size_t Count() const { return Reports().size(); }
    bool Contains(const std::string& fragment) const
    {
        for (const Report& report : Reports())
            if (report.second.find(fragment) != std::string::npos)
                return true;
        return false;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        m_Reports.clear();
    }

private:
    static std::mutex& Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static void Record(const platform::Status& status, const char*, int)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        if (s_Active != nullptr)
            s_Active->m_Reports.emplace_back(status.Code(), status.Text());
    }

    static inline StatusRecorder* s_Active = nullptr;
    ScopedInstall<platform::StatusSink> m_Install;
    StatusRecorder* m_Previous = nullptr;
    std::vector<Report> m_Reports;
};
