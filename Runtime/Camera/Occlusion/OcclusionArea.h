/*
 * Declares a component that hands out a box and a flag through const getters. It declares no
 * setters, so the in-class initialisers hold until the object transfer or ResetToDefaults puts
 * other values in.
 */
#pragma once

#include "Runtime/Camera/CameraClassList.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Player/Component.h"
#include "Runtime/Serialize/ObjectTransfer.h"

// The box of a region for the offline occlusion computation; nothing at run time.
class OcclusionArea : public Component
{
public:
    VORNA_ENGINE_CLASS(OcclusionArea)

    explicit OcclusionArea(MemoryLabel label) : Component(label) {}
    ~OcclusionArea() override {}
    int GetClassID() const override { return kClassID; }
    void ResetToDefaults() override;

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

    const Vector3f& GetSize() const { return m_Size; }
    const Vector3f& GetCenter() const { return m_Center; }
    bool IsViewVolume() const { return m_IsViewVolume; }

private:
    // One unit along each axis, so a freshly constructed area is not empty.
    Vector3f m_Size{1.0f, 1.0f, 1.0f};
    Vector3f m_Center{0.0f, 0.0f, 0.0f};
    bool m_IsViewVolume = true;
};
