#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Graphics/GeometryUtilities.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Navigation/Core/AgentCrowd.h"
#include "Runtime/Navigation/Core/NavMesh.h"
#include "Runtime/Navigation/Core/NavMeshCarving.h"
#include "Runtime/Navigation/Core/NavMeshData.h"
#include "Runtime/Navigation/Core/NavMeshQuery.h"
#include "Runtime/Navigation/NavMesh.h"
#include "Runtime/Navigation/NavMeshLayers.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/NavMeshSettings.h"
#include "Runtime/Player/AddComponent.h"
#include "Runtime/Player/ManagerContext.h"
#include "tests/Runtime/Navigation/support/NavigationSceneTest.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"
#include "tools/navtiles/NavTileBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
class NavMeshObstacleTest : public NavigationSceneTest
{
protected:
    // A mesh filter showing a mesh with the given bounds on the game object.
    void Show(GameObject& gameObject, const Vector3f& centre, const Vector3f& extents)
    {
        std::string error;
        auto* filter = static_cast<MeshFilter*>(AddComponent(gameObject, MeshFilter::kClassID, error));
        ASSERT_NE(filter, nullptr) << error;
        auto* mesh = Produce<Mesh>();
        mesh->SetBounds(AABB(centre, extents));
        filter->SetSharedMesh(PPtr<Mesh>(mesh));
    }

