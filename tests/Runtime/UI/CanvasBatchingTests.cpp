/*
 * Checks how canvas elements become batches: ComputeCanvasElementDepths orders overlapping
 * elements, and BuildCanvasBatches groups them by depth and material into sets, each with one
 * mesh. Depths are compared with small hand-made cases and with a slow reference over many random
 * rectangles. The other tests look at the mesh limits and at the vertices written. Elements only
 * point to their vertices, which the fixture keeps alive, and sets are reset before they go out of
 * scope.
 */
#include "tests/Runtime/UI/UITestSupport.h"

#include "Runtime/Meshes/MeshRecords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
using namespace UI;

class CanvasBatchingTest : public UITest
{
protected:
    // Records of quads (all sharing one vertex array of the right size) with the material and rect.
    CanvasElement Element(int material, const Rectf& rect, int quads = 1)
    {
        // The element returned keeps a raw pointer into this entry. When m_Storage grows, the
        // inner vectors are moved and keep their buffers, so pointers of earlier elements remain
        // valid.
        m_Storage.emplace_back(static_cast<size_t>(quads) * 4);
        for (size_t i = 0; i < m_Storage.back().size(); ++i)
        {
            // The corners repeat every four vertices, so all quads of an element cover the same
            // rectangle.
            m_Storage.back()[i] = QuadVertices(rect.x, rect.y, rect.width, rect.height)[i % 4];
        }
        CanvasElement element;
        element.materialID = material;
        element.rect = rect;
        element.vertices = m_Storage.back().data();
        element.vertexCount = quads * 4;
        return element;
    }
    static std::vector<int> Depths(const std::vector<CanvasElement>& elements)
    {
        std::vector<int> depths;
        ComputeCanvasElementDepths(elements.data(), static_cast<int>(elements.size()), depths);
        return depths;
    }

    std::vector<std::vector<UIVertex>> m_Storage;
};

TEST_F(CanvasBatchingTest, DepthsFollowOverlapsAndMaterials)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, Rectf>> elements;
        std::vector<int> depths;
        int batches;
    };
    // In the second row material 4 covers material 2 and gets depth 1. The last element touches it
    // with a different material and gets 2, so the two elements of material 2 cannot share a
    // batch. In the third row nothing overlaps, all depths are 0, and the two of material 2 merge:
    // two batches for three elements.
    const Case cases[] = {
        {"two overlapping images of one material", {{2, {0, 0, 10, 10}}, {2, {5, 5, 10, 10}}}, {0, 0}, 1},
        {"another material between them", {{2, {0, 0, 10, 10}}, {4, {5, 5, 10, 10}}, {2, {8, 8, 10, 10}}}, {0, 1, 2}, 3},
        {"apart, grouped by material whatever the order", {{2, {0, 0, 1, 1}}, {4, {5, 5, 1, 1}}, {2, {10, 10, 1, 1}}}, {0, 0, 0}, 2},
        {"touching edges count as overlap", {{2, {0, 0, 1, 1}}, {4, {1, 0, 1, 1}}}, {0, 1}, 2},
        {"no material takes no part", {{0, {0, 0, 1, 1}}, {4, {0, 0, 1, 1}}}, {-1, 0}, 1},
    };
    for (const Case& c : cases)
    {
        std::vector<CanvasElement> elements;
        for (const auto& [material, rect] : c.elements)
            elements.push_back(Element(material, rect));
        EXPECT_EQ(c.depths, Depths(elements)) << c.what;
        CanvasBatchSets sets;
        BuildCanvasBatches(elements.data(), static_cast<int>(elements.size()), sets, 1.0f);
        EXPECT_EQ(c.batches, sets[0].GetBatchCount()) << c.what;
        for (auto& entry : sets)
            entry.second.Reset();
    }
}

