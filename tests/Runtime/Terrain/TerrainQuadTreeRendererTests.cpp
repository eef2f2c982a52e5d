#include "tests/Runtime/Camera/CameraTestSupport.h"

#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainQuadTreeRenderer.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr float kSplit = 1e6f; // an error that splits the patch for a camera ~1000 units away at LOD scale 1

class QuadTreeRendererTest : public CameraSceneTest
{
protected:
    void RegisterMoreClasses() override
    {
        RegisterTerrainClasses();
        PhysicMaterial::AddToClassRegistry();
        Texture2D::AddToClassRegistry();
    }

    // A flat terrain of 16 x 2^levels one-metre cells whose patch errors are 0 except those listed
    // (x, z, level), which get kSplit.
    TerrainData& FlatData(int levels, std::initializer_list<std::array<int, 3>> splitPatches = {})
    {
        TerrainData* data = Produce<TerrainData>();
        Heightmap& map = data->GetHeightmap();
        map.SetResolution(levels, Vector3f(1, 1, 1));
        std::vector<int> recomputed;
        map.RecomputeInvalidPatches(recomputed);
        for (const auto& patch : splitPatches)
            map.GetPrecomputedErrors()[size_t(map.GetPatchIndex(patch[0], patch[1], patch[2]))] = kSplit;
        return *data;
    }

    std::unique_ptr<TerrainQuadTreeRenderer> Make(TerrainData& data, Vector3f position = Vector3f(0, 0, 0))
    {
        return std::make_unique<TerrainQuadTreeRenderer>(data.GetInstanceID(), position, -1);
    }

    // The states of every patch of a level, row by row from z = 0, as digits.
    static std::string States(TerrainQuadTreeRenderer& renderer, int level)
    {
        std::string text;
        const int n = 1 << (renderer.GetLevels() - level);
        for (int z = 0; z < n; ++z)
        {
            if (z != 0)
                text += '/';
            for (int x = 0; x < n; ++x)
                text += char('0' + renderer.GetNode(x, z, level).state);
        }
        return text;
    }

    const Vector3f farAway{-1000.0f, 0.0f, 0.0f};
};

// LOD selection: the clamp of max LOD, splits by error and by a camera inside the bounds.
TEST_F(QuadTreeRendererTest, SelectionSplitsByErrorDownToMaxLOD)
{
    struct Case
    {
        const char* name;
        Vector3f camera;
        int maxLOD;
        int expectedMaxLOD;
        int rootState;
        const char* level1;
        const char* level0;
    };
    const Case cases[] = {
        // Errors 0: only patches holding the camera split.
        {"camera at the corner", Vector3f(0, 0, 0), 0, 0, 1, "12/22", "2200/2200/0000/0000"},
        {"negative max LOD acts as 0", Vector3f(0, 0, 0), -5, 0, 1, "12/22", "2200/2200/0000/0000"},
        {"max LOD 1 stops one level up", Vector3f(0, 0, 0), 1, 1, 1, "22/22", "0000/0000/0000/0000"},
        {"max LOD above the levels draws the root", Vector3f(0, 0, 0), 9, 2, 2, "00/00", "0000/0000/0000/0000"},
        {"far camera and zero errors draw the root", farAway, 0, 0, 2, "00/00", "0000/0000/0000/0000"},
    };
    TerrainData& data = FlatData(2);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto renderer = Make(data);
        renderer->PrepareForView(c.camera, c.maxLOD, 1.0f, 0.0f);
        EXPECT_EQ(renderer->GetMaxLOD(), c.expectedMaxLOD);
        EXPECT_EQ(renderer->GetNode(0, 0, 2).state, c.rootState);
        EXPECT_EQ(States(*renderer, 1), c.level1);
        EXPECT_EQ(States(*renderer, 0), c.level0);
    }

    // Errors decide for a far camera; a reselection clears the subtree of a patch drawn whole again.
    TerrainData& bumpy = FlatData(2, {{0, 0, 2}, {1, 1, 1}});
    auto renderer = Make(bumpy);
    renderer->PrepareForView(farAway, 0, 1.0f, 0.0f);
    EXPECT_EQ(States(*renderer, 1), "22/21");
    EXPECT_EQ(States(*renderer, 0), "0000/0000/0022/0022");
    renderer->PrepareForView(farAway, 1, 1.0f, 0.0f);
    EXPECT_EQ(States(*renderer, 1), "22/22");
    EXPECT_EQ(States(*renderer, 0), "0000/0000/0000/0000");
}

