#include "Runtime/Navigation/Core/NavMesh.h"
#include "Runtime/Navigation/NavMesh.h"
#include "Runtime/Navigation/NavMeshLayers.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/NavMeshSettings.h"
#include "Runtime/Navigation/OffMeshLink.h"
#include "Runtime/Player/AddComponent.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"
#include "tools/navtiles/NavTileBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class OffMeshLinkTest : public PlayerTest
{
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        auto* layers = Produce<NavMeshLayers>();
        layers->ResetToDefaults();
        SetManagerInContext(kNavMeshLayers, layers);
    }
    void RegisterLaterSubsystemClasses() override
    {
        RegisterGlobalManagerStandIns<13, 11, 94, 116, 30, 55, 149, 155, 19>();
        RegisterLevelManagerStandIns<29, 104, 127, 157>();
        RegisterNavigationClasses();
    }

    // Two tiles of 4 x 4 unit quads at height 0 (x 0..8, z 0..4), walkable radius 0.5, the first with
    // the given baked connections (polygons 16 on); the settings in their slot.
    NavMeshSettings& LoadMesh(const std::vector<navtiles::ConnectionLayout>& baked = {})
    {
        // Room for 64 polygon indices per tile: runtime connections take the indices past the quads.
        navtiles::GridLayout grid;
        const dtTileGridParams params = navtiles::gridParams(grid, 2, 1, 64);
        navtiles::TileLayout first = navtiles::gridTileLayout(grid, 0, 0);
        first.connections = baked;
        auto* asset = Produce<NavMesh>();
        asset->GetMeshDataArray() = navtiles::buildMeshSet(
            params, {{(1u << 7) | (0u << 6), navtiles::buildTile(first)},
                     {(1u << 7) | (1u << 6), navtiles::buildTile(navtiles::gridTileLayout(grid, 1, 0))}});
        auto* settings = Produce<NavMeshSettings>();
        settings->SetNavMesh(asset);
        SetManagerInContext(kNavMeshSettings, settings);
        settings->PostLoad(0);
        return *settings;
    }

    Transform* End(const Vector3f& position)
    {
        GameObject* gameObject = CreateGameObjectWithComponents("End", {"Transform"});
        gameObject->GetTransform()->SetPosition(position);
        return gameObject->GetTransform();
    }

    // A runtime link between two new end transforms; configure runs before the link is enabled.
    template<class Configure>
    OffMeshLink& Link(Transform* start, Transform* end, Configure configure)
    {
        GameObject* gameObject = CreateGameObjectWithFlags("Link", false, 0, {"Transform"});
        std::string error;
        auto* link = static_cast<OffMeshLink*>(AddComponent(*gameObject, OffMeshLink::kClassID, error));
        EXPECT_NE(link, nullptr) << error;
        link->m_Start = start;
        link->m_End = end;
        configure(*link);
        gameObject->Activate();
        return *link;
    }
    OffMeshLink& Link(Transform* start, Transform* end)
    {
        return Link(start, end, [](OffMeshLink&) {});
    }

    static dtNavMesh& Mesh() { return *GetNavMeshSettings()->GetRuntimeNavMesh(); }
    static NavMeshManager& Manager() { return *GetNavMeshManager(); }
};

// Enabling a runtime link over a loaded mesh joins its ends at once, with its layer, its instance ID and
// its cost; layer 1 and a deactivated link make none but stay listed; disabling removes the connection.
TEST_F(OffMeshLinkTest, RuntimeLinkConnectsItsEnds)
{
    LoadMesh();
    OffMeshLink& plain = Link(End(Vector3f(0.5f, 0, 0.5f)), End(Vector3f(6.5f, 0, 2.5f)));
    ASSERT_NE(plain.GetRuntimeConnection(), 0u);
    const dtRuntimeConnection* record = Mesh().runtimeConnectionOf(plain.GetRuntimeConnection());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->userId, uint32_t(plain.GetInstanceID()));
    EXPECT_EQ(record->area, 0);
    EXPECT_EQ(record->costOverride, -1.0f);
    EXPECT_EQ(plain.GetManagerIndex(), 0);

    OffMeshLink& costly = Link(End(Vector3f(1.5f, 0, 0.5f)), End(Vector3f(5.5f, 0, 2.5f)), [](OffMeshLink& link) {
        link.m_CostOverride = 3.0f;
        link.m_NavMeshLayer = 2;
    });
    record = Mesh().runtimeConnectionOf(costly.GetRuntimeConnection());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->costOverride, 3.0f);
    EXPECT_EQ(record->area, 2);

    OffMeshLink& notWalkable = Link(End(Vector3f(0.5f, 0, 1.5f)), End(Vector3f(6.5f, 0, 1.5f)),
                                    [](OffMeshLink& link) { link.m_NavMeshLayer = 1; });
    OffMeshLink& off = Link(End(Vector3f(0.5f, 0, 1.5f)), End(Vector3f(6.5f, 0, 1.5f)),
                            [](OffMeshLink& link) { link.m_Activated = false; });
    EXPECT_EQ(notWalkable.GetRuntimeConnection(), 0u);
    EXPECT_EQ(off.GetRuntimeConnection(), 0u);
    EXPECT_NE(off.GetManagerIndex(), -1);

    const dtPolyHandle handle = plain.GetRuntimeConnection();
    plain.SetEnabled(false);
    EXPECT_EQ(plain.GetRuntimeConnection(), 0u);
    EXPECT_EQ(plain.GetManagerIndex(), -1);
    EXPECT_EQ(Mesh().runtimeConnectionOf(handle), nullptr);
}

