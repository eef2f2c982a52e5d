// KiruTools' widget operations: interface roots built or reused by CreateUI, depth shifts and
// renumbering, child widgets and sprites, activation with panel links, whole-unit transforms, and the
// places where earlier kit steps ask the event cameras (layer camera, panel body, collider kind).

#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Scripts/Engine/Audio/Audio.h"
#include "Scripts/Engine/Physics/PhysicsObjects.h"
#include "Scripts/Engine/Rendering/Camera.h"
#include "Scripts/Kit/Input/UICamera.h"
#include "Scripts/Kit/Tools/KiruTools.h"
#include "Scripts/Kit/Elements/UIElement.h"
#include "Scripts/Kit/Drawing/UIPanel.h"
#include "Scripts/Kit/UI/UIRootScaler.h"
#include "Scripts/Kit/UI/UISpriteAtlas.h"
#include "Scripts/Kit/UI/UISpriteWidget.h"
#include "Scripts/Kit/UI/UITextureWidget.h"
#include "tests/Scripts/Kit/KitTestScene.h"

#include <gtest/gtest.h>

namespace
{
using Kiru::KiruTools;
using Kiru::UICamera;
using Kiru::UIPanel;
using Kiru::UIRootScaler;
using VornaEngine::Camera;
using VornaEngine::GameObject;
using VornaEngine::Vector3;

constexpr int32_t kUILayer = 5;  // the built-in "UI" layer; the kit's own layer name is not defined here

class WidgetToolsTest : public kittest::KitSceneTest
{
protected:
    void SetUp() override
    {
        KitSceneTest::SetUp();
        CreateScreenManager();
        Install<PhysicsManager>(kPhysicsManager);
        Install<Physics2DSettings>(kPhysics2DSettings);
        GetScreenManager()->SetScreenSize(128, 128);
        for (dorvan::Class* klass : {Kiru::UITextureWidget::StaticClass(), Kiru::UISpriteWidget::StaticClass(),
                                     UIPanel::StaticClass(), UICamera::StaticClass(), UIRootScaler::StaticClass(),
                                     Kiru::UISpriteAtlas::StaticClass()})
            if (manager->FindScriptAssetForClass(klass) == nullptr)
                CreateScriptAssetForClass(klass);
        UICamera::ResetShared();
        UICamera::s_PlatformOverride = 8;
        UIPanel::s_PanelList = nullptr;
        UIRootScaler::s_RootList = nullptr;
    }
    void TearDown() override
    {
        UICamera::ResetShared();
        UIPanel::s_PanelList = nullptr;
        UIRootScaler::s_RootList = nullptr;
        KitSceneTest::TearDown();
    }
    Kiru::UITextureWidget* Widget(GameObject* parent, int32_t depth)
    {
        Kiru::UITextureWidget* w = Attach<Kiru::UITextureWidget>(Make("w", parent));
        w->SetDepth(depth);
        return w;
    }
    UIPanel* Panel(const char* name, int32_t depth, GameObject* parent = nullptr)
    {
        UIPanel* p = Attach<UIPanel>(Make(name, parent));
        p->SetDepth(depth);
        return p;
    }
    // An event camera of the hit mode on a camera that draws only the layer, registered as enabled.
    UICamera* EventCamera(UICamera::HitMode hitMode, int32_t layer)
    {
        GameObject* eye = Make("eye");
        Camera* camera = eye->AddComponent<Camera>();
        camera->SetOrthographic(true);
        camera->SetCullingMask(1 << layer);
        UICamera* events = Attach<UICamera>(eye);
        events->hitMode = hitMode;
        if (UICamera::eventCameras == nullptr || !UICamera::eventCameras->Contains(events))
            events->OnEnable();
        return events;
    }
    template<class Native, class Managed>
    Native& NativeOf(Managed* managed)
    {
        return ScriptingObjectToObjectOrThrow<Native>(static_cast<DorvanObject*>(managed));
    }
    static Camera* CameraUnder(GameObject* root)
    {
        dorvan::Array<Camera*>* cameras = root->GetComponentsInChildren<Camera>(true);
        return cameras != nullptr && cameras->Length() == 1 ? (*cameras)[0] : nullptr;
    }
};

// The root CreateUI builds: scaler style, layer, name, camera settings and the panel on the root.
TEST_F(WidgetToolsTest, CreateUIBuildsARootWithCameraEventCameraAndPanel)
{
    struct Case
    {
        const char* what;
        bool advanced3D;
        int32_t otherClearFlags;  // 0: no other camera in the scene
        int32_t expectedScaling;
        const char* expectedName;
        int32_t expectedClearFlags;
        float expectedDepth;
        bool orthographic;
        float nearClip, farClip, z;
    };
    const Case cases[] = {
        {"2D, empty scene", false, 0, UIRootScaler::FollowScreen, KiruTools::kRootName2D, 2, 0.0f, true, -10.0f, 10.0f, 0.0f},
        {"3D, empty scene", true, 0, UIRootScaler::DesignSize, KiruTools::kRootName3D, 2, 0.0f, false, 0.1f, 4.0f, -700.0f},
        {"2D over a sky camera", false, 1, UIRootScaler::FollowScreen, KiruTools::kRootName2D, 3, 5.0f, true, -10.0f, 10.0f, 0.0f},
        {"2D over a depth-only camera", false, 3, UIRootScaler::FollowScreen, KiruTools::kRootName2D, 2, 5.0f, true, -10.0f, 10.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        UIRootScaler::s_RootList = nullptr;
        GameObject* world = nullptr;
        if (c.otherClearFlags != 0)
        {
            world = Make("world");
            Camera* worldCamera = world->AddComponent<Camera>();
            worldCamera->SetClearFlags(c.otherClearFlags);
            worldCamera->SetDepth(4.0f);
            worldCamera->SetCullingMask(-1);
            world->AddComponent<VornaEngine::AudioListener>();
        }
        UIPanel* panel = KiruTools::CreateUI(c.advanced3D);
        ASSERT_NE(panel, nullptr);
        GameObject* rootObject = panel->GetGameObject();
        UIRootScaler* root = rootObject->GetComponent<UIRootScaler>();
        ASSERT_NE(root, nullptr) << "the panel sits on the root";
        EXPECT_EQ(root->scalingMode, c.expectedScaling);
        EXPECT_EQ(rootObject->GetLayer(), kUILayer);
        EXPECT_EQ(dorvan::ToUtf8(rootObject->GetName()), c.expectedName);
        EXPECT_EQ(rootObject->GetTransform()->GetParent(), nullptr);
        Camera* camera = CameraUnder(rootObject);
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(dorvan::ToUtf8(camera->GetGameObject()->GetName()), "Camera");
        EXPECT_NE(camera->GetGameObject()->GetComponent<UICamera>(), nullptr);
        EXPECT_EQ(camera->GetClearFlags(), c.expectedClearFlags);
        EXPECT_EQ(camera->GetCullingMask(), 1 << kUILayer);
        EXPECT_FLOAT_EQ(camera->GetDepth(), c.expectedDepth);
        EXPECT_EQ(camera->GetOrthographic(), c.orthographic);
        if (c.orthographic)
            EXPECT_FLOAT_EQ(camera->GetOrthographicSize(), 1.0f);
        EXPECT_FLOAT_EQ(camera->GetNearClipPlane(), c.nearClip);
        EXPECT_FLOAT_EQ(camera->GetFarClipPlane(), c.farClip);
        EXPECT_FLOAT_EQ(camera->GetTransform()->GetLocalPosition().z, c.z);
        const bool listenerOnCamera = camera->GetGameObject()->GetComponent<VornaEngine::AudioListener>() != nullptr;
        EXPECT_EQ(listenerOnCamera, world == nullptr) << "a listener only where the scene had none";
        if (world != nullptr)
        {
            EXPECT_EQ(world->GetComponent<Camera>()->GetCullingMask(), ~(1 << kUILayer)) << "the world camera stops drawing the UI layer";
            world->SetActive(false);
        }
        // Out of the loaded objects that the next case looks at.
        rootObject->SetActive(false);
    }
}

// Reuse of a root, the move of a transform's top object under the panel, and a second root when the
// existing one has an event camera of the other kind.
TEST_F(WidgetToolsTest, CreateUIReusesARootAndMovesTheTransformUnderItsPanel)
{
    UIPanel* first = KiruTools::CreateUI(false);
    GameObject* rootObject = first->GetGameObject();
    UIRootScaler* root = rootObject->GetComponent<UIRootScaler>();
    ASSERT_NE(root, nullptr);
    if (!UIRootScaler::GetRootList()->Contains(root))
        UIRootScaler::GetRootList()->Add(root);

    GameObject* top = Make("top");
    GameObject* leaf = Make("leaf", top);
    top->GetTransform()->SetLocalPosition(Vector3(10, 20, 30));
    top->GetTransform()->SetLocalScale(Vector3(3, 3, 3));
    EXPECT_EQ(KiruTools::CreateUI(leaf->GetTransform(), false, kUILayer), first) << "the root of the layer is reused";
    EXPECT_EQ(top->GetTransform()->GetParent(), rootObject->GetTransform());
    EXPECT_EQ(top->GetTransform()->GetLocalPosition(), Vector3(0, 0, 0));
    EXPECT_EQ(top->GetTransform()->GetLocalScale(), Vector3(1, 1, 1));
    EXPECT_EQ(leaf->GetLayer(), kUILayer) << "every descendant takes the panel's layer";
    EXPECT_EQ(CameraUnder(rootObject) != nullptr, true) << "no second camera";

    // A perspective request meets the orthographic event camera of the only root on the layer.
    UIPanel* other = KiruTools::CreateUI(nullptr, true, kUILayer);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other->GetGameObject(), rootObject);
    EXPECT_NE(other->GetGameObject()->GetComponent<UIRootScaler>(), nullptr);
    EXPECT_FALSE(CameraUnder(other->GetGameObject())->GetOrthographic());

    // A widget started without any panel asks for one and gets a root of its own layer.
    UIPanel::s_PanelList = nullptr;
    GameObject* loose = Make("loose");
    loose->SetLayer(kUILayer);
    Kiru::UITextureWidget* w = Attach<Kiru::UITextureWidget>(loose);
    w->Start();
    ASSERT_NE(w->panel, nullptr);
    EXPECT_EQ(w->panel, first) << "the first root of the layer";
    EXPECT_EQ(loose->GetTransform()->GetParent(), rootObject->GetTransform());

    // Any event camera of the other kind in the root turns the request away, not only the first one.
    rootObject->AddComponent<Camera>()->SetOrthographic(false);
    Attach<UICamera>(rootObject);
    UIPanel* third = KiruTools::CreateUI(nullptr, true, kUILayer);
    ASSERT_NE(third, nullptr);
    EXPECT_NE(third->GetGameObject(), rootObject);
}

// Depths: panels renumbered, a widget brought forward and pushed back, a panel object shifted with its
// child panels, and the neutral results.
TEST_F(WidgetToolsTest, DepthShiftsAndRenumbering)
{
    UIPanel* p1 = Panel("p1", 5);
    UIPanel* p2 = Panel("p2", 5);
    UIPanel* p3 = Panel("p3", 9);
    UIPanel* p4 = Panel("p4", 20, p3->GetGameObject());
    KiruTools::NormalizePanelDepths();
    EXPECT_EQ(p1->GetDepth(), 0);
    EXPECT_EQ(p2->GetDepth(), 0);
    EXPECT_EQ(p3->GetDepth(), 1);
    EXPECT_EQ(p4->GetDepth(), 2);

    EXPECT_EQ(KiruTools::AdjustDepth(p3->GetGameObject(), 1000), 1) << "a panel object shifts its panels";
    EXPECT_EQ(p3->GetDepth(), 1001);
    EXPECT_EQ(p4->GetDepth(), 1002);
    KiruTools::PushBack(p4->GetGameObject());
    EXPECT_EQ(p1->GetDepth(), 0);
    EXPECT_EQ(p2->GetDepth(), 0);
    EXPECT_EQ(p4->GetDepth(), 1) << "pushed below p3 and renumbered";
    EXPECT_EQ(p3->GetDepth(), 2);

    // Widgets of one panel.
    Kiru::UITextureWidget* a = Widget(p1->GetGameObject(), 3);
    Kiru::UITextureWidget* b = Widget(p1->GetGameObject(), 7);
    Kiru::UITextureWidget* c = Widget(p1->GetGameObject(), 7);
    for (Kiru::UITextureWidget* w : {a, b, c})
        w->Start();
    ASSERT_EQ(a->panel, p1);
    KiruTools::BringForward(a->GetGameObject());
    EXPECT_EQ(a->GetDepth(), 1) << "3 + 1000 renumbered above 7, 7";
    EXPECT_EQ(b->GetDepth(), 0);
    EXPECT_EQ(c->GetDepth(), 0);
    KiruTools::PushBack(b->GetGameObject());
    EXPECT_EQ(b->GetDepth(), 0);
    EXPECT_EQ(c->GetDepth(), 1);
    EXPECT_EQ(a->GetDepth(), 2);

    // Managed callers reach the tools by name: the same shift through the runtime.
    const dorvan::Method* bringForward = dorvan::FindMethod(KiruTools::StaticClass(), "BringForward", 1, dorvan::kSearchStaticOnly);
    ASSERT_NE(bringForward, nullptr);
    dorvan::Object* argument = b->GetGameObject();
    dorvan::InvokeBoxed(bringForward, nullptr, &argument, 1);
    EXPECT_EQ(c->GetDepth(), 0);
    EXPECT_EQ(a->GetDepth(), 1);
    EXPECT_EQ(b->GetDepth(), 2);
    const dorvan::Method* encode = dorvan::FindMethod(KiruTools::StaticClass(), "EncodeColor", 1, dorvan::kSearchStaticOnly);
    ASSERT_NE(encode, nullptr) << "the obsolete forward answers by its name";
    dorvan::Object* colour = dorvan::BoxValue(VornaEngine::Color(1, 0.5f, 0, 1));
    EXPECT_EQ(dorvan::ToUtf8(static_cast<dorvan::String*>(dorvan::InvokeBoxed(encode, nullptr, &colour, 1))), "FF8000");

    EXPECT_EQ(KiruTools::AdjustDepth(nullptr, 1000), 0);
    EXPECT_EQ(KiruTools::AdjustDepth(Make("outside"), 1000), 0) << "no panel owns it";
}

// Child widgets and sprites, activation with panel links, whole units.
TEST_F(WidgetToolsTest, AddedWidgetsSpritesActivationAndPixelRounding)
{
    UIPanel* panel = Panel("panel", 0);
    GameObject* holder = panel->GetGameObject();
    holder->SetLayer(kUILayer);
    Widget(holder, 3);
    Kiru::UITextureWidget* added = KiruTools::AddWidget<Kiru::UITextureWidget>(holder);
    EXPECT_EQ(added->GetDepth(), 4);
    EXPECT_EQ(added->GetWidth(), 100);
    EXPECT_EQ(added->GetHeight(), 100);
    EXPECT_EQ(added->GetGameObject()->GetLayer(), kUILayer);
    EXPECT_EQ(added->GetTransform()->GetParent(), holder->GetTransform());

    Kiru::UISpriteAtlas* atlas = Attach<Kiru::UISpriteAtlas>(Make("atlas"));
    for (const char* name : {"plain", "framed"})
    {
        Kiru::UISpriteInfo* info = Kiru::UISpriteInfo::New();
        info->name = dorvan::NewStringUtf8(name);
        info->SetRect(0, 0, 8, 8);
        if (std::string(name) == "framed")
            info->SetBorder(2, 2, 2, 2);
        atlas->sprites->Add(info);
    }
    Kiru::UISpriteWidget* plain = KiruTools::AddSprite(holder, atlas, dorvan::NewStringUtf8("plain"));
    Kiru::UISpriteWidget* framed = KiruTools::AddSprite(holder, atlas, dorvan::NewStringUtf8("framed"));
    EXPECT_EQ(plain->GetSpriteType(), Kiru::UISpriteBase::Type::Simple);
    EXPECT_EQ(framed->GetSpriteType(), Kiru::UISpriteBase::Type::Sliced) << "a sprite with a border is sliced";
    EXPECT_EQ(plain->GetDepth(), 5);
    EXPECT_EQ(framed->GetDepth(), 6);
    EXPECT_EQ(dorvan::ToUtf8(framed->GetSpriteName()), "framed");
    EXPECT_EQ(KiruTools::AddSprite(holder, nullptr, dorvan::NewStringUtf8("x"))->GetSpriteType(), Kiru::UISpriteBase::Type::Simple);

    // A widget under an inactive object finds its panel once activated through SetActive.
    GameObject* hidden = Make("hidden", holder);
    Kiru::UITextureWidget* inner = Widget(hidden, 0);
    inner->Start();
    hidden->SetActive(false);
    inner->panel = nullptr;
    KiruTools::SetActive(hidden, true);
    EXPECT_TRUE(hidden->GetActiveInHierarchy());
    EXPECT_EQ(inner->panel, panel);
    KiruTools::SetActive(hidden, false);
    EXPECT_FALSE(hidden->GetActiveSelf());
    KiruTools::SetActive(nullptr, true);

    // Positions and scales round to whole units below a root scaler, which keeps its own.
    GameObject* rootObject = Make("root");
    Attach<UIRootScaler>(rootObject);
    GameObject* child = Make("child", rootObject);
    rootObject->GetTransform()->SetLocalPosition(Vector3(0.4f, 1.6f, 0));
    child->GetTransform()->SetLocalPosition(Vector3(2.5f, 3.5f, -1.4f));
    child->GetTransform()->SetLocalScale(Vector3(1.2f, 0.8f, 1));
    KiruTools::MakePixelPerfect(rootObject->GetTransform());
    EXPECT_EQ(rootObject->GetTransform()->GetLocalPosition(), Vector3(0.4f, 1.6f, 0));
    EXPECT_EQ(child->GetTransform()->GetLocalPosition(), Vector3(2, 4, -1)) << "halves to the even neighbour";
    EXPECT_EQ(child->GetTransform()->GetLocalScale(), Vector3(1, 1, 1));

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    EXPECT_EQ(dorvan::ToUtf8(KiruTools::EncodeColor(VornaEngine::Color(1, 0.5f, 0, 1))), "FF8000");
#pragma GCC diagnostic pop
}

// The steps that ask the event cameras: the camera that draws a layer, the body of a panel seen by a 3D
// event camera, and the collider kind a widget gets.
TEST_F(WidgetToolsTest, EarlierStepsFollowTheEventCameraOfTheLayer)
{
    EXPECT_EQ(UICamera::FindCameraForLayer(kUILayer), nullptr);
    UICamera* flat = EventCamera(UICamera::kWidgets2D, kUILayer);
    EXPECT_EQ(UICamera::FindCameraForLayer(kUILayer), flat);
    EXPECT_EQ(UICamera::FindCameraForLayer(0), nullptr);
    EXPECT_EQ(KiruTools::FindCameraForLayer(kUILayer), flat->GetCachedCamera());

    // A 2D event camera: widgets get 2D boxes, panels no body.
    GameObject* panel2D = Make("panel2D");
    panel2D->SetLayer(kUILayer);
    Attach<UIPanel>(panel2D)->Start();
    EXPECT_EQ(panel2D->GetComponent<VornaEngine::Rigidbody>(), nullptr);
    GameObject* button = Make("button", panel2D);
    button->SetLayer(kUILayer);
    Attach<Kiru::UITextureWidget>(button)->SetDimensions(40, 20);
    KiruTools::AddWidgetCollider(button);
    EXPECT_EQ(button->GetComponent<VornaEngine::BoxCollider>(), nullptr);
    VornaEngine::BoxCollider2D* box2D = button->GetComponent<VornaEngine::BoxCollider2D>();
    ASSERT_NE(box2D, nullptr);
    EXPECT_TRUE((NativeOf<::BoxCollider2D>(box2D).GetIsTrigger()));
    EXPECT_TRUE(button->GetComponent<Kiru::UIElement>()->autoResizeCollider);

    // A 3D event camera on another layer: 3D boxes and a kinematic body without gravity on top panels.
    constexpr int32_t kOtherLayer = 8;
    EventCamera(UICamera::kWidgets3D, kOtherLayer);
    GameObject* panel3D = Make("panel3D");
    panel3D->SetLayer(kOtherLayer);
    Attach<UIPanel>(panel3D)->Start();
    VornaEngine::Rigidbody* body = panel3D->GetComponent<VornaEngine::Rigidbody>();
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(NativeOf<::Rigidbody>(body).GetIsKinematic());
    EXPECT_FALSE(NativeOf<::Rigidbody>(body).GetUseGravity());
    GameObject* inner = Make("inner", panel3D);
    inner->SetLayer(kOtherLayer);
    Attach<UIPanel>(inner)->Start();
    EXPECT_EQ(inner->GetComponent<VornaEngine::Rigidbody>(), nullptr) << "only the top panel";
    GameObject* knob = Make("knob", panel3D);
    knob->SetLayer(kOtherLayer);
    Attach<Kiru::UITextureWidget>(knob);
    KiruTools::AddWidgetCollider(knob);
    EXPECT_NE(knob->GetComponent<VornaEngine::BoxCollider>(), nullptr);
    EXPECT_EQ(knob->GetComponent<VornaEngine::BoxCollider2D>(), nullptr);
}
}  // namespace

