#pragma once

// Base of every particle system module. Modules keep no reference to their system: the core passes
// settings, run-time state, particle storage, index range and time step on every call.

class ParticleSystemModule
{
public:
    bool enabled = false;

    explicit ParticleSystemModule(bool enabledByDefault = false) : enabled(enabledByDefault) {}
    virtual ~ParticleSystemModule() = default;

    template<class TransferFunction>
    void TransferEnabled(TransferFunction& transfer)
    {
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
    }
};