// The base-map distance test is strict, and a changed patch (error +infinity) splits to max LOD.
TEST_F(QuadTreeRendererTest, BaseMapDistanceIsStrictAndChangedPatchesSplit)
{
    TerrainData& data = FlatData(1);
    auto renderer = Make(data);
    const Vector3f camera(-10, 0, 0); // 10 m from the root's -x side
    renderer->PrepareForView(camera, 1, 1.0f, 10.0f);
    EXPECT_EQ(renderer->GetNode(0, 0, 1).state, 2);
    EXPECT_EQ(renderer->GetNode(0, 0, 1).flags & QuadTreeNode::kNearFlag, 0);
    renderer->PrepareForView(camera, 1, 1.0f, 10.01f);
    EXPECT_NE(renderer->GetNode(0, 0, 1).flags & QuadTreeNode::kNearFlag, 0);

    data.GetHeightmap().GetPrecomputedErrors()[4] = std::numeric_limits<float>::infinity();
    renderer->ReloadErrors();
    renderer->PrepareForView(farAway, 0, 1.0f, 0.0f);
    EXPECT_EQ(States(*renderer, 1), "1");
    EXPECT_EQ(States(*renderer, 0), "22/22");
}

// A patch beside a region drawn two levels coarser splits that region, recursively, and the masks
// mark the sides that border a coarser patch.
TEST_F(QuadTreeRendererTest, ForcedSplitsAndNeighbourMasks)
{
    TerrainData& data = FlatData(3, {{0, 0, 3}, {0, 0, 2}, {1, 0, 1}});
    auto renderer = Make(data);
    renderer->PrepareForView(farAway, 0, 1.0f, 0.0f);
    EXPECT_EQ(States(*renderer, 2), "12/22");
    EXPECT_EQ(renderer->GetNode(3, 0, 0).state, 2);
    EXPECT_EQ(renderer->GetNode(1, 0, 2).state, 2) << "two levels coarser than (3, 0, 0) before the fix-up";
    renderer->SetNeighbors(nullptr, nullptr, nullptr, nullptr);
    renderer->EnforceNeighbourLevels();
    EXPECT_EQ(States(*renderer, 2), "11/22");
    EXPECT_EQ(States(*renderer, 1).substr(0, 9), "2122/2222");
    // Directions: bit 0 -x, bit 1 +x, bit 2 +z, bit 3 -z; the terrain border counts as full resolution.
    EXPECT_EQ(renderer->ComputeNeighbourMask(renderer->GetNode(3, 0, 0)), 0b1101) << "+x borders the forced level 1";
    EXPECT_EQ(renderer->ComputeNeighbourMask(renderer->GetNode(2, 1, 0)), 0b1010) << "-x and +z border level 1";
    EXPECT_EQ(renderer->ComputeNeighbourMask(renderer->GetNode(0, 1, 1)), 0b1011) << "+z borders level 2";
    EXPECT_EQ(renderer->ComputeNeighbourMask(renderer->GetNode(0, 1, 2)), 0b1111);
    EXPECT_EQ(renderer->ComputeNeighbourMask(renderer->GetNode(1, 1, 1)), 0b1011) << "+z borders level 2";
    EXPECT_EQ(renderer->ComputeNeighbourMask(renderer->GetNode(3, 1, 1)), 0b1011);
}

