/*
 * Checks renderers made on the fly from a mesh and a matrix: their fallbacks for bad arguments,
 * their pooled memory, which cameras see them, and the transform data they carry. The fixture
 * replaces the global camera renderer with one that notes the nodes of each render instead of
 * drawing. A renderer made without a camera joins the scene's list and stays until
 * ClearIntermediateRenderers, so tests that make one end with that call. One made for a camera
 * joins that camera's list, which is empty again once it has rendered.
 */
#include "tests/Runtime/Camera/CameraTestSupport.h"

#include "Runtime/Camera/Rendering/Scene/IntermediateRenderer.h"
#include "Runtime/Graphics/GeometryUtilities.h"
#include "Runtime/Player/ObjectDestruction.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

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
        // One entry per render, so the index is the order in which cameras rendered. The pointers
        // are for comparing only: a camera's own renderers are gone by the time a test looks.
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
    // Declared after recorder because members are destroyed in reverse order: the install ends
    // while the object it points to still exists.
    ScopedInstall<CameraRenderer> installed{gCameraRenderer, &recorder};
};

TEST_F(IntermediateRendererTest, BadSubmeshAndLayerFallBackToZero)
{
    // Layer and submesh are both out of range, yet the draw is not refused: a renderer is made
    // with each of them set to 0.
    MeshIntermediateRenderer* renderer =
        DrawMeshIntermediate(At(Vector3f(0, 0, 5)), Quad(), PPtr<Material>(), 40, true, true, 7, nullptr);
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->GetSubsetIndex(0), 0);
    EXPECT_EQ(renderer->GetLayer(), 0);
    EXPECT_EQ(renderer->GetRendererType(), kRendererIntermediate);
    EXPECT_FLOAT_EQ(renderer->GetTransformInfo().worldAABB.m_Center.z, 5.0f);
    // No camera was given, so the renderer is counted in the scene's list.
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
    // Both earlier renderers are destroyed by now, so the old pointers serve as plain addresses. A
    // match means that the new object took over the block of its own kind.
    EXPECT_EQ(DrawMeshIntermediateWithSortingOrder(At(Vector3f(0, 0, 5)), Quad(), 3, bounds, PPtr<Material>(), 0, true,
                                                   true, 0, nullptr),
              sorted);
    EXPECT_EQ(DrawMeshIntermediate(At(Vector3f(0, 0, 5)), Quad(), PPtr<Material>(), 0, true, true, 0, nullptr), plain);
    Scene().ClearIntermediateRenderers();
}

TEST_F(IntermediateRendererTest, CameraListsAreSeenByTheirCameraOnlyAndGoAfterItRendered)
{
    // The values 0 and 1 make the first camera render before the second, which the indices into
    // perCamera rely on.
    Camera& first = MakeCamera(Vector3f(0, 0, 0), 0.0f);
    Camera& second = MakeCamera(Vector3f(0, 0, 0), 1.0f);
    BaseRenderer* own = DrawMeshIntermediate(At(Vector3f(0, 0, 5)), Quad(), PPtr<Material>(), 0, true, true, 0, &first);
    BaseRenderer* shared = DrawMeshIntermediate(At(Vector3f(1, 0, 5)), Quad(), PPtr<Material>(), 0, true, true, 0, nullptr);
    GetRenderManager().RenderCameras();
    ASSERT_EQ(recorder.perCamera.size(), 2u);
    // The scene's renderers come ahead of the camera's own, although own was made first.
    EXPECT_EQ(recorder.perCamera[0], (std::vector<BaseRenderer*>{shared, own}));
    EXPECT_EQ(recorder.perCamera[1], (std::vector<BaseRenderer*>{shared}));
    EXPECT_EQ(first.GetIntermediateRenderers().GetCount(), 0);
    EXPECT_EQ(second.GetIntermediateRenderers().GetCount(), 0);
    // Rendering emptied only the camera's list; the shared renderer is still in the scene's.
    Scene().ClearIntermediateRenderers();
}

TEST_F(IntermediateRendererTest, DestroyedMeshDrawsNothing)
{
    // A mesh of its own, so that destroying it leaves the fixture's quad alone.
    Mesh* mesh = Produce<Mesh>();
    const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    mesh->SetVertices(positions, 3);
    const uint16_t indices[3] = {0, 1, 2};
    mesh->SetTriangles(indices, 3, 0, kPrimitiveTriangles, kIndices16Bit);
    MeshIntermediateRenderer* renderer =
        DrawMeshIntermediate(At(Vector3f(0, 0, 5)), mesh, PPtr<Material>(), 0, true, true, 0, nullptr);
    DestroyObjectImmediate(mesh);
    // The renderer does not keep the mesh alive: it answers null once the mesh is destroyed.
    EXPECT_EQ(renderer->GetMesh(), nullptr);
    // An unchanged number of device calls shows that Render gave up before it reached the graphics
    // device.
    const size_t before = device.GetCalls().size();
    renderer->Render(0, ChannelAssignments());
    EXPECT_EQ(device.GetCalls().size(), before);
    Scene().ClearIntermediateRenderers();
}
}

