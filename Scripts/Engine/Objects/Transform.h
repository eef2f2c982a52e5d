#pragma once

#include "Scripts/Engine/Math/Matrix4x4.h"
#include "Scripts/Engine/Objects/EngineObject.h"

namespace VornaEngine
{
// A game object's place in the hierarchy and in space. Values cross to the engine by reference.
class Transform : public Component
{
    DORVAN_CLASS(Transform)
public:
    Vector3 GetPosition();
    void SetPosition(Vector3 value);
    Vector3 GetLocalPosition();
    void SetLocalPosition(Vector3 value);
    Quaternion GetRotation();
    void SetRotation(Quaternion value);
    Quaternion GetLocalRotation();
    void SetLocalRotation(Quaternion value);
    Vector3 GetLocalScale();
    void SetLocalScale(Vector3 value);
    Vector3 GetLossyScale();
    Matrix4x4 GetWorldToLocalMatrix();
    Matrix4x4 GetLocalToWorldMatrix();
    // The world rotation applied to (0, 0, 1).
    Vector3 GetForward();

    Vector3 TransformDirection(Vector3 direction);
    Vector3 InverseTransformDirection(Vector3 direction);
    Vector3 TransformPoint(Vector3 position);
    Vector3 TransformPoint(float x, float y, float z) { return TransformPoint(Vector3(x, y, z)); }
    Vector3 InverseTransformPoint(Vector3 position);

    // Null at the root.
    Transform* GetParentInternal();
    Transform* GetParent() { return GetParentInternal(); }
    // Keeps the world placement; a rect transform gets a warning first (its layout wants SetParent).
    void SetParent(Transform* parent);
    void SetParentInternal(Transform* parent);
    void SetParent(Transform* parent, bool worldPositionStays);
    // The one-argument SetParent of scripts: keeps the world placement and never warns.
    void SetParentKeepingWorld(Transform* parent) { SetParent(parent, true); }
    void SetAsFirstSibling();
    // A "/"-separated path of child names; null when nothing matches.
    Transform* Find(dorvan::String* name);
    bool GetHasChanged();
    void SetHasChanged(bool value);
    int32_t GetChildCount();
    int32_t GetChildCountByCall();
    // An index outside the children raises the engine exception.
    Transform* GetChild(int32_t index);
    class ChildEnumerator* GetEnumerator();
};

// Re-reads the child count at every step, so children destroyed meanwhile end the walk early.
class ChildEnumerator : public dorvan::Object
{
    DORVAN_CLASS(ChildEnumerator)
public:
    Transform* m_Outer;
    int32_t m_CurrentIndex;

    void Ctor(Transform* outer)
    {
        m_Outer = outer;
        m_CurrentIndex = -1;
    }
    bool MoveNext();
    dorvan::Object* GetCurrent() { return dorvan::NullCheck(m_Outer)->GetChild(m_CurrentIndex); }
    void Reset() { m_CurrentIndex = -1; }
};
}  // namespace VornaEngine
