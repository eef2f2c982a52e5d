/*
 * Tests UIDrawCall from its helpers up to its reuse across releases. Static calls are checked
 * against worked tables for quad indices and clip values, then component tests fill the vertex, uv
 * and colour lists, call UpdateGeometry and read the result back from the native mesh. The last
 * test drives creation and release through the static active and inactive lists, which outlive a
 * single draw call, so it clears them before counting.
 */
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Application/Application.h"
#include "Scripts/Kit/Drawing/UIDrawCall.h"
#include "tests/Scripts/Kit/KitTestScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using Kiru::UIDrawCall;
using VornaEngine::Color32;
using VornaEngine::Vector2;
using VornaEngine::Vector3;
using VornaEngine::Vector4;

std::vector<int32_t> Entries(dorvan::Array<int32_t>* array)
{
    // The array must not be null; one of length 0 gives an empty vector, which the zero-vertex
    // case relies on.
    return std::vector<int32_t>(array->Data(), array->Data() + array->Length());
}

// Fixture that attaches a draw call directly to a new object instead of going through
// UIDrawCall::Create, and fills its lists by hand.
class DrawCallTest : public kittest::KitSceneTest
{
protected:
    UIDrawCall* DrawCall()
    {
        return Attach<UIDrawCall>(Make("draw call"));
    }
    // Quads side by side, 10 units wide.
    void FillQuads(UIDrawCall* dc, int quads, int extraVertices = 0)
    {
        for (int q = 0; q < quads; ++q)
        {
            const float x = 10.0f * static_cast<float>(q);
            // The corners run round the edge of the quad, so indices 0 1 2 and 2 3 0 split it
            // along one diagonal.
            const Vector3 corners[] = {{x, 0, 0}, {x, 10, 0}, {x + 10, 10, 0}, {x + 10, 0, 0}};
            for (const Vector3& corner : corners)
            {
                // The three lists grow in step, because UpdateGeometry rejects a batch whose uv
                // count differs from its vertex count.
                dc->verts->Add(corner);
                dc->uvs->Add(Vector2(0, 0));
                dc->cols->Add(Color32(255, 255, 255, 255));
            }
        }
        // Extra vertices keep the lists equal in length but can break the multiple of four: one
        // quad plus 2 gives 6.
        for (int i = 0; i < extraVertices; ++i)
        {
            dc->verts->Add(Vector3(0, 0, 0));
            dc->uvs->Add(Vector2(0, 0));
            dc->cols->Add(Color32(0, 0, 0, 0));
        }
    }
    ::Mesh& NativeMesh(UIDrawCall* dc)
    {
        ::Mesh& mesh = ScriptingObjectToObjectOrThrow<::Mesh>(static_cast<DorvanObject*>(dc->m_Mesh));
        // The filter holds that same mesh.
        EXPECT_EQ(ScriptingObjectToObjectOrThrow<::MeshFilter>(static_cast<DorvanObject*>(dc->m_Filter))
                      .GetSharedMeshReference()
                      .GetInstanceID(),
                  mesh.GetInstanceID());
        // A mismatch is only recorded and the mesh still returned, since gtest's ASSERT macros
        // need a function returning void.
        return mesh;
    }
};

TEST_F(DrawCallTest, QuadIndicesAreTwoTrianglesPerQuadAndCachedByLength)
{
    struct Case
    {
        int32_t vertices;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {4, {0, 1, 2, 2, 3, 0}},
        {8, {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4}},
        {0, {}},
    };
    // Every four vertices need six indices, so 8 vertices ask for (8 / 2) * 3 = 12.
    for (const Case& c : cases)
        EXPECT_EQ(Entries(UIDrawCall::GenerateCachedIndexBuffer(c.vertices, (c.vertices / 2) * 3)), c.expected)
            << c.vertices << " vertices";

    // Same length, same array; at most 11 arrays are kept, the oldest dropped first.
    dorvan::Array<int32_t>* first = UIDrawCall::GenerateCachedIndexBuffer(400, 600);
    EXPECT_EQ(UIDrawCall::GenerateCachedIndexBuffer(400, 600), first);
    // Eleven new lengths, 1506 to 1566 in steps of 6, are enough to push the array of length 600
    // out of the cache.
    for (int32_t quads = 1; quads <= 11; ++quads)
        UIDrawCall::GenerateCachedIndexBuffer(quads * 4 + 1000, (quads * 4 + 1000) / 2 * 3);
    EXPECT_LE(UIDrawCall::s_IndexCache->Count(), 11);
    EXPECT_NE(UIDrawCall::GenerateCachedIndexBuffer(400, 600), first);

    // A count that disagrees with the vertex count never writes past the array.
    EXPECT_EQ(Entries(UIDrawCall::GenerateCachedIndexBuffer(12, 7)), (std::vector<int32_t>{0, 1, 2, 2, 3, 0, 0}));
}

