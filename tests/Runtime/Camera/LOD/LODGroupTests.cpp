#include "tests/Runtime/Camera/CameraTestSupport.h"

#include "Runtime/Camera/LOD/LODGroup.h"
#include "Runtime/Camera/LOD/LODGroupManager.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/Lights/ShadowCulling.h"
#include "Runtime/Graphics/GraphicsHooks.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
class LODGroupTest : public CameraSceneTest
{
protected:
    LODGroup& MakeGroup(const Vector3f& position, std::vector<std::vector<Renderer*>> levels,
                        std::vector<float> heights, float size = 2.0f, float transition = 0.0f)
    {
        GameObject& gameObject = MakeGameObject({LODGroup::kClassID}, position);
        auto& group = *static_cast<LODGroup*>(gameObject.FindComponentOfExactClass(LODGroup::kClassID));
        std::vector<LODGroup::LOD> lods(heights.size());
        for (size_t i = 0; i < heights.size(); ++i)
        {
            lods[i].screenRelativeHeight = heights[i];
            if (i < levels.size())
                for (Renderer* renderer : levels[i])
                    lods[i].renderers.push_back(LODGroup::LODRenderer{PPtr<Renderer>(renderer)});
        }
        group.SetLODs(lods);
        group.SetSize(size);
        group.SetScreenRelativeTransitionHeight(transition);
        group.PostLoad(0);
        return group;
    }
    static const SceneNode& NodeOf(Renderer& renderer)
    {
        return GetRendererScene().GetNodes()[renderer.GetSceneHandle()];
    }
    LODGroupManager& Manager() { return *GetLODGroupManagerPtr(); }
};

// World size 2 with heights 0.6, 0.3, 0.1 ends its levels at 3.33, 6.67 and 20 (times k = 2 tan 30
// degrees of a 60-degree camera): distance 1.5 draws level 0, 5 level 1, 20 nothing; with maximum level
// 1, level 1 also at 1.5; an orthographic camera chooses by its size alone; a transition band gives two
// levels and a fade near the end of level 0.
TEST_F(LODGroupTest, LevelChoiceByDistanceBiasAndCamera)
{
    LODGroup& group = MakeGroup(Vector3f(0, 0, 0), {}, {0.6f, 0.3f, 0.1f});
    ASSERT_EQ(group.GetManagerIndex(), 1);
    EXPECT_NEAR(Manager().GetEntry(1).distances[1], 6.6667f, 1e-3f);

    struct Case
    {
        float distance;
        int maximumLevel;
        uint8_t mask;
    } cases[] = {{1.5f, 0, 0b001}, {5.0f, 0, 0b010}, {20.0f, 0, 0}, {1.5f, 1, 0b010}, {15.0f, 3, 0}};
    std::vector<uint8_t> masks;
    std::vector<float> fades;
    for (const Case& c : cases)
    {
        Manager().SetLODSettings(1.0f, c.maximumLevel);
        CameraLODParameters camera;
        camera.position = Vector3f(0, 0, -c.distance);
        Manager().CalculateLODMasks(camera, masks, fades);
        ASSERT_EQ(masks.size(), 2u);
        EXPECT_EQ(masks[0], 0);
        EXPECT_EQ(masks[1], c.mask) << c.distance << " " << c.maximumLevel;
        EXPECT_FLOAT_EQ(fades[1], c.mask != 0 ? 1.0f : 0.0f);
    }

    // The quality settings reach the manager through the graphics hook.
    gLODGroupSettings.Get()(2.0f, 0);
    EXPECT_FLOAT_EQ(Manager().GetLODBias(), 2.0f);
    Manager().SetLODSettings(1.0f, 0);

    CameraLODParameters ortho;
    ortho.orthographic = true;
    ortho.orthographicSize = 2.0f; // k = 4: past 3.33, inside 6.67
    for (float z : {-1.0f, -500.0f})
    {
        ortho.position = Vector3f(0, 0, z);
        Manager().CalculateLODMasks(ortho, masks, fades);
        EXPECT_EQ(masks[1], 0b010);
    }

    group.SetScreenRelativeTransitionHeight(0.1f); // fade distance 2 / 0.5 - 2 / 0.6 = 0.667
    group.PostLoad(0);
    CameraLODParameters camera;
    camera.position = Vector3f(0, 0, -2.7f); // k d = 3.118, 0.215 before the end of level 0
    Manager().CalculateLODMasks(camera, masks, fades);
    EXPECT_EQ(masks[1], 0b011);
    EXPECT_GT(fades[1], 0.0f);
    EXPECT_LT(fades[1], 1.0f);
}

