/*
 * Keeps the process-wide table of start-up and shutdown functions, with free functions that
 * forward to it. Registering only appends; RunStartup sorts the table and calls through it.
 * RunShutdown does no sorting and walks back through the order RunStartup left, so it relies on
 * that having run first.
 */
#include "Runtime/Core/Utilities/StartupCallbacks.h"

#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"

namespace
{
// constinit: filled by static initialisers of other files, so it must never be dynamically initialised.
constinit StartupCallbackTable gStartupCallbacks{};
}

bool StartupCallbackTable::Register(StartupCallback startup, StartupCallback shutdown, int order)
{
    if (m_Count >= kCapacity)
    {
        const std::string message =
            FormatToString("Too many start-up callbacks registered; the table holds %d entries", int(kCapacity));
        ReportError(message.c_str(), __LINE__);
        return false;
    }
    m_Entries[m_Count++] = Entry{ order, startup, shutdown };
    return true;
}

void StartupCallbackTable::RunStartup()
{
    if (m_Count == 0)
        return;

    // Insertion sort: stable, allocation-free, and the table is tiny.
    for (int i = 1; i < m_Count; ++i)
    {
        const Entry entry = m_Entries[i];
        int j = i;
        // The strict comparison stops at equal orders, which keeps the sort stable: 5, 2, 5
        // becomes 2, 5, 5 with the first 5 still ahead.
        for (; j > 0 && m_Entries[j - 1].order > entry.order; --j)
            m_Entries[j] = m_Entries[j - 1];
        m_Entries[j] = entry;
    }

    // m_Count is read on each pass, so an entry registered by a running start-up function is
    // called in this loop too, last and unsorted.
    for (int i = 0; i < m_Count; ++i)
    {
        if (m_Entries[i].startup)
            m_Entries[i].startup();
    }
}

void StartupCallbackTable::RunShutdown()
{
    for (int i = m_Count - 1; i >= 0; --i)
    {
        if (m_Entries[i].shutdown)
            m_Entries[i].shutdown();
    }
}

void RegisterStartupAndShutdownCallbacks(const void*, StartupCallback startup, StartupCallback shutdown, int order)
{
    gStartupCallbacks.Register(startup, shutdown, order);
}

void RunStartupCallbacks()
{
    gStartupCallbacks.RunStartup();
}

void RunShutdownCallbacks()
{
    gStartupCallbacks.RunShutdown();
}
