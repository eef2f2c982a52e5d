#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Navigation/Core/AgentCrowd.h"
#include "Runtime/Navigation/NavMesh.h"
#include "Runtime/Navigation/NavMeshLayers.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/NavMeshSettings.h"
#include "Runtime/Player/AddComponent.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"
#include "tools/navtiles/NavTileBuilder.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace
{
class NavMeshObstacleTest : public PlayerTest
{
protected:
    void RegisterLaterSubsystemClasses() override
    {
        RegisterGlobalManagerStandIns<13, 11, 94, 116, 30, 55, 149, 155, 19>();
        RegisterLevelManagerStandIns<29, 104, 127, 157>();
        RegisterNavigationClasses();
    }

    NavMeshSettings& LoadMesh()
    {
        navtiles::GridLayout grid;
        auto* asset = Produce<NavMesh>();
        asset->GetMeshDataArray() = navtiles::buildGridMeshSet(grid, 2, 1);
        auto* settings = Produce<NavMeshSettings>();
        settings->SetNavMesh(asset);
        settings->PostLoad(0);
        return *settings;
    }

    NavMeshObstacle& Obstacle(const Vector3f& position, const Vector3f& scale = Vector3f(1, 1, 1))
    {
        GameObject* gameObject = CreateGameObjectWithComponents("Crate", {"Transform"});
        gameObject->GetTransform()->SetPosition(position);
        gameObject->GetTransform()->SetLocalScale(scale);
        std::string error;
        auto* obstacle = static_cast<NavMeshObstacle*>(AddComponent(*gameObject, NavMeshObstacle::kClassID, error));
        EXPECT_NE(obstacle, nullptr) << error;
        return *obstacle;
    }

    static dtAgentCrowd& Crowd() { return *GetNavMeshManager()->GetCrowd(); }
};

// An enabled moving obstacle over a loaded mesh is a crowd cylinder at its transform, scaled by it, that
// follows moves, scale changes and the rigidbody's velocity; unloading takes it out and loading puts it
// back; disabling unlists it.
TEST_F(NavMeshObstacleTest, MovingObstacleIsACrowdCylinder)
{
    NavMeshSettings& settings = LoadMesh();
    NavMeshObstacle& obstacle = Obstacle(Vector3f(2, 0, 2), Vector3f(2, 1, 3));
    ASSERT_TRUE(obstacle.IsInCrowd());
    EXPECT_EQ(obstacle.GetManagerIndex(), 0);
    const int handle = obstacle.GetCrowdHandle();
    EXPECT_EQ(Crowd().obstacleAt(handle).position, Vector3f(2, 0, 2));
    EXPECT_FLOAT_EQ(Crowd().obstacleAt(handle).radius, 1.5f);
    EXPECT_FLOAT_EQ(Crowd().obstacleAt(handle).height, 2.0f);
    obstacle.SetHeight(1.5f);
    EXPECT_FLOAT_EQ(Crowd().obstacleAt(handle).height, 1.5f);

    Transform& transform = *obstacle.GetGameObjectPtr()->GetTransform();
    transform.SetPosition(Vector3f(3, 0, 1));
    EXPECT_EQ(Crowd().obstacleAt(handle).position, Vector3f(3, 0, 1));
    EXPECT_NE(obstacle.GetChangeBits() & NavMeshObstacle::kPositionChanged, 0);
    transform.SetLocalScale(Vector3f(1, 2, 1));
    EXPECT_FLOAT_EQ(Crowd().obstacleAt(handle).radius, 0.5f);
    EXPECT_FLOAT_EQ(Crowd().obstacleAt(handle).height, 3.0f);

    const float velocity[3] = {1, 0, 2};
    MessageData data;
    data.SetPointer(kMessageParameterVelocity, velocity);
    obstacle.GetGameObjectPtr()->SendMessage(kDidVelocityChange, data);
    EXPECT_EQ(obstacle.GetVelocity(), Vector3f(1, 0, 2));
    EXPECT_EQ(Crowd().obstacleAt(handle).velocity, Vector3f(1, 0, 2));

    GetNavMeshManager()->UnloadNavMesh();
    EXPECT_FALSE(obstacle.IsInCrowd());
    settings.PostLoad(0);
    EXPECT_TRUE(obstacle.IsInCrowd());
    EXPECT_NE(obstacle.GetChangeBits() & NavMeshObstacle::kForced, 0);

    obstacle.SetEnabled(false);
    EXPECT_FALSE(obstacle.IsInCrowd());
    EXPECT_EQ(obstacle.GetManagerIndex(), -1);
}

// Clamps: sizes at least 1e-5 (NaN too), the move threshold kept only above 0; a carving obstacle is no
// crowd cylinder.
TEST_F(NavMeshObstacleTest, ClampsAndCarvingMode)
{
    auto* loose = Produce<NavMeshObstacle>();
    loose->m_Radius = std::numeric_limits<float>::quiet_NaN();
    loose->m_Height = -2.0f;
    loose->m_MoveThreshold = -3.0f;
    loose->CheckConsistency();
    EXPECT_EQ(loose->m_Radius, 1e-5f);
    EXPECT_EQ(loose->m_Height, 1e-5f);
    EXPECT_EQ(loose->m_MoveThreshold, 0.0f);

    LoadMesh();
    GameObject* gameObject = CreateGameObjectWithFlags("Wall", false, 0, {"Transform"});
    std::string error;
    auto* carving = static_cast<NavMeshObstacle*>(AddComponent(*gameObject, NavMeshObstacle::kClassID, error));
    ASSERT_NE(carving, nullptr);
    carving->m_Carve = true;
    gameObject->Activate();
    EXPECT_FALSE(carving->IsInCrowd());
    EXPECT_EQ(carving->GetManagerIndex(), 0);
}
}  // namespace
