/*
 * Checks lightmap settings from three sides: direct calls on the object, HasDualLightmaps, which
 * depends on the manager installed in the context, and the module interface, which takes the
 * settings as arguments. A last test switches a light probe group off and on and fails on anything
 * the fixture has collected in reports.
 */
#include "tests/Runtime/Camera/CameraTestSupport.h"

#include "Runtime/Camera/Lights/LightProbeGroup.h"
#include "Runtime/Camera/Settings/LightmapSettings.h"
#include "Runtime/Player/Modules/ILightmaps.h"

#include <gtest/gtest.h>

namespace
{
using LightmapSettingsTest = CameraSceneTest;

// Builds the expected report from the requested count and the count that still fits. With 250
// present and 10 added these are 10 and 4, because 254 - 250 = 4.
std::string LimitMessage(int added, int allowed)
{
    return "Can't append " + std::to_string(added) + " lightmaps, since that would exceed the 254 lightmaps limit. "
           "Appending only " + std::to_string(allowed) +
           " lightmaps. Objects that use lightmaps past that limit won't get proper lightmaps.";
}

TEST_F(LightmapSettingsTest, AppendingStopsAtTheLimit)
{
    struct Case
    {
        int current, added, expectedTotal;
        bool reported;
        int allowed;
    } cases[] = {
        {250, 10, 254, true, 4},
        {249, 5, 254, false, 5},
        {254, 3, 254, true, 0},
        {0, 0, 0, false, 0},
    };
    for (const Case& c : cases)
    {
        auto* settings = Produce<LightmapSettings>();
        settings->SetLightmaps(std::vector<LightmapData>(static_cast<size_t>(c.current)));
        // Cleared after the initial fill, so that a report found below can only stem from the
        // append.
        reports.Clear();
        settings->AppendLightmaps(std::vector<LightmapData>(static_cast<size_t>(c.added)));
        EXPECT_EQ(static_cast<int>(settings->GetLightmaps().size()), c.expectedTotal);
        EXPECT_EQ(reports.HasReport(LimitMessage(c.added, c.allowed)), c.reported) << c.current << "+" << c.added;
        // The table count has to follow the list, also when the append was cut short or added
        // nothing.
        EXPECT_EQ(settings->GetTableLightmapCount(), c.expectedTotal);
    }
}

TEST_F(LightmapSettingsTest, DualLightmapsNeedTheModeAndTheForwardFlag)
{
    auto* settings = Produce<LightmapSettings>();
    SetManagerInContext(kLightmapSettings, settings);
    struct Case
    {
        int mode;
        bool forward, dual;
    } cases[] = {{1, true, true}, {1, false, false}, {2, true, false}, {0, true, false}};
    for (const Case& c : cases)
    {
        settings->SetLightmapsMode(c.mode);
        settings->SetUseDualLightmapsInForward(c.forward);
        EXPECT_EQ(HasDualLightmaps(), c.dual) << c.mode;
    }
    // Without an installed manager the answer has to be false, not an access through null.
    SetManagerInContext(kLightmapSettings, nullptr);
    EXPECT_FALSE(HasDualLightmaps());
}

TEST_F(LightmapSettingsTest, LevelLoadingReachesLightmapsThroughTheModule)
{
    ILightmaps* module = gLightmapsModule.Get();
    ASSERT_NE(module, nullptr);
    auto* current = Produce<LightmapSettings>();
    auto* loaded = Produce<LightmapSettings>();
    current->SetLightmaps(std::vector<LightmapData>(2));
    loaded->SetLightmaps(std::vector<LightmapData>(3));
    loaded->SetLightmapsMode(LightmapSettings::kDirectionalLightmaps);
    EXPECT_EQ(module->GetLightmapCount(*loaded), 3);
    EXPECT_EQ(module->GetLightmapsMode(*loaded), 2);
    // Appends the second argument to the first: 2 + 3 = 5, far enough below 254 that nothing is
    // cut.
    module->AppendLightmaps(*current, *loaded);
    EXPECT_EQ(current->GetLightmaps().size(), 5u);
    // Missing textures give no usable entry.
    EXPECT_FALSE(current->IsLightmapIndexUsable(0));

    MeshRenderer& renderer = MakeQuad(Vector3f(0, 0, 5));
    module->SetLightmapIndex(renderer, 7);
    EXPECT_EQ(module->GetLightmapIndex(renderer), 7);
    // The value -1 must read back as -1, not as a large positive index from unsigned storage.
    module->SetLightmapIndex(renderer, -1);
    EXPECT_EQ(module->GetLightmapIndex(renderer), -1);
}

TEST_F(LightmapSettingsTest, LightProbeGroupsAreInertBehaviours)
{
    GameObject& gameObject = MakeGameObject({LightProbeGroup::kClassID});
    auto* group = static_cast<LightProbeGroup*>(gameObject.FindComponentOfExactClass(LightProbeGroup::kClassID));
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->GetEnabled());
    group->SetEnabled(false);
    group->SetEnabled(true);
    for (const auto& report : reports.Reports())
        ADD_FAILURE() << report.message;
}
}
