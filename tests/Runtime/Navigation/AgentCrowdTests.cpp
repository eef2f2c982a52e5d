/*
 * Steps a dtAgentCrowd through fixed time steps on small meshes and checks where its members end
 * up. A crowd is initialised, attached to a mesh and given a job scheduler, or null to update
 * inline; after that, members are added and receive a target polygon with a point on it. Path
 * searches work within an iteration budget per update, so an order may stay pending for a while
 * before the member walks. Scenes on a plain grid cover slots, priorities, obstacles and stopping,
 * and two-quad meshes cover crossing a gap over a connection.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Core/Threads/JobScheduler.h"
#include "Runtime/Navigation/Core/AgentCrowd.h"
#include "Runtime/Navigation/Core/NavGeometry.h"
#include "tests/Runtime/Navigation/support/NavTestMesh.h"

using namespace navtest;
using namespace navtiles;

namespace
{
class CrowdScene : public ::testing::Test
{
protected:
    void SetUp() override
    {
        grid.cellsPerTile = 20;
        grid.boundsTree = true;
        mesh = loadGrid(grid, 1, 1);
        start(4, 100);
    }

    // Can be called again to set the crowd up anew with another budget. The mesh must be loaded
    // first, as its raw pointer is handed over here.
    void start(int capacity, int iterations)
    {
        ASSERT_TRUE(crowd.init(capacity, iterations));
        ASSERT_TRUE(crowd.attachMesh(mesh.get(), 0.5f));
        crowd.setJobScheduler(nullptr);
    }

    // Returns -1 when the crowd refuses the position, because a refused add leaves the index as it
    // was.
    int add(const Vector3f& p, int priority = 49)
    {
        dtCrowdMemberParams params;
        params.priority = priority;
        int index = -1;
        EXPECT_TRUE(crowd.addMember(&index, p, params));
        return index;
    }

    // Snaps the wanted point to the mesh first, since an order needs the polygon's handle and a
    // point on it. A handle of 0 means no polygon was found near the point.
    void order(int member, const Vector3f& p)
    {
        dtPolyHandle target = 0;
        Vector3f onMesh;
        crowd.query()->findNearestPoly(p, crowd.queryExtents(), dtQueryFilter(), &target, &onMesh);
        ASSERT_NE(0u, target);
        ASSERT_TRUE(crowd.orderMoveTo(member, target, onMesh));
    }

    GridLayout grid;
    // Declared before the crowd and so destroyed after it; the crowd works on this mesh through a
    // raw pointer.
    MeshPtr mesh;
    dtAgentCrowd crowd;
};
}  // namespace

// Small crowds are limited by their member count: 49 members make one job, 100 make two. Large
// ones are limited by the workers: 10000 members make 16 jobs with three workers, 8 with one, and
// a single job when there are none.
TEST(AgentCrowdJobs, JobCountsFollowMembersAndWorkers)
{
    EXPECT_EQ(1, dtAgentCrowd::jobCountFor(49, 3));
    EXPECT_EQ(2, dtAgentCrowd::jobCountFor(100, 3));
    EXPECT_EQ(16, dtAgentCrowd::jobCountFor(10000, 3));
    EXPECT_EQ(8, dtAgentCrowd::jobCountFor(10000, 1));
    EXPECT_EQ(1, dtAgentCrowd::jobCountFor(10000, 0));
}

TEST_F(CrowdScene, NoActiveMemberDoesNothing)
{
    EXPECT_EQ(0, crowd.update(nullptr, 0.1f));
    int index = add(Vector3f(1.5f, 0, 1.5f));
    // Removal takes the index by pointer and sets it to -1, so the caller is not left holding the
    // number of a freed slot.
    crowd.removeMember(&index);
    EXPECT_EQ(-1, index);
    EXPECT_EQ(0, crowd.update(nullptr, 0.1f));
}

// A removed member frees its path; the slot handed out again gets a new one and is followed as usual.
TEST_F(CrowdScene, ARemovedMemberFreesItsPathAndItsSlotServesAgain)
{
    int index = add(Vector3f(1.5f, 0, 1.5f));
    // Kept aside because the removal below resets index to -1.
    const int slot = index;
    crowd.removeMember(&index);
    EXPECT_EQ(0, crowd.memberAt(slot).corridor.capacity());
    EXPECT_EQ(0, crowd.memberAt(slot).corridor.pathCount());

    EXPECT_EQ(slot, add(Vector3f(2.5f, 0, 2.5f)));
    EXPECT_EQ(256, crowd.memberAt(slot).corridor.capacity());
    order(slot, Vector3f(6.5f, 0, 2.5f));
    for (int frame = 0; frame < 100; ++frame)
        crowd.update(nullptr, 0.1f);
    EXPECT_NEAR(6.5f, crowd.memberAt(slot).position.x, 0.05f);
}

TEST_F(CrowdScene, MembersOffTheMeshAreRefused)
{
    // An arbitrary marker: it must survive the refused call unchanged.
    int index = 7;
    EXPECT_FALSE(crowd.addMember(&index, Vector3f(50, 0, 50), dtCrowdMemberParams()));
    EXPECT_EQ(7, index);
    EXPECT_EQ(0, add(Vector3f(1.5f, 0, 1.5f)));  // the refused slot is handed out again
}

TEST_F(CrowdScene, AMemberWalksToItsTargetAndStops)
{
    const int member = add(Vector3f(1.5f, 0, 1.5f));
    order(member, Vector3f(12.5f, 0, 8.5f));
    // Twenty seconds of simulated time for a straight distance of about 13 units, leaving the
    // member time to brake and settle.
    for (int frame = 0; frame < 200; ++frame)
        crowd.update(nullptr, 0.1f);
    const dtCrowdMember& m = crowd.memberAt(member);
    EXPECT_NEAR(12.5f, m.position.x, 0.05f);
    EXPECT_NEAR(8.5f, m.position.z, 0.05f);
    EXPECT_LT(Magnitude(m.velocity), 0.01f);
    EXPECT_LT(crowd.remainingDistance(member), 0.05f);
}

TEST_F(CrowdScene, AQueuedMemberStandsAtItsCorridorPosition)
{
    start(4, 1);  // one search iteration per update: the request stays in the queue
    const int member = add(Vector3f(1.5f, 0, 1.5f));
    order(member, Vector3f(18.5f, 0, 18.5f));
    crowd.update(nullptr, 0.1f);
    const dtCrowdMember& m = crowd.memberAt(member);
    // While the search is unfinished, the corridor holds just the polygon the member stands on and
    // its target is its own position, so there is nothing to walk towards yet.
    EXPECT_EQ(1, m.corridor.pathCount());
    EXPECT_EQ(m.corridor.position(), m.corridor.target());
    EXPECT_EQ(1, m.requestPending);
    EXPECT_NEAR(1.5f, m.position.x, 1e-4f);
}

TEST_F(CrowdScene, LowerPriorityValuesAreIgnored)
{
    // The two stand 0.8 apart on a line along x, close enough for the collision pass to act. Any
    // push on a therefore shows as a smaller x.
    const int a = add(Vector3f(5.5f, 0, 5.5f), 10);
    const int b = add(Vector3f(6.3f, 0, 5.5f), 50);
    crowd.update(nullptr, 0.1f);
    // a (10) sees b (50) and avoids it fully; b ignores a.
    EXPECT_EQ(1, crowd.memberAt(a).neighbourCount);
    EXPECT_EQ(0, crowd.memberAt(b).neighbourCount);
    // The collision pass moves only a: b does not yield to it.
    EXPECT_NEAR(6.3f, crowd.memberAt(b).position.x, 1e-4f);
    EXPECT_LT(crowd.memberAt(a).position.x, 5.5f);
}

// Two members on the same point have no direction between them to be pushed along. Both want to go
// along x, so the way apart is z, and offsets of opposite sign give a negative product.
TEST_F(CrowdScene, MembersOnOnePointArePushedApartSideways)
{
    const int a = add(Vector3f(5.5f, 0, 5.5f));
    const int b = add(Vector3f(5.5f, 0, 5.5f));
    order(a, Vector3f(15.5f, 0, 5.5f));
    order(b, Vector3f(15.5f, 0, 5.5f));
    crowd.update(nullptr, 0.1f);
    crowd.update(nullptr, 0.1f);
    const float za = crowd.memberAt(a).position.z - 5.5f;
    const float zb = crowd.memberAt(b).position.z - 5.5f;
    EXPECT_LT(za * zb, 0.0f);
}

// Two crowds receive the same members and orders, one updated through jobs and one inline, and
// must agree on each position without any tolerance. Both start with a capacity of 4 and take 100
// members, so that number is no upper limit.
TEST_F(CrowdScene, JobsGiveTheSameResultAsInline)
{
    std::vector<int> members;
    for (int i = 0; i < 100; ++i)
        members.push_back(add(Vector3f(0.5f + (i % 10) * 1.9f, 0, 0.5f + (i / 10) * 1.9f)));
    // Start and target grids mirror each other, which sends the members through one another.
    // Member 37 starts at (13.8, 6.2) and heads for (6.2, 13.8).
    for (int i = 0; i < 100; ++i)
        order(members[i], Vector3f(19.5f - (i % 10) * 1.9f, 0, 19.5f - (i / 10) * 1.9f));

    dtAgentCrowd inlineCrowd;
    ASSERT_TRUE(inlineCrowd.init(4, 100));
    ASSERT_TRUE(inlineCrowd.attachMesh(mesh.get(), 0.5f));
    inlineCrowd.setJobScheduler(nullptr);
    for (int i = 0; i < 100; ++i)
    {
        int index;
        ASSERT_TRUE(inlineCrowd.addMember(&index, Vector3f(0.5f + (i % 10) * 1.9f, 0, 0.5f + (i / 10) * 1.9f), dtCrowdMemberParams()));
    }
    for (int i = 0; i < 100; ++i)
    {
        dtPolyHandle target = 0;
        Vector3f onMesh;
        crowd.query()->findNearestPoly(Vector3f(19.5f - (i % 10) * 1.9f, 0, 19.5f - (i / 10) * 1.9f), crowd.queryExtents(), dtQueryFilter(), &target, &onMesh);
        // Uses i as the member index, which relies on a fresh crowd handing out its slots in order
        // from 0.
        inlineCrowd.orderMoveTo(i, target, onMesh);
    }

    JobScheduler scheduler(3, JobScheduler::kGroupCount);
    crowd.setJobScheduler(&scheduler);
    for (int frame = 0; frame < 30; ++frame)
    {
        // The return value is the number of active members, here all 100.
        EXPECT_EQ(100, crowd.update(nullptr, 0.05f));
        inlineCrowd.update(nullptr, 0.05f);
    }
    // Matches jobCountFor(100, 3), which shows that the comparison below really covers an update
    // split into jobs.
    EXPECT_EQ(2, crowd.jobCountOfLastUpdate());
    EXPECT_EQ(1, inlineCrowd.jobCountOfLastUpdate());
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(inlineCrowd.memberAt(i).position, crowd.memberAt(members[i]).position) << i;
}

TEST(AgentCrowdConnections, ASecondMemberWaitsForABusyConnection)
{
    // Two quads, x from 0 to 6 and from 10 to 16, with a gap between them that can be crossed only
    // over the connection from 5.8 to 10.2.
    TileLayout tile;
    tile.boundsMin = Vector3f(0, -1, 0);
    tile.boundsMax = Vector3f(16, 1, 4);
    tile.vertices = {Vector3f(0, 0, 0), Vector3f(0, 0, 4), Vector3f(6, 0, 4), Vector3f(6, 0, 0),
                     Vector3f(10, 0, 0), Vector3f(10, 0, 4), Vector3f(16, 0, 4), Vector3f(16, 0, 0)};
    tile.polygons.push_back(PolygonLayout{{0, 1, 2, 3}, 0, 1});
    tile.polygons.push_back(PolygonLayout{{4, 5, 6, 7}, 0, 1});
    ConnectionLayout jump;
    jump.start = Vector3f(5.8f, 0, 2);
    jump.end = Vector3f(10.2f, 0, 2);
    tile.connections.push_back(jump);
    MeshPtr mesh = loadTiles({tile}, 16);
    dtAgentCrowd crowd;
    ASSERT_TRUE(crowd.init(4, 100));
    ASSERT_TRUE(crowd.attachMesh(mesh.get(), 0.5f));
    crowd.setJobScheduler(nullptr);
    // The low bits of a handle select the polygon within its tile, so adding 1 to the tile's base
    // handle names the second quad in the list.
    const dtPolyHandle right = mesh->baseHandleOfTile(mesh->tileBySlot(0)) | 1;
    dtCrowdMemberParams params;
    params.maxSpeed = 1.0f;
    int a, b;
    // Both members start equally far from the connection's start, one on either side of z = 2, so
    // they reach it at about the same time and compete for it.
    ASSERT_TRUE(crowd.addMember(&a, Vector3f(4.5f, 0, 1.0f), params));
    ASSERT_TRUE(crowd.addMember(&b, Vector3f(4.5f, 0, 3.0f), params));
    crowd.orderMoveTo(a, right, Vector3f(14, 0, 2));
    crowd.orderMoveTo(b, right, Vector3f(14, 0, 2));

    bool waitedForTheOther = false;
    for (int frame = 0; frame < 400; ++frame)
    {
        crowd.update(nullptr, 0.05f);
        const uint8_t sa = crowd.memberAt(a).moveState, sb = crowd.memberAt(b).moveState;
        EXPECT_FALSE(sa == DT_CROWD_TRAVERSING && sb == DT_CROWD_TRAVERSING) << frame;
        // At least one frame must show one member crossing while the other waits. Without this,
        // the check above would also hold if the two merely arrived at different times.
        waitedForTheOther |= (sa == DT_CROWD_TRAVERSING && sb == DT_CROWD_WAITING) || (sb == DT_CROWD_TRAVERSING && sa == DT_CROWD_WAITING);
    }
    EXPECT_TRUE(waitedForTheOther);
    EXPECT_GT(crowd.memberAt(a).position.x, 10.0f);
    EXPECT_GT(crowd.memberAt(b).position.x, 10.0f);
}

TEST_F(CrowdScene, ObstaclesAreWalkedAround)
{
    const int member = add(Vector3f(1.5f, 0, 5.5f));
    int obstacle = -1;
    ASSERT_TRUE(crowd.addObstacle(&obstacle));
    // The obstacle's centre lies on the straight line from start to target, so the direct walk
    // would lead right through it.
    crowd.setObstaclePosition(obstacle, Vector3f(6, 0, 5.5f));
    crowd.setObstacleShape(obstacle, 0.75f, 2);
    order(member, Vector3f(10.5f, 0, 5.5f));
    // Starts far above any distance in the scene, so the first frame replaces it.
    float closest = 1e9f;
    for (int frame = 0; frame < 150; ++frame)
    {
        crowd.update(nullptr, 0.05f);
        closest = std::min(closest, std::sqrt(distanceSqr2D(crowd.memberAt(member).position, Vector3f(6, 0, 5.5f))));
    }
    // The bound is the obstacle's 0.75 plus 0.5 for the member, less 0.05 of slack: the centres
    // must stay more than 1.2 apart.
    EXPECT_GT(closest, 0.75f + 0.5f - 0.05f);  // never through the obstacle
    EXPECT_NEAR(10.5f, crowd.memberAt(member).position.x, 0.1f);

    crowd.removeObstacle(&obstacle);
    EXPECT_EQ(-1, obstacle);
}

TEST_F(CrowdScene, StoppedMembersHoldAndNudgedTargetsMove)
{
    const int member = add(Vector3f(1.5f, 0, 5.5f));
    order(member, Vector3f(10.5f, 0, 5.5f));
    crowd.update(nullptr, 0.1f);
    // The request must have been answered within the first update, because the remaining distance
    // below is measured along the path found: 10.5 - 1.5 = 9.
    ASSERT_EQ(0, crowd.memberAt(member).requestPending);
    EXPECT_NEAR(9.0f, crowd.remainingDistance(member), 0.01f);

    crowd.stopMember(member);
    // A copy, not a reference: memberAt refers to the live member, whose position goes on changing
    // while it brakes.
    const Vector3f held = crowd.memberAt(member).position;
    for (int frame = 0; frame < 20; ++frame)
        crowd.update(nullptr, 0.1f);
    EXPECT_LT(distanceSqr2D(held, crowd.memberAt(member).position), 0.2f * 0.2f);  // only the braking distance
    crowd.resumeMember(member);

    dtPolyHandle target = 0;
    Vector3f onMesh;
    crowd.query()->findNearestPoly(Vector3f(12.5f, 0, 6.5f), crowd.queryExtents(), dtQueryFilter(), &target, &onMesh);
    ASSERT_TRUE(crowd.nudgeMoveTarget(member, target, onMesh));
    crowd.update(nullptr, 0.1f);
    // Looks at the corridor's target and not at the member, which has had a single step to react
    // to the nudge.
    EXPECT_NEAR(12.5f, crowd.memberAt(member).corridor.target().x, 1e-4f);
    EXPECT_NEAR(6.5f, crowd.memberAt(member).corridor.target().z, 1e-4f);

    crowd.clearMoveOrder(member);
    EXPECT_EQ(DT_CROWD_IDLE, crowd.memberAt(member).moveState);
    // Clearing the order cuts the path back to the one polygon under the member.
    EXPECT_EQ(1, crowd.memberAt(member).corridor.pathCount());
    EXPECT_TRUE(crowd.replaceMember(member));
    // The corridor is already marked stale when replaceMember returns, before another update has
    // run.
    EXPECT_TRUE(crowd.memberAt(member).corridor.isStale());
}

// A member crosses a gap over a connection (baked into the tile, or added at run time) and walks on to its
// target. The frame its traversal ends it is placed by the elapsed distance, just past the connection's
// end point (the traversal's speed is twice the walking speed: at most 0.1 in a frame of 0.05 s, stretched
// by the approach part of the traversal).
TEST(AgentCrowdConnections, AMemberCrossesAConnectionAndArrives)
{
    // The same walk and the same bounds serve both variants, so a connection added at run time
    // must behave like one baked into the tile.
    for (const bool runtime : {false, true})
    {
        SCOPED_TRACE(runtime ? "runtime connection" : "baked connection");
        TileLayout tile = quadsJoinedByAJump();
        if (runtime)
            tile.connections.clear();
        MeshPtr mesh = loadTiles({tile}, 8);
        // Added before the crowd is attached, so the first path search can already use it. A
        // returned 0 means it was not added.
        if (runtime)
            ASSERT_NE(0u, mesh->addRuntimeConnection(Vector3f(2.8f, 0, 2), Vector3f(5.2f, 0, 2), 5, true, 0));
        dtAgentCrowd crowd;
        ASSERT_TRUE(crowd.init(4, 100));
        ASSERT_TRUE(crowd.attachMesh(mesh.get(), 0.5f));
        crowd.setJobScheduler(nullptr);
        const dtPolyHandle right = mesh->baseHandleOfTile(mesh->tileBySlot(0)) | 1;
        dtCrowdMemberParams params;
        params.maxSpeed = 1.0f;
        int member = -1;
        ASSERT_TRUE(crowd.addMember(&member, Vector3f(1.0f, 0, 2.0f), params));
        ASSERT_TRUE(crowd.orderMoveTo(member, right, Vector3f(7.0f, 0, 2.0f)));

        bool traversed = false;
        for (int frame = 0; frame < 400; ++frame)
        {
            // The state is read before the update, so that the one frame in which the traversal
            // ends can be told from the frames before and after it.
            const bool wasTraversing = crowd.memberAt(member).moveState == DT_CROWD_TRAVERSING;
            crowd.update(nullptr, 0.05f);
            const dtCrowdMember& m = crowd.memberAt(member);
            traversed |= wasTraversing;
            if (wasTraversing && m.moveState != DT_CROWD_TRAVERSING)
            {
                EXPECT_GT(m.position.x, 5.2f) << "frame " << frame;
                EXPECT_LE(m.position.x, 5.2f + 0.15f) << "frame " << frame;
            }
        }
        const dtCrowdMember& m = crowd.memberAt(member);
        // Shows that the member did cross by the connection; otherwise the bounds inside the loop
        // might never have been tested.
        EXPECT_TRUE(traversed);
        EXPECT_NEAR(7.0f, m.position.x, 0.05f);
        EXPECT_NEAR(2.0f, m.position.z, 0.05f);
        EXPECT_LT(crowd.remainingDistance(member), 0.05f);
    }
}
