#pragma once

#include <atomic>
#include <type_traits>

// The one way a higher subsystem installs itself into a lower one: the lower one owns a slot and calls
// through it; the higher one installs an implementation at start-up. T is an interface class (the slot
// holds a T*) or a function type (the slot holds a function pointer). The slot does not own what it
// holds, which must outlive its installation.
//
// A slot may have a neutral value that stands in while nothing is installed, so that callers need no
// null check; without one, Get answers null until something is installed. Define slots constinit, so
// that they answer from the first static initialiser on. Installing and reading are atomic: any thread
// may ask.
template<class T>
class InstallSlot
{
public:
    constexpr InstallSlot() = default;
    constexpr explicit InstallSlot(T* neutral) : m_Neutral(neutral) {}
    InstallSlot(const InstallSlot&) = delete;
    InstallSlot& operator=(const InstallSlot&) = delete;

    // Null restores the neutral value. Answers what was installed before (null for none).
    T* Install(T* implementation) { return m_Installed.exchange(implementation); }
    // The installed implementation, else the neutral value (null when the slot has none).
    T* Get() const
    {
        T* installed = m_Installed.load();
        return installed != nullptr ? installed : m_Neutral;
    }

private:
    std::atomic<T*> m_Installed{nullptr};
    T* const m_Neutral = nullptr;
};

// Installs into a slot for the lifetime of a scope, then puts back what was installed before. Tests use
// it instead of resetting slots by hand.
template<class T>
class ScopedInstall
{
public:
    ScopedInstall(InstallSlot<T>& slot, std::type_identity_t<T>* implementation)
        : m_Slot(slot), m_Previous(slot.Install(implementation))
    {
    }
    ~ScopedInstall() { m_Slot.Install(m_Previous); }
    ScopedInstall(const ScopedInstall&) = delete;
    ScopedInstall& operator=(const ScopedInstall&) = delete;

    // What was installed before this scope (null for none), for an implementation that passes calls on.
    T* Previous() const { return m_Previous; }

private:
    InstallSlot<T>& m_Slot;
    T* m_Previous;
};
