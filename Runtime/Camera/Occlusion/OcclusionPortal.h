#pragma once

#include "Runtime/Camera/CameraClassList.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Player/Component.h"
#include "Runtime/Serialize/ObjectTransfer.h"

// Marks a portal gate of the occlusion data; a closed portal blocks visibility through its gate.
class OcclusionPortal : public Component
{
public:
    VORNA_ENGINE_CLASS(OcclusionPortal)

    explicit OcclusionPortal(MemoryLabel label) : Component(label) {}
    ~OcclusionPortal() override {}
    int GetClassID() const override { return kClassID; }
    void PostLoad(int awakeMode) override;
    void Deactivate(int operation) override;

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

    void SetOpen(bool open);
    bool GetOpen() const { return m_Open; }
    // An inactive portal (or one without a game object) never blocks visibility.
    bool GetEffectiveOpen() const;
    int GetGateIndex() const { return m_GateIndex; }
    void SetGateIndex(int index) { m_GateIndex = index; }

private:
    bool m_Open = true;
    Vector3f m_Center{0.0f, 0.0f, 0.0f};
    Vector3f m_Size{1.0f, 1.0f, 1.0f};
    int m_GateIndex = -1;
};
