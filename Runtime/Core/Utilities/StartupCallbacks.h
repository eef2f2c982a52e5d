#pragma once

// Start-up and shutdown functions that engine source files register from their static initialisers.
// The player runs the start-up functions once at its first initialisation, in ascending order, and the
// shutdown functions once at its final shutdown, in exactly the reverse order.

typedef void (*StartupCallback)();

// A fixed table: registration happens before main, when no allocator may be ready yet. The storage is
// zero-initialised static data, so registering works whatever order static initialisers run in.
class StartupCallbackTable
{
public:
    enum { kCapacity = 40 };

    // Appends an entry; either function may be null. A registration past kCapacity is reported and
    // dropped. Answers whether the entry was added.
    bool Register(StartupCallback startup, StartupCallback shutdown, int order);
    // Sorts the entries by order (equal orders keep their registration order), then calls each start-up
    // function.
    void RunStartup();
    // Calls each shutdown function from the last entry of the sorted table to the first.
    void RunShutdown();

    int GetCount() const { return m_Count; }

private:
    struct Entry
    {
        int order;
        StartupCallback startup;
        StartupCallback shutdown;
    };

    int m_Count = 0;
    Entry m_Entries[kCapacity] = {};
};

// The process-wide table. The registrant (the address of the registering source file's static record)
// is not used.
void RegisterStartupAndShutdownCallbacks(const void* registrant, StartupCallback startup, StartupCallback shutdown,
                                         int order);
void RunStartupCallbacks();
void RunShutdownCallbacks();
