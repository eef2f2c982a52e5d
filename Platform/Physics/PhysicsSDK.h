#pragma once

// The physics kit's root object: its parameters, scenes and cooked meshes.

#include "Platform/Physics/CCDSkeleton.h"
#include "Platform/Physics/ClothMesh.h"
#include "Platform/Physics/ConvexMesh.h"
#include "Platform/Physics/HeightField.h"
#include "Platform/Physics/PhysicsTypes.h"
#include "Platform/Physics/Scene.h"
#include "Platform/Physics/TriangleMesh.h"

#include <memory>
#include <vector>

namespace physics
{
class PhysicsSDK
{
public:
    PhysicsSDK();
    ~PhysicsSDK();
    PhysicsSDK(const PhysicsSDK&) = delete;
    PhysicsSDK& operator=(const PhysicsSDK&) = delete;

    // kInvalidArgument for a number outside 0..kParameterCount-1 or a value that is not finite (also
    // reported).
    platform::Status SetParameter(int parameter, float value);
    float GetParameter(int parameter) const;

    Scene* CreateScene();
    void ReleaseScene(Scene& scene);
    size_t GetSceneCount() const { return m_Scenes.size(); }

    // Reports a refusal through the platform status sink.
    void Report(platform::StatusCode code, const char* message) const;

    // A mesh from cooked data; null (reported) when the stream holds no valid cooked mesh of the kind.
    [[nodiscard]] TriangleMesh* CreateTriangleMesh(Stream& stream);
    [[nodiscard]] ConvexMesh* CreateConvexMesh(Stream& stream);
    // kInvalidOperation (also reported) while a shape uses the mesh.
    platform::Status ReleaseTriangleMesh(TriangleMesh& mesh);
    platform::Status ReleaseConvexMesh(ConvexMesh& mesh);
    size_t GetTriangleMeshCount() const { return m_TriangleMeshes.size(); }
    size_t GetConvexMeshCount() const { return m_ConvexMeshes.size(); }

    // A cloth mesh from cooked data; null (reported) when the stream holds no valid cooked cloth mesh.
    [[nodiscard]] ClothMesh* CreateClothMesh(Stream& stream);
    // kInvalidOperation (also reported) while a cloth uses the mesh.
    platform::Status ReleaseClothMesh(ClothMesh& mesh);
    size_t GetClothMeshCount() const { return m_ClothMeshes.size(); }
    bool OwnsClothMesh(const ClothMesh* mesh) const;

    // A height field with a copy of the description's samples; null (reported) for an invalid
    // description.
    [[nodiscard]] HeightField* CreateHeightField(const HeightFieldDesc& desc);
    // kInvalidOperation (also reported) while a shape uses the field.
    platform::Status ReleaseHeightField(HeightField& field);
    size_t GetHeightFieldCount() const { return m_HeightFields.size(); }
    bool OwnsHeightField(const HeightField* field) const;

    // A CCD skeleton with a copy of the mesh; null (reported) for a mesh without triangles, a stride
    // below 12 bytes, a point that is not finite, an index past the points or a flag.
    [[nodiscard]] CCDSkeleton* CreateCCDSkeleton(const SimpleTriangleMesh& mesh);
    // kInvalidOperation (also reported) while a shape uses the skeleton.
    platform::Status ReleaseCCDSkeleton(CCDSkeleton& skeleton);
    size_t GetCCDSkeletonCount() const { return m_CCDSkeletons.size(); }
    bool OwnsCCDSkeleton(const CCDSkeleton* skeleton) const;

private:
    float m_Parameters[kParameterCount] = {};
    // Meshes outlive the scenes whose shapes use them: declared first, destroyed last.
    std::vector<std::unique_ptr<TriangleMesh>> m_TriangleMeshes;
    std::vector<std::unique_ptr<ConvexMesh>> m_ConvexMeshes;
    std::vector<std::unique_ptr<ClothMesh>> m_ClothMeshes;
    std::vector<std::unique_ptr<HeightField>> m_HeightFields;
    std::vector<std::unique_ptr<CCDSkeleton>> m_CCDSkeletons;
    std::vector<std::unique_ptr<Scene>> m_Scenes;
};
}
