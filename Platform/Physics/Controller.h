#pragma once

// Character controllers: upright capsules that a scene does not simulate but that move by sweeping
// through it, sliding along what they meet, climbing steps up to the step offset and refusing slopes
// steeper than their limit. Each controller owns a kinematic actor in its scene with its capsule as the
// only shape, so bodies and queries see it. A manager makes and releases them; release the controllers
// before their scenes.

#include "Platform/Physics/PhysicsTypes.h"

#include <memory>
#include <vector>

namespace physics
{
class Controller;
class ControllerManager;

// Positions of controllers are kept in doubles.
struct ExtendedVec3
{
    double x = 0.0, y = 0.0, z = 0.0;
};

// The result bits of a move.
enum ControllerCollisionFlag : uint32_t
{
    kControllerCollisionSides = 1,
    kControllerCollisionUp = 2,
    // Something below the capsule stopped it.
    kControllerCollisionDown = 4,
};

struct ControllerShapeHit
{
    Controller* controller = nullptr;
    Shape* shape = nullptr;
    // Where the capsule touched the shape, and the shape's normal there.
    ExtendedVec3 worldPosition;
    Vec3 worldNormal;
    // The move's unit direction and length.
    Vec3 direction;
    float length = 0.0f;
};

struct ControllersHit
{
    Controller* controller = nullptr;
    Controller* other = nullptr;
};

// Called during a move, once per shape or controller the move touched; the answers are reserved and
// should be 0.
class ControllerHitReport
{
public:
    virtual ~ControllerHitReport() = default;
    virtual uint32_t OnShapeHit(const ControllerShapeHit& hit) = 0;
    virtual uint32_t OnControllerHit(const ControllersHit& hit) = 0;
};

struct CapsuleControllerDesc
{
    // The capsule's centre.
    ExtendedVec3 position;
    // Only 1, the y axis, is supported.
    int upDirection = 1;
    // The cosine of the steepest walkable slope, 0-1; 0 lets every slope be walked.
    float slopeLimit = 0.707f;
    // The gap kept between the capsule and what it touches.
    float skinWidth = 0.1f;
    // The highest step climbed without a walkable slope.
    float stepOffset = 0.5f;
    ControllerHitReport* hitReport = nullptr;
    uint32_t interactionFlag = 0;
    void* userData = nullptr;
    float radius = 0.5f;
    // The cylinder's height between the end spheres' centres.
    float height = 1.0f;
    int climbingMode = 0;
};

class Controller
{
public:
    void* userData = nullptr;

    // Sweeps the capsule by the displacement against the shapes of the groups in activeGroups (bit per
    // group). Horizontal steps shorter than minDistance are not taken. The filtered position follows the
    // raw one by `sharpness` (1 = at once). Answers the ControllerCollisionFlag bits.
    uint32_t Move(const Vec3& displacement, uint32_t activeGroups, float minDistance, float sharpness = 1.0f);
    // Teleports the capsule's centre (raw and filtered).
    void SetPosition(const ExtendedVec3& position);
    ExtendedVec3 GetPosition() const { return m_Position; }
    ExtendedVec3 GetFilteredPosition() const { return m_FilteredPosition; }
    // The scene's shapes may have changed since the last move.
    void ReportSceneChanged();
    Actor& GetActor() const { return *m_Actor; }
    Scene& GetScene() const { return *m_Scene; }
    // Off: moves pass through everything and report nothing.
    void SetCollision(bool enabled) { m_Collision = enabled; }
    bool GetCollision() const { return m_Collision; }
    float GetRadius() const { return m_Desc.radius; }
    float GetHeight() const { return m_Desc.height; }
    // Refused (reported) when not finite or not positive (radius) or negative (height).
    void SetRadius(float radius);
    void SetHeight(float height);
    float GetSlopeLimit() const { return m_Desc.slopeLimit; }
    float GetStepOffset() const { return m_Desc.stepOffset; }
    float GetSkinWidth() const { return m_Desc.skinWidth; }

    ~Controller();

private:
    friend class ControllerManager;
    struct Native;
    struct Attempt;
    Controller(ControllerManager& manager, Scene& scene, Actor& actor, const CapsuleControllerDesc& desc);
    void UpdateCapsule();
    Attempt Try(const Vec3& displacement, uint32_t activeGroups, float minDistance, bool stepUp);

    ControllerManager* m_Manager;
    Scene* m_Scene;
    Actor* m_Actor;
    CapsuleControllerDesc m_Desc;
    ExtendedVec3 m_Position;
    ExtendedVec3 m_FilteredPosition;
    bool m_Collision = true;
    std::unique_ptr<Native> m_Native;
};

class ControllerManager
{
public:
    ControllerManager();
    ~ControllerManager();
    ControllerManager(const ControllerManager&) = delete;
    ControllerManager& operator=(const ControllerManager&) = delete;

    // Null (reported) for an invalid description.
    Controller* CreateController(Scene& scene, const CapsuleControllerDesc& desc);
    // Also releases the controller's actor.
    void ReleaseController(Controller& controller);
    size_t GetControllerCount() const { return m_Controllers.size(); }
    Controller* GetController(size_t index) const { return m_Controllers[index].get(); }
    // The controller whose actor this is, or null.
    Controller* FindController(const Actor& actor) const;

private:
    std::vector<std::unique_ptr<Controller>> m_Controllers;
};
}
