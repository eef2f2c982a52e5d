// Levels with navigation written by the builder: a mesh set made by the tile tools as the navigation
// mesh's "m_MeshData", the scene's navigation settings naming that mesh, and an agent. Played by the
// player's start and loop in a child process, where the agent walks to its goal, its transform on its
// crowd member every frame: around a wall in the mesh, or around a carving obstacle and over an
// off-mesh link.

#include "Program/EngineModules.h"
#include "Runtime/Navigation/Core/AgentCrowd.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Scripting/ScriptingStartup.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/tools/databuilder/BundleTestSupport.h"
#include "tests/tools/databuilder/PlayerProcessSupport.h"
#include "tools/navtiles/NavTileBuilder.h"

#include "tests/tools/databuilder/SceneRunSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace navscene
{

// Two tiles of 4 x 4 unit cells, x 0..8 and z 0..4, with a wall of missing cells at x 3..5, z 0..3:
// the way from the west to the east side goes through the row z 3..4.
bool Walkable(int cx, int cz)
{
    return !((cx == 3 || cx == 4) && cz < 3);
}

const char* const kNavigationScene = R"({
  "scenes": [ { "name": "Paddock",
    "managers": { "NavMeshSettings": { "m_NavMesh": "Paddock Mesh" } },
    "assets": [ { "class": "NavMesh", "name": "Paddock Mesh", "fields": { "m_MeshData": { "file": "paddock.navmesh" } } } ],
    "objects": [
      { "name": "Walker", "components": [
        { "class": "Transform", "fields": { "m_LocalPosition": { "x": 1.5, "y": 0, "z": 0.5 } } },
        { "class": "NavMeshAgent", "fields": { "m_StoppingDistance": 0.1 } } ] } ] } ]
})";


NavMeshAgent* FindWalker()
{
    std::vector<Object*> gameObjects;
    FindObjectsOfClass(GameObject::kClassID, &gameObjects, false);
    for (Object* object : gameObjects)
        if (object->GetName() == std::string("Walker"))
            return static_cast<NavMeshAgent*>(static_cast<GameObject*>(object)->FindComponentDerivedFrom(NavMeshAgent::kClassID));
    return nullptr;
}

// The player's start and a frame on the bundle; then the walker gets its destination.
NavMeshAgent& StartAndSendWalker(const std::string& bundle, const Vector3f& goal)
{
    static RecordingPlayerServices services;
    if (!StartPlayerEngine(bundle, services))
    {
        std::fprintf(stderr, "the player did not start\n");
        std::exit(1);
    }
    PlayerLoadFirstLevel();
    PlayerLoop(true, true);

    NavMeshAgent* walker = FindWalker();
    NavMeshManager* manager = GetNavMeshManager();
    if (walker == nullptr || manager == nullptr || manager->GetCrowd() == nullptr)
    {
        std::fprintf(stderr, "no walker or no loaded crowd\n");
        std::exit(2);
    }
    if (!walker->SetDestination(goal))
    {
        std::fprintf(stderr, "no destination\n");
        std::exit(3);
    }
    return *walker;
}

// Scripted frames of the navigation manager until the walker arrives (at most 600); every frame its
// transform must be on its crowd member, and `visit` sees the position.
template <typename Visit>
int WalkFrames(NavMeshAgent& walker, Visit visit)
{
    NavMeshManager* manager = GetNavMeshManager();
    Transform& transform = *walker.GetGameObjectPtr()->GetTransform();
    int frames = 0;
    for (; frames < 600 && (walker.GetState() & NavMeshAgent::kArrived) == 0; ++frames)
    {
        manager->Step(0.05f);
        const Vector3f p = transform.GetPosition();
        const dtCrowdMember& member = manager->GetCrowd()->memberAt(walker.GetCrowdHandle());
        if (std::fabs(p.x - member.position.x) > 1e-5f || std::fabs(p.z - member.position.z) > 1e-5f)
        {
            std::fprintf(stderr, "the transform left its crowd member\n");
            std::exit(4);
        }
        visit(p, member);
    }
    return frames;
}

// The walker goes round the wall in the mesh (every frame outside it) to its goal.
[[noreturn]] void PlayAndWalk(const std::string& bundle)
{
    NavMeshAgent& walker = StartAndSendWalker(bundle, Vector3f(6.5f, 0, 0.5f));
    int inWall = 0;
    float furthestNorth = 0.0f;
    const int frames = WalkFrames(walker, [&](const Vector3f& p, const dtCrowdMember&) {
        if (p.x > 3.01f && p.x < 4.99f && p.z < 2.99f)
            ++inWall;
        furthestNorth = std::max(furthestNorth, p.z);
    });
    const Vector3f end = walker.GetGameObjectPtr()->GetTransform()->GetPosition();
    std::fprintf(stderr, "arrived %s, frames in the wall %d, went round %s, at the goal %s\n",
                 frames < 600 ? "yes" : "no", inWall, furthestNorth > 3.0f ? "yes" : "no",
                 std::hypot(end.x - 6.5f, end.z - 0.5f) < 0.2f ? "yes" : "no");
    std::fflush(stderr);
    std::_Exit(0);
}

// Two islands, x 0..3 and x 4..8 (z 0..4), joined only by an off-mesh link from (2.5, 0, 0.5) to
// (4.5, 0, 0.5). On the east island a carving block (x 5.5..6.5, z -0.25..2.75) stands across the
// straight way to the goal.
bool WalkableIsland(int cx, int)
{
    return cx != 3;
}