// The depth of a record by its definition: the largest over every earlier touching record.
std::vector<int> ReferenceDepths(const std::vector<CanvasElement>& elements)
{
    std::vector<int> depths(elements.size(), -1);
    for (size_t i = 0; i < elements.size(); ++i)
    {
        const CanvasElement& e = elements[i];
        // An element takes part if it has both vertices and a material, or is a placeholder. The
        // others keep depth -1 and are skipped when later elements look back.
        if (!((e.vertexCount != 0 && e.materialID != 0) || e.placeholder))
            continue;
        int depth = 0;
        for (size_t k = 0; k < i; ++k)
        {
            const Rectf& a = e.rect;
            const Rectf& b = elements[k].rect;
            // The strict comparisons make a shared edge count as touching. Comparisons with NaN
            // are false, so an undefined x cannot separate two rectangles and only their y ranges
            // decide.
            const bool touch = !(a.x + a.width < b.x || b.x + b.width < a.x || a.y + a.height < b.y || b.y + b.height < a.y);
            if (depths[k] < 0 || !touch)
                continue;
            const bool same = elements[k].materialID == e.materialID && elements[k].textureID == e.textureID;
            // Elements of the same material and texture may share a depth; otherwise the later one
            // has to lie one above.
            depth = std::max(depth, same ? depths[k] : depths[k] + 1);
        }
        depths[i] = depth;
    }
    return depths;
}

TEST_F(CanvasBatchingTest, DepthsAreThoseOfEveryEarlierOverlapAmongManyRecords)
{
    // A fixed seed gives the same records on every run, so a failure can be repeated.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> position(-200.0f, 200.0f), size(0.0f, 40.0f);
    std::uniform_int_distribution<int> material(0, 4);
    std::vector<CanvasElement> elements;
    for (int i = 0; i < 600; ++i)
    {
        // Materials are 0, 2, 4, 6 or 8. Those with 0 take no part, which mixes skipped records in
        // among the rest.
        elements.push_back(Element(material(random) * 2, Rectf(position(random), position(random), size(random), size(random))));
        elements.back().textureID = i % 3 == 0 ? 6 : 0;
    }
    // Rectangles that touch exactly at an edge, a huge one, unbounded and undefined ones, a placeholder.
    elements[10].rect = Rectf(0, 0, 10, 10);
    elements[20].rect = Rectf(10, 0, 10, 10);
    elements[30].rect = Rectf(-1000, -1000, 2000, 2000);
    elements[40].rect = Rectf(0, 0, INFINITY, 5);
    elements[50].rect = Rectf(NAN, 0, 5, 5);
    // A placeholder takes part even without a material, while element 70, without vertices, drops
    // out unless it is one.
    elements[60].placeholder = true;
    elements[60].materialID = 0;
    elements[70].vertexCount = 0;
    EXPECT_EQ(ReferenceDepths(elements), Depths(elements));

    // Finite rectangles at both ends of the float range: their span overflows a float.
    elements[80].rect = Rectf(-3e38f, -3e38f, 1e38f, 1e38f);
    elements[90].rect = Rectf(2e38f, 2e38f, 1e38f, 1e38f);
    elements[100].rect = Rectf(2.5e38f, 2.5e38f, 1e37f, 1e37f);
    EXPECT_EQ(ReferenceDepths(elements), Depths(elements));
}

