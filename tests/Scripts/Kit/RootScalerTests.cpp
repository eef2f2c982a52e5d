/*
 * Checks how a root turns the screen size into a content height and scale, and how widgets,
 * panels, broadcasts and a camera depend on that root. The tests set the screen size through the
 * screen manager, then compare results worked out from it. Roots enter a static list when enabled
 * and leave it when disabled, and broadcasts go through that list. The fixture sets up the screen
 * manager and empties the list around each test.
 */
#include "Runtime/Graphics/ScreenManager.h"
#include "Scripts/Engine/Rendering/Camera.h"
#include "Scripts/Kit/Drawing/UIPanel.h"
#include "Scripts/Kit/Elements/UIElement.h"
#include "Scripts/Kit/UI/UIOrthoSizeFitter.h"
#include "Scripts/Kit/UI/UIRootScaler.h"
#include "tests/Scripts/Kit/KitTestScene.h"

#include <gtest/gtest.h>

namespace
{
using Kiru::UIOrthoSizeFitter;
using Kiru::UIRootScaler;
using VornaEngine::Vector3;

class RootScalerTest : public kittest::KitSceneTest
{
protected:
    void SetUp() override
    {
        KitSceneTest::SetUp();
        CreateScreenManager();
        // The list is static, so roots left over from an earlier test would otherwise be counted
        // and receive broadcasts.
        UIRootScaler::s_RootList = nullptr;
    }
    void TearDown() override
    {
        UIRootScaler::s_RootList = nullptr;
        ReleaseScreenManager();
        KitSceneTest::TearDown();
    }
    void Screen(float width, float height) { GetScreenManager()->SetScreenSize(width, height); }
    UIRootScaler* Root(const char* name = "root")
    {
        return Attach<UIRootScaler>(Make(name));
    }
};

TEST_F(RootScalerTest, EffectiveHeightFollowsTheModeAndTheScreen)
{
    struct Case
    {
        const char* what;
        int32_t mode;
        bool matchWidth, matchHeight, shrinkInPortrait;
        float width, height;
        int32_t expected;
    };
    // When following the screen, the height is held between 320 and 1536; the portrait step comes
    // after that, so 1136 * 1136 / 640 gives 2016, above the upper limit. With a design size,
    // locking the width gives 1280 divided by the aspect ratio: 960 on 4:3 and 640 on 2:1. Showing
    // the whole design takes the larger of this and 720, and covering the screen takes the
    // smaller.
    const Case cases[] = {
        {"follow, landscape", 0, false, true, false, 1136, 640, 640},
        {"follow, raised to the minimum", 0, false, true, false, 480, 280, 320},
        {"follow, inside the limits", 0, false, true, false, 2048, 1536, 1536},
        {"follow, capped", 0, false, true, false, 2732, 2048, 1536},
        {"follow, portrait shrunk", 0, false, true, true, 640, 1136, 2016},
        {"follow, portrait kept", 0, false, true, false, 640, 1136, 1136},
        {"design, height locked", 1, false, true, false, 1024, 768, 720},
        {"design, height locked, other screen", 1, false, true, false, 2732, 2048, 720},
        {"design, whole design on 4:3", 1, true, true, false, 1024, 768, 960},
        {"design, whole design on 16:9", 1, true, true, false, 1920, 1080, 720},
        {"design, cover on 4:3", 1, false, false, false, 1024, 768, 720},
        {"design, cover on 2:1", 1, false, false, false, 2000, 1000, 640},
        {"design, width locked on 2:1", 1, true, false, false, 2000, 1000, 640},
        {"design on mobiles is design", 2, true, false, false, 1024, 768, 960},
    };
    for (const Case& c : cases)
    {
        Screen(c.width, c.height);
        UIRootScaler* root = Root();
        root->scalingMode = c.mode;
        root->matchWidth = c.matchWidth;
        root->matchHeight = c.matchHeight;
        root->shrinkInPortrait = c.shrinkInPortrait;
        EXPECT_EQ(root->GetEffectiveHeight(), c.expected) << c.what;
        root->Start();
        // The effective height is scaled to span 2 units, so a height of 720 gives a scale of
        // 1/360.
        const float s = 2.0f / static_cast<float>(c.expected);
        EXPECT_EQ(root->GetTransform()->GetLocalScale(), Vector3(s, s, s)) << c.what;
    }

    UIRootScaler* root = Root();
    // The fit mode is derived from the two match flags, whose defaults lock the height.
    EXPECT_EQ(root->GetFitMode(), UIRootScaler::HeightLocked);
    root->matchWidth = true;
    EXPECT_EQ(root->GetFitMode(), UIRootScaler::WholeDesign);
    root->matchHeight = false;
    EXPECT_EQ(root->GetFitMode(), UIRootScaler::WidthLocked);
    root->scalingMode = UIRootScaler::DesignSizeOnMobiles;
    EXPECT_EQ(root->GetActiveMode(), UIRootScaler::DesignSize);
}

TEST_F(RootScalerTest, PixelSizeFactorsAndTheRootOfARectangle)
{
    Screen(1000, 1000);
    UIRootScaler* root = Root();
    EXPECT_FLOAT_EQ(root->PixelSizeFactorFor(1000), 1.0f);
    // The factor is the effective height divided by the given one: 200 is raised to 320, giving
    // 320 / 200 = 1.6, and 3072 is capped to 1536, giving 0.5.
    EXPECT_FLOAT_EQ(root->PixelSizeFactorFor(200), 1.6f);
    EXPECT_FLOAT_EQ(root->PixelSizeFactorFor(3072), 0.5f);
    EXPECT_FLOAT_EQ(root->PixelSizeFactorFor(1), 160.0f) << "heights below 2 count as 2";
    root->scalingMode = UIRootScaler::DesignSize;
    EXPECT_FLOAT_EQ(root->PixelSizeFactorFor(360), 2.0f);
    // This is the design height of 720 over the current screen's 1000 pixels.
    EXPECT_FLOAT_EQ(root->GetPixelSizeFactor(), 0.72f);

    Kiru::UIElement* panelish = Attach<Kiru::UIElement>(Make("w", root->GetGameObject()));
    Kiru::UIElement* inner = Attach<Kiru::UIElement>(Make("inner", panelish->GetGameObject()));
    EXPECT_EQ(inner->GetRoot(), root);
    EXPECT_FLOAT_EQ(UIRootScaler::PixelSizeFactorOf(inner->GetGameObject()), 0.72f);
    EXPECT_FLOAT_EQ(UIRootScaler::PixelSizeFactorOf(Make("elsewhere")), 1.0f);
    EXPECT_EQ(Attach<Kiru::UIElement>(Make("alone"))->GetRoot(), nullptr);

    // A panel measures the screen in its root's units: 1000 pixels high are 720 design units here.
    auto* rooted = Attach<Kiru::UIPanel>(Make("rooted panel", panelish->GetGameObject()));
    EXPECT_EQ(rooted->GetScaledScreenSize(), VornaEngine::Vector2(720.0f, 720.0f));
    Screen(1000, 500);
    // Half the height doubles the factor to 720 / 500 = 1.44, so the panel becomes 1440 wide while
    // its height stays at 720.
    EXPECT_EQ(rooted->GetScaledScreenSize(), VornaEngine::Vector2(1440.0f, 720.0f));
    EXPECT_EQ(Attach<Kiru::UIPanel>(Make("free panel"))->GetScaledScreenSize(), VornaEngine::Vector2(1000.0f, 500.0f));
}

TEST_F(RootScalerTest, BroadcastsReachEveryEnabledRootAndItsChildren)
{
    Screen(800, 600);
    UIRootScaler* a = Root("a");
    UIRootScaler* b = Root("b");
    // No Start has run: attaching an enabled root is enough to list it.
    EXPECT_EQ(UIRootScaler::GetRootList()->Count(), 2);
    Attach<kittest::Probe>(Make("pa", a->GetGameObject()));
    Attach<kittest::Probe>(Make("pb", b->GetGameObject()));
    UIRootScaler::Broadcast(dorvan::NewStringUtf8("Ping"));
    EXPECT_EQ(kittest::Calls(), (std::vector<std::string>{"Ping", "Ping"}));

    kittest::Calls().clear();
    b->SetEnabled(false);
    EXPECT_EQ(UIRootScaler::GetRootList()->Count(), 1);
    UIRootScaler::Broadcast(dorvan::NewStringUtf8("Take"), dorvan::BoxValue<int32_t>(5));
    EXPECT_EQ(kittest::Calls(), (std::vector<std::string>{"Take 5"}));

    kittest::Calls().clear();
    // A null argument is refused with an error, and no probe is called.
    UIRootScaler::Broadcast(dorvan::NewStringUtf8("Take"), nullptr);
    EXPECT_TRUE(kittest::Calls().empty());
    EXPECT_EQ(CountContaining("needs an argument"), 1);
}

TEST_F(RootScalerTest, OrthographicFitterSizesItsCameraUnlessARootTakesOver)
{
    Screen(1024, 768);
    VornaEngine::GameObject* eye = Make("eye");
    auto* camera = eye->AddComponent<VornaEngine::Camera>();
    UIOrthoSizeFitter* fitter = Attach<UIOrthoSizeFitter>(eye);
    fitter->Start();
    EXPECT_TRUE(camera->GetOrthographic());
    fitter->Update();
    // This is half the screen's 768 pixels, so one world unit covers one pixel.
    EXPECT_FLOAT_EQ(camera->GetOrthographicSize(), 384.0f);

    camera->SetRect(VornaEngine::Rect(0, 0, 1, 0.5f));
    fitter->Update();
    EXPECT_FLOAT_EQ(camera->GetOrthographicSize(), 192.0f) << "a quarter of the screen height";

    eye->GetTransform()->SetLocalScale(Vector3(1, 0.5f, 1));
    // The vertical scale multiplies the size: 192 * 0.5 = 96.
    fitter->Update();
    EXPECT_FLOAT_EQ(camera->GetOrthographicSize(), 96.0f);

    // Approximately equal: not written again.
    camera->SetOrthographicSize(96.00001f);
    fitter->Update();
    // An exact comparison is needed: EXPECT_FLOAT_EQ would accept 96 as well and miss a rewrite.
    EXPECT_EQ(camera->GetOrthographicSize(), 96.00001f);

    // A root above the camera disables the fitter and sizes the camera itself.
    UIRootScaler* root = Root();
    eye->GetTransform()->SetParent(root->GetTransform(), false);
    root->Start();
    EXPECT_FALSE(fitter->GetEnabled());
    // An orthographic size of 1 shows 2 units of height, which matches the height a root scales
    // its content to.
    EXPECT_EQ(camera->GetOrthographicSize(), 1.0f);
    EXPECT_EQ(root->GetTransform()->GetLocalScale(), Vector3(1, 1, 1)) << "the root did not scale yet";
    EXPECT_EQ(CountContaining("orthographic size fitter"), 1);
}
}  // namespace