const char* const kCrossingScene = R"({
  "scenes": [ { "name": "Crossing",
    "managers": { "NavMeshSettings": { "m_NavMesh": "Crossing Mesh" } },
    "assets": [ { "class": "NavMesh", "name": "Crossing Mesh", "fields": { "m_MeshData": { "file": "crossing.navmesh" } } } ],
    "objects": [
      { "name": "LinkStart", "components": [
        { "class": "Transform", "fields": { "m_LocalPosition": { "x": 2.5, "y": 0, "z": 0.5 } } } ] },
      { "name": "LinkEnd", "components": [
        { "class": "Transform", "fields": { "m_LocalPosition": { "x": 4.5, "y": 0, "z": 0.5 } } } ] },
      { "name": "Link", "components": [
        { "class": "Transform" },
        { "class": "OffMeshLink", "fields": { "m_Start": "LinkStart:Transform", "m_End": "LinkEnd:Transform" } } ] },
      { "name": "Block", "components": [
        { "class": "Transform", "fields": { "m_LocalPosition": { "x": 6, "y": 0, "z": 1.25 },
                                            "m_LocalScale": { "x": 1, "y": 1, "z": 3 } } },
        { "class": "NavMeshObstacle", "fields": { "m_Carve": true } } ] },
      { "name": "Walker", "components": [
        { "class": "Transform", "fields": { "m_LocalPosition": { "x": 0.5, "y": 0, "z": 0.5 } } },
        { "class": "NavMeshAgent", "fields": { "m_StoppingDistance": 0.1 } } ] } ] } ]
})";

// The walker crosses the gap over the link and goes round the carved block: every frame it is on an
// island (never in the block, with room for its radius) or on the link's line, and it arrives at its
// goal on the far island.
[[noreturn]] void PlayAndCross(const std::string& bundle)
{
    NavMeshAgent& walker = StartAndSendWalker(bundle, Vector3f(7.5f, 0, 0.5f));
    int offTheWay = 0, onTheLink = 0, inTheBlock = 0;
    float furthestNorth = 0.0f;
    const int frames = WalkFrames(walker, [&](const Vector3f& p, const dtCrowdMember& member) {
        const bool inGap = p.x > 3.01f && p.x < 3.99f;
        if (member.moveState == DT_CROWD_TRAVERSING)
            ++onTheLink;
        if (inGap && (member.moveState != DT_CROWD_TRAVERSING || std::fabs(p.z - 0.5f) > 0.01f))
            ++offTheWay;
        if (p.x > 5.01f && p.x < 6.99f && p.z < 3.24f)
            ++inTheBlock;
        if (p.x > 4.0f)
            furthestNorth = std::max(furthestNorth, p.z);
    });
    const Vector3f end = walker.GetGameObjectPtr()->GetTransform()->GetPosition();
    std::fprintf(stderr, "arrived %s, over the link %s, frames off the way %d, frames in the block %d, went round %s, at the goal %s\n",
                 frames < 600 ? "yes" : "no", onTheLink > 0 ? "yes" : "no", offTheWay, inTheBlock,
                 furthestNorth > 3.0f ? "yes" : "no", std::hypot(end.x - 7.5f, end.z - 0.5f) < 0.2f ? "yes" : "no");
    std::fflush(stderr);
    std::_Exit(0);
}

// The mesh set has room for the polygons of runtime connections and carved tiles.
std::string BuildLevel(const TemporaryFolder& folder, const char* description, const char* meshFile,
                       bool (*walkable)(int, int))
{
    navtiles::GridLayout grid;
    grid.walkable = walkable;
    const std::vector<uint8_t> meshSet = navtiles::buildGridMeshSet(grid, 2, 1, 64);
    folder.WriteFile(meshFile, std::string(meshSet.begin(), meshSet.end()));
    const std::string bundle = folder.PathTo("bundle");
    std::string text = description;
    text.replace(text.find(meshFile), std::strlen(meshFile), folder.PathTo(meshFile));
    const SceneRun built = BuildSceneBundle(folder, text, bundle);
    EXPECT_EQ(0, built.exitCode) << built.output;
    EXPECT_EQ("", built.output);
    return bundle;
}

TEST(NavigationSceneDeathTest, AnAgentOfABuiltLevelWalksRoundAWallToItsGoal)
{
    TemporaryFolder folder;
    const std::string bundle = BuildLevel(folder, kNavigationScene, "paddock.navmesh", &Walkable);
    ASSERT_FALSE(testing::Test::HasFailure());
    EXPECT_EXIT(PlayAndWalk(bundle), testing::ExitedWithCode(0),
                "arrived yes, frames in the wall 0, went round yes, at the goal yes\n$");
}

TEST(NavigationSceneDeathTest, AnAgentOfABuiltLevelGoesRoundACarvedBlockAndOverALinkToItsGoal)
{
    TemporaryFolder folder;
    const std::string bundle = BuildLevel(folder, kCrossingScene, "crossing.navmesh", &WalkableIsland);
    ASSERT_FALSE(testing::Test::HasFailure());
    EXPECT_EXIT(PlayAndCross(bundle), testing::ExitedWithCode(0),
                "arrived yes, over the link yes, frames off the way 0, frames in the block 0, went round yes, at the goal yes\n$");
}
}  // namespace navscene