// Under a camera moving over hills, each frame's selection is the plain recursive one by node
// coordinates, the fix-up leaves no drawn patch beside one two levels coarser, and every drawn patch's
// mask is the one its neighbours found by coordinates give.
TEST_F(QuadTreeRendererTest, MovingCameraSelectionFixUpAndMasksFollowTheNodeCoordinates)
{
    const int levels = 4;
    TerrainData* data = Produce<TerrainData>();
    Heightmap& map = data->GetHeightmap();
    map.SetResolution(levels, Vector3f(1.0f, 60.0f, 1.0f));
    for (int x = 0; x < map.GetWidth(); ++x)
        for (int z = 0; z < map.GetHeight(); ++z)
            map.SetStoredHeight(x, z, int16_t(16000.0f + 9000.0f * std::sin(float(x) * 0.07f) * std::cos(float(z) * 0.11f) +
                                              3000.0f * std::sin(float(x + 2 * z) * 0.5f)));
    std::vector<int> recomputed;
    map.RecomputeInvalidPatches(recomputed);
    auto renderer = Make(*data, Vector3f(5.0f, 0.0f, -3.0f));
    renderer->SetNeighbors(nullptr, nullptr, nullptr, nullptr);
    const float lodScale = 40.0f;

    std::vector<int> expected;
    auto index = [&](int x, int z, int level) {
        int start = 0;
        for (int l = 0; l < level; ++l)
            start += 1 << (2 * (levels - l));
        return start + x + z * (1 << (levels - level));
    };
    for (int step = 0; step < 12; ++step)
    {
        SCOPED_TRACE(step);
        const float angle = float(step) * 0.52f;
        const Vector3f camera(130.0f + 110.0f * std::cos(angle), 20.0f + 5.0f * float(step % 3), 130.0f + 90.0f * std::sin(angle));
        expected.assign(size_t(index(0, 0, levels) + 1), QuadTreeNode::kNotSelected);
        auto walk = [&](auto& self, int x, int z, int level) -> void {
            const QuadTreeNode& node = renderer->GetNode(x, z, level);
            float d2 = 0.0f;
            for (int axis = 0; axis < 3; ++axis)
            {
                const float lo = node.worldBounds.m_Center[axis] - node.worldBounds.m_Extents[axis];
                const float hi = node.worldBounds.m_Center[axis] + node.worldBounds.m_Extents[axis];
                const float c = camera[axis];
                const float excess = c < lo ? lo - c : (c > hi ? c - hi : 0.0f);
                d2 += excess * excess;
            }
            const float limit = lodScale * node.maxError;
            if (d2 > limit * limit || level == 0)
            {
                expected[size_t(index(x, z, level))] = QuadTreeNode::kDrawn;
                return;
            }
            expected[size_t(index(x, z, level))] = QuadTreeNode::kSplit;
            for (int child = 0; child < 4; ++child)
                self(self, 2 * x + (child & 1), 2 * z + (child >> 1), level - 1);
        };
        walk(walk, 0, 0, levels);
        renderer->PrepareForView(camera, 0, lodScale, 0.0f);
        int drawn = 0, split = 0;
        for (int level = 0; level <= levels; ++level)
            for (int z = 0; z < (1 << (levels - level)); ++z)
                for (int x = 0; x < (1 << (levels - level)); ++x)
                {
                    const int state = renderer->GetNode(x, z, level).state;
                    ASSERT_EQ(state, expected[size_t(index(x, z, level))]) << x << "," << z << " level " << level;
                    drawn += state == QuadTreeNode::kDrawn;
                    split += state == QuadTreeNode::kSplit;
                }
        EXPECT_GT(split, 3);
        EXPECT_GT(drawn, 12);

        renderer->EnforceNeighbourLevels();
        const int dx[4] = {-1, 1, 0, 0}, dz[4] = {0, 0, 1, -1};
        for (int level = 0; level <= levels; ++level)
            for (int z = 0; z < (1 << (levels - level)); ++z)
                for (int x = 0; x < (1 << (levels - level)); ++x)
                {
                    QuadTreeNode& node = renderer->GetNode(x, z, level);
                    if (node.state != QuadTreeNode::kDrawn)
                        continue;
                    int mask = 0;
                    for (int d = 0; d < 4; ++d)
                    {
                        const QuadTreeNode* neighbour = renderer->FindNode(x + dx[d], z + dz[d], level);
                        if (neighbour == nullptr || neighbour->state != QuadTreeNode::kNotSelected)
                            mask |= 1 << d;
                        else if (level < levels)
                            EXPECT_NE(renderer->GetNode(neighbour->x / 2, neighbour->z / 2, level + 1).state, QuadTreeNode::kNotSelected)
                                << x << "," << z << " level " << level << " direction " << d;
                    }
                    EXPECT_EQ(renderer->ComputeNeighbourMask(node), mask) << x << "," << z << " level " << level;
                }
    }
}