TEST_F(DrawCallTest, ClipUniformsFromRangeSoftnessAndAngle)
{
    struct Case
    {
        const char* name;
        Vector4 range;
        Vector2 softness;
        float angle;
        Vector4 expectedRange;
        Vector4 expectedArgs;
    };
    // The angle is negated before its sine and cosine are taken, so a turn of 30 expects those of
    // -30 degrees.
    const float s30 = std::sin(-30.0f * 0.017453292f);
    const float c30 = std::cos(-30.0f * 0.017453292f);
    // The expected range holds minus the centre over the size, then one over the size: -20 / 100 =
    // -0.2 and 10 / 50 = 0.2. The first two arguments are size over softness, 100 / 10 = 10, or
    // 1000 on an axis with no softness.
    const Case cases[] = {
        {"hard, centred", {0, 0, 100, 50}, {0, 0}, 0, {0, 0, 0.01f, 0.02f}, {1000, 1000, 0, 1}},
        {"soft, moved", {20, -10, 100, 50}, {10, 5}, 0, {-0.2f, 0.2f, 0.01f, 0.02f}, {10, 10, 0, 1}},
        {"soft in x only, turned 30", {0, 0, 40, 40}, {8, 0}, 30, {0, 0, 0.025f, 0.025f}, {5, 1000, s30, c30}},
    };
    for (const Case& c : cases)
    {
        Vector4 range;
        Vector4 args;
        UIDrawCall::ClipUniforms(c.range, c.softness, c.angle, &range, &args);
        const float got[] = {range.x, range.y, range.z, range.w, args.x, args.y, args.z, args.w};
        const float want[] = {c.expectedRange.x, c.expectedRange.y, c.expectedRange.z, c.expectedRange.w,
                              c.expectedArgs.x,  c.expectedArgs.y,  c.expectedArgs.z,  c.expectedArgs.w};
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR(got[i], want[i], 1e-5f) << c.name << " component " << i;
    }
}

TEST_F(DrawCallTest, UpdateGeometryBuildsTheMeshAndEmptiesTheLists)
{
    UIDrawCall* dc = DrawCall();
    FillQuads(dc, 3);
    dc->UpdateGeometry(3);
    EXPECT_EQ(dc->widgetCount, 3);
    EXPECT_EQ(dc->GetTriangles(), 6);
    // Stops the test here if there is no filter, because NativeMesh reads it.
    ASSERT_NE(dc->m_Filter, nullptr);
    ::Mesh& mesh = NativeMesh(dc);
    // 12 vertices in a 32-slot array: more than half unused, so exact-size copies went up.
    EXPECT_EQ(mesh.GetVertexCount(), 12u);
    std::vector<int32_t> triangles;
    mesh.GetTriangles(triangles, 0);
    ASSERT_EQ(triangles.size(), 18u);
    // The last six indices belong to the third quad, whose vertices are 8 to 11.
    EXPECT_EQ(std::vector<int32_t>(triangles.begin() + 12, triangles.end()), (std::vector<int32_t>{8, 9, 10, 10, 11, 8}));
    // Counts can't be negative, so a sum of 0 means that all three lists are empty.
    EXPECT_EQ(dc->verts->count + dc->uvs->count + dc->cols->count, 0);

    // The next, larger fill reuses the mesh.
    VornaEngine::Mesh* first = dc->m_Mesh;
    FillQuads(dc, 20);
    dc->UpdateGeometry(20);
    EXPECT_EQ(dc->m_Mesh, first);
    EXPECT_EQ(dc->GetTriangles(), 40);
    std::vector<int32_t> more;
    NativeMesh(dc).GetTriangles(more, 0);
    EXPECT_EQ(more.size(), 120u);
}

TEST_F(DrawCallTest, RefusesBatchesThatAreNotQuadsOrTooLarge)
{
    UIDrawCall* dc = DrawCall();
    // A valid mesh of 8 vertices is built first, so that the later count of 0 shows it was
    // emptied.
    FillQuads(dc, 2);
    dc->UpdateGeometry(2);
    ASSERT_EQ(NativeMesh(dc).GetVertexCount(), 8u);

    // Not a multiple of four: the mesh is emptied, an error names the count, the lists are cleared.
    FillQuads(dc, 1, 2);
    dc->UpdateGeometry(1);
    EXPECT_EQ(NativeMesh(dc).GetVertexCount(), 0u);
    EXPECT_EQ(CountContaining("Found 6"), 1);
    EXPECT_EQ(dc->verts->count, 0);

    // Mismatched coordinate count.
    FillQuads(dc, 1);
    // Leaves 4 vertices against 3 uvs; the error names the 4.
    dc->uvs->Pop();
    dc->UpdateGeometry(1);
    EXPECT_EQ(CountContaining("Found 4"), 1);

    // 65,000 vertices or more: no triangles, an error, nothing uploaded.
    FillQuads(dc, 16250);
    dc->UpdateGeometry(1);
    EXPECT_EQ(dc->GetTriangles(), 0);
    EXPECT_EQ(CountContaining("Too many vertices on one panel: 65000"), 1);
    EXPECT_EQ(NativeMesh(dc).GetVertexCount(), 0u);
    EXPECT_EQ(dc->verts->count, 0);

    // Just below the limit builds.
    FillQuads(dc, 16249);
    dc->UpdateGeometry(1);
    EXPECT_EQ(dc->GetTriangles(), 32498);
    EXPECT_EQ(NativeMesh(dc).GetVertexCount(), 64996u);
}