    NavMeshObstacle& Obstacle(const Vector3f& position, const Vector3f& scale = Vector3f(1, 1, 1))
    {
        return OnNewObject<NavMeshObstacle>("Crate", position, scale);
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

namespace
{
// Carving over two tiles of 4 x 4 unit cells (x 0..4 and 4..8), with room for the polygons a cut makes.
class NavMeshCarvingTest : public NavMeshObstacleTest
{
protected:
    NavMeshSettings& LoadRoomyMesh()
    {
        navtiles::GridLayout grid;
        auto* asset = Produce<NavMesh>();
        asset->GetMeshDataArray() = navtiles::buildGridMeshSet(grid, 2, 1, 64);
        m_Settings = Produce<NavMeshSettings>();
        m_Settings->SetNavMesh(asset);
        SetManagerInContext(kNavMeshSettings, m_Settings);
        m_Settings->PostLoad(0);
        return *m_Settings;
    }

    NavMeshObstacle& Carver(const Vector3f& position, float moveThreshold = 0.0f, const Vector3f& scale = Vector3f(1, 1, 1))
    {
        GameObject* gameObject = CreateGameObjectWithFlags("Block", false, 0, {"Transform"});
        gameObject->GetTransform()->SetPosition(position);
        gameObject->GetTransform()->SetLocalScale(scale);
        std::string error;
        auto* obstacle = static_cast<NavMeshObstacle*>(AddComponent(*gameObject, NavMeshObstacle::kClassID, error));
        EXPECT_NE(obstacle, nullptr) << error;
        obstacle->m_Carve = true;
        obstacle->m_MoveThreshold = moveThreshold;
        gameObject->Activate();
        return *obstacle;
    }

    dtNavMesh& Mesh() const { return *m_Settings->GetRuntimeNavMesh(); }
    // The tile's handle changes whenever the tile is replaced.
    dtPolyHandle TileHandle(int slot) const { return Mesh().baseHandleOfTile(Mesh().tileBySlot(slot)); }
    int PolygonCount(int slot) const { return Mesh().tileBySlot(slot)->header->polygonCount; }

    // The tile's polygons and vertices as bytes, to compare two cuts.
    std::string TileShape(int slot) const
    {
        const dtMeshTile* tile = Mesh().tileBySlot(slot);
        std::string shape(reinterpret_cast<const char*>(tile->vertices), sizeof(Vector3f) * size_t(tile->header->vertexCount));
        for (int i = 0; i < tile->header->polygonCount; ++i)
            shape.append(reinterpret_cast<const char*>(tile->polygons[i].vertices), sizeof(tile->polygons[i].vertices));
        return shape;
    }

    // True when a polygon lies within 0.05 of the point in x/z.
    bool Walkable(const Vector3f& point) const
    {
        dtPolyHandle polygon = 0;
        Vector3f nearest;
        GetNavMeshManager()->GetCrowdQuery()->findNearestPoly(point, Vector3f(0.05f, 1, 0.05f), dtQueryFilter(), &polygon, &nearest);
        return polygon != 0;
    }

    static void Frame() { GetNavMeshManager()->Step(0.0f); }

    NavMeshSettings* m_Settings = nullptr;
};
}  // namespace

// A carving obstacle is cut out of the tile it overlaps, and only that tile is rebuilt; below or at its
// move threshold a move changes nothing, beyond it the tile is cut anew; removing it restores the baked tile.
TEST_F(NavMeshCarvingTest, CutsOverlappingTilesAndFollowsMovesBeyondTheThreshold)
{
    LoadRoomyMesh();
    ASSERT_NE(GetNavMeshManager()->GetCarving(), nullptr);
    NavMeshObstacle& block = Carver(Vector3f(2, 0, 2), 0.5f);
    EXPECT_FALSE(block.IsInCrowd());
    EXPECT_EQ(block.GetCarvingIndex(), 0);
    ASSERT_EQ(PolygonCount(0), 16);
    const dtPolyHandle before0 = TileHandle(0), before1 = TileHandle(1);
    EXPECT_TRUE(Walkable(Vector3f(2, 0, 2)));

    Frame();
    EXPECT_NE(TileHandle(0), before0);
    EXPECT_EQ(TileHandle(1), before1);
    EXPECT_FALSE(Walkable(Vector3f(2, 0, 2)));
    EXPECT_TRUE(Walkable(Vector3f(0.2f, 0, 0.2f)));
    EXPECT_EQ(block.GetChangeBits(), 0);
    const NavMeshCarving::Entry& entry = GetNavMeshManager()->GetCarving()->GetEntries()[0];
    EXPECT_EQ(entry.halfExtents, Vector3f(0.5f, 2, 0.5f));
    EXPECT_EQ(entry.worldBounds.min, Vector3f(1.5f, -2, 1.5f));
    EXPECT_EQ(entry.worldBounds.max, Vector3f(2.5f, 2, 2.5f));

    Transform& transform = *block.GetGameObjectPtr()->GetTransform();
    const dtPolyHandle cut = TileHandle(0);
    struct Move
    {
        float x;
        bool rebuilds;
    } moves[] = {{2.3f, false}, {2.5f, false}, {2.6f, true}};  // from x 2: 0.3, exactly 0.5, then 0.6
    for (const Move& move : moves)
    {
        SCOPED_TRACE(move.x);
        transform.SetPosition(Vector3f(move.x, 0, 2));
        EXPECT_EQ(block.NeedsCarveUpdate(), move.rebuilds);
        Frame();
        EXPECT_EQ(TileHandle(0) != cut, move.rebuilds);
        EXPECT_EQ(TileHandle(1), before1);
    }

    // Moved into the second tile: the first is restored from its baked data, the second is cut.
    transform.SetPosition(Vector3f(6, 0, 2));
    const dtPolyHandle cut0 = TileHandle(0);
    Frame();
    EXPECT_NE(TileHandle(0), cut0);
    EXPECT_EQ(PolygonCount(0), 16);
    EXPECT_TRUE(Walkable(Vector3f(2.6f, 0, 2)));
    EXPECT_FALSE(Walkable(Vector3f(6, 0, 2)));

    // Disabled: its area is restored at the next frame, and nothing more happens after that.
    block.SetEnabled(false);
    EXPECT_EQ(block.GetCarvingIndex(), -1);
    const dtPolyHandle cut1 = TileHandle(1), clean0 = TileHandle(0);
    Frame();
    EXPECT_NE(TileHandle(1), cut1);
    EXPECT_EQ(TileHandle(0), clean0);
    EXPECT_EQ(PolygonCount(1), 16);
    EXPECT_TRUE(Walkable(Vector3f(6, 0, 2)));
    const dtPolyHandle restored = TileHandle(1);
    Frame();
    EXPECT_EQ(TileHandle(1), restored);
    EXPECT_TRUE(GetNavMeshManager()->GetCarving()->GetDirtyBounds().empty());
}

// A tile whose baked data can no longer be read is left empty by its restore; the update still answers
// that the mesh changed, so that the manager places links and agents again.
TEST_F(NavMeshCarvingTest, AFailedRestoreStillCountsAsAChange)
{
    NavMeshSettings& settings = LoadRoomyMesh();
    Carver(Vector3f(2, 0, 2));
    // The first tile's bytes are cut off: its entry header says more than is left.
    settings.GetNavMesh()->GetMeshDataArray().resize(sizeof(dtMeshSetHeader) + sizeof(dtMeshSetEntryHeader));
    EXPECT_TRUE(GetNavMeshManager()->GetCarving()->Update());
    EXPECT_EQ(Mesh().tileBySlot(0)->header, nullptr);
    EXPECT_NE(Mesh().tileBySlot(1)->header, nullptr);
}

// Turning and scaling count against the threshold through the box's size: the angle (or the change of
// scale) squared times the squared extents length (and the squared last scale, for the angle).
TEST_F(NavMeshCarvingTest, TurnsAndScalesCountThroughTheBoxSize)
{
    LoadRoomyMesh();
    NavMeshObstacle& block = Carver(Vector3f(2, 0, 2), 1.0f);
    Frame();
    Transform& transform = *block.GetGameObjectPtr()->GetTransform();
    // Extents (0.5, 2, 0.5): squared length 4.5. A turn of a: a^2 * 4.5 * 3 (scale (1, 1, 1)) > 1 from
    // a = 0.273 on.
    transform.SetRotation(Quaternionf(0, std::sin(0.25f / 2), 0, std::cos(0.25f / 2)));
    EXPECT_FALSE(block.NeedsCarveUpdate());
    transform.SetRotation(Quaternionf(0, std::sin(0.3f / 2), 0, std::cos(0.3f / 2)));
    EXPECT_TRUE(block.NeedsCarveUpdate());
    Frame();
    EXPECT_EQ(block.GetChangeBits(), 0);
    // A scale change s: |s|^2 * 4.5 > 1 from |s| = 0.471 on.
    transform.SetLocalScale(Vector3f(1.4f, 1, 1));
    EXPECT_FALSE(block.NeedsCarveUpdate());
    transform.SetLocalScale(Vector3f(1.5f, 1, 1));
    EXPECT_TRUE(block.NeedsCarveUpdate());
}

// The cut does not depend on the order in which the obstacles were enabled; switching carving off makes
// the obstacle a crowd cylinder and restores its area.
TEST_F(NavMeshCarvingTest, SameTileWhateverTheEnablingOrder)
{
    LoadRoomyMesh();
    const Vector3f a(1.2f, 0, 1.4f), b(2.7f, 0, 2.3f);
    std::string shapes[2];
    for (int order = 0; order < 2; ++order)
    {
        const Vector3f stretched(1, 1, 1.5f);
        NavMeshObstacle& first = order == 0 ? Carver(a) : Carver(b, 0.0f, stretched);
        NavMeshObstacle& second = order == 0 ? Carver(b, 0.0f, stretched) : Carver(a);
        Frame();
        shapes[order] = TileShape(0);
        EXPECT_GT(PolygonCount(0), 16);
        first.SetEnabled(false);
        second.SetEnabled(false);
        Frame();
        EXPECT_EQ(PolygonCount(0), 16);
    }
    EXPECT_EQ(shapes[0].size(), shapes[1].size());
    EXPECT_TRUE(shapes[0] == shapes[1]);

    NavMeshObstacle& block = Carver(Vector3f(2, 0, 2));
    Frame();
    EXPECT_FALSE(Walkable(Vector3f(2, 0, 2)));
    block.m_Carve = false;
    block.UpdateCarveState();
    EXPECT_EQ(block.GetCarvingIndex(), -1);
    EXPECT_TRUE(block.IsInCrowd());
    Frame();
    EXPECT_TRUE(Walkable(Vector3f(2, 0, 2)));
}

// Reset from its context, an obstacle takes its size from what its game object shows (radius from the x
// or z reach of the bounds, height twice their top), and its carving box takes the bounds' extents around
// the transform's origin; with nothing shown the defaults.
TEST_F(NavMeshCarvingTest, SizedFromWhatTheGameObjectShows)
{
    LoadRoomyMesh();
    NavMeshObstacle& plain = Carver(Vector3f(6, 0, 2));
    plain.m_Radius = 3.0f;
    plain.ResetFromContext();
    EXPECT_EQ(plain.m_Radius, 0.5f);
    EXPECT_EQ(plain.m_Height, 2.0f);

    NavMeshObstacle& shown = Carver(Vector3f(2, 0, 2));
    Show(*shown.GetGameObjectPtr(), Vector3f(0.25f, 0.5f, 0), Vector3f(0.5f, 0.75f, 1.0f));
    shown.ResetFromContext();
    EXPECT_EQ(shown.m_Radius, 1.0f);  // max(0.25 + 0.5, 0 + 1)
    EXPECT_EQ(shown.m_Height, 2.5f);  // 2 x (0.5 + 0.75)
    Frame();
    const NavMeshCarving::Entry& entry = GetNavMeshManager()->GetCarving()->GetEntries()[size_t(shown.GetCarvingIndex())];
    EXPECT_EQ(entry.halfExtents, Vector3f(0.5f, 0.75f, 1.0f));
    EXPECT_EQ(entry.worldBounds.min, Vector3f(1.5f, -0.75f, 1.0f));
    EXPECT_EQ(entry.worldBounds.max, Vector3f(2.5f, 0.75f, 3.0f));
}
