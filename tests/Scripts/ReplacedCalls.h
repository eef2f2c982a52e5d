#pragma once

// Managed calls that a suite replaces for its own tests.
//
// A call site binds the implementation it finds on its first call and keeps it for the rest of the
// process. An implementation that a test registers in its set-up is reached only when no earlier test
// has called the name yet; after one has, the call stays with what that test found. So a replaced call
// is registered once, before the runtime starts (RegisterReplacedCalls, called by the program's main
// after all its real registrations), as a forwarder: while a test holds a ScopedReplacement of its
// set, the forwarder calls the test's implementation, otherwise the one registered under the name
// before it (for a name without one it raises MissingMethodException, as an unregistered call does).
// Two sets may replace the same name: each forwarder passes on to the one registered before it.
//
//   const testcalls::ReplacedCalls kFieldCalls{
//       testcalls::Replace<&FieldTypedString>("VornaEngine.Input::get_inputString"),
//   };
//   class FieldTest : public testing::Test { testcalls::ScopedReplacement m_Calls{kFieldCalls}; };
//
// A real table registered after RegisterReplacedCalls would take the forwarders' places for every call
// site not yet bound, so the programs register their real tables before it, never in a fixture.

#include "Platform/Dorvan/Exceptions.h"
#include "Platform/Dorvan/InternalCall.h"
#include "Runtime/Scripting/EngineInternalCalls.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace testcalls
{
// One replaced name: its forwarder and the forwarder's state.
struct Replacement
{
    const char* name;
    const void* forwarder;
    const void** previous;
    std::atomic<bool>* active;
};

template<auto Implementation>
struct Forwarder;

template<class R, class... A, R (*Implementation)(A...)>
struct Forwarder<Implementation>
{
    static inline const char* name = nullptr;
    static inline const void* previous = nullptr;
    static inline std::atomic<bool> active{false};

    static R Call(A... arguments)
    {
        if (active.load(std::memory_order_acquire))
            return Implementation(arguments...);
        if (!previous)
            dorvan::RaiseMissingMethod(name);
        return reinterpret_cast<R (*)(A...)>(const_cast<void*>(previous))(arguments...);
    }
};

[[noreturn]] inline void Misused(const char* what, const char* name)
{
    std::fprintf(stderr, "replaced managed call %s: %s\n", name, what);
    std::abort();
}

// The implementation replaces the named call while its set is held.
template<auto Implementation>
Replacement Replace(const char* name)
{
    using F = Forwarder<Implementation>;
    if (F::name != nullptr && std::strcmp(F::name, name) != 0)
        Misused("one implementation replaces two names", name);
    F::name = name;
    return {name, reinterpret_cast<const void*>(&F::Call), &F::previous, &F::active};
}

class ReplacedCalls;

inline std::vector<const ReplacedCalls*>& Sets()
{
    static std::vector<const ReplacedCalls*> sets;
    return sets;
}

inline bool& Registered()
{
    static bool registered = false;
    return registered;
}

// A suite's replacements; made at namespace scope, before main registers them.
class ReplacedCalls
{
public:
    ReplacedCalls(std::initializer_list<Replacement> calls) : m_Calls(calls)
    {
        if (Registered())
            Misused("a set made after RegisterReplacedCalls", m_Calls.empty() ? "" : m_Calls.front().name);
        Sets().push_back(this);
    }
    ReplacedCalls(const ReplacedCalls&) = delete;
    ReplacedCalls& operator=(const ReplacedCalls&) = delete;

    const std::vector<Replacement>& Calls() const { return m_Calls; }
    void SetActive(bool active) const
    {
        for (const Replacement& call : m_Calls)
            call.active->store(active, std::memory_order_release);
    }

private:
    std::vector<Replacement> m_Calls;
};

// Registers the forwarders of every set, each in front of what its name was registered with.
inline void RegisterReplacedCalls()
{
    for (const ReplacedCalls* set : Sets())
    {
        for (const Replacement& call : set->Calls())
        {
            const void* current = dorvan::ResolveInternalCall(call.name);
            if (current == call.forwarder)
                continue;
            *call.previous = current;
            const InternalCallBinding binding{call.name, call.forwarder};
            RegisterInternalCalls({&binding, 1});
        }
    }
    Registered() = true;
}

// The set's implementations answer for the holder's lifetime (a test fixture's member).
class ScopedReplacement
{
public:
    explicit ScopedReplacement(const ReplacedCalls& calls) : m_Calls(calls)
    {
        if (!Registered())
            Misused("held before RegisterReplacedCalls", calls.Calls().empty() ? "" : calls.Calls().front().name);
        m_Calls.SetActive(true);
    }
    ~ScopedReplacement() { m_Calls.SetActive(false); }
    ScopedReplacement(const ScopedReplacement&) = delete;
    ScopedReplacement& operator=(const ScopedReplacement&) = delete;

private:
    const ReplacedCalls& m_Calls;
};
}  // namespace testcalls