TEST_F(CanvasBatchingTest, SetsAreCutBelow65536VerticesAndAnOversizedBatchIsReported)
{
    {
        // 20000 quads have 80000 vertices, too many for 16-bit indices. The element still gets its
        // batch, in a second set after an empty first one, but the mesh of that set has no
        // vertices.
        std::vector<CanvasElement> elements = {Element(2, {0, 0, 10, 10}, 20000)};
        CanvasBatchSets sets;
        reports.Clear();
        BuildCanvasBatches(elements.data(), 1, sets, 1.0f);
        EXPECT_TRUE(reports.Contains("Canvas element contains more than 65535 vertices. This is not supported"))
            << reports.Text();
        ASSERT_EQ(2u, sets.size());
        EXPECT_EQ(0, sets[0].GetBatchCount());
        EXPECT_EQ(1, sets[1].GetBatchCount());
        ASSERT_NE(nullptr, sets[1].GetMesh());
        EXPECT_EQ(0u, sets[1].GetMesh()->GetVertexCount());
        for (auto& entry : sets)
            entry.second.Reset();
    }
    {
        // Each element has 40000 vertices and fits, but both together would be 80000, so the
        // second opens a new set. Each quad takes six indices, giving 60000.
        std::vector<CanvasElement> elements = {Element(2, {0, 0, 10, 10}, 10000), Element(4, {20, 0, 10, 10}, 10000)};
        CanvasBatchSets sets;
        reports.Clear();
        BuildCanvasBatches(elements.data(), 2, sets, 1.0f);
        EXPECT_FALSE(reports.Contains("Canvas element contains"));
        ASSERT_EQ(2u, sets.size());
        for (uint32_t s = 0; s < 2; ++s)
        {
            ASSERT_EQ(1, sets[s].GetBatchCount());
            EXPECT_EQ(40000u, sets[s].GetMesh()->GetVertexCount());
            EXPECT_EQ(60000u, sets[s].GetMesh()->GetSubMeshes()[0].indexCount);
        }
        EXPECT_EQ(2, sets[0].materialIDs[0]);
        EXPECT_EQ(4, sets[1].materialIDs[0]);
        // A later, smaller build leaves the second set empty.
        BuildCanvasBatches(elements.data(), 1, sets, 1.0f);
        EXPECT_EQ(0, sets[1].GetBatchCount());
        EXPECT_EQ(nullptr, sets[1].GetMesh());
        for (auto& entry : sets)
            entry.second.Reset();
    }
}

TEST_F(CanvasBatchingTest, VerticesAreWrittenTransformedAndTintedAndOnlyWholeQuadsIndexed)
{
    CanvasElement element = Element(2, {0, 0, 10, 10}, 2);
    element.vertexCount = 6;  // one quad and a half
    element.matrix.SetTRS(Vector3f(100, 0, 0), Quaternionf::Identity(), Vector3f(2, 2, 2));
    element.color = ColorRGBAf(1.0f, 0.5f, 1.0f, 1.0f);
    element.alpha = 0.5f;
    CanvasBatchSets sets;
    BuildCanvasBatches(&element, 1, sets, 0.5f);
    // All six vertices are written, but only the first four form a whole quad, so there are six
    // indices and not nine or twelve.
    Mesh* mesh = sets[0].GetMesh();
    ASSERT_NE(nullptr, mesh);
    ASSERT_EQ(6u, mesh->GetVertexCount());
    EXPECT_EQ(6u, mesh->GetSubMeshes()[0].indexCount);
    EXPECT_EQ(6u, mesh->GetTotalIndexCount());
    const auto* written = reinterpret_cast<const UIVertex*>(mesh->GetVertexData().GetDataPtr());
    // Vertex 1 is the corner (0, 10). Scaled by 2 and moved by 100 in x it becomes (100, 20).
    EXPECT_EQ(Vector3f(100, 20, 0), written[1].position);
    EXPECT_EQ(Vector3f(0, 0, -1), written[1].normal);  // unscaled by the normal matrix
    EXPECT_EQ(255, written[1].color[0]);
    // Half of 255 is 127.5, which is rounded up to 128.
    EXPECT_EQ(128, written[1].color[1]);
    // Alpha: 255 x (quantised 0.5 = 128 / 255) x 0.5.
    EXPECT_EQ(64, written[1].color[3]);
    // The bounds follow the transformed vertices: 100 + 10 x 2 = 120.
    EXPECT_TRUE(Near(mesh->GetBounds().GetMax().x, 120));
    for (auto& entry : sets)
        entry.second.Reset();

    // Alpha 0 (the canvas's) batches nothing at all: the update passes no records.
    BuildCanvasBatches(&element, 0, sets, 0.0f);
    EXPECT_EQ(0, sets[0].GetBatchCount());
    for (auto& entry : sets)
        entry.second.Reset();
}
}  // namespace