// A link loaded disabled is listed but joins nothing, however many frames pass, until it is enabled.
TEST_F(OffMeshLinkTest, ALinkLoadedDisabledConnectsOnlyOnceEnabled)
{
    LoadMesh();
    OffMeshLink& link = Link(End(Vector3f(0.5f, 0, 0.5f)), End(Vector3f(6.5f, 0, 2.5f)),
                             [](OffMeshLink& l) { l.SetEnabled(false); });
    EXPECT_NE(link.GetManagerIndex(), -1);
    Manager().Step(0.0f);
    Manager().Step(0.0f);
    EXPECT_EQ(link.GetRuntimeConnection(), 0u);
    link.SetEnabled(true);
    ASSERT_NE(link.GetRuntimeConnection(), 0u);
    EXPECT_EQ(Mesh().runtimeConnectionOf(link.GetRuntimeConnection())->userId, uint32_t(link.GetInstanceID()));
}

// A baked link that follows its ends trades its baked connection for a runtime one between them; disabled,
// it hands the baked connection back, and enabled again it follows its ends once more.
TEST_F(OffMeshLinkTest, AFollowingBakedLinkFollowsAgainWhenReEnabled)
{
    navtiles::ConnectionLayout jump;
    jump.start = Vector3f(0.5f, 0, 0.5f);
    jump.end = Vector3f(2.5f, 0, 0.5f);
    LoadMesh({jump});
    const dtPolyHandle baked = Mesh().baseHandleOfTile(Mesh().tileBySlot(0)) | 16u;
    ASSERT_EQ(Mesh().bakedConnectionIndex(baked), 0);
    auto bakedEnabled = [&] {
        const dtMeshTile* tile = nullptr;
        const dtPolygon* polygon = nullptr;
        return Mesh().resolveHandle(baked, &tile, &polygon) == NAV_SUCCESS && polygon->flags != 0;
    };
    OffMeshLink& link = Link(End(Vector3f(0.5f, 0, 1.5f)), End(Vector3f(6.5f, 0, 1.5f)), [&](OffMeshLink& l) {
        l.m_DtPolyRef = baked;
        l.m_AutoUpdatePositions = true;
    });
    Manager().Step(0.0f);
    EXPECT_NE(link.GetRuntimeConnection(), 0u);
    EXPECT_FALSE(bakedEnabled());

    link.SetEnabled(false);
    EXPECT_EQ(link.GetRuntimeConnection(), 0u);
    EXPECT_TRUE(bakedEnabled());
    link.SetEnabled(true);
    Manager().Step(0.0f);
    EXPECT_NE(link.GetRuntimeConnection(), 0u);
    EXPECT_FALSE(bakedEnabled());
    EXPECT_EQ(Mesh().runtimeConnectionOf(link.GetRuntimeConnection())->start.z, 1.5f);
}

