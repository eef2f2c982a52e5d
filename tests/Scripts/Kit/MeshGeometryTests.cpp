/*
 * Checks how a UI mesh geometry carries its corners into panel space and hands them on to shared
 * vertex buffers. Each test starts from the same four-corner quad, whose uvs and colours differ by
 * index, so an entry found in a buffer tells which corner wrote it. ApplyTransform has to run
 * before WriteToBuffers, since it fills the panel-space copy that the write appends. Adding a
 * vertex or clearing the lists makes that copy count as absent again.
 */
#include "Platform/Dorvan/Exceptions.h"
#include "Scripts/Kit/Drawing/UIMeshGeometry.h"

#include <gtest/gtest.h>

namespace
{
using Kiru::BufferList;
using Kiru::UIMeshGeometry;
using VornaEngine::Color32;
using VornaEngine::Matrix4x4;
using VornaEngine::Vector2;
using VornaEngine::Vector3;
using VornaEngine::Vector4;

// Columns are the images of x, y, z and the translation.
Matrix4x4 Columns(Vector3 x, Vector3 y, Vector3 z, Vector3 t)
{
    Matrix4x4 m;
    m.m00 = x.x, m.m10 = x.y, m.m20 = x.z;
    m.m01 = y.x, m.m11 = y.y, m.m21 = y.z;
    m.m02 = z.x, m.m12 = z.y, m.m22 = z.z;
    m.m03 = t.x, m.m13 = t.y, m.m23 = t.z;
    // The bottom row gets only its corner set here; that 1 goes with the translation held in the
    // fourth column.
    m.m33 = 1;
    return m;
}

// One quad 0..10 x 0..20 with distinct coordinates and colours.
UIMeshGeometry* Quad()
{
    UIMeshGeometry* g = UIMeshGeometry::New();
    // The corners go bottom left, top left, top right, bottom right, so index 2 is the far corner
    // (10, 20) that the transform cases check beside the origin.
    const Vector3 corners[] = {{0, 0, 0}, {0, 20, 0}, {10, 20, 0}, {10, 0, 0}};
    for (int i = 0; i < 4; ++i)
    {
        g->verts->Add(corners[i]);
        g->uvs->Add(Vector2(static_cast<float>(i), 0.5f));
        g->cols->Add(Color32(static_cast<uint8_t>(i * 10), 1, 2, 255));
    }
    return g;
}

void ExpectNear(const Vector3& a, const Vector3& b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}

TEST(MeshGeometryTest, TransformsPointsNormalAndTangentIntoPanelSpace)
{
    struct Case
    {
        const char* name;
        Matrix4x4 m;
        Vector3 firstAndThird[2];
        Vector3 normal;
        Vector4 tangent;
    };
    // Corner 2 is (10, 20, 0). In the turned case x maps to (0, 2, 0) and y to (-2, 0, 0), so it
    // lands at (100 - 40, 20, 0) = (60, 20, 0), and the tangent (0, 2, 0) is brought back to
    // length 1.
    const Case cases[] = {
        {"moved only", Columns({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, -3, 2}), {{5, -3, 2}, {15, 17, 2}}, {0, 0, -1}, {1, 0, 0, -1}},
        // Turned 90 degrees about z and scaled by 2: the directions still come out of unit length.
        {"turned and scaled", Columns({0, 2, 0}, {-2, 0, 0}, {0, 0, 2}, {100, 0, 0}), {{100, 0, 0}, {60, 20, 0}}, {0, 0, -1}, {0, 1, 0, -1}},
        // A flattening matrix leaves no normal: it comes out zero instead of a division by zero.
        {"flattened", Columns({1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 0}), {{0, 0, 0}, {10, 20, 0}}, {0, 0, 0}, {1, 0, 0, -1}},
    };
    for (const Case& c : cases)
    {
        UIMeshGeometry* g = Quad();
        EXPECT_FALSE(g->GetHasTransformed()) << c.name;
        g->ApplyTransform(c.m);
        ASSERT_TRUE(g->GetHasTransformed()) << c.name;
        // A wrong count stops the test here, because entries 0 and 2 are read next.
        ASSERT_EQ(g->transformedVerts->count, 4) << c.name;
        ExpectNear((*g->transformedVerts)[0], c.firstAndThird[0], c.name);
        ExpectNear((*g->transformedVerts)[2], c.firstAndThird[1], c.name);
        ExpectNear(g->transformedNormal, c.normal, c.name);
        ExpectNear(Vector3(g->transformedTangent.x, g->transformedTangent.y, g->transformedTangent.z),
                   Vector3(c.tangent.x, c.tangent.y, c.tangent.z), c.name);
        EXPECT_EQ(g->transformedTangent.w, -1.0f) << c.name;
    }
}

TEST(MeshGeometryTest, StatesFollowTheListsAndClearKeepsArrays)
{
    UIMeshGeometry* g = Quad();
    EXPECT_TRUE(g->GetHasVertices());
    g->ApplyTransform(Columns({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}));
    EXPECT_TRUE(g->GetHasTransformed());
    // A vertex added after the transform: the panel-space copy is stale.
    g->verts->Add(Vector3(1, 1, 1));
    EXPECT_FALSE(g->GetHasTransformed());

    // The array's address is kept to compare after Clear, which has to zero the counts without
    // replacing the storage.
    auto* array = g->verts->items;
    g->Clear();
    EXPECT_FALSE(g->GetHasVertices());
    EXPECT_FALSE(g->GetHasTransformed());
    EXPECT_EQ(g->uvs->count + g->cols->count + g->transformedVerts->count, 0);
    EXPECT_EQ(g->verts->items, array);

    // Transforming an empty geometry empties the copy.
    g->transformedVerts->Add(Vector3(9, 9, 9));
    // The entry just added plays a leftover: with no source vertices the transform still has to
    // bring the copy down to zero.
    g->ApplyTransform(Columns({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}));
    EXPECT_EQ(g->transformedVerts->count, 0);
}

TEST(MeshGeometryTest, WriteToBuffersAppendsPanelSpaceData)
{
    auto* v = BufferList<Vector3>::New();
    auto* u = BufferList<Vector2>::New();
    auto* c = BufferList<Color32>::New();
    auto* n = BufferList<Vector3>::New();
    auto* t = BufferList<Vector4>::New();

    UIMeshGeometry* untransformed = Quad();
    untransformed->WriteToBuffers(v, u, c, n, t);
    EXPECT_EQ(v->count, 0) << "nothing is written before the transform";

    UIMeshGeometry* a = Quad();
    a->ApplyTransform(Columns({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 2, 0}));
    UIMeshGeometry* b = Quad();
    b->ApplyTransform(Columns({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {50, 0, 0}));
    // Normals and tangents are optional as a pair: with both null, only positions, uvs and colours
    // are appended.
    a->WriteToBuffers(v, u, c, nullptr, nullptr);
    b->WriteToBuffers(v, u, c, nullptr, nullptr);
    ASSERT_EQ(v->count, 8);
    EXPECT_EQ(u->count, 8);
    EXPECT_EQ(c->count, 8);
    EXPECT_EQ(n->count, 0);
    ExpectNear((*v)[0], Vector3(1, 2, 0), "first widget");
    // Index 6 is the second quad's corner 2, (10, 20) moved by 50 in x. Indices 5 and 7 below are
    // its corners 1 and 3, hence u 1 and red 30.
    ExpectNear((*v)[6], Vector3(60, 20, 0), "second widget");
    EXPECT_EQ((*u)[5].x, 1.0f);
    EXPECT_EQ((*c)[7].r, 30);

    a->WriteToBuffers(v, u, c, n, t);
    // The one transformed normal is repeated for each vertex of this write, so a quad adds four,
    // however many positions the earlier writes left.
    EXPECT_EQ(n->count, 4);
    EXPECT_EQ(t->count, 4);
    ExpectNear((*n)[3], Vector3(0, 0, -1), "normal");
}

TEST(MeshGeometryTest, RefusesMissingListsInsteadOfReadingPastThem)
{
    UIMeshGeometry* g = Quad();
    g->ApplyTransform(Columns({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}));
    auto* v = BufferList<Vector3>::New();
    auto* u = BufferList<Vector2>::New();
    auto* c = BufferList<Color32>::New();
    // A normal list without a tangent list is refused.
    EXPECT_THROW(g->WriteToBuffers(v, u, c, BufferList<Vector3>::New(), nullptr), dorvan::ManagedThrow);
    g->cols->RemoveAt(3);
    // Three colours now stand against four vertices, so the lists no longer match and the write
    // has to throw.
    EXPECT_THROW(g->WriteToBuffers(v, u, c, nullptr, nullptr), dorvan::ManagedThrow);
}
}  // namespace