// Neighbouring terrains: lookups cross edges (also diagonally), the fix-up splits the neighbour, and a
// neighbour of another resolution counts as absent.
TEST_F(QuadTreeRendererTest, NeighbouringTerrainsShareTheFixUp)
{
    TerrainData& left = FlatData(2, {{0, 0, 2}, {1, 0, 1}});
    TerrainData& right = FlatData(2);
    TerrainData& above = FlatData(2);
    TerrainData& coarse = FlatData(1);
    auto a = Make(left);
    auto b = Make(right, Vector3f(64, 0, 0));
    auto c = Make(above, Vector3f(64, 0, 64));
    auto d = Make(coarse, Vector3f(0, 0, -32));
    a->PrepareForView(farAway, 0, 1.0f, 0.0f);
    b->PrepareForView(farAway, 0, 1.0f, 0.0f);
    c->PrepareForView(farAway, 0, 1.0f, 0.0f);
    d->PrepareForView(farAway, 0, 1.0f, 0.0f);
    a->SetNeighbors(nullptr, nullptr, b.get(), d.get());
    b->SetNeighbors(a.get(), c.get(), nullptr, nullptr);
    c->SetNeighbors(nullptr, nullptr, nullptr, b.get());

    TerrainQuadTreeRenderer* owner = nullptr;
    EXPECT_EQ(a->FindNode(4, 1, 0, owner), &b->GetNode(0, 1, 0));
    EXPECT_EQ(owner, b.get());
    EXPECT_EQ(a->FindNode(4, 4, 0, owner), &c->GetNode(0, 0, 0)) << "+x then +z";
    EXPECT_EQ(owner, b.get()) << "the first step's terrain owns the lookup";
    EXPECT_EQ(a->FindNode(0, -1, 0), nullptr) << "another resolution";
    EXPECT_EQ(a->FindNode(-1, 0, 0), nullptr);
    EXPECT_EQ(a->FindNode(0, 0, 3), nullptr);
    EXPECT_EQ(a->FindNode(0, 0, -1), nullptr);

    EXPECT_EQ(a->ComputeNeighbourMask(a->GetNode(3, 0, 0)), 0b1101) << "+x borders the neighbour's root";
    EXPECT_EQ(a->ComputeNeighbourMask(a->GetNode(2, 0, 0)), 0b1110)
        << "-x borders level 1; the -z neighbour has another resolution, so that side is full";
    a->EnforceNeighbourLevels();
    b->EnforceNeighbourLevels();
    c->EnforceNeighbourLevels();
    EXPECT_EQ(b->GetNode(0, 0, 2).state, 1);
    EXPECT_EQ(States(*b, 1), "22/22");
    EXPECT_EQ(c->GetNode(0, 0, 2).state, 2) << "a root neighbour is never split";
    EXPECT_EQ(a->ComputeNeighbourMask(a->GetNode(3, 0, 0)), 0b1101) << "now one level coarser across the edge";
    EXPECT_EQ(b->ComputeNeighbourMask(b->GetNode(0, 1, 1)), 0b1011) << "+z borders c's root";
}

