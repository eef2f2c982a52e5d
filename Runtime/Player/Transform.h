#pragma once

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Player/Component.h"

#include <cstdint>
#include <vector>

// The hierarchy node of a game object: parent, ordered children and the local position, rotation and
// scale. Only what game objects need for activation and the one-transform repair is here.
class Transform : public Component
{
public:
    static constexpr int kClassID = 4;
    static const char* GetClassStringStatic() { return "Transform"; }

    // Bits of the change-flag byte.
    enum ChangeFlags : uint8_t
    {
        kPositionChanged = 1,
        kRotationChanged = 2,
        kScaleChanged = 8
    };

    explicit Transform(MemoryLabel label) : Component(label) {}
    ~Transform() override {}
    int GetClassID() const override { return kClassID; }

    Transform* GetParent() const { return m_Father.Get(); }
    // Sets the parent reference only; the parent's child list is the caller's.
    void SetParentInternal(Transform* parent) { m_Father = ImmediatePtr<Transform>(parent); }
    int GetChildCount() const { return static_cast<int>(m_Children.size()); }
    Transform* GetChild(int index) const { return m_Children[static_cast<size_t>(index)].Get(); }
    // The index of the child, or -1.
    int FindChildIndex(const Transform* child) const;
    void SetChildInternal(int index, Transform* child) { m_Children[static_cast<size_t>(index)] = ImmediatePtr<Transform>(child); }
    // Removes the child, keeping the order of the others.
    void RemoveChildInternal(int index);
    void AppendChildInternal(Transform* child) { m_Children.emplace_back(child); }
    void ClearChildrenInternal() { m_Children.clear(); }

    const Vector3f& GetLocalPosition() const { return m_LocalPosition; }
    const Quaternionf& GetLocalRotation() const { return m_LocalRotation; }
    const Vector3f& GetLocalScale() const { return m_LocalScale; }
    void SetLocalPositionInternal(const Vector3f& position) { m_LocalPosition = position; }
    void SetLocalRotationInternal(const Quaternionf& rotation) { m_LocalRotation = rotation; }
    void SetLocalScaleInternal(const Vector3f& scale) { m_LocalScale = scale; }

    uint8_t GetChangeFlags() const { return m_ChangeFlags; }
    void MarkChanged(uint8_t flags) { m_ChangeFlags |= flags; }
    // Whether a change of this transform is sent to the game object as a message.
    uint8_t GetSendsChangeMessage() const { return m_SendsChangeMessage; }
    void SetSendsChangeMessage(uint8_t value) { m_SendsChangeMessage = value; }

    // Reclassifies the scale after it changed (uniform, non-uniform).
    void UpdateScaleKind();
    bool HasUniformScale() const { return m_UniformScale; }

    static void AddToClassRegistry();
    static void RegisterClass();

private:
    ImmediatePtr<Transform> m_Father;
    std::vector<ImmediatePtr<Transform>> m_Children;
    Vector3f m_LocalPosition;
    Quaternionf m_LocalRotation;
    Vector3f m_LocalScale = Vector3f(1.0f, 1.0f, 1.0f);
    uint8_t m_ChangeFlags = 0;
    uint8_t m_SendsChangeMessage = 0;
    bool m_UniformScale = true;
};
