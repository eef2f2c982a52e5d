#pragma once

// A game object moved by the crowd: while enabled and a mesh is loaded (in play mode) the agent owns one
// crowd member, keeps its parameters in step with the serialized settings and the transform's scale,
// asks the crowd to move it to a destination and after each crowd step writes the simulated position and
// a turned heading back to the transform.

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Navigation/Core/NavStatus.h"
#include "Runtime/Navigation/NavigationClassList.h"
#include "Runtime/Player/Behaviour.h"
#include "Runtime/Serialize/ObjectTransfer.h"

#include <cstdint>

struct dtCrowdMemberParams;
class dtAgentCrowd;
class Transform;

class NavMeshAgent : public Behaviour
{
public:
    VORNA_ENGINE_CLASS(NavMeshAgent)

    enum StateBits : uint8_t
    {
        kUpdatePosition = 1,
        kUpdateRotation = 2,
        kArrived = 4,
        kHasDestination = 32
    };

    explicit NavMeshAgent(MemoryLabel label);
    // An agent freed while still listed leaves the crowd and the list, so neither keeps a freed pointer.
    ~NavMeshAgent() override;
    int GetClassID() const override { return kClassID; }
    void PostLoad(int awakeMode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;
    // Sized to what the game object shows.
    void ResetFromContext() override;

    static void AddToClassRegistry();
    static void RegisterClass();
    static void InitializeClass();

    DECLARE_OBJECT_TRANSFER()

    void CreateCrowdAgent();
    void RemoveCrowdAgent();
    void ReplaceOnMesh();
    bool SetDestination(const Vector3f& target);
    float GetRemainingDistance();
    void UpdateActiveAgentParameters();
    // The crowd parameters the agent's settings and scale make.
    void BuildCrowdParameters(dtCrowdMemberParams& params);

    // Stores the offset; in the crowd (and following the member) the transform moves so that its local
    // point (0, -offset, 0) stays on the member.
    void SetBaseOffset(float offset);
    // Switching on again while in the crowd moves the member to the transform's foot point.
    void SetUpdatePosition(bool on);

    bool IsInCrowd() const { return m_CrowdHandle != -1; }
    bool IsOnOffMeshLink();
    bool IsPathStale();
    bool HasPath();
    dtPolyHandle GetCurrentOffMeshConnection();
    void SetCurrentOffMeshConnection(dtPolyHandle handle);

    // The per-frame steps after the crowd's.
    void AfterCrowdUpdate();
    void SyncTransform(float dt);
    // Turns the cached heading towards the velocity's direction, at most the angular speed x dt.
    static float TurnHeading(float heading, const Vector3f& velocity, float angularSpeedDegrees, float dt);

    void OnTransformChanged(int mask);

    int& ManagerIndexSlot() { return m_ManagerIndex; }
    int GetManagerIndex() const { return m_ManagerIndex; }
    int GetCrowdHandle() const { return m_CrowdHandle; }
    dtPolyHandle GetTargetPolygon() const { return m_TargetPolygon; }
    uint8_t GetState() const { return m_State; }
    float GetCachedHeading() const { return m_CachedHeading; }

    float m_Radius;
    float m_Speed;
    float m_Acceleration;
    int32_t m_AvoidancePriority;
    float m_AngularSpeed;
    float m_StoppingDistance;
    bool m_AutoTraverseOffMeshLink;
    bool m_AutoBraking;
    bool m_AutoRepath;
    float m_Height;
    float m_BaseOffset;
    uint32_t m_WalkableMask;
    int32_t m_ObstacleAvoidanceType;

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    static dtAgentCrowd* Crowd();
    Transform* GetTransform() const;
    Vector3f FootPosition();

    int m_CrowdHandle = -1;
    int m_ManagerIndex = -1;
    dtPolyHandle m_TargetPolygon = dtPolyHandle(-1);
    Vector3f m_Destination;
    Vector3f m_RequestedDestination;
    float m_CachedHeading;
    uint8_t m_State = kUpdatePosition | kUpdateRotation;
};
