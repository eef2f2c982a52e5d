#pragma once

// How managed code calls a native implementation registered by name. Each call site keeps one
// InternalCall; it resolves the name on first use and caches the function until a registration
// changes what any name resolves to (a module or a test registering its own implementation after the
// call was first made):
//
//   static dorvan::InternalCall<float()> s_GetTime("VornaEngine.Time::get_time()");
//   float now = s_GetTime();
//
// A name that is not registered raises MissingMethodException naming the call instead of calling
// through null; the next call asks again.

#include <atomic>
#include <cstdint>

namespace dorvan
{
const void* ResolveInternalCall(const char* name);
const void* ResolveInternalCallOrRaise(const char* name);
// Counts the registrations that changed the registry; a cached resolution older than it is looked up again.
uint32_t InternalCallGeneration();

template<class Signature>
class InternalCall;

template<class R, class... A>
class InternalCall<R(A...)>
{
public:
    using Function = R (*)(A...);

    explicit constexpr InternalCall(const char* name) : m_Name(name) {}

    R operator()(A... arguments)
    {
        // The generation is read before resolving: a registration in between leaves the cache marked
        // as older, and the next call looks the name up again.
        const uint32_t generation = InternalCallGeneration();
        Function function = m_Function.load(std::memory_order_acquire);
        if (!function || m_Generation.load(std::memory_order_acquire) != generation)
        {
            function = reinterpret_cast<Function>(const_cast<void*>(ResolveInternalCallOrRaise(m_Name)));
            m_Function.store(function, std::memory_order_release);
            m_Generation.store(generation, std::memory_order_release);
        }
        return function(arguments...);
    }

    const char* Name() const { return m_Name; }

private:
    const char* m_Name;
    std::atomic<Function> m_Function{nullptr};
    std::atomic<uint32_t> m_Generation{0};
};
}  // namespace dorvan
