#pragma once

// A game object that agents steer around: a cylinder in the crowd simulation while enabled, in play mode
// and with a mesh loaded. (A carving obstacle is cut out of the mesh instead and is no crowd obstacle.)

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Navigation/NavigationClassList.h"
#include "Runtime/Player/Behaviour.h"
#include "Runtime/Serialize/ObjectTransfer.h"

#include <cstdint>

class Transform;

class NavMeshObstacle : public Behaviour
{
public:
    VORNA_ENGINE_CLASS(NavMeshObstacle)

    enum ChangeBits
    {
        kPositionChanged = 1,
        kRotationChanged = 2,
        kScaleChanged = 4,
        kForced = 8
    };

    explicit NavMeshObstacle(MemoryLabel label);
    ~NavMeshObstacle() override;
    int GetClassID() const override { return kClassID; }
    void PostLoad(int awakeMode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;
    // Sized to what the game object shows.
    void ResetFromContext() override;
    // The game object's rigidbody reports velocity changes.
    uint32_t GetCallbackMask() const override { return 32; }

    static void AddToClassRegistry();
    static void RegisterClass();
    static void InitializeClass();

    DECLARE_OBJECT_TRANSFER()

    void SetRadius(float value);
    void SetHeight(float value);
    void AddToCrowd();
    void RemoveFromCrowd();
    // Marks the obstacle for the next carving update (a mesh load or a mode change).
    void ForceCarveUpdate() { m_ChangeBits |= kForced; }
    // Enters or leaves the manager's carving (leaving or entering the crowd) as "m_Carve" says.
    void UpdateCarveState();
    // True when the obstacle moved, turned or changed scale by more than its move threshold since its last
    // carve (or a carve is forced).
    bool NeedsCarveUpdate();
    // The carving box (the transform's matrix and the half extents); records the transform for the next
    // comparison and clears the change bits.
    void ComputeCarveShape(Matrix4x4f& boxToWorld, Vector3f& halfExtents);
    int& CarvingIndexSlot() { return m_CarvingIndex; }
    int GetCarvingIndex() const { return m_CarvingIndex; }
    void OnTransformChanged(int mask);
    void OnVelocityChanged(const Vector3f& velocity);

    bool IsInCrowd() const { return m_CrowdHandle != -1; }
    int GetCrowdHandle() const { return m_CrowdHandle; }
    int& ManagerIndexSlot() { return m_ManagerIndex; }
    int GetManagerIndex() const { return m_ManagerIndex; }
    int GetChangeBits() const { return m_ChangeBits; }
    const Vector3f& GetVelocity() const { return m_Velocity; }

    float m_Radius;
    float m_Height;
    float m_MoveThreshold;
    bool m_Carve;

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    Transform* GetTransform() const;
    // The cylinder scaled by the transform's lossy scale.
    void ScaledShape(float& radius, float& height) const;
    void SendShape();
    void SendPosition();

    int m_ManagerIndex = -1;
    int m_CrowdHandle = -1;
    Vector3f m_Velocity;
    int m_ChangeBits = kForced;
    int m_CarvingIndex = -1;
    // The transform at the last carve.
    Vector3f m_CarvedPosition;
    Quaternionf m_CarvedRotation;
    Vector3f m_CarvedScale;
    float m_CarvedExtentsSqr = 0.0f;
};
