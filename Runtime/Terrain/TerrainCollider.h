#pragma once

// The collider of a terrain: one height-field shape over its terrain data's heightmap, placed at the game
// object's position (rotation and scale are ignored), and in play mode one static upright capsule per
// tree whose prototype carries a capsule collider. A heightmap that rebuilds its field makes the shapes
// of its colliders again.

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Terrain/TerrainClassList.h"

#include <vector>

class TerrainData;

class TerrainCollider : public Collider
{
public:
    VORNA_ENGINE_CLASS(TerrainCollider)

    explicit TerrainCollider(MemoryLabel label);
    ~TerrainCollider() override;
    int GetClassID() const override { return kClassID; }

    static void AddToClassRegistry();
    static void RegisterClass();
    static void InitializeClass();

    DECLARE_OBJECT_TRANSFER()

    bool SupportsMaterial() const override { return false; }
    void Create(Rigidbody* ignoreRigidbody) override;
    void ScaleChanged() override {}
    void CleanupShape() override;
    void TransformChanged(int changeMask) override;
    // The height field lies unturned at the game object's world position, on a body as on its own.
    bool ComputeLocalPose(Transform& collider, Transform& body, physics::Pose& pose) override;
    void SetStaticPose() override;
    // The tree actors go with the kit too.
    void ForgetShape() override;

    // A new reference makes the shape again; the same one changes nothing.
    void SetTerrainData(int instanceID);
    int GetTerrainDataID() const { return m_TerrainData.GetInstanceID(); }
    bool GetCreateTreeColliders() const { return m_CreateTreeColliders; }
    void SetCreateTreeColliders(bool create) { m_CreateTreeColliders = create; }
    const std::vector<physics::Shape*>& GetTreeShapes() const { return m_TreeShapes; }
    // 1 / the heightmap's world size per axis, as of the last shape made.
    const Vector3f& GetInverseSize() const { return m_InverseSize; }

    void CreateTreeColliders();

private:
    void ReleaseTreeColliders();
    void Unlink();

    PPtr<TerrainData> m_TerrainData;
    bool m_CreateTreeColliders = true;
    // The terrain data whose heightmap lists this collider (0: none).
    int m_LinkedTerrainData = 0;
    std::vector<physics::Shape*> m_TreeShapes;
    Vector3f m_InverseSize{1.0f, 1.0f, 1.0f};
};
