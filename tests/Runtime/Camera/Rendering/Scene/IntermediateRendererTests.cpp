#include "tests/Runtime/Camera/CameraTestSupport.h"

#include "Runtime/Camera/Rendering/Scene/IntermediateRenderer.h"
#include "Runtime/Player/ObjectDestruction.h"

#include <gtest/gtest.h>

namespace
{
class CountingCameraRenderer : public CameraRenderer
{
public:
    void Render(Camera& camera, CullResults& results, int) override
    {
        std::vector<BaseRenderer*> seen;
        for (const VisibleNode& node : results.nodes)
            seen.push_back(node.renderer);
        perCamera.push_back(seen);
    }
    std::vector<std::vector<BaseRenderer*>> perCamera;
};

class IntermediateRendererTest : public CameraSceneTest
{
protected:
    static Matrix4x4f At(const Vector3f& position)
    {
        Matrix4x4f matrix;
        matrix.SetTranslate(position);
        return matrix;
    }
    CountingCameraRenderer recorder;
    ScopedInstall<CameraRenderer> installed{gCameraRenderer, &recorder};
};

TEST_F(IntermediateRendererTest, BadSubmeshAndLayerFallBackToZero)
{
    MeshIntermediateRenderer* renderer =
        DrawMeshIntermediate(At(Vector3f(0, 0, 5)), Quad(), PPtr<Material>(), 40, true, true, 7, nullptr);
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->GetSubsetIndex(0), 0);
    EXPECT_EQ(renderer->GetLayer(), 0);
    EXPECT_EQ(renderer->GetRendererType(), kRendererIntermediate);
    EXPECT_FLOAT_EQ(renderer->GetTransformInfo().worldAABB.m_Center.z, 5.0f);
    EXPECT_EQ(Scene().GetIntermediateRenderers().GetCount(), 1);
    Scene().ClearIntermediateRenderers();
    EXPECT_EQ(Scene().GetIntermediateRenderers().GetCount(), 0);
}

// Each kind of renderer comes from its own pool of blocks: the next one made takes the block of the one
// destroyed last, and the two kinds never share blocks.
TEST_F(IntermediateRendererTest, RenderersAreBlocksOfTheirKindsPool)
{
    const AABB bounds = Quad()->GetBounds();
    MeshIntermediateRenderer* plain =
        DrawMeshIntermediate(At(Vector3f(0, 0, 5)), Quad(), PPtr<Material>(), 0, true, true, 0, nullptr);
    MeshIntermediateRendererWithDistanceSortingOrder* sorted = DrawMeshIntermediateWithSortingOrder(
        At(Vector3f(0, 0, 5)), Quad(), 3, bounds, PPtr<Material>(), 0, true, true, 0, nullptr);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(sorted, nullptr);
    Scene().ClearIntermediateRenderers();
    EXPECT_EQ(DrawMeshIntermediateWithSortingOrder(At(Vector3f(0, 0, 5)), Quad(), 3, bounds, PPtr<Material>(), 0, true,
                                                   true, 0, nullptr),
              sorted);
    EXPECT_EQ(DrawMeshIntermediate(At(Vector3f(0, 0, 5)), Quad(), PPtr<Material>(), 0, true, true, 0, nullptr), plain);
    Scene().ClearIntermediateRenderers();
}

TEST_F(IntermediateRendererTest, CameraListsAreSeenByTheirCameraOnlyAndGoAfterItRendered)
{
    Camera& first = MakeCamera(Vector3f(0, 0, 0), 0.0f);
    Camera& second = MakeCamera(Vector3f(0, 0, 0), 1.0f);
    BaseRenderer* own = DrawMeshIntermediate(At(Vector3f(0, 0, 5)), Quad(), PPtr<Material>(), 0, true, true, 0, &first);
    BaseRenderer* shared = DrawMeshIntermediate(At(Vector3f(1, 0, 5)), Quad(), PPtr<Material>(), 0, true, true, 0, nullptr);
    GetRenderManager().RenderCameras();
    ASSERT_EQ(recorder.perCamera.size(), 2u);
    EXPECT_EQ(recorder.perCamera[0], (std::vector<BaseRenderer*>{shared, own}));
    EXPECT_EQ(recorder.perCamera[1], (std::vector<BaseRenderer*>{shared}));
    EXPECT_EQ(first.GetIntermediateRenderers().GetCount(), 0);
    EXPECT_EQ(second.GetIntermediateRenderers().GetCount(), 0);
    Scene().ClearIntermediateRenderers();
}

TEST_F(IntermediateRendererTest, DestroyedMeshDrawsNothing)
{
    Mesh* mesh = Produce<Mesh>();
    const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    mesh->SetVertices(positions, 3);
    const uint16_t indices[3] = {0, 1, 2};
    mesh->SetTriangles(indices, 3, 0, kPrimitiveTriangles, kIndices16Bit);
    MeshIntermediateRenderer* renderer =
        DrawMeshIntermediate(At(Vector3f(0, 0, 5)), mesh, PPtr<Material>(), 0, true, true, 0, nullptr);
    DestroyObjectImmediate(mesh);
    EXPECT_EQ(renderer->GetMesh(), nullptr);
    const size_t before = device.GetCalls().size();
    renderer->Render(0, ChannelAssignments());
    EXPECT_EQ(device.GetCalls().size(), before);
    Scene().ClearIntermediateRenderers();
}
}
