#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Graphics/GeometryUtilities.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Navigation/Core/AgentCrowd.h"
#include "Runtime/Navigation/NavMesh.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshLayers.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshSettings.h"
#include "Runtime/Player/AddComponent.h"
#include "tests/Runtime/Navigation/support/NavigationSceneTest.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"
#include "tools/navtiles/NavTileBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
class NavMeshAgentTest : public NavigationSceneTest
{
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        auto* layers = Produce<NavMeshLayers>();
        layers->ResetToDefaults();
        SetManagerInContext(kNavMeshLayers, layers);
    }
    NavMeshAgent& Agent(const Vector3f& position, const Vector3f& scale = Vector3f(1, 1, 1))
    {
        return OnNewObject<NavMeshAgent>("Agent", position, scale);
    }

    static NavMeshManager& Manager() { return *GetNavMeshManager(); }
    static const dtCrowdMember& Member(const NavMeshAgent& agent)
    {
        return Manager().GetCrowd()->memberAt(agent.GetCrowdHandle());
    }
};

// The crowd parameters: radius by the larger horizontal scale, height by the vertical, priority 99 minus
// the (clamped) avoidance priority, flags from the switches; and the consistency clamps.
TEST_F(NavMeshAgentTest, ParametersFollowSettingsScaleAndClamps)
{
    LoadMesh();
    NavMeshAgent& agent = Agent(Vector3f(1.5f, 0, 1.5f), Vector3f(2, 1, 3));
    agent.m_AvoidancePriority = 120;
    agent.m_ObstacleAvoidanceType = 0;
    agent.m_AutoBraking = false;
    agent.UpdateActiveAgentParameters();
    EXPECT_EQ(agent.m_AvoidancePriority, 99);
    ASSERT_TRUE(agent.IsInCrowd());
    const dtCrowdMember& member = Member(agent);
    EXPECT_FLOAT_EQ(member.radius, 1.5f);
    EXPECT_FLOAT_EQ(member.height, 2.0f);
    EXPECT_EQ(member.priority, 0);
    EXPECT_EQ(member.updateFlags, DT_CROWD_AUTO_TRAVERSE);
    EXPECT_EQ(member.avoidanceSet, 0);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    agent.m_Radius = nan;
    agent.m_Height = -1.0f;
    agent.m_Speed = 1e20f;
    agent.m_Acceleration = nan;
    agent.m_AvoidancePriority = -4;
    agent.CheckConsistency();
    EXPECT_EQ(agent.m_Radius, 1e-5f);
    EXPECT_EQ(agent.m_Height, 1e-5f);
    EXPECT_EQ(agent.m_Speed, 1e15f);
    EXPECT_EQ(agent.m_Acceleration, 0.0f);
    EXPECT_EQ(agent.m_AvoidancePriority, 0);
    agent.m_Speed = -3.0f;
    agent.CheckConsistency();
    EXPECT_EQ(agent.m_Speed, 0.0f);
}