// A renderer's transform info is the scale class of its matrix and its bounds moved by the full box
// transform, to the bit, for every matrix: translations (the common case) with any signs of zero and
// any bounds, scaled, rotated and nearly-identity matrices alike.
TEST_F(IntermediateRendererTest, TransformInfoIsTheScaleClassAndBoxTransformOfTheMatrix)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<Matrix4x4f> matrices;
    for (const Vector3f& t : {Vector3f(0, 0, 0), Vector3f(-0.0f, 0.0f, -0.0f), Vector3f(512.0f, -3.5f, 1e30f), Vector3f(inf, 0, 0),
                              Vector3f(nan, 1, 2)})
        matrices.push_back(Matrix4x4f().SetTranslate(t));
    matrices.push_back(Matrix4x4f().SetScale(Vector3f(2.0f, 2.0f, 2.0f)));
    // The quaternion has unit length (0.36 + 0.64 = 1), so this is a pure turn about y plus a
    // move.
    matrices.push_back(Matrix4x4f().SetTRS(Vector3f(1, 2, 3), Quaternionf(0.0f, 0.6f, 0.0f, 0.8f), Vector3f(1, 1, 1)));
    Matrix4x4f negativeZero = Matrix4x4f().SetTranslate(Vector3f(4, 5, 6));
    // Equal to zero in a float comparison but different in its bits, so the matrix passes for a
    // translation by value though not byte for byte.
    negativeZero[1] = -0.0f;
    matrices.push_back(negativeZero);
    Matrix4x4f projective = Matrix4x4f().SetTranslate(Vector3f(4, 5, 6));
    projective[3] = 0.5f;
    matrices.push_back(projective);
    Matrix4x4f nearlyOne = Matrix4x4f().SetTranslate(Vector3f(4, 5, 6));
    // Off by about 1e-6, inside the 1e-5 tolerance given to ClassifyScale. The scale class may
    // ignore the difference, but the world box must still carry it.
    nearlyOne[5] = 1.000001f;
    matrices.push_back(nearlyOne);
    const AABB boxes[] = {
        AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)),
        AABB(Vector3f(-0.0f, 0.0f, -0.0f), Vector3f(0.0f, -0.0f, 1.0f)),
        AABB(Vector3f(-0.0f, 7.0f, -2.0f), Vector3f(-1.0f, 2.0f, -3.0f)),
        AABB(Vector3f(1, inf, 3), Vector3f(1, 1, 1)),
        AABB(Vector3f(1, 2, 3), Vector3f(nan, 1, 1)),
    };
    // Bytes are compared because float equality fails here both ways: NaN never equals itself, and
    // -0.0 equals 0.0.
    auto same = [](const void* a, const void* b, size_t size) { return std::memcmp(a, b, size) == 0; };
    for (size_t m = 0; m < matrices.size(); ++m)
        for (size_t b = 0; b < std::size(boxes); ++b)
        {
            SCOPED_TRACE(testing::Message() << "matrix " << m << " box " << b);
            // Made directly and not through a draw function, so no list owns it and the loop has
            // to delete it. The mesh can be null because the bounds are passed in.
            MeshIntermediateRenderer* renderer = new MeshIntermediateRenderer;
            renderer->Initialize(matrices[m], nullptr, boxes[b], PPtr<Material>(), 0, false, true, 0);
            float scale = 1.0f;
            const int type = static_cast<int>(matrices[m].ClassifyScale(scale, 1e-5f));
            // The expected box comes from the general transform, so any shortcut for translations
            // has to agree with it in all 50 pairs of matrix and box.
            AABB world;
            TransformAABB(boxes[b], matrices[m], world);
            const TransformInfo& info = renderer->GetTransformInfo();
            EXPECT_EQ(info.transformType, type);
            const float invScale = 1.0f / scale;
            EXPECT_TRUE(same(&info.invScale, &invScale, sizeof(float)));
            EXPECT_TRUE(same(&info.worldAABB, &world, sizeof(AABB)));
            EXPECT_TRUE(same(&info.localAABB, &boxes[b], sizeof(AABB)));
            EXPECT_TRUE(same(&info.worldMatrix, &matrices[m], sizeof(Matrix4x4f)));
            delete renderer;
        }
}
