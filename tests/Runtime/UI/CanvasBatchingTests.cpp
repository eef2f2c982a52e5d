#include "tests/Runtime/UI/UITestSupport.h"

#include "Runtime/Meshes/MeshRecords.h"

#include <gtest/gtest.h>

namespace
{
using namespace UI;

class CanvasBatchingTest : public UITest
{
protected:
    // Records of quads (all sharing one vertex array of the right size) with the material and rect.
    CanvasElement Element(int material, const Rectf& rect, int quads = 1)
    {
        m_Storage.emplace_back(static_cast<size_t>(quads) * 4);
        for (size_t i = 0; i < m_Storage.back().size(); ++i)
        {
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

TEST_F(CanvasBatchingTest, DepthGroupsOf16StillFindEveryOverlap)
{
    // 40 records far apart, then one over record 3: the groups that do not touch are skipped.
    std::vector<CanvasElement> elements;
    for (int i = 0; i < 40; ++i)
        elements.push_back(Element(i % 2 == 0 ? 2 : 4, Rectf(i * 10.0f, 0, 5, 5)));
    elements.push_back(Element(2, Rectf(31, 1, 2, 2)));
    elements.push_back(Element(6, Rectf(0, 0, 400, 5)));
    const std::vector<int> depths = Depths(elements);
    EXPECT_EQ(1, depths[40]);  // over record 3, material 4
    EXPECT_EQ(2, depths[41]);  // over everything
}

TEST_F(CanvasBatchingTest, SetsAreCutBelow65536VerticesAndAnOversizedBatchIsReported)
{
    {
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
    Mesh* mesh = sets[0].GetMesh();
    ASSERT_NE(nullptr, mesh);
    ASSERT_EQ(6u, mesh->GetVertexCount());
    EXPECT_EQ(6u, mesh->GetSubMeshes()[0].indexCount);
    EXPECT_EQ(6u, mesh->GetTotalIndexCount());
    const auto* written = reinterpret_cast<const UIVertex*>(mesh->GetVertexData().GetDataPtr());
    EXPECT_EQ(Vector3f(100, 20, 0), written[1].position);
    EXPECT_EQ(Vector3f(0, 0, -1), written[1].normal);  // unscaled by the normal matrix
    EXPECT_EQ(255, written[1].color[0]);
    EXPECT_EQ(128, written[1].color[1]);
    // Alpha: 255 x (quantised 0.5 = 128 / 255) x 0.5.
    EXPECT_EQ(64, written[1].color[3]);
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
