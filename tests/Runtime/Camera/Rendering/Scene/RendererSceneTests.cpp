/*
 * Checks the scene's table of renderer nodes and how occlusion data is bound to it. Bound objects
 * take the first, static nodes, one for each object in the data, and the other renderers follow as
 * dynamic nodes. Tests that bind data install the settings, set the list of objects, load a
 * serialized block, then invalidate and rebind; only after that do culls and portal gates use it.
 * The remaining tests cover deferred removal, bad handles, unusable data and the stored form of
 * occlusion areas.
 */
#include "tests/Runtime/Camera/CameraTestSupport.h"

#include "Platform/Occlusion/OcclusionRuntime.h"
#include "Runtime/Camera/Occlusion/OcclusionArea.h"
#include "Runtime/Camera/Occlusion/OcclusionPortal.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/Lights/ShadowCulling.h"
#include "Runtime/Camera/Settings/SceneSettings.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using RendererSceneTest = CameraSceneTest;

// Builds occlusion data in memory and returns its serialized bytes, so that tests load it just as
// the settings take stored data. Objects hold indices into the settings' object list, and each
// occluder is six floats: the centre, then the half extents.
std::vector<uint8_t> Block(std::vector<int32_t> objects, std::vector<int32_t> gates, std::vector<float> occluders = {})
{
    occlusion::Data data;
    data.m_ObjectUserIDs = std::move(objects);
    data.m_GateUserValues = std::move(gates);
    data.m_OccluderBoxes = std::move(occluders);
    std::vector<uint8_t> bytes;
    data.Serialize(bytes);
    return bytes;
}

TEST_F(RendererSceneTest, LockedRemovalsRunFromTheHighestHandleDown)
{
    std::vector<MeshRenderer*> renderers;
    // Each quad's x equals its index, so a box found in the scene tells which quad it belongs to.
    for (int i = 0; i < 8; ++i)
        renderers.push_back(&MakeQuad(Vector3f(float(i), 0, -5)));
    ASSERT_EQ(Scene().GetNodeCount(), 8);
    // While the scene is locked a removal is only noted, so the count stays at 8 and handles keep
    // their meaning.
    Scene().SetLocked(true);
    // A deferred removal still answers the node's renderer.
    EXPECT_EQ(Scene().RemoveRenderer(3), static_cast<BaseRenderer*>(renderers[3]));
    EXPECT_EQ(Scene().RemoveRenderer(7), static_cast<BaseRenderer*>(renderers[7]));
    EXPECT_EQ(Scene().GetNodeCount(), 8);
    Scene().SetLocked(false);
    // Handle 7 goes first and is simply the last node. Then 3 goes, and the last node left, 6,
    // fills its slot. In the order of the requests, 7 would have moved into slot 3 and handle 7
    // would then have pointed past the end.
    Scene().ApplyPendingRemovals();
    ASSERT_EQ(Scene().GetNodeCount(), 6);
    // Node, handle and bounds must move together; if one stayed behind, slot 3 would mix two
    // renderers.
    EXPECT_EQ(Scene().GetNodes()[3].renderer, static_cast<BaseRenderer*>(renderers[6]));
    EXPECT_EQ(renderers[6]->GetSceneHandle(), 3);
    EXPECT_FLOAT_EQ(Scene().GetBounds()[3].m_Center.x, 6.0f);
}

TEST_F(RendererSceneTest, InvalidHandleIsReported)
{
    MakeQuad(Vector3f(0, 0, 5));
    // With one node only handle 0 is valid. Handles past the end and negative ones return null and
    // remove nothing.
    EXPECT_EQ(Scene().RemoveRenderer(4), nullptr);
    EXPECT_TRUE(reports.HasReport("Invalid SceneHandle"));
    EXPECT_EQ(Scene().RemoveRenderer(-1), nullptr);
    EXPECT_EQ(Scene().GetNodeCount(), 1);
}