// With automatic positions, an end moved by less than the connection radius keeps the connection; by
// exactly the radius it is made again at the new place.
TEST_F(OffMeshLinkTest, MovedEndsRecreateAtTheRadius)
{
    LoadMesh();
    Transform* start = End(Vector3f(0.5f, 0, 0.5f));
    Transform* end = End(Vector3f(6.5f, 0, 2.5f));
    OffMeshLink& link = Link(start, end, [](OffMeshLink& l) { l.m_AutoUpdatePositions = true; });
    Manager().Step(0.0f);  // the update the load asked for
    ASSERT_NE(link.GetRuntimeConnection(), 0u);
    const float radius = Mesh().runtimeConnectionOf(link.GetRuntimeConnection())->radius;
    ASSERT_EQ(radius, 0.5f);

    end->SetPosition(Vector3f(6.5f + 0.49f, 0, 2.5f));
    Manager().Step(0.0f);
    ASSERT_NE(link.GetRuntimeConnection(), 0u);
    EXPECT_EQ(Mesh().runtimeConnectionOf(link.GetRuntimeConnection())->end.x, 6.5f);
    end->SetPosition(Vector3f(6.5f + radius, 0, 2.5f));
    Manager().Step(0.0f);
    ASSERT_NE(link.GetRuntimeConnection(), 0u);
    EXPECT_EQ(Mesh().runtimeConnectionOf(link.GetRuntimeConnection())->end.x, 7.0f);
    int inUse = 0;
    for (int i = 0; i < 64; ++i)
        inUse += Mesh().runtimeConnectionOf(Mesh().runtimeConnectionHandle(0, i)) != nullptr ? 1 : 0;
    EXPECT_EQ(inUse, 1) << "the old connection was removed";
}

// A scene reload drops the connection with the old mesh; the next frame makes it again on the new one.
TEST_F(OffMeshLinkTest, ReloadRecreatesTheConnection)
{
    NavMeshSettings& settings = LoadMesh();
    OffMeshLink& link = Link(End(Vector3f(0.5f, 0, 0.5f)), End(Vector3f(6.5f, 0, 2.5f)));
    ASSERT_NE(link.GetRuntimeConnection(), 0u);
    settings.PostLoad(0);
    EXPECT_EQ(link.GetRuntimeConnection(), 0u);
    EXPECT_TRUE(link.NeedsUpdate());
    Manager().Step(0.0f);
    ASSERT_NE(link.GetRuntimeConnection(), 0u);
    EXPECT_NE(Mesh().runtimeConnectionOf(link.GetRuntimeConnection()), nullptr);
}

// The stored form: "m_DtPolyRef" carries the meta flag 1.
TEST_F(OffMeshLinkTest, StoredForm)
{
    auto* link = Produce<OffMeshLink>();
    TypeTree tree;
    GenerateTypeTree(*link, tree, 0);
    const TypeTree* polyRef = TypeTree::FindChildByPath(tree, "m_DtPolyRef");
    ASSERT_NE(polyRef, nullptr);
    EXPECT_EQ(polyRef->m_MetaFlag & 1u, 1u);
    EXPECT_NE(TypeTree::FindChildByPath(tree, "m_AutoUpdatePositions"), nullptr);
    EXPECT_EQ(tree.m_Version, 2);
}
}  // namespace

namespace
{
// An agent on a link while carving rebuilds the link's tile: the connections are dropped and made anew
// (with new handles), and the agent is put back on its link's new connection.
TEST_F(OffMeshLinkTest, AgentOnALinkKeepsItAcrossACarve)
{
    LoadMesh();
    OffMeshLink& link = Link(End(Vector3f(1.5f, 0, 0.5f)), End(Vector3f(6.5f, 0, 0.5f)));
    const dtPolyHandle before = link.GetRuntimeConnection();
    ASSERT_NE(before, 0u);

    GameObject* walker = CreateGameObjectWithComponents("Agent", {"Transform"});
    walker->GetTransform()->SetPosition(Vector3f(1.5f, 0, 0.5f));
    std::string error;
    auto* agent = static_cast<NavMeshAgent*>(AddComponent(*walker, NavMeshAgent::kClassID, error));
    ASSERT_NE(agent, nullptr) << error;
    ASSERT_TRUE(agent->IsInCrowd());
    agent->SetCurrentOffMeshConnection(before);
    ASSERT_EQ(agent->GetCurrentOffMeshConnection(), before);

    GameObject* block = CreateGameObjectWithFlags("Block", false, 0, {"Transform"});
    block->GetTransform()->SetPosition(Vector3f(2.5f, 0, 2.5f));
    auto* obstacle = static_cast<NavMeshObstacle*>(AddComponent(*block, NavMeshObstacle::kClassID, error));
    ASSERT_NE(obstacle, nullptr) << error;
    obstacle->m_Carve = true;
    block->Activate();

    Manager().Step(0.0f);
    const dtPolyHandle after = link.GetRuntimeConnection();
    EXPECT_NE(after, 0u);
    EXPECT_NE(after, before);
    EXPECT_NE(Mesh().runtimeConnectionOf(after), nullptr);
    EXPECT_EQ(Mesh().runtimeConnectionOf(before), nullptr);
    EXPECT_EQ(agent->GetCurrentOffMeshConnection(), after);
}
}  // namespace
