// UI events on scene colliders: the physics raycasters (3D colliders nearest first, 2D colliders by their
// renderer's sorting order), their ordering against a canvas's graphics on cameras of different depth, and
// colliders in front of a world-space canvas keeping touches from its graphics.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Graphics/GraphicsBindings.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Meshes/MeshBindings.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/PhysicsClasses.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Screen/ScreenSystemInternalCalls.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "Runtime/Player/RectTransform.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/UIModule.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/UI/RectTransform.h"
#include "Scripts/UI/EventSystem/EventSystem.h"
#include "Scripts/UI/EventSystem/PhysicsRaycaster.h"
#include "Scripts/UI/Graphics/GraphicRaycaster.h"
#include "Scripts/UI/Graphics/RawImage.h"
#include "Scripts/UI/InputModules/TouchInputModule.h"
#include "Scripts/UI/Layout/Fitters.h"
#include "Scripts/UI/Layout/LayoutGroups.h"
#include "Scripts/UI/Widgets/Slider.h"
#include "Scripts/UI/Widgets/Toggle.h"
#include "tests/PlayerScripts/PlayerFrameTestSupport.h"
#include "tests/PlayerScripts/UISceneObjects.h"
#include "tests/Scripts/UI/UITestRecorder.h"
#include "tests/support/ProgramOwningGfxDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace uiphysicsplayer
{
namespace VE = VornaEngine;
namespace UIL = VornaEngine::UI;

// Cameras stand at z = -10 looking along +z, orthographic with 5 units from the middle to the top; the
// window is 320 x 480 points over 640 x 960 pixels, so a world point (x, y) is at pixel (320 + 96x, 480 + 96y)
// and at the touch point (160 + 48x, 240 - 48y).
class UiPhysicsRaycastTest : public UISceneTest<PlayerFrameTest>
{
protected:
    void RegisterFixtureClasses() override
    {
        PlayerFrameTest::RegisterFixtureClasses();
        RegisterCameraClasses();
        RegisterPhysicsClasses();
        RegisterPhysics2DClasses();
        RegisterMeshRendererClasses();
        RegisterUIClasses();
        RegisterTextureClasses();
        RegisterShaderClasses();
    }
    void RegisterManagedClasses() override { dorvan::RegisterClasses({&uitest::Recorder::StaticClass}); }
    void SetUp() override
    {
        PlayerFrameTest::SetUp();
        SetGfxDevice(&m_Device);
        CreateScreenManager();
        GetScreenManager()->SetScreenSize(640, 960);
        GetRenderManager().SetWindowRect(Rectf(0, 0, 640, 960));
        Install<PhysicsManager>(kPhysicsManager);
        Install<Physics2DSettings>(kPhysics2DSettings);
        for (dorvan::Class* klass : {uitest::Recorder::StaticClass(), UIL::EventSystem::StaticClass(), UIL::TouchInputModule::StaticClass(),
                                     UIL::GraphicRaycaster::StaticClass(), UIL::RawImage::StaticClass(),
                                     UIL::PhysicsRaycaster::StaticClass(), UIL::Physics2DRaycaster::StaticClass()})
            if (manager->FindScriptAssetForClass(klass) == nullptr)
                CreateScriptAssetForClass(klass);
        UIL::EventSystem::SetCurrent(nullptr);
        UIL::RaycasterRegistry::Raycasters()->Clear();
        UIL::UiGraphic::ForgetSharedAssets();
        uitest::Heard().clear();
        Frame();
    }
    void TearDown() override
    {
        UIL::EventSystem::SetCurrent(nullptr);
        UIL::RaycasterRegistry::Raycasters()->Clear();
        PlayerFrameTest::TearDown();
        ReleaseScreenManager();
        SetGfxDevice(nullptr);
    }

    GameObject& MakeObject(const char* name, const Vector3f& position, int classID = Transform::kClassID)
    {
        GameObject* gameObject = Produce<GameObject>();
        gameObject->SetName(name);
        AddComponentWithScriptClass(*gameObject, classID);
        gameObject->GetTransform()->SetPosition(position);
        gameObject->Activate();
        return *gameObject;
    }
    template<class T>
    static T* Attach(GameObject& gameObject)
    {
        return dorvan::Cast<T>(ManagedOf<VE::GameObject>(&gameObject)->AddComponent(VE::TypeOf<T>()));
    }
    Camera& MakeCamera(const char* name, float depth)
    {
        GameObject& object = MakeObject(name, Vector3f(0, 0, -10));
        AddComponentWithScriptClass(object, Camera::kClassID);
        auto& camera = *static_cast<Camera*>(object.FindComponentOfExactClass(Camera::kClassID));
        camera.SetOrthographic(true);
        camera.SetOrthographicSize(5.0f);
        camera.SetDepth(depth);
        return camera;
    }
    // A 1 x 1 x 1 box with its front face `front` units from the camera's near plane at (x, y).
    GameObject& Box3D(const char* name, float x, float y, float front, int layer = 0)
    {
        GameObject& object = MakeObject(name, Vector3f(x, y, -10.0f + kNear + front + 0.5f));
        object.SetLayer(layer);
        AddComponentWithScriptClass(object, BoxCollider::kClassID);
        Attach<uitest::Recorder>(object);
        return object;
    }
    // A 1 x 1 2D box at (x, y, z), with a mesh renderer of that sorting order unless `order` is null.
    GameObject& Box2D(const char* name, float x, float y, float z, const int* order = nullptr)
    {
        GameObject& object = MakeObject(name, Vector3f(x, y, z));
        AddComponentWithScriptClass(object, BoxCollider2D::kClassID);
        static_cast<BoxCollider2D*>(object.FindComponentOfExactClass(BoxCollider2D::kClassID))->SetSize(Vector2f(1, 1));
        if (order != nullptr)
        {
            AddComponentWithScriptClass(object, MeshRenderer::kClassID);
            static_cast<MeshRenderer*>(object.FindComponentOfExactClass(MeshRenderer::kClassID))->SetSortingOrder(static_cast<int16_t>(*order));
        }
        Attach<uitest::Recorder>(object);
        return object;
    }
    static Vector2f ScreenOf(float x, float y) { return Vector2f(320.0f + 96.0f * x, 480.0f + 96.0f * y); }
    UIL::PointerEventInfo* PointerAt(float x, float y)
    {
        auto* data = UIL::PointerEventInfo::New(m_Events);
        const Vector2f screen = ScreenOf(x, y);
        data->position = VE::Vector2(screen.x, screen.y);
        return data;
    }
    std::string Names(dorvan::List<UIL::RaycastInfo>* hits)
    {
        std::string names;
        for (int32_t i = 0; i < hits->Count(); ++i)
        {
            GameObject* native = (*hits)[i].gameObject != nullptr
                                     ? static_cast<GameObject*>((*hits)[i].gameObject->m_CachedPtr)
                                     : nullptr;
            names += (names.empty() ? "" : " ") + std::string(native != nullptr ? native->GetName() : "?");
        }
        return names;
    }
    void MakeEvents()
    {
        GameObject& events = MakeObject("Events", Vector3f(0, 0, 0), ::RectTransform::kClassID);
        m_Events = Attach<UIL::EventSystem>(events);
        Attach<UIL::TouchInputModule>(events);
    }
    // A world-space canvas 10 x 10 units at z = 5 (100 units a side at 0.1 scale) with one raw image over it.
    UIL::GraphicRaycaster* WorldCanvas(Camera& camera)
    {
        GameObject& object = MakeObject("Canvas", Vector3f(0, 0, 5), ::RectTransform::kClassID);
        AddComponentWithScriptClass(object, UI::Canvas::kClassID);
        auto& canvas = *static_cast<UI::Canvas*>(object.FindComponentOfExactClass(UI::Canvas::kClassID));
        canvas.SetRenderMode(2);
        canvas.SetCamera(&camera);
        object.GetTransform()->SetLocalScale(Vector3f(0.1f, 0.1f, 0.1f));
        ManagedOf<VE::RectTransform>(object.GetTransform())->SetSizeDelta(VE::Vector2(100, 100));
        auto* raycaster = Attach<UIL::GraphicRaycaster>(object);
        GameObject& image = *Produce<GameObject>();
        image.SetName("Graphic");
        AddComponentWithScriptClass(image, ::RectTransform::kClassID);
        AddComponentWithScriptClass(image, UI::CanvasRenderer::kClassID);
        image.GetTransform()->SetParent(object.GetTransform(), Transform::kLocalPositionStays);
        image.Activate();
        auto* rect = ManagedOf<VE::RectTransform>(image.GetTransform());
        rect->SetSizeDelta(VE::Vector2(100, 100));
        rect->SetAnchoredPosition(VE::Vector2(0, 0));
        rect->SetLocalPosition(VE::Vector3(0, 0, 0));
        Attach<uitest::Recorder>(image);
        m_Graphic = Attach<UIL::RawImage>(image);
        return raycaster;
    }
    // A frame of the loop, then the world canvases batched as the render step does (numbering depths).
    void DrawnFrame()
    {
        Frame();
        UI::CanvasQueueWorldCanvasesHook();
        UI::CanvasRenderOverlaysHook();
    }
    void Tap(float x, float y)
    {
        const Vector2f screen = ScreenOf(x, y);
        m_Host.TouchDown(1, screen.x / 2.0f, 480.0f - screen.y / 2.0f);
        DrawnFrame();
        m_Host.TouchUp(1);
        DrawnFrame();
    }
    static std::string Pressed()
    {
        std::string name;
        for (const std::string& entry : uitest::Heard())
            if (entry.rfind("PointerDown ", 0) == 0 && name.empty())
                name = entry.substr(12);
        uitest::Heard().clear();
        return name;
    }

    static constexpr float kNear = 0.3f;
    ProgramOwningGfxDevice m_Device;
    UIL::EventSystem* m_Events = nullptr;
    UIL::RawImage* m_Graphic = nullptr;
};

TEST_F(UiPhysicsRaycastTest, ColliderHitsComeNearestFirstWithinTheLayersTheCameraDraws)
{
    MakeEvents();
    Camera& camera = MakeCamera("Eye", 0.0f);
    auto* raycaster = Attach<UIL::PhysicsRaycaster>(*camera.GetGameObjectPtr());
    Box3D("Five", 0, 0, 5);
    Box3D("One", 0, 0, 1);
    Box3D("Three", 0, 0, 3);
    Box3D("Culled", 0, 0, 2, 3);   // on a layer the camera does not draw
    Box3D("Masked", 0, 0, 4, 8);   // on a layer left out of hitLayers
    Box3D("Aside", 3, 0, 1);
    camera.SetCullingMask(~(1u << 3));
    raycaster->set_hitLayers(~(1 << 8));
    Frame();

    auto* hits = dorvan::List<UIL::RaycastInfo>::New();
    raycaster->Raycast(PointerAt(0, 0), hits);
    ASSERT_EQ("One Three Five", Names(hits));
    for (int32_t i = 0; i < hits->Count(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ((*hits)[i].index, static_cast<float>(i));
        EXPECT_NEAR((*hits)[i].distance, 1.0f + 2.0f * i, 1e-3f);
        EXPECT_EQ((*hits)[i].module, raycaster);
        EXPECT_EQ((*hits)[i].depth, 0);
        EXPECT_EQ((*hits)[i].sortingLayer, 0);
        EXPECT_EQ((*hits)[i].sortingOrder, 0);
        EXPECT_NEAR((*hits)[i].worldNormal.z, -1.0f, 1e-4f);
    }
    EXPECT_NEAR((*hits)[0].worldPosition.z, -10.0f + kNear + 1.0f, 1e-3f);
    // The culled layer stays out even when hitLayers lets every layer through.
    raycaster->set_hitLayers(-1);
    hits->Clear();
    hits->Add(UIL::RaycastInfo{});
    raycaster->Raycast(PointerAt(0, 0), hits);
    EXPECT_EQ("? One Three Masked Five", Names(hits));
    EXPECT_EQ((*hits)[1].index, 1.0f) << "indices count the hits already in the list";
    EXPECT_EQ(raycaster->effectiveHitLayers(), static_cast<int32_t>(~(1u << 3)));
    EXPECT_EQ(raycaster->depth(), 0);
    camera.SetDepth(2.75f);
    EXPECT_EQ(raycaster->depth(), 2);
    EXPECT_FALSE(Reports().Contains("Exception")) << Reports().Text();
}

// A UI component added to a bare game object brings the engine component it works on: the raycasters
// their camera or canvas, the scaler its canvas, layout components and widgets a rect transform.
TEST_F(UiPhysicsRaycastTest, UiComponentsAddedFromCodeBringTheComponentsTheyNeed)
{
    struct Case
    {
        const char* name;
        dorvan::Class* (*klass)();
        int nativeClassID;
    };
    const Case cases[] = {
        {"physics raycaster", &UIL::PhysicsRaycaster::StaticClass, Camera::kClassID},
        {"2D raycaster", &UIL::Physics2DRaycaster::StaticClass, Camera::kClassID},
        {"graphic raycaster", &UIL::GraphicRaycaster::StaticClass, UI::Canvas::kClassID},
        {"canvas scaler", &UIL::CanvasScaler::StaticClass, UI::Canvas::kClassID},
        {"layout element", &UIL::LayoutElement::StaticClass, ::RectTransform::kClassID},
        {"content size fitter", &UIL::ContentSizeFitter::StaticClass, ::RectTransform::kClassID},
        {"aspect ratio fitter", &UIL::AspectRatioFitter::StaticClass, ::RectTransform::kClassID},
        {"vertical layout group", &UIL::VerticalLayoutGroup::StaticClass, ::RectTransform::kClassID},
        {"grid layout group", &UIL::GridLayoutGroup::StaticClass, ::RectTransform::kClassID},
        {"slider", &UIL::Slider::StaticClass, ::RectTransform::kClassID},
        {"toggle", &UIL::Toggle::StaticClass, ::RectTransform::kClassID},
    };
    for (const Case& c : cases)
    {
        dorvan::Class* klass = c.klass();
        if (manager->FindScriptAssetForClass(klass) == nullptr)
            CreateScriptAssetForClass(klass);
        GameObject& bare = MakeObject(c.name, Vector3f(0, 0, 0));
        auto* added = ManagedOf<VE::GameObject>(&bare)->AddComponent(dorvan::GetReflectionType(klass));
        ASSERT_NE(added, nullptr) << c.name << ": " << Reports().Text();
        EXPECT_NE(bare.FindComponentOfExactClass(c.nativeClassID), nullptr) << c.name;
    }
    EXPECT_FALSE(Reports().Contains("Exception")) << Reports().Text();
}

TEST_F(UiPhysicsRaycastTest, WithoutAnEventCameraNothingIsHit)
{
    MakeEvents();
    GameObject& holder = MakeObject("Holder", Vector3f(0, 0, -10));
    auto* raycaster3D = Attach<UIL::PhysicsRaycaster>(holder);
    auto* raycaster2D = Attach<UIL::Physics2DRaycaster>(holder);
    // The camera the raycasters brought with them is destroyed: with no main camera there is none left.
    DestroyObjectImmediate(holder.FindComponentOfExactClass(Camera::kClassID));
    ASSERT_EQ(holder.FindComponentOfExactClass(Camera::kClassID), nullptr);
    Box3D("Box", 0, 0, 1);
    Box2D("Flat", 0, 0, 0);
    Frame();
    ASSERT_EQ(raycaster3D->rayCamera(), nullptr);
    EXPECT_EQ(raycaster3D->depth(), 16777215);
    EXPECT_EQ(raycaster3D->effectiveHitLayers(), -1);
    auto* hits = dorvan::List<UIL::RaycastInfo>::New();
    raycaster3D->Raycast(PointerAt(0, 0), hits);
    raycaster2D->Raycast(PointerAt(0, 0), hits);
    EXPECT_EQ(hits->Count(), 0);

    // A world canvas blocking by colliders, with no world camera and no main camera: the blocking test
    // is skipped and the graphic is still reported (at distance 0, no ray).
    GameObject& canvasObject = MakeObject("Canvas", Vector3f(0, 0, 5), ::RectTransform::kClassID);
    AddComponentWithScriptClass(canvasObject, UI::Canvas::kClassID);
    static_cast<UI::Canvas*>(canvasObject.FindComponentOfExactClass(UI::Canvas::kClassID))->SetRenderMode(2);
    auto* graphicRaycaster = Attach<UIL::GraphicRaycaster>(canvasObject);
    graphicRaycaster->set_blockingMode(UIL::BlockingObjectsMode::All);
    EXPECT_EQ(graphicRaycaster->rayCamera(), nullptr);
    graphicRaycaster->Raycast(PointerAt(0, 0), hits);
    EXPECT_FALSE(Reports().Contains("Exception")) << Reports().Text();
}

TEST_F(UiPhysicsRaycastTest, Collider2DHitsSortByTheirRenderersOrderThenDistance)
{
    MakeEvents();
    Camera& camera = MakeCamera("Eye", 0.0f);
    auto* raycaster = Attach<UIL::Physics2DRaycaster>(*camera.GetGameObjectPtr());
    const int low = -1, high = 2, zero = 0;
    Box2D("Low", 0, 0, 0, &low);
    Box2D("High", 0, 0.2f, 0, &high);
    Box2D("Bare", 0, 0, 0);             // no renderer: order 0
    Box2D("FarZero", 0, 0, 6, &zero);   // order 0 too, farther from the camera
    Box2D("Aside", 3, 0, 0, &high);
    Frame();

    auto* hits = dorvan::List<UIL::RaycastInfo>::New();
    raycaster->Raycast(PointerAt(0, 0), hits);
    ASSERT_EQ(hits->Count(), 4) << Names(hits);
    for (int32_t i = 0; i < hits->Count(); ++i)
    {
        const UIL::RaycastInfo& hit = (*hits)[i];
        EXPECT_EQ(hit.index, static_cast<float>(i));
        EXPECT_EQ(hit.depth, 0);
        EXPECT_EQ(hit.worldPosition.z, 0.0f);
        GameObject* native = static_cast<GameObject*>(hit.gameObject->m_CachedPtr);
        const std::string name = native->GetName();
        EXPECT_EQ(hit.sortingOrder, name == "Low" ? -1 : name == "High" ? 2 : 0) << name;
        EXPECT_EQ(hit.sortingLayer, 0) << name;
        // The distance is the camera's to the collider's transform.
        const float expected = name == "High" ? std::sqrt(100.0f + 0.04f) : name == "FarZero" ? 16.0f : 10.0f;
        EXPECT_NEAR(hit.distance, expected, 1e-3f) << name;
    }
    UIL::EventSystem::SortHits(hits);
    EXPECT_EQ("High Bare FarZero Low", Names(hits));
    EXPECT_FALSE(Reports().Contains("Exception")) << Reports().Text();
}

TEST_F(UiPhysicsRaycastTest, HitsOfCamerasOfDifferentDepthComeFromTheDeeperCameraFirst)
{
    MakeEvents();
    Camera& near = MakeCamera("Near", 0.0f);
    Camera& far = MakeCamera("Far", 1.0f);
    auto* physics = Attach<UIL::PhysicsRaycaster>(*near.GetGameObjectPtr());
    UIL::GraphicRaycaster* graphics = WorldCanvas(far);
    Box3D("Box", 0, 0, 1);
    DrawnFrame();
    DrawnFrame();
    ASSERT_NE(m_Graphic->get_depth(), -1);

    struct DepthCase
    {
        float nearDepth, farDepth;
        const char* order;
    };
    const DepthCase cases[] = {{0, 1, "Graphic Box"}, {1, 0, "Box Graphic"}, {-3, 5, "Graphic Box"}};
    for (const DepthCase& c : cases)
    {
        SCOPED_TRACE(c.order);
        near.SetDepth(c.nearDepth);
        far.SetDepth(c.farDepth);
        auto* hits = dorvan::List<UIL::RaycastInfo>::New();
        physics->Raycast(PointerAt(0, 0), hits);
        graphics->Raycast(PointerAt(0, 0), hits);
        ASSERT_EQ(hits->Count(), 2) << Names(hits);
        UIL::EventSystem::SortHits(hits);
        EXPECT_EQ(c.order, Names(hits));
    }
    EXPECT_FALSE(Reports().Contains("Exception")) << Reports().Text();
}

// Touches on a world-space canvas behind colliders: a 3D box at x = -3, a 2D box at x = 3, both at x = 0;
// an empty spot at y = 3. The canvas's camera is drawn after the camera of the physics raycasters, so
// its graphic comes first unless a collider blocks it; then the collider's receiver hears the touch.
TEST_F(UiPhysicsRaycastTest, CollidersInFrontOfAWorldCanvasTakeTheTouchesOfItsGraphics)
{
    MakeEvents();
    Camera& camera = MakeCamera("Eye", 0.0f);
    Camera& front = MakeCamera("Front", 1.0f);
    Attach<UIL::PhysicsRaycaster>(*camera.GetGameObjectPtr());
    Attach<UIL::Physics2DRaycaster>(*camera.GetGameObjectPtr());
    UIL::GraphicRaycaster* raycaster = WorldCanvas(front);
    Box3D("Box3D", -3, 0, 1);
    Box2D("Box2D", 3, 0, 0);
    Box3D("Both3D", 0, 0, 1);
    Box2D("Both2D", 0, 0, 12);   // behind the canvas in 3D, but a 2D hit straight ahead lies at the ray's start
    DrawnFrame();
    DrawnFrame();
    ASSERT_NE(m_Graphic->get_depth(), -1);
    uitest::Heard().clear();

    struct TouchCase
    {
        UIL::BlockingObjectsMode mode;
        const char* box3D;  // pressed at the 3D box, the 2D box, both, the empty spot
        const char* box2D;
        const char* both;
        const char* empty;
    };
    const TouchCase cases[] = {
        {UIL::BlockingObjectsMode::None, "Graphic", "Graphic", "Graphic", "Graphic"},
        {UIL::BlockingObjectsMode::Colliders3D, "Box3D", "Graphic", "Both3D", "Graphic"},
        {UIL::BlockingObjectsMode::Colliders2D, "Graphic", "Box2D", "Both3D", "Graphic"},
        {UIL::BlockingObjectsMode::All, "Box3D", "Box2D", "Both3D", "Graphic"},
    };
    for (const TouchCase& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.mode));
        raycaster->set_blockingMode(c.mode);
        Tap(-3, 0);
        EXPECT_EQ(c.box3D, Pressed());
        Tap(3, 0);
        EXPECT_EQ(c.box2D, Pressed());
        Tap(0, 0);
        EXPECT_EQ(c.both, Pressed());
        Tap(0, 3);
        EXPECT_EQ(c.empty, Pressed());
    }

    // Blocker layers: a 3D box on a layer outside them does not block.
    raycaster->set_blockingMode(UIL::BlockingObjectsMode::Colliders3D);
    raycaster->blockerLayers = ~1;
    Tap(-3, 0);
    EXPECT_EQ("Graphic", Pressed());
    raycaster->blockerLayers = -1;

    // An overlay canvas is never blocked: the same graphic in overlay mode takes every touch.
    auto& canvas = *static_cast<UI::Canvas*>(
        static_cast<GameObject*>(raycaster->GetGameObject()->m_CachedPtr)->FindComponentOfExactClass(UI::Canvas::kClassID));
    canvas.SetRenderMode(0);
    raycaster->set_blockingMode(UIL::BlockingObjectsMode::All);
    m_Graphic->get_rectTransform()->SetSizeDelta(VE::Vector2(640, 960));
    DrawnFrame();
    DrawnFrame();
    uitest::Heard().clear();
    Tap(0, 0);
    EXPECT_EQ("Graphic", Pressed());
    Tap(-3, 0);
    EXPECT_EQ("Graphic", Pressed());
    EXPECT_FALSE(Reports().Contains("Exception")) << Reports().Text();
}
// With both kinds of blocker the nearer collider blocks: seen from the side (the camera looks along +x,
// so the 2D ray runs along the 3D one), a 3D box before the canvas blocks it even though a 2D box behind
// the canvas is hit too.
TEST_F(UiPhysicsRaycastTest, WithBothKindsTheNearerColliderBlocks)
{
    MakeEvents();
    Camera& camera = MakeCamera("Eye", 0.0f);
    const Quaternionf sideways(0.0f, 0.70710678f, 0.0f, 0.70710678f);  // +z turned to +x
    camera.GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(-10, 0, 0));
    camera.GetGameObjectPtr()->GetTransform()->SetRotation(sideways);
    UIL::GraphicRaycaster* raycaster = WorldCanvas(camera);
    Transform& canvas = *static_cast<GameObject*>(raycaster->GetGameObject()->m_CachedPtr)->GetTransform();
    canvas.SetPosition(Vector3f(5, 0, 0));
    canvas.SetRotation(sideways);
    GameObject& near = MakeObject("Near3D", Vector3f(-8, 0, 0));
    AddComponentWithScriptClass(near, BoxCollider::kClassID);
    Box2D("Far2D", 8, 0, 0);
    DrawnFrame();
    DrawnFrame();
    ASSERT_NE(m_Graphic->get_depth(), -1);

    const struct
    {
        UIL::BlockingObjectsMode mode;
        int graphics;
    } cases[] = {{UIL::BlockingObjectsMode::None, 1},
                 {UIL::BlockingObjectsMode::Colliders2D, 1},
                 {UIL::BlockingObjectsMode::Colliders3D, 0},
                 {UIL::BlockingObjectsMode::All, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.mode));
        raycaster->set_blockingMode(c.mode);
        auto* hits = dorvan::List<UIL::RaycastInfo>::New();
        raycaster->Raycast(PointerAt(0, 0), hits);
        ASSERT_EQ(hits->Count(), c.graphics) << Names(hits);
        if (c.graphics == 1)
            EXPECT_NEAR((*hits)[0].distance, 15.0f - kNear, 1e-3f);
    }
    EXPECT_FALSE(Reports().Contains("Exception")) << Reports().Text();
}
}  // namespace uiphysicsplayer
