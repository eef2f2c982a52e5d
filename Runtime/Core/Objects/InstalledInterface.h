#pragma once

// An interface of a higher subsystem that the core calls, with the interface's own neutral behaviour
// until the subsystem installs its implementation at start-up. Define instances constinit, so that they
// answer from the first static initialiser on.
template<class Interface>
class InstalledInterface
{
public:
    // Null restores the neutral behaviour. The implementation must outlive its installation.
    void Install(Interface* implementation) { m_Installed = implementation; }
    Interface& Get() { return m_Installed != nullptr ? *m_Installed : m_Neutral; }

private:
    Interface m_Neutral;
    Interface* m_Installed = nullptr;
};
