#pragma once

// How managed code calls a native implementation registered by name. Each call site keeps one
// InternalCall; it resolves the name on first use and caches the function:
//
//   static dorvan::InternalCall<float()> s_GetTime("VornaEngine.Time::get_time()");
//   float now = s_GetTime();
//
// A name that is not registered raises MissingMethodException naming the call instead of calling
// through null; the next call asks again.
//
// The runtime keeps each function by name, untyped; the tables that register the engine's calls do
// not compile where a stub's signature passes its values otherwise than the native function takes them
// (Platform/Dorvan/ManagedCallTypes.h), so the cast back here names the function's own shape.

#include <atomic>

namespace dorvan
{
const void* ResolveInternalCall(const char* name);
const void* ResolveInternalCallOrRaise(const char* name);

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
        Function function = m_Function.load(std::memory_order_acquire);
        if (!function)
        {
            function = reinterpret_cast<Function>(const_cast<void*>(ResolveInternalCallOrRaise(m_Name)));
            m_Function.store(function, std::memory_order_release);
        }
        return function(arguments...);
    }

    const char* Name() const { return m_Name; }

private:
    const char* m_Name;
    std::atomic<Function> m_Function{nullptr};
};
}  // namespace dorvan