TEST_F(RendererSceneTest, BindingPutsOcclusionObjectsFirstAndGivesEveryObjectANode)
{
    // Made first, so it sits ahead of the others until binding moves it behind the static nodes,
    // to handle 4.
    MeshRenderer& dynamicOne = MakeQuad(Vector3f(0, 0, 5));
    MeshRenderer& a = MakeQuad(Vector3f(1, 0, 5));
    MeshRenderer& b = MakeQuad(Vector3f(2, 0, 5));
    auto* settings = Produce<SceneSettings>();
    SetManagerInContext(kSceneSettings, settings);
    // Object 0 names a, object 1 names a missing renderer, object 2 names b and object 3 has a user ID
    // beyond the table: every object still gets a node, so the runtime's indices stay node indices.
    settings->SetPVSObjects({PPtr<Renderer>(&a), PPtr<Renderer>(), PPtr<Renderer>(&b)});
    settings->SetOcclusionData(Block({0, 1, 2, 99}, {}));
    ASSERT_NE(settings->GetOcclusionData(), nullptr);
    // Marks the binding as out of date, without which the rebind below has nothing to do.
    Scene().InvalidateOcclusionData();
    Scene().RebindOcclusionDataIfDirty();

    ASSERT_EQ(Scene().GetStaticNodeCount(), 4);
    EXPECT_EQ(Scene().GetNodeCount(), 5);
    EXPECT_EQ(a.GetSceneHandle(), 0);
    EXPECT_EQ(b.GetSceneHandle(), 2);
    EXPECT_EQ(Scene().GetNodes()[1].renderer, nullptr);
    EXPECT_EQ(Scene().GetNodes()[3].renderer, nullptr);
    EXPECT_EQ(dynamicOne.GetSceneHandle(), 4);
    EXPECT_FLOAT_EQ(Scene().GetBounds()[2].m_Center.x, 2.0f);

    // Static slots stay put on removal; culling with occlusion data still sees what is in view.
    Camera& camera = MakeCamera();
    CullResults results;
    camera.Cull(results);
    EXPECT_TRUE(results.occlusionCullingUsed);
    EXPECT_EQ(results.visible[kStaticRenderers], (std::vector<int>{0, 2}));
    // Dynamic entries count from the end of the static nodes: dynamicOne is node 4, and 4 - 4
    // static nodes gives 0.
    EXPECT_EQ(results.visible[kDynamicRenderers], (std::vector<int>{0}));
    EXPECT_EQ(Scene().RemoveRenderer(0), static_cast<BaseRenderer*>(&a));
    EXPECT_EQ(Scene().GetNodeCount(), 5);
    EXPECT_EQ(Scene().GetNodes()[0].renderer, nullptr);
    // The fixture frees objects without deactivating them: unbind the data while its renderers live.
    settings->SetOcclusionData({});
    SetManagerInContext(kSceneSettings, nullptr);
}

