/*
 * Checks how 2D colliders turn their settings, scale and place in the hierarchy into Box2D
 * fixtures, and when those fixtures are rebuilt. Most tests change a collider or transform and
 * look at the fixture list at once, without a step, because rebuilding happens inside the change
 * itself. An unchanged fixture pointer serves as proof that nothing was rebuilt. Later tests add
 * colliders to objects that already show a mesh or sprite and compare the fitted shape with its
 * bounds or traced outline. Their fixture classes extend one another, each registering the further
 * classes its objects need.
 */
#include "Runtime/Graphics/Device/GfxDeviceTypes.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/Renderers/SpriteRenderer.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/RecordingGfxDevice.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace
{
class Collider2DTest : public Physics2DTest
{
protected:
    // The polygon's vertices, sorted, for comparisons that do not care about Box2D's order.
    static std::vector<std::pair<float, float>> Corners(const b2Fixture* fixture)
    {
        // The cast is valid only for fixtures that hold a polygon, such as those of a box
        // collider.
        const auto* polygon = static_cast<const b2PolygonShape*>(fixture->GetShape());
        std::vector<std::pair<float, float>> corners;
        // Rounds to four decimals, so that the tiny errors left by sines and cosines do not break
        // exact comparison or change the sorting.
        for (int i = 0; i < polygon->m_count; ++i)
            corners.emplace_back(std::round(polygon->m_vertices[i].x * 1e4f) / 1e4f,
                                 std::round(polygon->m_vertices[i].y * 1e4f) / 1e4f);
        std::sort(corners.begin(), corners.end());
        return corners;
    }
};

TEST_F(Collider2DTest, ConvexPolygonCheckFollowsBox2DsOwnConstruction)
{
    // The hull size counts only for valid input. The point (1, 0.5) lies inside the square of side
    // 2, so four of its five points remain. Nine points exceed Box2D's limit of eight. In the
    // welded case (0.04, 0) and (0, 0.04) both merge into (0, 0), which leaves two points and no
    // polygon.
    const struct
    {
        const char* name;
        std::vector<Vector2f> points;
        bool valid;
        size_t hullSize;
    } cases[] = {
        {"square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true, 4},
        {"interior point dropped", {{0, 0}, {2, 0}, {1, 0.5f}, {2, 2}, {0, 2}}, true, 4},
        {"two points", {{0, 0}, {1, 0}}, false, 0},
        {"nine points", std::vector<Vector2f>(9, Vector2f(0, 0)), false, 0},
        {"welded closer than 0.05", {{0, 0}, {0.04f, 0}, {0, 0.04f}, {1, 0}}, false, 0},
        {"collinear", {{0, 0}, {1, 0}, {2, 0}}, false, 0},
        {"sliver", {{0, 0}, {1, 0}, {0.5f, 1e-7f}, {0.6f, 0}}, false, 0},
        {"not finite", {{0, 0}, {1, 0}, {std::nanf(""), 1}}, false, 0},
    };
    for (const auto& c : cases)
    {
        std::vector<Vector2f> hull;
        EXPECT_EQ(IsValidPolygon2D(c.points.data(), static_cast<int>(c.points.size()), &hull), c.valid) << c.name;
        if (c.valid)
            EXPECT_EQ(hull.size(), c.hullSize) << c.name;
    }
    // The hull starts at the greatest x (the lower of equal ones) and turns counter-clockwise.
    const Vector2f square[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    // The input runs clockwise, so the order checked below has to come from building the hull and
    // not from the order the points were given in.
    std::vector<Vector2f> hull;
    ASSERT_TRUE(IsValidPolygon2D(square, 4, &hull));
    EXPECT_EQ(hull[0], Vector2f(1, 0));
    EXPECT_EQ(hull[1], Vector2f(1, 1));
    EXPECT_EQ(hull[2], Vector2f(0, 1));
}

TEST_F(Collider2DTest, ShapesSitInTheBodysFrameWithScaleKeptAndTheTwistRemoved)
{
    GameObject& turned = Make("turned", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(5, 0, 0));
    // A quarter turn about z: the quaternion holds the sine and cosine of half the angle.
    turned.GetTransform()->SetRotation(Quaternionf(0, 0, std::sin(b2_pi / 4), std::cos(b2_pi / 4)));
    turned.GetTransform()->SetLocalScale(Vector3f(2, 1, 1));
    auto& box = Get<BoxCollider2D>(turned);
    ASSERT_EQ(box.GetFixtures().size(), 1u);
    // The unit box scaled by (2, 1) has half extents 1 and 0.5 in the body's frame. Were the turn
    // baked into the shape as well, x and y would be swapped here and the body would apply the
    // turn a second time.
    const std::vector<std::pair<float, float>> expected = {{-1, -0.5f}, {-1, 0.5f}, {1, -0.5f}, {1, 0.5f}};
    EXPECT_EQ(Corners(box.GetFixtures()[0]), expected);
    EXPECT_EQ(box.GetAttachedRigidbody(), &Get<Rigidbody2D>(turned));

    // Without a body the shape is in world coordinates on the ground body.
    GameObject& wall = Make("wall", {"BoxCollider2D"}, Vector3f(3, 4, 0));
    auto& wallBox = Get<BoxCollider2D>(wall);
    EXPECT_EQ(wallBox.GetAttachedRigidbody(), nullptr);
    EXPECT_EQ(wallBox.GetFixtures()[0]->GetBody(), GetGroundBody());
    // A unit box about (3, 4), with the position inside the vertices because the ground body does
    // not carry it.
    const std::vector<std::pair<float, float>> world = {{2.5f, 3.5f}, {2.5f, 4.5f}, {3.5f, 3.5f}, {3.5f, 4.5f}};
    EXPECT_EQ(Corners(wallBox.GetFixtures()[0]), world);
    EXPECT_TRUE(wallBox.OverlapPoint(Vector2f(3.2f, 4.2f)));
    EXPECT_FALSE(wallBox.OverlapPoint(Vector2f(0, 0)));

    // A child collider on a turned body: its place relative to the body's pose.
    GameObject& arm = Make("arm", {"CircleCollider2D"}, Vector3f(5, 2, 0));
    arm.GetTransform()->SetParent(turned.GetTransform(), Transform::kWorldPositionStays);
    auto* circle = static_cast<b2CircleShape*>(Get<CircleCollider2D>(arm).GetFixtures()[0]->GetShape());
    // The circle lies 2 above the body in the world, an offset of (0, 2). Undoing the body's
    // quarter turn makes that (2, 0).
    EXPECT_NEAR(circle->m_p.x, 2.0f, 1e-5f);
    EXPECT_NEAR(circle->m_p.y, 0.0f, 1e-5f);
}

TEST_F(Collider2DTest, CollidersFindTheNearestActiveBodyUpTheirParents)
{
    GameObject& parent = Make("parent", {"Rigidbody2D"});
    GameObject& child = Make("child", {"BoxCollider2D"}, Vector3f(1, 0, 0));
    child.GetTransform()->SetParent(parent.GetTransform(), Transform::kWorldPositionStays);
    auto& box = Get<BoxCollider2D>(child);
    EXPECT_EQ(box.GetAttachedRigidbody(), &Get<Rigidbody2D>(parent));
    // Two colliders on one body own their own fixtures.
    GameObject& other = Make("other", {"CircleCollider2D"}, Vector3f(-1, 0, 0));
    other.GetTransform()->SetParent(parent.GetTransform(), Transform::kWorldPositionStays);
    EXPECT_EQ(Get<CircleCollider2D>(other).GetAttachedRigidbody(), &Get<Rigidbody2D>(parent));
    // Counts on the Box2D body itself, to show that both colliders' fixtures really hang there,
    // one for each.
    int fixtures = 0;
    for (b2Fixture* f = Get<Rigidbody2D>(parent).GetBody()->GetFixtureList(); f != nullptr; f = f->GetNext())
        ++fixtures;
    EXPECT_EQ(fixtures, 2);

    // Re-parenting under another body moves the fixtures there; a body added on the way takes them.
    GameObject& carrier = Make("carrier", {"Rigidbody2D"}, Vector3f(10, 0, 0));
    other.GetTransform()->SetParent(carrier.GetTransform(), Transform::kWorldPositionStays);
    EXPECT_EQ(Get<CircleCollider2D>(other).GetAttachedRigidbody(), &Get<Rigidbody2D>(carrier));
    std::string error;
    auto* own = static_cast<Rigidbody2D*>(AddComponent(child, Rigidbody2D::kClassID, error));
    ASSERT_NE(own, nullptr) << error;
    // The box already belonged to the parent's body. A body on its own object is nearer, so it
    // must take the box over without the collider being touched.
    EXPECT_EQ(box.GetAttachedRigidbody(), own);
}

TEST_F(Collider2DTest, MovingAStaticColliderRebuildsItWritesOfTheWorldDoNot)
{
    GameObject& post = Make("post", {"BoxCollider2D"});
    // There is no body to carry the shape, so the move has to rebuild it in world coordinates.
    // Both the new place and the old one are checked, which also catches a fixture left behind.
    post.GetTransform()->SetPosition(Vector3f(7, 0, 0));
    EXPECT_TRUE(Get<BoxCollider2D>(post).OverlapPoint(Vector2f(7, 0)));
    EXPECT_FALSE(Get<BoxCollider2D>(post).OverlapPoint(Vector2f(0, 0)));

    GameObject& falling = Make("falling", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(0, 10, 0));
    const b2Fixture* fixture = Get<BoxCollider2D>(falling).GetFixtures()[0];
    Steps(5);
    // The steps write the body's pose into the transform, and that write must not count as a move
    // by the user: a rebuild on every step would throw away the fixture and its contacts.
    EXPECT_EQ(Get<BoxCollider2D>(falling).GetFixtures()[0], fixture);
    // Makes sure that the body moved at all; otherwise the same fixture would prove nothing.
    EXPECT_LT(falling.GetTransform()->GetPosition().y, 10.0f);
}

TEST_F(Collider2DTest, TriggerFlagRebuildsOnlyWhenItChangesOnAnActiveCollider)
{
    GameObject& zone = Make("zone", {"CircleCollider2D"});
    auto& circle = Get<CircleCollider2D>(zone);
    const b2Fixture* before = circle.GetFixtures()[0];
    // The flag is already false, so the fixture must stay the same object.
    circle.SetIsTrigger(false);
    EXPECT_EQ(circle.GetFixtures()[0], before);
    circle.SetIsTrigger(true);
    ASSERT_EQ(circle.GetFixtures().size(), 1u);
    EXPECT_TRUE(circle.GetFixtures()[0]->IsSensor());
    circle.SetEnabled(false);
    EXPECT_TRUE(circle.GetFixtures().empty());
    // While the collider is disabled the flag is only stored; a fixture must not appear for it.
    // Enabling then builds one from the stored value, solid again.
    circle.SetIsTrigger(false);
    EXPECT_FALSE(circle.GetIsTrigger());
    EXPECT_TRUE(circle.GetFixtures().empty());
    circle.SetEnabled(true);
    ASSERT_EQ(circle.GetFixtures().size(), 1u);
    EXPECT_FALSE(circle.GetFixtures()[0]->IsSensor());
}

TEST_F(Collider2DTest, BoxSizesAreClampedAndDegenerateBoxesGetNoFixture)
{
    GameObject& crate = Make("crate", {"BoxCollider2D"});
    auto& box = Get<BoxCollider2D>(crate);
    const b2Fixture* before = box.GetFixtures()[0];
    box.SetSize(Vector2f(1, 1));
    box.SetCenter(Vector2f(0, 0));
    EXPECT_EQ(box.GetFixtures()[0], before) << "unchanged values do not rebuild";
    box.SetSize(Vector2f(0, -3));
    // Both the zero and the negative side become 0.0001. Corners that close fall within Box2D's
    // weld distance and leave no polygon, so the collider stays without a fixture until it gets a
    // usable size.
    EXPECT_EQ(box.GetSize(), Vector2f(0.0001f, 0.0001f));
    EXPECT_TRUE(box.GetFixtures().empty());
    box.SetSize(Vector2f(2, 1));
    EXPECT_EQ(box.GetFixtures().size(), 1u);
    // A scale of zero on an axis makes the box degenerate too.
    crate.GetTransform()->SetLocalScale(Vector3f(1, 0, 1));
    // The size is still (2, 1), but flattened to zero height by the scale, so the check has to
    // look at the scaled box.
    EXPECT_TRUE(box.GetFixtures().empty());

    // Loaded values: a non-finite size is reset, a non-finite centre too.
    auto* loaded = Produce<BoxCollider2D>();
    StoredBytes bytes;
    bytes.Int(0).Int(0).Bool(true).Align().Int(0).Int(0).Bool(false).Align();
    bytes.Float(std::numeric_limits<float>::infinity()).Float(2).Float(std::nanf("")).Float(1);
    // Checks the handmade bytes against the length the collider writes itself, so that a changed
    // field layout is noticed here and not as odd values below.
    EXPECT_EQ(WrittenBytes(*loaded).size(), bytes.Get().size());
    bytes.ReadInto(*loaded);
    // Reading stores the values as they are; this call repairs them. One bad component resets its
    // whole pair: the finite 2 and 1 are lost along with the infinity and the NaN.
    loaded->CheckConsistency();
    EXPECT_EQ(loaded->GetSize(), Vector2f(1, 1));
    EXPECT_EQ(loaded->GetCenter(), Vector2f(0, 0));
}

TEST_F(Collider2DTest, CircleRadiusFollowsTheLargerLossyScale)
{
    GameObject& ball = Make("ball", {"CircleCollider2D"});
    ball.GetTransform()->SetLocalScale(Vector3f(2, -3, 1));
    auto& circle = Get<CircleCollider2D>(ball);
    ASSERT_EQ(circle.GetFixtures().size(), 1u);
    // The radius takes the larger absolute scale of x and y: 0.5 * 3 = 1.5. The minus sign must
    // not make it negative.
    EXPECT_FLOAT_EQ(circle.GetFixtures()[0]->GetShape()->m_radius, 1.5f);
    circle.SetRadius(-1);
    EXPECT_FLOAT_EQ(circle.GetRadius(), 0.0001f);
    auto* loaded = Produce<CircleCollider2D>();
    StoredBytes bytes;
    bytes.Int(0).Int(0).Bool(true).Align().Int(0).Int(0).Bool(false).Align();
    // A radius above the limit is cut down to 1000000, whereas the centre, having one NaN, goes
    // back to (0, 0) as a whole.
    bytes.Float(5e6f).Float(std::nanf("")).Float(0);
    bytes.ReadInto(*loaded);
    loaded->CheckConsistency();
    EXPECT_FLOAT_EQ(loaded->GetRadius(), 1000000.0f);
    EXPECT_EQ(loaded->GetCenter(), Vector2f(0, 0));
}

TEST_F(Collider2DTest, EdgesDropNearRepeatsAndBuildOneTwoSidedSegmentPerPair)
{
    GameObject& rail = Make("rail", {"EdgeCollider2D"});
    auto& edge = Get<EdgeCollider2D>(rail);
    ASSERT_EQ(edge.GetFixtures().size(), 1u) << "the default is one segment";
    // The middle point is only 0.001 from the first and is dropped, which leaves one segment from
    // (0, 0) straight to (1, 0).
    const Vector2f nearRepeat[3] = {{0, 0}, {0, 0.001f}, {1, 0}};
    ASSERT_TRUE(edge.SetPoints(nearRepeat, 3));
    ASSERT_EQ(edge.GetFixtures().size(), 1u);
    auto* segment = static_cast<b2EdgeShape*>(edge.GetFixtures()[0]->GetShape());
    EXPECT_EQ(segment->m_vertex1, b2Vec2(0, 0));
    EXPECT_EQ(segment->m_vertex2, b2Vec2(1, 0));
    // A two-sided segment collides from both sides, so the order of the points does not decide
    // which side is solid.
    EXPECT_FALSE(segment->m_oneSided);

    const Vector2f zigzag[4] = {{0, 0}, {1, 1}, {2, 0}, {3, 1}};
    ASSERT_TRUE(edge.SetPoints(zigzag, 4));
    // Four points give three neighbouring pairs, each with a fixture of its own.
    EXPECT_EQ(edge.GetFixtures().size(), 3u);
    // The point is a vertex of the line, but a segment has no area and so contains nothing.
    EXPECT_FALSE(edge.OverlapPoint(Vector2f(1, 1)));

    const Vector2f tooClose[2] = {{0, 0}, {0.001f, 0}};
    // The call succeeds although no segment can be built: the points are stored, and only the
    // fixtures are missing.
    ASSERT_TRUE(edge.SetPoints(tooClose, 2));
    EXPECT_TRUE(edge.GetFixtures().empty());
    EXPECT_FALSE(edge.SetPoints(zigzag, 1));
    // The two points kept are the close pair from the call before.
    EXPECT_EQ(edge.GetPoints().size(), 2u) << "a refused list keeps the old points";

    // Stored as a count and the pairs; read points are the collider's own copy.
    EXPECT_TRUE(edge.SetPoints(zigzag, 4));
    auto* loaded = Produce<EdgeCollider2D>();
    {
        // The inner scope ends the life of both buffers before the points are checked, so points
        // that still referred to the read memory would be caught.
        const std::vector<uint8_t> written = WrittenBytes(edge);
        DynamicArray<uint8_t> buffer(kMemTempAlloc);
        buffer.Assign(written.data(), written.data() + written.size());
        ReadObjectFromMemory(*loaded, buffer, 0);
    }
    ASSERT_EQ(loaded->GetPoints().size(), 4u);
    EXPECT_EQ(loaded->GetPoints()[3], Vector2f(3, 1));
}

TEST_F(Collider2DTest, FittingWithoutRendererBoundsGivesTheDefaultShapes)
{
    GameObject& plain = Make("plain", {"BoxCollider2D", "CircleCollider2D", "EdgeCollider2D"});
    auto& box = Get<BoxCollider2D>(plain);
    auto& circle = Get<CircleCollider2D>(plain);
    auto& edge = Get<EdgeCollider2D>(plain);
    // Moves the shapes away from their defaults first, so that the reset has something to undo.
    box.SetSize(Vector2f(3, 3));
    circle.SetRadius(4);
    const Vector2f points[3] = {{0, 0}, {1, 0}, {2, 0}};
    edge.SetPoints(points, 3);
    box.ResetFromContext();
    circle.ResetFromContext();
    edge.ResetFromContext();
    EXPECT_EQ(box.GetSize(), Vector2f(1, 1));
    EXPECT_EQ(box.GetCenter(), Vector2f(0, 0));
    EXPECT_FLOAT_EQ(circle.GetRadius(), 0.5f);
    // The edge differs from the box and circle: with no bounds to fit, it keeps the three points
    // it had.
    EXPECT_EQ(edge.GetPoints().size(), 3u);
}

class Collider2DFitTest : public Collider2DTest
{
protected:
    // The base registers its classes first and the mesh classes are added to them; without these,
    // Make could not build an object with a MeshFilter.
    void RegisterLaterSubsystemClasses() override
    {
        Collider2DTest::RegisterLaterSubsystemClasses();
        RegisterMeshClasses();
    }
};

// Added to an object whose mesh filter's mesh spans (1, 1)..(5, 3) (centre (3, 2), extents (2, 1)), each
// collider takes that box's shape; a thin mesh gives the edge its unit length.
TEST_F(Collider2DFitTest, AddedCollidersFitTheObjectsMesh)
{
    // Makes a mesh of one triangle, so it expects exactly three positions. Their order does not
    // matter here, as the colliders look only at the bounds.
    auto meshOf = [&](std::vector<Vector3f> positions) -> Mesh& {
        Mesh& mesh = *Produce<Mesh>();
        mesh.SetVertices(positions.data(), static_cast<uint32_t>(positions.size()));
        const uint16_t triangle[3] = {0, 1, 2};
        EXPECT_TRUE(mesh.SetTriangles(triangle, 3, 0, kPrimitiveTriangles, kIndices16Bit));
        return mesh;
    };
    Mesh& wide = meshOf({{1, 1, 0}, {5, 3, 0}, {5, 1, 0}});
    GameObject& shown = Make("shown", {"MeshFilter"});
    // The mesh must be set before the colliders are added, since they fit themselves once, while
    // being added.
    Get<MeshFilter>(shown).SetSharedMesh(PPtr<Mesh>(&wide));
    std::string error;
    auto* box = static_cast<BoxCollider2D*>(AddComponent(shown, BoxCollider2D::kClassID, error));
    auto* circle = static_cast<CircleCollider2D*>(AddComponent(shown, CircleCollider2D::kClassID, error));
    auto* edge = static_cast<EdgeCollider2D*>(AddComponent(shown, EdgeCollider2D::kClassID, error));
    auto* polygon = static_cast<PolygonCollider2D*>(AddComponent(shown, PolygonCollider2D::kClassID, error));
    ASSERT_TRUE(box && circle && edge && polygon) << error;
    // The box takes the full size, twice the extents of (2, 1).
    EXPECT_EQ(box->GetSize(), Vector2f(4, 2));
    EXPECT_EQ(box->GetCenter(), Vector2f(3, 2));
    // The circle's radius is the larger extent, 2, not the distance to a corner.
    EXPECT_FLOAT_EQ(circle->GetRadius(), 2.0f);
    EXPECT_EQ(circle->GetCenter(), Vector2f(3, 2));
    ASSERT_EQ(edge->GetPoints().size(), 2u);
    // The edge runs across the middle of the bounds, at y = 2, from the left side to the right.
    EXPECT_EQ(edge->GetPoints()[0], Vector2f(1, 2));
    EXPECT_EQ(edge->GetPoints()[1], Vector2f(5, 2));
    ASSERT_EQ(polygon->GetPaths().size(), 1u);
    ASSERT_EQ(polygon->GetPaths()[0].size(), 5u);
    // The first point stands straight above the centre: (3, 2 + 2).
    EXPECT_NEAR(polygon->GetPaths()[0][0].x, 3.0f, 1e-4f) << "a pentagon of radius 2 about the centre";
    EXPECT_NEAR(polygon->GetPaths()[0][0].y, 4.0f, 1e-4f);

    // All three points have x = 2, so the bounds have no width, and an edge across them would have
    // no length.
    Mesh& thin = meshOf({{2, 0, 0}, {2, 3, 0}, {2, 1, 1}});
    GameObject& line = Make("line", {"MeshFilter"});
    Get<MeshFilter>(line).SetSharedMesh(PPtr<Mesh>(&thin));
    auto* unit = static_cast<EdgeCollider2D*>(AddComponent(line, EdgeCollider2D::kClassID, error));
    ASSERT_NE(unit, nullptr) << error;
    ASSERT_EQ(unit->GetPoints().size(), 2u);
    // The unit edge lies about the object's origin, not about the mesh at x = 2.
    EXPECT_EQ(unit->GetPoints()[0], Vector2f(-0.5f, 0));
    EXPECT_EQ(unit->GetPoints()[1], Vector2f(0.5f, 0));
}

// Adds textures and a graphics device to the mesh setup, so that sprites with readable and
// unreadable pixels can be made.
class Collider2DSpriteFitTest : public Collider2DFitTest
{
protected:
    void RegisterLaterSubsystemClasses() override
    {
        Collider2DFitTest::RegisterLaterSubsystemClasses();
        RegisterTextureClasses();
    }

    // Pixels leave the processor's memory only when a device took the texture.
    RecordingGfxDevice device;
    // Declared after the device on purpose: members are built in order and destroyed in reverse,
    // so the device exists before it is installed and outlives its installation.
    ScopedGfxDevice installDevice{&device};

    // A 32 x 32 sprite, centred, whose pixels 8..23 in x and 4..27 in y are opaque: at 16 pixels per unit
    // a 1 x 1.5 box about the sprite's centre. Made unreadable, its pixels leave the processor's memory.
    Sprite& BoxSprite(float pixelsPerUnit, bool readable)
    {
        Texture2D* texture = Produce<Texture2D>();
        EXPECT_TRUE(texture->InitTexture(32, 32, kTexFormatRGBA32, 0, 1));
        uint8_t* pixels = texture->GetImageData();
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
            {
                // Four bytes per pixel, rows without padding. The colour is the same everywhere;
                // only the alpha draws the box.
                uint8_t* p = pixels + (y * 32 + x) * 4;
                p[0] = p[1] = p[2] = 200;
                p[3] = x >= 8 && x < 24 && y >= 4 && y < 28 ? 255 : 0;
            }
        // Has to follow the writing of the pixels: afterwards the memory behind the pointer may be
        // gone.
        if (!readable)
            texture->Apply(false, true);
        Sprite* sprite = Produce<Sprite>();
        sprite->Initialize(texture, Rectf(0, 0, 32, 32), Vector2f(0.5f, 0.5f), 0, kSpriteMeshTypeFullRect, Vector4f(),
                           pixelsPerUnit);
        sprite->PostLoad(4);
        return *sprite;
    }

    // Returns a value, so it can only note a failure and not end the test; callers assert the
    // pointer again before using it.
    PolygonCollider2D* AddPolygon(GameObject& gameObject)
    {
        std::string error;
        auto* polygon = static_cast<PolygonCollider2D*>(AddComponent(gameObject, PolygonCollider2D::kClassID, error));
        EXPECT_NE(polygon, nullptr) << error;
        return polygon;
    }
};

// Added beside a sprite, a polygon collider takes the sprite's traced outline; without one, or when the
// sprite's pixels cannot be read, it takes a pentagon about what the object shows, else the unit one.
TEST_F(Collider2DSpriteFitTest, AddedPolygonCollidersTakeTheSpritesOutline)
{
    Sprite& sprite = BoxSprite(16.0f, true);
    std::vector<std::vector<Vector2f>> outline;
    // Traces the same sprite directly to get the expected outline. The arguments must equal those
    // the collider uses, because the points are compared one by one.
    ASSERT_TRUE(sprite.GetOutlinePaths(200, true, outline, 0, 0.25f));
    ASSERT_EQ(outline.size(), 1u);

    GameObject& shown = Make("shown", {"SpriteRenderer"});
    Get<SpriteRenderer>(shown).SetSprite(PPtr<Sprite>(&sprite));
    PolygonCollider2D* traced = AddPolygon(shown);
    ASSERT_NE(traced, nullptr);
    ASSERT_EQ(traced->GetPaths().size(), 1u);
    ASSERT_EQ(traced->GetPaths()[0].size(), outline[0].size());
    for (size_t i = 0; i < outline[0].size(); ++i)
        EXPECT_EQ(traced->GetPaths()[0][i], outline[0][i]) << i;
    ASSERT_FALSE(traced->GetFixtures().empty());
    // The opaque box reaches 0.5 in x and 0.75 in y from the centre, so this point is inside. The
    // next one, at x = 0.9, is beyond it but still on the sprite's rectangle, which reaches 1;
    // fitting the rectangle would include it.
    EXPECT_TRUE(traced->OverlapPoint(Vector2f(0.4f, 0.6f)));
    EXPECT_FALSE(traced->OverlapPoint(Vector2f(0.9f, 0.0f))) << "beside the opaque box";

    // With nothing shown on the object, the pentagon has radius 1 about the origin, its first
    // point at (0, 1).
    PolygonCollider2D* plain = AddPolygon(Make("plain", {}));
    ASSERT_NE(plain, nullptr);
    ASSERT_EQ(plain->GetPaths().size(), 1u);
    ASSERT_EQ(plain->GetPaths()[0].size(), 5u);
    EXPECT_NEAR(plain->GetPaths()[0][0].x, 0.0f, 1e-5f);
    EXPECT_NEAR(plain->GetPaths()[0][0].y, 1.0f, 1e-5f);

    // 4 x 4 units at 8 pixels per unit.
    Sprite& unreadable = BoxSprite(8.0f, false);
    GameObject& dim = Make("dim", {"SpriteRenderer"});
    Get<SpriteRenderer>(dim).SetSprite(PPtr<Sprite>(&unreadable));
    // Must exist before the collider is added, because the failed trace is reported during that
    // call.
    ConsoleCapture console;
    PolygonCollider2D* fitted = AddPolygon(dim);
    ASSERT_NE(fitted, nullptr);
    EXPECT_TRUE(console.HasReport("Sprite outline generation failed - could not read texture pixel data. Did you "
                                  "forget to make the texture readable?"));
    ASSERT_EQ(fitted->GetPaths().size(), 1u);
    ASSERT_EQ(fitted->GetPaths()[0].size(), 5u);
    EXPECT_NEAR(fitted->GetPaths()[0][0].x, 0.0f, 1e-4f);
    // 32 pixels at 8 per unit give half extents of 2. The fit uses the whole sprite, clear border
    // included, since the opaque part cannot be known without the pixels.
    EXPECT_NEAR(fitted->GetPaths()[0][0].y, 2.0f, 1e-4f) << "a pentagon of radius 2 about the sprite's box";
}
}