// Drawing: node renderers on the camera per pass or with the base map, vertex buffers held while drawn
// and recycled last-in first-out, rebuilt when a patch starts being drawn or its heights changed.
TEST_F(QuadTreeRendererTest, RenderQueuesNodeRenderersAndRecyclesVertexBuffers)
{
    ConsoleCapture console; // no terrain shaders here: the splat materials report it
    TerrainData& data = FlatData(1);
    Camera& camera = MakeCamera(Vector3f(0, 10, 0));
    auto renderer = Make(data, Vector3f(5, 0, 0));
    renderer->SetLightmapIndex(3);
    IntermediateRendererList& list = camera.GetIntermediateRenderers();

    // Far: the root with the base map (near distance 0).
    renderer->PrepareForView(farAway, 0, 1.0f, 0.0f);
    renderer->Render(&camera, 4, true, nullptr);
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetNodes()[0].layer, 4u);
    auto* node = static_cast<QuadTreeNodeRenderer*>(list.GetNodes()[0].renderer);
    EXPECT_EQ(node->GetLightmapIndex(), 3);
    EXPECT_FLOAT_EQ(list.GetBounds()[0].GetMin().x, 5.0f) << "moved by the terrain position";
    EXPECT_FLOAT_EQ(list.GetBounds()[0].GetMax().x, 37.0f);
    QuadTreeNode& root = renderer->GetNode(0, 0, 1);
    EXPECT_EQ(root.flags & (QuadTreeNode::kRebuildVertices | QuadTreeNode::kRebuildIndices), 6);
    EXPECT_EQ(root.neighbourMask, 0b1111);
    ChannelAssignments channels;
    node->Render(0, channels);
    ASSERT_NE(root.vertexBuffer, nullptr);
    EXPECT_EQ(root.flags & 6, 0);
    EXPECT_EQ(root.drawBlock.vertexCount, 289u);
    EXPECT_EQ(root.drawBlock.topology, 1);
    VBO* first = root.vertexBuffer;
    camera.ClearIntermediateRenderers();

    // Same selection: nothing rebuilds, the buffer stays.
    renderer->PrepareForView(farAway, 0, 1.0f, 0.0f);
    renderer->Render(&camera, 4, true, nullptr);
    EXPECT_EQ(root.flags & 6, 0);
    EXPECT_EQ(root.vertexBuffer, first);
    camera.ClearIntermediateRenderers();

    // Split: the root returns its buffer, four children are queued; the first drawn child reuses it.
    renderer->PrepareForView(Vector3f(5, 0, 0), 0, 1.0f, 0.0f);
    renderer->Render(&camera, 4, true, nullptr);
    EXPECT_EQ(root.vertexBuffer, nullptr);
    EXPECT_EQ(renderer->GetFreeVertexBufferCount(), 1u);
    ASSERT_EQ(list.GetCount(), 4);
    for (int i = 0; i < list.GetCount(); ++i)
        list.GetNodes()[i].renderer->Render(0, channels);
    EXPECT_EQ(renderer->GetNode(0, 0, 0).vertexBuffer, first) << "last in, first out";
    EXPECT_EQ(renderer->GetFreeVertexBufferCount(), 0u);
    camera.ClearIntermediateRenderers();

    // Changed heights keep rebuilding the vertices of a drawn patch.
    renderer->GetNode(1, 1, 0).maxError = std::numeric_limits<float>::infinity();
    renderer->PrepareForView(Vector3f(5, 0, 0), 0, 1.0f, 0.0f);
    renderer->Render(&camera, 4, true, nullptr);
    EXPECT_EQ(renderer->GetNode(1, 1, 0).flags & 6, QuadTreeNode::kRebuildVertices);
    EXPECT_EQ(renderer->GetNode(0, 1, 0).flags & 6, 0);
    camera.ClearIntermediateRenderers();

    // Near patches without pass materials (no terrain shaders here) are not drawn that frame.
    renderer->PrepareForView(Vector3f(5, 0, 0), 0, 1.0f, 1000.0f);
    renderer->Render(&camera, 4, true, nullptr);
    EXPECT_EQ(list.GetCount(), 0);

    // Back to the root: the children's buffers go to the free list; InvalidateAll deletes them all.
    renderer->PrepareForView(farAway, 0, 1.0f, 0.0f);
    renderer->Render(&camera, 4, true, nullptr);
    EXPECT_EQ(renderer->GetFreeVertexBufferCount(), 4u);
    camera.ClearIntermediateRenderers();
    renderer->InvalidateAll();
    EXPECT_EQ(renderer->GetFreeVertexBufferCount(), 0u);
    EXPECT_EQ(root.flags & 6, 6);
}

// The LOD scale from the camera: h / (2 pixel error tan(fov / 2)).
TEST_F(QuadTreeRendererTest, LODScaleComesFromTheCameraView)
{
    TerrainData& data = FlatData(1);
    Camera& camera = MakeCamera(Vector3f(0, 10, 0));
    camera.SetFieldOfView(90.0f);
    auto renderer = Make(data);
    renderer->PrepareForCamera(camera, 0, 4.0f, 0.0f);
    const float height = camera.GetCameraTargetRect(false).height;
    EXPECT_NEAR(renderer->GetLODScale(), height / 8.0f, 1e-3f * height);
    EXPECT_EQ(renderer->GetNode(0, 0, 1).state, 2) << "10 m above a flat root with error 0: not split";
}
} // namespace
