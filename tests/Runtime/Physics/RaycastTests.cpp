#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Player/Modules/IRaycast.h"
#include "Runtime/Serialize/ObjectStateCopy.h"
#include "tests/Runtime/Physics/PhysicsWorldTestSupport.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace
{
class RaycastTest : public PhysicsWorldTest
{
protected:
    // Boxes of size 1 along +x at x = 5 (layer 0), 10 (layer 5) and 15 (a trigger, layer 0).
    BoxCollider& MakeRow()
    {
        Make("near", {"BoxCollider"}, Vector3f(5, 0, 0));
        GameObject& middle = Make("middle", {"BoxCollider"}, Vector3f(10, 0, 0));
        middle.SetLayer(5);
        GameObject& zone = Make("zone", {"BoxCollider"}, Vector3f(15, 0, 0));
        Get<BoxCollider>(zone).SetIsTrigger(true);
        return Get<BoxCollider>(zone);
    }
    static Ray AlongX() { return Ray{Vector3f(0, 0, 0), Vector3f(1, 0, 0)}; }
    // The instance ID of the box collider of the named game object.
    static int GameObjectNamed(const char* name)
    {
        std::vector<Object*> colliders;
        FindObjectsOfClass(BoxCollider::kClassID, &colliders, false);
        for (Object* collider : colliders)
        {
            if (std::string(collider->GetName()) == name)
                return collider->GetInstanceID();
        }
        return 0;
    }
};

TEST_F(RaycastTest, ClosestHitByLayerMaskAndDistance)
{
    MakeRow();
    const float kInfinity = std::numeric_limits<float>::infinity();
    const struct
    {
        uint32_t mask;
        float distance;
        const char* expected;  // null: no hit
        float hitDistance;
    } cases[] = {
        {0xFFFFFFFFu, kInfinity, "near", 4.5f},
        {1u << 5, kInfinity, "middle", 9.5f},
        {0u, kInfinity, nullptr, 0},
        {0xFFFFFFFFu, 4.0f, nullptr, 0},
        {~1u & ~(1u << 5), kInfinity, nullptr, 0},
        {1u, 100.0f, "near", 4.5f},
    };
    for (const auto& c : cases)
    {
        RaycastHit hit;
        const bool found = manager->RaycastClosest(AlongX(), hit, c.mask, c.distance);
        ASSERT_EQ(found, c.expected != nullptr) << c.mask << " " << c.distance;
        if (!found)
            continue;
        EXPECT_STREQ(hit.collider->GetName(), c.expected);
        EXPECT_NEAR(hit.distance, c.hitDistance, 1e-4f);
        EXPECT_NEAR(hit.point.x, c.hitDistance, 1e-4f);
        EXPECT_NEAR(hit.normal.x, -1.0f, 1e-4f);
    }
}

TEST_F(RaycastTest, InfiniteDistanceReachesFarShapes)
{
    Make("far", {"BoxCollider"}, Vector3f(1e6f, 0, 0));
    RaycastHit hit;
    ASSERT_TRUE(manager->RaycastClosest(AlongX(), hit, 0xFFFFFFFFu, std::numeric_limits<float>::infinity()));
    EXPECT_STREQ(hit.collider->GetName(), "far");
}

TEST_F(RaycastTest, AllHitsIncludeTriggersUnlessTheSettingsExcludeThem)
{
    BoxCollider& zone = MakeRow();
    auto names = [&] {
        std::vector<std::string> found;
        for (const RaycastHit& hit : manager->RaycastAll(AlongX(), 0xFFFFFFFFu, 100.0f))
            found.push_back(hit.collider->GetName());
        std::sort(found.begin(), found.end());
        return found;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"middle", "near", "zone"}));

    // Settings with raycasts not hitting triggers; the trigger's shape takes them on its next change.
    DynamicArray<uint8_t> written(kMemTempAlloc);
    WriteObjectToMemory(*manager, written, 0);
    std::vector<uint8_t> bytes(written.begin(), written.end());
    bytes[bytes.size() - (4 + 32 * 4) - 4] = 0;
    DynamicArray<uint8_t> buffer(kMemTempAlloc);
    buffer.Assign(bytes.data(), bytes.data() + bytes.size());
    ReadObjectFromMemory(*manager, buffer, 0);
    zone.Recreate();
    EXPECT_EQ(names(), (std::vector<std::string>{"middle", "near"}));
    RaycastHit hit;
    EXPECT_FALSE(manager->RaycastClosest(Ray{Vector3f(20, 0, 0), Vector3f(-1, 0, 0)}, hit, 1u, 6.0f));
}