TEST_F(RendererSceneTest, OccludersHideStaticAndMovingRenderersBehindThem)
{
    // From the camera at the origin the occluder's front face (z = 3.5, |x|, |y| <= 1) hides |x| <= z / 3.5.
    MeshRenderer& staticBehind = MakeQuad(Vector3f(0, 0, 8));
    MeshRenderer& staticBeside = MakeQuad(Vector3f(2.5f, 0, 5));
    MakeQuad(Vector3f(1.5f, 0, 8));   // dynamic 0: hidden
    MakeQuad(Vector3f(0, 0, 3));      // dynamic 1: in front of the occluder
    MakeQuad(Vector3f(2.5f, 0, 5));   // dynamic 2: beside it
    MakeQuad(Vector3f(0.5f, 0, 30));  // dynamic 3: far behind it
    auto* settings = Produce<SceneSettings>();
    SetManagerInContext(kSceneSettings, settings);
    settings->SetPVSObjects({PPtr<Renderer>(&staticBehind), PPtr<Renderer>(&staticBeside)});
    // The box is centred at z = 4 with a half depth of 0.5, which puts its front face at 3.5.
    settings->SetOcclusionData(Block({0, 1}, {}, {0, 0, 4, 1, 1, 0.5f}));
    ASSERT_NE(settings->GetOcclusionData(), nullptr);
    std::vector<uint8_t> written;
    settings->GetOcclusionData()->Serialize(written);
    // Writing the loaded data again must give the same bytes, so a field lost on loading, such as
    // the occluder boxes, would show here.
    EXPECT_EQ(written, Block({0, 1}, {}, {0, 0, 4, 1, 1, 0.5f}));
    Scene().InvalidateOcclusionData();
    Scene().RebindOcclusionDataIfDirty();
    ASSERT_EQ(Scene().GetStaticNodeCount(), 2);

    // A lamp behind the occluder lights nothing in view; one beside it does.
    Light& hiddenLamp = AddLight(kLightPoint, Vector3f(0, 0, 20));
    hiddenLamp.SetRange(1.0f);
    Light& lamp = AddLight(kLightPoint, Vector3f(5, 0, 10));
    lamp.SetRange(1.0f);
    auto lights = [](const CullResults& cull) {
        std::vector<Light*> found;
        for (const ActiveLight& record : cull.activeLights.lights)
            found.push_back(record.light);
        return found;
    };

    Camera& camera = MakeCamera();
    CullResults results;
    camera.Cull(results);
    EXPECT_TRUE(results.occlusionCullingUsed);
    EXPECT_EQ(results.visible[kStaticRenderers], (std::vector<int>{1}));
    EXPECT_EQ(results.visible[kDynamicRenderers], (std::vector<int>{1, 2}));
    EXPECT_EQ(lights(results), (std::vector<Light*>{&lamp}));

    // The same scene with the frustum alone: everything is in view, so the shorter lists above are
    // due to the occluder.
    camera.SetOcclusionCulling(false);
    CullResults frustumOnly;
    camera.Cull(frustumOnly);
    EXPECT_FALSE(frustumOnly.occlusionCullingUsed);
    EXPECT_EQ(frustumOnly.visible[kStaticRenderers], (std::vector<int>{0, 1}));
    EXPECT_EQ(frustumOnly.visible[kDynamicRenderers], (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(lights(frustumOnly).size(), 2u);
    settings->SetOcclusionData({});
    SetManagerInContext(kSceneSettings, nullptr);
}

// Under a sun shining straight down, a caster whose every point sees the occluder slab above it adds no
// shadow: the camera's query drops it from the light's casters; without occlusion culling it stays.
TEST_F(RendererSceneTest, DirectionalShadowCastersInAnOccludersShadowAreCulled)
{
    // The slab loaded below covers x from -3 to 3, y from 4.5 to 5.5 and z from 7 to 13. Quads at
    // y = 8 are above it, the one at y = 2 and x = 0 is beneath it, and x = 4 lies past its edge.
    MeshRenderer& staticAbove = MakeQuad(Vector3f(-2, 8, 10));
    MeshRenderer& underSlab = MakeQuad(Vector3f(0, 2, 10));
    MeshRenderer& aboveSlab = MakeQuad(Vector3f(0, 8, 10));
    MeshRenderer& besideSlab = MakeQuad(Vector3f(4, 2, 10));
    auto* settings = Produce<SceneSettings>();
    SetManagerInContext(kSceneSettings, settings);
    settings->SetPVSObjects({PPtr<Renderer>(&staticAbove)});
    settings->SetOcclusionData(Block({0}, {}, {0, 5, 10, 3, 0.5f, 3}));
    ASSERT_NE(settings->GetOcclusionData(), nullptr);
    Scene().InvalidateOcclusionData();
    Scene().RebindOcclusionDataIfDirty();
    Light& sun = AddLight(kLightDirectional, Vector3f(0, 50, 10));
    // A quarter turn about x points the light's forward axis, +z, straight down, as the check on
    // its direction confirms.
    sun.GetGameObjectPtr()->GetTransform()->SetRotation(EulerToQuaternion(Vector3f(1.5707964f, 0, 0)));
    ASSERT_LT(sun.GetWorldDirection().y, -0.99f);

    Camera& camera = MakeCamera();
    auto casters = [&](bool occlusionCulling) {
        camera.SetOcclusionCulling(occlusionCulling);
        CullResults results;
        camera.Cull(results);
        EXPECT_EQ(results.occlusionCullingUsed, occlusionCulling);
        EXPECT_EQ(results.shadowCullData->occlusionQuery != nullptr, occlusionCulling);
        // Shadow data is set up afresh for the helper and only borrows the query from the cull.
        // Since data is given pointers taken from results, results must live until ShadowCasters
        // returns.
        ShadowCullData data;
        SetupShadowCullData(MakeShadowCameraView(camera), 50.0f, 0, &results.parameters, data);
        data.occlusionQuery = results.shadowCullData->occlusionQuery;
        return ShadowCasters(sun, data);
    };
    std::vector<BaseRenderer*> lit = {&staticAbove, &aboveSlab, &besideSlab};
    // Whole vectors are compared, so the expected pointers are put in address order, and again
    // after underSlab is added.
    std::sort(lit.begin(), lit.end());
    EXPECT_EQ(casters(true), lit);
    lit.push_back(&underSlab);
    std::sort(lit.begin(), lit.end());
    EXPECT_EQ(casters(false), lit);
    settings->SetOcclusionData({});
    SetManagerInContext(kSceneSettings, nullptr);
}

TEST_F(RendererSceneTest, OcclusionAreasAreStoredAsVersionTwo)
{
    TypeTree tree;
    GenerateTypeTree(*Produce<OcclusionArea>(), tree, 0);
    EXPECT_EQ(tree.m_Type, "OcclusionArea");
    // Version and field names belong to the stored form, so changing either shows up here.
    EXPECT_EQ(tree.m_Version, 2);
    for (const char* field : {"m_Size", "m_Center", "m_IsViewVolume"})
        EXPECT_NE(TypeTree::FindChildByPath(tree, field), nullptr) << field;
}

TEST_F(RendererSceneTest, UnusableDataIsReportedAndDropped)
{
    auto* settings = Produce<SceneSettings>();
    std::vector<uint8_t> truncated = Block({0, 1}, {});
    // A single missing byte at the end is enough for the whole block to be dropped.
    truncated.pop_back();
    settings->SetOcclusionData(truncated);
    EXPECT_EQ(settings->GetOcclusionData(), nullptr);
    std::vector<uint8_t> cutOccluder = Block({0}, {}, {0, 0, 4, 1, 1, 1});
    // Cuts four bytes, the size of one float, so the data ends in the middle of a value list.
    cutOccluder.resize(cutOccluder.size() - 4);
    settings->SetOcclusionData(cutOccluder);
    EXPECT_EQ(settings->GetOcclusionData(), nullptr);
    EXPECT_TRUE(reports.HasReport("Loading deprecated Occlusion Culling is not supported. Please rebake the occlusion culling data."));
    settings->SetOcclusionData({});
    // Empty data is not an error: the count stays at 2, one report for each of the two cut blocks.
    EXPECT_EQ(reports.CountReports("Loading deprecated Occlusion Culling is not supported. Please rebake the occlusion culling data."), 2);
}

TEST_F(RendererSceneTest, PortalGatesFollowTheirPortals)
{
    MeshRenderer& a = MakeQuad(Vector3f(1, 0, 5));
    GameObject& portalObject = MakeGameObject({OcclusionPortal::kClassID});
    auto* portal = static_cast<OcclusionPortal*>(portalObject.FindComponentOfExactClass(OcclusionPortal::kClassID));
    // Closed before binding, so the gate has to take over this state when the data is bound.
    portal->SetOpen(false);
    auto* settings = Produce<SceneSettings>();
    SetManagerInContext(kSceneSettings, settings);
    Scene().SetPortalOpen(0, true);  // nothing bound: nothing happens
    EXPECT_FALSE(reports.HasReport("Invalid portal index"));
    settings->SetPVSObjects({PPtr<Renderer>(&a)});
    settings->SetPVSPortals({PPtr<OcclusionPortal>(portal)});
    settings->SetOcclusionData(Block({0}, {1}));  // gate user value 1 = portal 0 after one object
    Scene().InvalidateOcclusionData();
    Scene().RebindOcclusionDataIfDirty();
    // Binding tells the portal which gate it controls.
    EXPECT_EQ(portal->GetGateIndex(), 0);
    EXPECT_FALSE(Scene().GetOcclusionQuery()->IsGateOpen(0));
    // An inactive portal blocks nothing, so its gate opens. Activating it again restores the
    // closed state it was given.
    portalObject.Deactivate(0);
    EXPECT_TRUE(Scene().GetOcclusionQuery()->IsGateOpen(0));
    portalObject.Activate();
    EXPECT_FALSE(Scene().GetOcclusionQuery()->IsGateOpen(0));
    // With data bound there is one portal, so index 1 is out of range and is reported, unlike the
    // call made before anything was bound.
    Scene().SetPortalOpen(1, true);
    EXPECT_TRUE(reports.HasReport("Invalid portal index"));
    SetManagerInContext(kSceneSettings, nullptr);
}
}
