#pragma once

#include "Runtime/Player/BehaviourManager.h"
#include "Runtime/Player/Component.h"
#include "Runtime/Player/PlayerClassList.h"

#include <cstdint>

// A component that can be switched on and off. It is registered (AddToManager has run and
// RemoveFromManager has not) exactly while it is enabled and its game object is active in the
// hierarchy, from its after-load step on. Derived classes decide where they register: the update lists
// or registries of their own.
class Behaviour : public Component
{
public:
    VORNA_ENGINE_CLASS(Behaviour)

    explicit Behaviour(MemoryLabel label) : Component(label) {}
    ~Behaviour() override {}
    int GetClassID() const override { return kClassID; }
    void PostLoad(int awakeMode) override;
    void Deactivate(int operation) override;

    // The operations the update lists call; the defaults do nothing.
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}

    virtual void SetEnabled(bool enabled);
    bool GetEnabled() const { return m_Enabled != 0; }
    bool IsAddedToManager() const { return m_AddedToManager; }
    // Registers or unregisters so that registration matches "enabled and active".
    void UpdateEnabledState(bool activeInHierarchy);

    static void AddToClassRegistry();
    static void RegisterClass();
    // The class hooks make and free the three update lists.
    static void InitializeClass();
    static void CleanupClass();

    DECLARE_OBJECT_TRANSFER()

protected:
    virtual void AddToManager() = 0;
    virtual void RemoveFromManager() = 0;

private:
    uint8_t m_Enabled = 1;
    bool m_AddedToManager = false;
};