TEST_F(RaycastTest, ServiceAnswersWithInstanceIDsAndBatchesTakeTheNearestSolidHit)
{
    MakeRow();
    GameObject& body = Make("body", {"Rigidbody"}, Vector3f(0, 5, 0));
    Get<Rigidbody>(body).SetUseGravity(false);
    GameObject& child = Make("child", {"SphereCollider"}, Vector3f(0, 5, 0));
    child.GetTransform()->SetParent(body.GetTransform(), Transform::kWorldPositionStays);
    IRaycast* service = GetRaycastInterface();
    ASSERT_NE(service, nullptr);

    RaycastServiceHit hit;
    ASSERT_TRUE(service->Raycast(Ray{Vector3f(0, 0, 0), Vector3f(0, 1, 0)}, 0xFFFFFFFFu, hit, 10.0f));
    EXPECT_EQ(hit.colliderInstanceID, Get<SphereCollider>(child).GetInstanceID());
    EXPECT_EQ(hit.bodyInstanceID, Get<Rigidbody>(body).GetInstanceID());
    EXPECT_NEAR(hit.point.y, 4.5f, 1e-4f);

    const RaycastEntry entries[] = {
        {7, Vector3f(20, 0, 0), Vector3f(0, 0, 0)},        // through the trigger, then the middle box
        {8, Vector3f(0, 0, 0), Vector3f(1e-7f, 0, 0)},     // too short
        {9, Vector3f(0, 0, 1), Vector3f(20, 0, 1)},        // beside the row
        {10, Vector3f(0, 0, 0), Vector3f(0, 10, 0)},       // up into the sphere
    };
    BatchRaycastResult results[4];
    ASSERT_EQ(service->BatchRaycast(entries, 4, results, 0xFFFFFFFFu, false), 2);
    EXPECT_EQ(results[0].entryIndex, 0);
    EXPECT_EQ(results[0].hit.colliderInstanceID, GameObjectNamed("middle"));
    EXPECT_NEAR(results[0].hit.point.x, 10.5f, 1e-4f);
    EXPECT_EQ(results[1].entryIndex, 3);
    // Static shapes only: the sphere on the body is left out.
    EXPECT_EQ(service->BatchRaycast(entries, 4, results, 0xFFFFFFFFu, true), 1);
    // Layer 5 only: the near box is not in the way of a ray from the left.
    const RaycastEntry fromLeft[] = {{0, Vector3f(0, 0, 0), Vector3f(20, 0, 0)}};
    ASSERT_EQ(service->BatchRaycast(fromLeft, 1, results, 1u << 5, false), 1);
    EXPECT_NEAR(results[0].hit.point.x, 9.5f, 1e-4f);
}
}

// A particle's step is a short segment that often starts just above the surface it crosses.
TEST_F(RaycastTest, BatchSegmentsStartingJustAboveASurfaceHitIt)
{
    Make("box", {"BoxCollider"}, Vector3f(0, 0, 0)); // top at y = 0.5
    IRaycast* service = GetRaycastInterface();
    ASSERT_NE(service, nullptr);
    struct Case
    {
        float from, to;
        bool hits;
    };
    const Case cases[] = {
        {0.6f, 0.4f, true},   {0.51f, 0.42f, true}, {0.505f, 0.45f, true}, {0.501f, 0.499f, true},
        {0.9f, 0.6f, false},  // ends above the top
        {0.3f, 0.1f, false},  // inside the box: its top lies behind the start
    };
    for (const Case& c : cases)
    {
        const RaycastEntry entry{3, Vector3f(0.1f, c.from, 0.2f), Vector3f(0.1f, c.to, 0.2f)};
        BatchRaycastResult result;
        const int found = service->BatchRaycast(&entry, 1, &result, 0xFFFFFFFFu, false);
        EXPECT_EQ(found == 1, c.hits) << c.from << " to " << c.to;
        if (found != 1)
            continue;
        EXPECT_EQ(result.entryIndex, 0);
        EXPECT_NEAR(result.hit.point.y, 0.5f, 1e-4f) << c.from;
        EXPECT_NEAR(result.hit.normal.y, 1.0f, 1e-4f) << c.from;
    }
}

// A batch tests at most 256 shapes of its layer mask: shapes of other layers near the segments take
// none of those places.
TEST_F(RaycastTest, BatchShapeLimitCountsOnlyShapesOfTheMask)
{
    physics::Scene& scene = *GetPhysicsScene();
    for (int i = 0; i < 260; ++i)
    {
        physics::ActorDesc desc;
        desc.shapes.resize(1);
        desc.shapes[0].group = 3;
        desc.globalPose.position = physics::Vec3{float(i % 10), 3.0f, float(i / 10)};
        ASSERT_NE(scene.CreateActor(desc), nullptr);
    }
    Make("target", {"BoxCollider"}, Vector3f(5, 0, 0));
    IRaycast* service = GetRaycastInterface();
    ASSERT_NE(service, nullptr);
    const RaycastEntry entries[] = {{0, Vector3f(0, 0, 0), Vector3f(10, 0, 0)},
                                    {1, Vector3f(0, 3, 26), Vector3f(0, 3, -1)}};
    BatchRaycastResult results[2];
    ASSERT_EQ(service->BatchRaycast(entries, 2, results, 1u << 0, false), 1);
    EXPECT_EQ(results[0].hit.colliderInstanceID, GameObjectNamed("target"));
    // Layers 0 and 3 together: the first 256 shapes the scene lists fill the places, the target is
    // not among them.
    EXPECT_EQ(service->BatchRaycast(entries, 2, results, (1u << 0) | (1u << 3), false), 0);
}
