#pragma once

// The fuzz targets that run managed code keep its objects on the collector, not on the never-freeing
// arena that sanitized builds give the managed heap by default (Platform/Dorvan/Heap.cpp): on the arena
// every input's garbage stays for the rest of the run, and a long run ends on the fuzzer's memory limit.

#include "Platform/Dorvan/Runtime.h"

#include <cstdlib>
#include <vector>

namespace fuzz
{
// First thing in LLVMFuzzerInitialize, before the managed runtime starts (DORVAN_HEAP set by hand still
// chooses). The leak checker scans the C heap, not the collector's, so a native record that only a live
// managed object holds would look leaked after the input that made it: the fuzzer's leak check after
// each input is turned off, and the check at exit, which also scans a copy of what the collector holds,
// stays.
inline void UseManagedCollector(int* argc, char*** argv)
{
    setenv("DORVAN_HEAP", "gc", 0);
    static char noLeakCheckPerInput[] = "-detect_leaks=0";
    static std::vector<char*> arguments;
    arguments.assign(*argv, *argv + *argc);
    arguments.insert(arguments.begin() + 1, noLeakCheckPerInput);  // a later -detect_leaks still wins
    arguments.push_back(nullptr);
    *argc = static_cast<int>(arguments.size() - 1);
    *argv = arguments.data();
}

// Held for the length of one input: at its end the finalisers of the objects that collections found
// dead run (the player runs them once a frame), so that the next collections free them and what they held.
struct ManagedInput
{
    ManagedInput() = default;
    ManagedInput(const ManagedInput&) = delete;
    ManagedInput& operator=(const ManagedInput&) = delete;
    ~ManagedInput() { dorvan::RunPendingFinalizers(); }
};
}  // namespace fuzz