TEST_F(DrawCallTest, PropertiesFlagTheMaterialAndStartFromTheirDefaults)
{
    UIDrawCall* dc = DrawCall();
    EXPECT_EQ(dc->depthStart, 2147483647);
    // The lowest 32-bit value is written as a subtraction because 2147483648 itself doesn't fit an
    // int. With the start at the highest value and the end at the lowest, the depth range begins
    // empty.
    EXPECT_EQ(dc->depthEnd, -2147483647 - 1);
    EXPECT_EQ(dc->GetRenderQueue(), 3000);
    EXPECT_EQ(dc->GetFinalRenderQueue(), 3000);
    EXPECT_EQ(dc->GetTriangles(), 0);
    EXPECT_FALSE(dc->GetIsClipped());
    // Cleared by hand, so that a flag set afterwards could only come from SetShader.
    dc->m_MaterialDirty = false;
    dc->SetShader(nullptr);
    EXPECT_FALSE(dc->m_MaterialDirty) << "the same shader changes nothing";
    dc->SetRenderQueue(3001);
    EXPECT_EQ(dc->GetFinalRenderQueue(), 3001);
    // Only four clip regions exist; a fifth is ignored, a negative one refused.
    dc->SetClipping(4, Vector4(0, 0, 1, 1), Vector2(0, 0), 0);
    EXPECT_THROW(dc->SetClipping(-1, Vector4(0, 0, 1, 1), Vector2(0, 0), 0), dorvan::ManagedThrow);
}
}  // namespace

namespace
{
TEST_F(DrawCallTest, ReleasedDrawCallsWaitInactiveAndAreReusedLastInFirstOut)
{
    ASSERT_TRUE(VornaEngine::Application::GetIsPlaying());
    UIDrawCall::ClearAll();
    UIDrawCall* a = UIDrawCall::Create(dorvan::NewStringUtf8("A"));
    UIDrawCall* b = UIDrawCall::Create(nullptr);
    EXPECT_EQ(UIDrawCall::GetActiveList()->count, 2);
    EXPECT_EQ(dorvan::ToUtf8(a->GetGameObject()->GetName()), "A");

    // Set only so that the release below can be seen to drop the callback.
    b->onRender = dorvan::New<UIDrawCall::OnRenderCallback>();
    // b goes first and a second, so a is the latest released and the first to be handed out again.
    UIDrawCall::Destroy(b);
    UIDrawCall::Destroy(a);
    EXPECT_EQ(b->onRender, nullptr);
    EXPECT_FALSE(a->GetGameObject()->GetActiveSelf());
    EXPECT_EQ(UIDrawCall::GetActiveList()->count, 0);
    EXPECT_EQ(UIDrawCall::GetInactiveList()->count, 2);
    // Releasing one that is not active again changes nothing.
    UIDrawCall::Destroy(a);
    EXPECT_EQ(UIDrawCall::GetInactiveList()->count, 2);

    UIDrawCall* reused = UIDrawCall::Create(dorvan::NewStringUtf8("again"));
    EXPECT_EQ(reused, a);
    EXPECT_TRUE(a->GetGameObject()->GetActiveSelf());
    EXPECT_EQ(dorvan::ToUtf8(a->GetGameObject()->GetName()), "again");
    // A null name is accepted, and this second call takes the remaining parked draw call.
    EXPECT_EQ(UIDrawCall::Create(nullptr), b);

    // Clearing the active ones deactivates them without parking them.
    UIDrawCall::ClearActive();
    EXPECT_EQ(UIDrawCall::GetActiveList()->count, 0);
    EXPECT_EQ(UIDrawCall::GetInactiveList()->count, 0);
    EXPECT_FALSE(b->GetGameObject()->GetActiveSelf());

    // Parks one draw call, so DestroyInactive has something to remove.
    UIDrawCall::Destroy(UIDrawCall::Create(nullptr));
    UIDrawCall::DestroyInactive();
    EXPECT_EQ(UIDrawCall::GetInactiveList()->count, 0);
    // Releasing null must simply return; an exception here would fail the test.
    UIDrawCall::Destroy(nullptr);
}
}  // namespace