// Claimed renderers' nodes carry the group index and their levels; culling keeps only the chosen level;
// a second group is refused with a warning; removing a group moves the last one into its slot.
TEST_F(LODGroupTest, RenderersFollowTheirGroupThroughCulling)
{
    MeshRenderer& fine = MakeQuad(Vector3f(0, 0, 0));
    MeshRenderer& coarse = MakeQuad(Vector3f(0, 0, 0));
    MeshRenderer& both = MakeQuad(Vector3f(0, 0, 0));
    LODGroup& group = MakeGroup(Vector3f(0, 0, 0), {{&fine, &both}, {&coarse}, {&both}}, {0.6f, 0.3f, 0.1f});
    EXPECT_EQ(NodeOf(both).lodMask, 0b101u);
    EXPECT_EQ(NodeOf(coarse).lodMask, 0b010u);
    EXPECT_EQ(NodeOf(fine).lodGroupIndex, 1u);

    Camera& camera = MakeCamera(Vector3f(0, 0, -1.5f));
    GetRenderManager().SetWindowRect(Rectf(0, 0, 100, 100));
    auto visibleRenderers = [&] {
        CullResults results;
        camera.Cull(results);
        std::vector<BaseRenderer*> renderers;
        for (const VisibleNode& node : results.nodes)
            renderers.push_back(node.renderer);
        return renderers;
    };
    std::vector<BaseRenderer*> visible = visibleRenderers();
    EXPECT_NE(std::find(visible.begin(), visible.end(), &fine), visible.end());
    EXPECT_NE(std::find(visible.begin(), visible.end(), &both), visible.end());
    EXPECT_EQ(std::find(visible.begin(), visible.end(), &coarse), visible.end());
    camera.GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(0, 0, -5));
    visible = visibleRenderers();
    EXPECT_EQ(visible, std::vector<BaseRenderer*>{&coarse});

    // The renderer stays with its first group.
    LODGroup& second = MakeGroup(Vector3f(5, 0, 0), {{&coarse}}, {0.5f});
    EXPECT_TRUE(reports.HasReport("Renderer 'Thing' is registered with more than one LODGroup ('Thing' and 'Thing')."));
    EXPECT_EQ(fine.GetLODGroupID(), group.GetInstanceID());
    EXPECT_EQ(coarse.GetLODGroupID(), group.GetInstanceID());

    MeshRenderer& third = MakeQuad(Vector3f(9, 0, 0));
    LODGroup& last = MakeGroup(Vector3f(9, 0, 0), {{&third}}, {0.5f});
    ASSERT_EQ(last.GetManagerIndex(), 3);
    group.Deactivate(0);
    EXPECT_EQ(group.GetManagerIndex(), -1);
    EXPECT_EQ(last.GetManagerIndex(), 1);
    EXPECT_EQ(NodeOf(third).lodGroupIndex, 1u);
    EXPECT_EQ(NodeOf(both).lodMask, 0u);
    EXPECT_EQ(both.GetLODGroupID(), 0);
    EXPECT_EQ(second.GetManagerIndex(), 2);

    // A disabled group keeps index 0, which never draws its renderers.
    last.SetEnabled(false);
    last.PostLoad(0);
    EXPECT_EQ(last.GetManagerIndex(), 0);
    EXPECT_EQ(NodeOf(third).lodGroupIndex, 0u);
    EXPECT_EQ(NodeOf(third).lodMask, 1u);
}

// The levels a camera does not draw cast no shadows for it either; visible nodes carry no cross-fade,
// inside a transition band too.
TEST_F(LODGroupTest, ShadowCastersFollowTheDrawnLevelsAndNodesCarryNoFade)
{
    MeshRenderer& fine = MakeQuad(Vector3f(0, 0, 0));
    MeshRenderer& coarse = MakeQuad(Vector3f(0, 0, 0));
    MeshRenderer& outside = MakeQuad(Vector3f(0.5f, 0, 0));
    LODGroup& group = MakeGroup(Vector3f(0, 0, 0), {{&fine}, {&coarse}}, {0.6f, 0.3f});
    Light& sun = AddLight(kLightDirectional, Vector3f(0, 0, -10));
    Camera& camera = MakeCamera(Vector3f(0, 0, -1.5f));
    GetRenderManager().SetWindowRect(Rectf(0, 0, 100, 100));
    Renderer::UpdateAllSceneBounds();

    struct Case
    {
        float z, transition;
        std::vector<BaseRenderer*> casters;
    };
    const Case cases[] = {
        {-1.5f, 0.0f, {&fine, &outside}},
        {-5.0f, 0.0f, {&coarse, &outside}},
        {-2.7f, 0.1f, {&fine, &coarse, &outside}},  // in the band: both levels, the group fading
    };
    for (const Case& c : cases)
    {
        group.SetScreenRelativeTransitionHeight(c.transition);
        group.PostLoad(0);
        camera.GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(0, 0, c.z));
        CullResults results;
        camera.Cull(results);
        ASSERT_TRUE(results.valid);
        ShadowCullData data;
        SetupShadowCullData(MakeShadowCameraView(camera), 50.0f, 0, &results.parameters, data);
        std::vector<BaseRenderer*> expected = c.casters;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(ShadowCasters(sun, data), expected) << "camera at " << c.z;
        if (c.transition > 0.0f)
        {
            const float groupFade = results.lodFades.at(size_t(group.GetManagerIndex()));
            EXPECT_GT(groupFade, 0.0f);
            EXPECT_LT(groupFade, 1.0f);
        }
        for (const VisibleNode& node : results.nodes)
            EXPECT_EQ(node.lodFade, 0.0f) << "camera at " << c.z;
    }
}
}
