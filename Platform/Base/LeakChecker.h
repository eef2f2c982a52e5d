#pragma once

// Telling the leak checker of sanitized builds what a third-party library keeps when our use of it is
// right and nothing of ours can free the memory. Everything here compiles to nothing elsewhere.

#if defined(__SANITIZE_ADDRESS__)
#define VORNA_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define VORNA_LEAK_CHECKER 1
#endif
#endif

#if defined(VORNA_LEAK_CHECKER)
#include <sanitizer/lsan_interface.h>
#endif

namespace platform
{
// While one lives, what this thread allocates is never reported as leaked (it is still freed as usual).
// Keep its scope to the one library call that leaks, and say in a comment what leaks and why.
class ScopedLeakCheckerIgnore
{
public:
#if defined(VORNA_LEAK_CHECKER)
    ScopedLeakCheckerIgnore() { __lsan_disable(); }
    ~ScopedLeakCheckerIgnore() { __lsan_enable(); }
#else
    ScopedLeakCheckerIgnore() {}
#endif
    ScopedLeakCheckerIgnore(const ScopedLeakCheckerIgnore&) = delete;
    ScopedLeakCheckerIgnore& operator=(const ScopedLeakCheckerIgnore&) = delete;
};
}  // namespace platform