// The heading turn: a slow velocity keeps it, the short way round across +-pi, no turn at angular speed 0.
TEST_F(NavMeshAgentTest, HeadingTurnCases)
{
    const float wantedMinus3x = std::sin(-3.0f), wantedMinus3z = std::cos(-3.0f);
    const struct
    {
        const char* what;
        float heading;
        Vector3f velocity;
        float angularSpeed;
        float expected;
    } cases[] = {
        {"slow", 1.0f, Vector3f(0.01f, 0, 0.02f), 720.0f, 1.0f},
        {"short way across pi", 3.0f, Vector3f(wantedMinus3x * 4, 0, wantedMinus3z * 4), 100000.0f, 3.0f + (6.2831853f - 6.0f)},
        {"no angular speed", 0.5f, Vector3f(4, 0, 0), 0.0f, 0.5f},
        {"limited by angular speed", 0.0f, Vector3f(4, 0, 0), 90.0f, 1.5707963f * 0.5f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(NavMeshAgent::TurnHeading(c.heading, c.velocity, c.angularSpeed, 0.5f), c.expected, 1e-4f) << c.what;
}

// Enabled before a mesh: one warning, listed but outside the crowd, then placed when the mesh loads; too
// far from the mesh: the other warning. Unlisting the first of three moves the third into its place.
TEST_F(NavMeshAgentTest, PlacementAndListing)
{
    NavMeshAgent& early = Agent(Vector3f(1.5f, 0, 1.5f));
    EXPECT_EQ(reports.CountReports("Failed to create agent because there is no valid NavMesh"), 1);
    EXPECT_EQ(early.GetManagerIndex(), 0);
    EXPECT_FALSE(early.IsInCrowd());
    EXPECT_FALSE(early.SetDestination(Vector3f(6, 0, 2)));
    EXPECT_EQ(early.GetRemainingDistance(), std::numeric_limits<float>::infinity());
    LoadMesh();
    EXPECT_TRUE(early.IsInCrowd());

    NavMeshAgent& far = Agent(Vector3f(50, 0, 50));
    EXPECT_EQ(reports.CountReports("Failed to create agent because it is not close enough to the NavMesh"), 1);
    EXPECT_FALSE(far.IsInCrowd());
    NavMeshAgent& third = Agent(Vector3f(5.5f, 0, 1.5f));
    ASSERT_EQ(third.GetManagerIndex(), 2);
    early.SetEnabled(false);
    EXPECT_EQ(early.GetManagerIndex(), -1);
    EXPECT_FALSE(early.IsInCrowd());
    EXPECT_EQ(third.GetManagerIndex(), 0);
    EXPECT_EQ(far.GetManagerIndex(), 1);
    ASSERT_EQ(Manager().GetAgents().size(), 2u);
    EXPECT_EQ(Manager().GetAgents()[0], &third);

    // Unloading detaches but keeps the listing; the next load places the agent again.
    Manager().UnloadNavMesh();
    EXPECT_FALSE(third.IsInCrowd());
    EXPECT_EQ(third.GetManagerIndex(), 0);
}

// Frames of the manager: the agent walks to its goal over the mesh, the transform follows the member,
// and it arrives; the agent's own writes are not reported back to it, a script's move is.
TEST_F(NavMeshAgentTest, WalksToItsDestinationFrameByFrame)
{
    LoadMesh();
    NavMeshAgent& agent = Agent(Vector3f(0.5f, 0, 0.5f));
    agent.m_StoppingDistance = 0.1f;
    Manager().GetCrowd()->setJobScheduler(nullptr);
    ASSERT_TRUE(agent.SetDestination(Vector3f(7.5f, 0, 3.5f)));
    Transform& transform = *agent.GetGameObjectPtr()->GetTransform();
    float lastDistance = 100.0f;
    int frames = 0;
    for (; frames < 400 && (agent.GetState() & NavMeshAgent::kArrived) == 0; ++frames)
    {
        Manager().Step(0.05f);
        const Vector3f position = transform.GetPosition();
        EXPECT_NEAR(position.x, Member(agent).position.x, 1e-5f);
        EXPECT_NEAR(position.z, Member(agent).position.z, 1e-5f);
        EXPECT_GE(position.x, -0.01f);
        EXPECT_LE(position.x, 8.01f);
        EXPECT_GE(position.z, -0.01f);
        EXPECT_LE(position.z, 4.01f);
        EXPECT_FALSE(std::isinf(agent.GetCachedHeading())) << "own rotation write came back";
        const float distance = std::hypot(7.5f - position.x, 3.5f - position.z);
        EXPECT_LE(distance, lastDistance + 0.05f);
        lastDistance = distance;
    }
    EXPECT_LT(frames, 400);
    EXPECT_LT(lastDistance, 0.2f);

    // A script's move reaches the member.
    transform.SetPosition(Vector3f(2.5f, 0, 2.5f));
    EXPECT_NEAR(Member(agent).position.x, 2.5f, 1e-4f);
    EXPECT_NEAR(Member(agent).position.z, 2.5f, 1e-4f);
}

// Only the writing agent ignores its own move: an agent on a child of a walking agent is carried along,
// its member following its transform rather than pulling it back.
TEST_F(NavMeshAgentTest, AgentOnAChildIsNotToldOfItsWalkingParentsMoves)
{
    // While an agent sends its own move, no agent hears of transform changes: an agent on a child object
    // keeps its member where it was.
    LoadMesh();
    NavMeshAgent& parent = Agent(Vector3f(1.5f, 0, 1.0f));
    NavMeshAgent& child = Agent(Vector3f(3.5f, 0, 1.0f));
    Transform& parentTransform = *parent.GetGameObjectPtr()->GetTransform();
    Transform& childTransform = *child.GetGameObjectPtr()->GetTransform();
    ASSERT_TRUE(childTransform.SetParent(&parentTransform, Transform::kWorldPositionStays));
    Manager().GetCrowd()->setJobScheduler(nullptr);
    ASSERT_TRUE(parent.SetDestination(Vector3f(1.5f, 0, 3.0f)));
    for (int frame = 0; frame < 20; ++frame)
        Manager().Step(0.05f);
    ASSERT_GT(parentTransform.GetPosition().z, 1.5f) << "the parent did not walk";
    EXPECT_NEAR(Member(child).position.x, 3.5f, 1e-3f);
    EXPECT_NEAR(Member(child).position.z, 1.0f, 1e-3f);

    // A script moving the transform is heard again.
    childTransform.SetPosition(Vector3f(3.5f, 0, 2.0f));
    EXPECT_NEAR(Member(child).position.z, 2.0f, 1e-3f);
}

// Without time passing, no simulation and no transform write.
TEST_F(NavMeshAgentTest, ZeroDeltaTimeSkipsTheSimulation)
{
    LoadMesh();
    NavMeshAgent& agent = Agent(Vector3f(0.5f, 0, 0.5f));
    ASSERT_TRUE(agent.SetDestination(Vector3f(7.5f, 0, 3.5f)));
    Manager().Step(0.0f);
    EXPECT_EQ(agent.GetGameObjectPtr()->GetTransform()->GetPosition(), Vector3f(0.5f, 0, 0.5f));
    EXPECT_TRUE(std::isinf(agent.GetCachedHeading()));
}
}  // namespace

namespace
{
// An agent freed without being disabled first leaves the crowd and the manager's list.
TEST_F(NavMeshAgentTest, FreedAgentLeavesListAndCrowd)
{
    LoadMesh();
    NavMeshAgent& first = Agent(Vector3f(0.5f, 0, 0.5f));
    NavMeshAgent& second = Agent(Vector3f(1.5f, 0, 0.5f));
    ASSERT_TRUE(first.IsInCrowd());
    DestroySingleObject(&first);
    ASSERT_EQ(Manager().GetAgents().size(), 1u);
    EXPECT_EQ(Manager().GetAgents()[0], &second);
    EXPECT_EQ(second.GetManagerIndex(), 0);
    Manager().Step(0.05f);
    Manager().UnloadNavMesh();
    EXPECT_FALSE(second.IsInCrowd());
}
}  // namespace

namespace
{
// The base offset lifts the transform above the member; switching position updates back on puts the
// member under the transform's foot point.
TEST_F(NavMeshAgentTest, BaseOffsetAndPositionUpdates)
{
    LoadMesh();
    NavMeshAgent& agent = Agent(Vector3f(1.5f, 0, 1.5f));
    Transform& transform = *agent.GetGameObjectPtr()->GetTransform();
    agent.SetBaseOffset(1.0f);
    EXPECT_NEAR(transform.GetPosition().y, 1.0f, 1e-5f);
    EXPECT_NEAR(Member(agent).position.y, 0.0f, 1e-5f);

    agent.SetUpdatePosition(false);
    transform.SetPositionWithoutNotification(Vector3f(3.5f, 1.0f, 2.5f));
    Manager().Step(0.05f);
    EXPECT_EQ(transform.GetPosition(), Vector3f(3.5f, 1.0f, 2.5f)) << "not following the member";
    agent.SetUpdatePosition(true);
    EXPECT_NEAR(Member(agent).position.x, 3.5f, 1e-4f);
    EXPECT_NEAR(Member(agent).position.z, 2.5f, 1e-4f);
}
}  // namespace

// Reset from its context, an agent takes its radius from the x or z reach of what its game object shows,
// its height from twice the top, and stands that top above the ground (base offset); the crowd member
// follows. With nothing shown it takes the defaults.
TEST_F(NavMeshAgentTest, SizedFromWhatTheGameObjectShows)
{
    LoadMesh();
    NavMeshAgent& agent = Agent(Vector3f(1.5f, 0, 1.5f));
    std::string error;
    auto* filter = static_cast<MeshFilter*>(AddComponent(*agent.GetGameObjectPtr(), MeshFilter::kClassID, error));
    ASSERT_NE(filter, nullptr) << error;
    auto* mesh = Produce<Mesh>();
    mesh->SetBounds(AABB(Vector3f(0, 0.5f, 0.25f), Vector3f(0.4f, 0.5f, 0.5f)));
    filter->SetSharedMesh(PPtr<Mesh>(mesh));
    agent.ResetFromContext();
    EXPECT_FLOAT_EQ(agent.m_Radius, 0.75f);  // max(0 + 0.4, 0.25 + 0.5)
    EXPECT_FLOAT_EQ(agent.m_Height, 2.0f);   // 2 x (0.5 + 0.5)
    EXPECT_FLOAT_EQ(agent.m_BaseOffset, 1.0f);
    EXPECT_FLOAT_EQ(Member(agent).radius, 0.75f);
    EXPECT_FLOAT_EQ(agent.GetGameObjectPtr()->GetTransform()->GetPosition().y, 1.0f);

    filter->SetSharedMesh(PPtr<Mesh>());
    agent.ResetFromContext();
    EXPECT_EQ(agent.m_Radius, 0.5f);
    EXPECT_EQ(agent.m_Height, 2.0f);
    EXPECT_EQ(agent.m_BaseOffset, 0.0f);
    EXPECT_FLOAT_EQ(Member(agent).radius, 0.5f);
}
