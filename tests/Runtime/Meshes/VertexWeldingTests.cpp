/*
 * Welds small vertex lists in place and checks the three things that come back: the shortened
 * vertices, a remap and the rewritten indices. The remap holds one entry per input vertex, giving
 * its place in the shortened list, and the indices are passed through it. With skin records, a
 * pair must also agree in its binding before it merges, and the records are compacted along with
 * the vertices. A false return covers both a list with nothing to merge, which leaves an identity
 * remap, and refused input, which leaves an empty remap and a line on the console.
 */
#include "Runtime/Meshes/VertexWelding.h"
#include "Runtime/Meshes/MeshRecords.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
    // T is deduced from the array alone when the second argument is a braced list, which is why
    // calls such as Fill(indices, {0, 1, 2}) compile without naming the type.
    template<class T>
    void Fill(DynamicArray<T>& array, const std::vector<T>& values)
    {
        // An empty vector gives two equal pointers here, so the "empty" case relies on Assign
        // taking an empty range.
        array.Assign(values.data(), values.data() + values.size());
    }

    // Copies the array out so that one EXPECT_EQ compares length, order and contents, and a
    // failure prints both lists in full.
    template<class T>
    std::vector<T> ToVector(const DynamicArray<T>& array)
    {
        return std::vector<T>(array.begin(), array.end());
    }

    // Takes as parameters just the four values the skin tests vary. The middle bones and the last
    // two weights are the same in every record built here, so these tests say nothing about
    // differences in them.
    BoneInfluence Skin(float w0, float w1, int bone0, int bone3)
    {
        BoneInfluence b;
        b.weight[0] = w0;
        b.weight[1] = w1;
        b.weight[2] = 0.25f;
        b.weight[3] = 0.0f;
        b.boneIndex[0] = bone0;
        b.boneIndex[1] = 1;
        b.boneIndex[2] = 2;
        b.boneIndex[3] = bone3;
        return b;
    }

    TEST(VertexWeldingTest, EqualPositionsMergeIntoTheFirstSeen)
    {
        // A quiet NaN compares unequal to itself, so a position holding one cannot match even a
        // bitwise copy of itself when floats are compared by value.
        const float nan = std::numeric_limits<float>::quiet_NaN();
        struct Case
        {
            const char* name;
            std::vector<Vector3f> vertices;
            std::vector<uint16_t> indices;
            // The expected return value: true when at least one vertex was dropped.
            bool merged;
            std::vector<Vector3f> welded;
            // Indexed by the old vertex number. For positions A B A C B the kept list is A B C and
            // the remap is 0 1 0 2 1.
            std::vector<uint16_t> remap;
            // Equals remap[indices[i]] for each i. In the first-seen case the last index, 2, names
            // the second A and becomes 0.
            std::vector<uint16_t> rewritten;
        };
        const Case cases[] = {
            {"empty", {}, {}, false, {}, {}, {}},
            {"two equal and one apart", {{1, 2, 3}, {1, 2, 3}, {4, 5, 6}}, {0, 1, 2}, true, {{1, 2, 3}, {4, 5, 6}},
             {0, 0, 1}, {0, 0, 1}},
            {"first-seen order kept",
             {{1, 0, 0}, {2, 0, 0}, {1, 0, 0}, {0, 0, 0}, {2, 0, 0}}, {0, 1, 2, 3, 4, 2}, true,
             {{1, 0, 0}, {2, 0, 0}, {0, 0, 0}}, {0, 1, 0, 2, 1}, {0, 1, 0, 2, 1, 0}},
            {"all distinct: unchanged, identity remap", {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {2, 1, 0}, false,
             {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {0, 1, 2}, {2, 1, 0}},
            {"NaN never equals itself", {{nan, 0, 0}, {nan, 0, 0}, {0, 0, nan}, {0, 0, nan}}, {0, 1, 2, 3}, false,
             {{nan, 0, 0}, {nan, 0, 0}, {0, 0, nan}, {0, 0, nan}}, {0, 1, 2, 3}, {0, 1, 2, 3}},
            {"NaN beside a mergeable pair", {{nan, 1, 1}, {7, 7, 7}, {nan, 1, 1}, {7, 7, 7}}, {3, 2, 1, 0}, true,
             {{nan, 1, 1}, {7, 7, 7}, {nan, 1, 1}}, {0, 1, 2, 1}, {1, 2, 1, 0}},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            DynamicArray<Vector3f> vertices;
            DynamicArray<uint16_t> indices, remap;
            Fill(vertices, c.vertices);
            Fill(indices, c.indices);
            EXPECT_EQ(WeldVerticesWithoutSkin(vertices, indices, remap), c.merged);
            // Fatal because the loop below reads vertices up to the expected size; a shorter list
            // would be read past its end.
            ASSERT_EQ(vertices.Size(), c.welded.size());
            for (size_t i = 0; i < c.welded.size(); ++i)
            {
                // NaNs compare by their bits here.
                EXPECT_EQ(std::memcmp(&vertices[i], &c.welded[i], sizeof(Vector3f)), 0) << i;
            }
            EXPECT_EQ(ToVector(remap), c.remap);
            EXPECT_EQ(ToVector(indices), c.rewritten);
        }
    }

    // The first two vertices share a position, so the binding alone decides whether they merge.
    // The weight cases place the tolerance between 5e-7 and 2e-6. A differing second weight does
    // not keep vertices apart, and the dropped vertex's 0.75 is lost in favour of the first one's
    // 0.25.
    TEST(VertexWeldingTest, SkinnedVerticesMergeOnlyWithTheSameFirstWeightAndBones)
    {
        struct Case
        {
            const char* name;
            BoneInfluence second;
            bool merged;
        };
        const BoneInfluence first = Skin(0.5f, 0.25f, 3, 4);
        const Case cases[] = {
            {"same binding", Skin(0.5f, 0.25f, 3, 4), true},
            {"first weights 2e-6 apart", Skin(0.500002f, 0.25f, 3, 4), false},
            {"first weights 5e-7 apart", Skin(0.5000005f, 0.25f, 3, 4), true},
            {"only the second weight differs", Skin(0.5f, 0.75f, 3, 4), true},
            {"first bone differs", Skin(0.5f, 0.25f, 9, 4), false},
            {"fourth bone differs", Skin(0.5f, 0.25f, 3, 9), false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            DynamicArray<Vector3f> vertices;
            DynamicArray<BoneInfluence> skin;
            DynamicArray<uint16_t> indices, remap;
            Fill(vertices, {{1, 1, 1}, {1, 1, 1}, {2, 2, 2}});
            const BoneInfluence third = Skin(0.1f, 0.0f, 0, 0);
            Fill(skin, {first, c.second, third});
            Fill(indices, {0, 1, 2});
            EXPECT_EQ(WeldVertices(vertices, skin, indices, remap), c.merged);
            const size_t kept = c.merged ? 2 : 3;
            ASSERT_EQ(vertices.Size(), kept);
            ASSERT_EQ(skin.Size(), kept);
            // The kept record of a merged pair is the first one's; the records move with their vertices.
            EXPECT_EQ(skin[0].weight[1], first.weight[1]);
            // The third record ends up in the last slot: slot 1 after a merge, slot 2 without one.
            EXPECT_EQ(skin[kept - 1].weight[0], third.weight[0]);
            EXPECT_EQ(ToVector(remap), c.merged ? (std::vector<uint16_t>{0, 0, 1}) : (std::vector<uint16_t>{0, 1, 2}));
            // The indices started as 0, 1, 2, so after rewriting they must read exactly like the
            // remap.
            EXPECT_EQ(ToVector(indices), ToVector(remap));
        }
    }

    TEST(VertexWeldingTest, ManyVerticesWeldThroughSharedBuckets)
    {
        // A grid written twice, the second time in reverse: every copy finds its original among the
        // chains of a table sized for both.
        DynamicArray<Vector3f> vertices;
        std::vector<Vector3f> grid;
        // Each (x, y) pair gives its own first two coordinates, so the 1600 grid points are
        // distinct and merges can come only from the reversed copy.
        for (int x = 0; x < 40; ++x)
            for (int y = 0; y < 40; ++y)
                grid.push_back(Vector3f(x * 0.5f + 1, y * 0.25f + 1, float(x ^ y) + 1));
        std::vector<Vector3f> all = grid;
        all.insert(all.end(), grid.rbegin(), grid.rend());
        Fill(vertices, all);
        DynamicArray<uint16_t> indices, remap;
        std::vector<uint16_t> every(all.size());
        for (size_t i = 0; i < every.size(); ++i)
            every[i] = uint16_t(i);
        Fill(indices, every);
        ASSERT_TRUE(WeldVerticesWithoutSkin(vertices, indices, remap));
        ASSERT_EQ(vertices.Size(), grid.size());
        for (size_t i = 0; i < all.size(); ++i)
        {
            // The second half mirrors the first: with 3200 entries, entry 1600 copies 1599 and
            // entry 3199 copies 0.
            const size_t original = i < grid.size() ? i : all.size() - 1 - i;
            ASSERT_EQ(remap[i], original) << i;
            ASSERT_EQ(indices[i], original) << i;
            ASSERT_EQ(vertices[remap[i]], all[i]) << i;
        }
    }

    TEST(VertexWeldingTest, InputThatCannotBeWeldedIsRefusedUntouched)
    {
        struct Case
        {
            const char* name;
            size_t vertexCount;
            // Zero stands for a mesh without skin and is no length mismatch: the first case has
            // four vertices, no records, and expects the report about its index.
            size_t skinCount;
            uint16_t badIndex;  // written at the end of the indices; 0 for none
            const char* report;
        };
        const Case cases[] = {
            {"index at the vertex count", 4, 0, 4, "index 4"},
            {"index far past the vertices", 4, 4, 60000, "index 60000"},
            {"skin of another length", 4, 3, 0, "3 skin records for 4 vertices"},
            {"more vertices than 16-bit indices reach", kMaxWeldVertexCount + 1, 0, 0, "65537 vertices"},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // The positions are all equal, so a weld that went ahead would shrink the list; an
            // unchanged size shows that nothing was touched.
            std::vector<Vector3f> positions(c.vertexCount, Vector3f(1, 1, 1));
            std::vector<BoneInfluence> records(c.skinCount);
            std::vector<uint16_t> triangles = {0, 1, 0};
            if (c.badIndex != 0)
                triangles.push_back(c.badIndex);
            DynamicArray<Vector3f> vertices;
            DynamicArray<BoneInfluence> skin;
            DynamicArray<uint16_t> indices, remap;
            Fill(vertices, positions);
            Fill(skin, records);
            Fill(indices, triangles);
            // Old contents that must be gone after a refusal, so a caller cannot take them for a
            // valid remap.
            Fill(remap, std::vector<uint16_t>{7, 7});
            ConsoleCapture console;
            EXPECT_FALSE(WeldVertices(vertices, skin, indices, remap));
            EXPECT_NE(console.Text().find(c.report), std::string::npos) << console.Text();
            EXPECT_EQ(vertices.Size(), c.vertexCount);
            EXPECT_EQ(skin.Size(), c.skinCount);
            EXPECT_EQ(ToVector(indices), triangles);
            EXPECT_EQ(remap.Size(), 0u);
        }
        // The largest list that fits is welded.
        DynamicArray<Vector3f> vertices;
        DynamicArray<uint16_t> indices, remap;
        std::vector<Vector3f> positions(kMaxWeldVertexCount);
        for (size_t i = 0; i < positions.size(); ++i)
            positions[i] = Vector3f(float(i % 1000), float(i / 1000), 0);
        // Makes the last vertex the one duplicate among 65536 positions. Dropping it moves no
        // other vertex, so index 65534 stays as it is and 65535 becomes 0.
        positions.back() = positions.front();
        Fill(vertices, positions);
        Fill(indices, std::vector<uint16_t>{0, 65534, 65535});
        EXPECT_TRUE(WeldVerticesWithoutSkin(vertices, indices, remap));
        EXPECT_EQ(vertices.Size(), kMaxWeldVertexCount - 1);
        EXPECT_EQ(ToVector(indices), (std::vector<uint16_t>{0, 65534, 0}));
    }
}
