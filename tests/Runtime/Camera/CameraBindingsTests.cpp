/*
 * Exercises the native functions behind the script side's camera, light and GUI layer calls. A
 * test builds engine objects in a scene, binds a managed wrapper to each one, looks the native
 * function up by its registered name and calls it with the wrapper as the first argument. The
 * outcome is then compared with the engine object itself, with the wrapper that was bound earlier,
 * or with the managed exception that was raised. The runtime must be running and the call table
 * registered before the first lookup, which the fixture's set-up takes care of.
 */
#include "Runtime/Camera/CameraBindings.h"
#include "Runtime/Camera/LegacyGUI/GUILayer.h"
#include "Runtime/Camera/LegacyGUI/GUITexture.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Scripting/GameObjectCreation.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"

#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/Exceptions.h"
#include "Platform/Dorvan/Runtime.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace camerabindingstest
{
// One managed class serves for cameras, lights, GUI layers and GUI textures alike: the calls under
// test reach the engine object through the binding, not through the wrapper's exact class. It is
// also the element class of the arrays passed to GetAllCameras.
class CameraWrapper : public dorvan::EngineObjectWrapper
{
    DORVAN_CLASS(CameraWrapper)
};
DORVAN_DEFINE_CLASS(CameraWrapper, "Test", "CameraWrapper", "Test.Camera", dorvan::Object) {}

namespace
{
// The tag that makes a camera the main one: get_main answers null until a camera's game object
// carries it.
constexpr int kMainCameraTag = 5;

// Runs the body and answers the class name and message of the managed exception it threw. When
// nothing is thrown both strings are empty, so a comparison with an exception name fails instead
// of passing silently. Other C++ exceptions are not caught here.
template<class Body>
std::pair<std::string, std::string> Raised(Body&& body)
{
    try
    {
        body();
    }
    catch (const dorvan::ManagedThrow& thrown)
    {
        dorvan::Exception* exception = thrown.Get();
        return {exception->GetClass()->name, dorvan::ToUtf8(exception->GetMessage())};
    }
    return {};
}

class CameraBindingsTest : public CameraSceneTest
{
protected:
    // The runtime starts before the scene is built, and the camera calls are registered last,
    // still ahead of any test body that resolves one by name.
    void SetUp() override
    {
        dorvan_start_runtime("DORVAN Root Domain");
        CameraSceneTest::SetUp();
        RegisterInternalCalls(kCameraInternalCalls);
    }
    // Function is a plain function type such as float(ScriptingObjectPtr), and the result is a
    // pointer to it. The cast checks nothing, so the type written at the call must match the
    // native function's parameters and return value exactly.
    template<class Function>
    Function* Call(const char* name)
    {
        const void* function = dorvan_codegen_resolve_internal_call(name);
        EXPECT_NE(function, nullptr) << name;
        return reinterpret_cast<Function*>(const_cast<void*>(function));
    }
    // A managed object bound to the engine object, as the engine's own wrappers are.
    ScriptingObjectPtr WrapperOf(Object& object)
    {
        auto* wrapper = dorvan::New<CameraWrapper>();
        // Binding makes the wrapper findable from the engine object too. The tests rely on that
        // when they expect a call to return this very pointer and not a new wrapper.
        ConnectScriptingWrapperToObject(wrapper, object);
        return wrapper;
    }
};

// Covers scalar, flag, struct and matrix properties. Scalars travel by value, while colours,
// rectangles and matrices travel through pointers, both inwards and outwards.
TEST_F(CameraBindingsTest, PropertiesReachTheCamera)
{
    Camera& camera = MakeCamera();
    ScriptingObjectPtr self = WrapperOf(camera);
    struct FloatProperty
    {
        const char* getter;
        const char* setter;
        float value;
        float (Camera::*read)() const;
    } floats[] = {
        {"VornaEngine.Camera::get_fieldOfView", "VornaEngine.Camera::set_fieldOfView", 45.0f, &Camera::GetFieldOfView},
        {"VornaEngine.Camera::get_nearClipPlane", "VornaEngine.Camera::set_nearClipPlane", 0.5f, &Camera::GetNear},
        {"VornaEngine.Camera::get_farClipPlane", "VornaEngine.Camera::set_farClipPlane", 200.0f, &Camera::GetFar},
        {"VornaEngine.Camera::get_orthographicSize", "VornaEngine.Camera::set_orthographicSize", 7.0f,
         &Camera::GetOrthographicSize},
        {"VornaEngine.Camera::get_depth", "VornaEngine.Camera::set_depth", 3.0f, &Camera::GetDepth},
    };
    for (const FloatProperty& p : floats)
    {
        // Each value is set by name, then read once from the camera and once by name. A setter and
        // getter that agreed with each other but used the wrong camera field would fail the first
        // check.
        Call<void(ScriptingObjectPtr, float)>(p.setter)(self, p.value);
        EXPECT_FLOAT_EQ((camera.*p.read)(), p.value) << p.setter;
        EXPECT_FLOAT_EQ(Call<float(ScriptingObjectPtr)>(p.getter)(self), p.value) << p.getter;
    }
    // These go out and back through the calls only; the culling mask alone is compared with the
    // camera afterwards.
    struct IntProperty
    {
        const char* getter;
        const char* setter;
        int32_t value;
    } ints[] = {
        {"VornaEngine.Camera::get_cullingMask", "VornaEngine.Camera::set_cullingMask", -2},
        {"VornaEngine.Camera::get_eventMask", "VornaEngine.Camera::set_eventMask", 0x30},
        {"VornaEngine.Camera::get_clearFlags", "VornaEngine.Camera::set_clearFlags", 2},
        {"VornaEngine.Camera::get_transparencySortMode", "VornaEngine.Camera::set_transparencySortMode", 2},
    };
    for (const IntProperty& p : ints)
    {
        Call<void(ScriptingObjectPtr, int32_t)>(p.setter)(self, p.value);
        EXPECT_EQ(Call<int32_t(ScriptingObjectPtr)>(p.getter)(self), p.value) << p.getter;
    }
    // The script side passes a signed int, the camera keeps unsigned bits: -2 becomes 0xfffffffe,
    // every bit but the lowest.
    EXPECT_EQ(camera.GetCullingMask(), 0xfffffffeu);
    Call<void(ScriptingObjectPtr, bool)>("VornaEngine.Camera::set_orthographic")(self, true);
    EXPECT_TRUE(Call<bool(ScriptingObjectPtr)>("VornaEngine.Camera::get_orthographic")(self));

    const ColorRGBAf color(0.1f, 0.2f, 0.3f, 0.4f);
    Call<void(ScriptingObjectPtr, const ColorRGBAf*)>("VornaEngine.Camera::INTERNAL_set_backgroundColor")(self, &color);
    EXPECT_FLOAT_EQ(camera.GetBackgroundColor().b, 0.3f);

    // Viewport and pixel rectangles; the pixel size follows the window.
    GetRenderManager().SetWindowRect(Rectf(0, 0, 800, 600));
    // The right half and half the height of an 800 x 600 window: the pixel rectangle starts at x =
    // 0.5 * 800 = 400 and measures 400 by 300.
    const Rectf viewport(0.5f, 0.0f, 0.5f, 0.5f);
    Call<void(ScriptingObjectPtr, const Rectf*)>("VornaEngine.Camera::INTERNAL_set_rect")(self, &viewport);
    Rectf read;
    Call<void(ScriptingObjectPtr, Rectf*)>("VornaEngine.Camera::INTERNAL_get_rect")(self, &read);
    EXPECT_FLOAT_EQ(read.x, 0.5f);
    Call<void(ScriptingObjectPtr, Rectf*)>("VornaEngine.Camera::INTERNAL_get_pixelRect")(self, &read);
    EXPECT_FLOAT_EQ(read.x, 400.0f);
    EXPECT_FLOAT_EQ(Call<float(ScriptingObjectPtr)>("VornaEngine.Camera::get_pixelWidth")(self), 400.0f);
    EXPECT_FLOAT_EQ(Call<float(ScriptingObjectPtr)>("VornaEngine.Camera::get_pixelHeight")(self), 300.0f);
    EXPECT_EQ(Call<ScriptingObjectPtr(ScriptingObjectPtr)>("VornaEngine.Camera::get_targetTexture")(self), nullptr);

    Matrix4x4f projection;
    // The first matrix element of an orthographic projection is 2 / (right - left), here 2 / 4 =
    // 0.5, which shows that the matrix arrived unchanged.
    projection.SetOrtho(-2, 2, -1, 1, 0.1f, 10);
    Call<void(ScriptingObjectPtr, const Matrix4x4f*)>("VornaEngine.Camera::INTERNAL_set_projectionMatrix")(self,
                                                                                                          &projection);
    EXPECT_FLOAT_EQ(camera.GetProjectionMatrix().Get(0, 0), 0.5f);

    // A wrapper without its engine object raises.
    EXPECT_EQ(Raised([&] { Call<float(ScriptingObjectPtr)>("VornaEngine.Camera::get_depth")(nullptr); }).first,
              "NullReferenceException");
}

// The camera stands at z = -10 and looks along +z, so the world origin falls in the middle of the
// 200 x 100 window: x = 100, y = 50, and z = 10, the distance in world units.
TEST_F(CameraBindingsTest, ConversionsMatchTheCamera)
{
    Camera& camera = MakeCamera(Vector3f(0, 0, -10));
    GetRenderManager().SetWindowRect(Rectf(0, 0, 200, 100));
    camera.ResetAspect();
    ScriptingObjectPtr self = WrapperOf(camera);
    using Conversion = Vector3f(ScriptingObjectPtr, const Vector3f*);
    const Vector3f origin(0, 0, 0);
    const Vector3f screen = Call<Conversion>("VornaEngine.Camera::INTERNAL_CALL_WorldToScreenPoint")(self, &origin);
    EXPECT_NEAR(screen.x, 100.0f, 1e-3f);
    EXPECT_NEAR(screen.y, 50.0f, 1e-3f);
    EXPECT_NEAR(screen.z, 10.0f, 1e-3f);
    const Vector3f viewport = Call<Conversion>("VornaEngine.Camera::INTERNAL_CALL_WorldToViewportPoint")(self, &origin);
    EXPECT_NEAR(viewport.x, 0.5f, 1e-4f);
    // The screen point still carries its distance of 10, which leads back to world z = -10 + 10 =
    // 0.
    const Vector3f back = Call<Conversion>("VornaEngine.Camera::INTERNAL_CALL_ScreenToWorldPoint")(self, &screen);
    EXPECT_NEAR(back.z, 0.0f, 1e-3f);
    const Vector3f fromViewport =
        Call<Conversion>("VornaEngine.Camera::INTERNAL_CALL_ViewportToWorldPoint")(self, &viewport);
    EXPECT_NEAR(fromViewport.x, 0.0f, 1e-3f);
    EXPECT_NEAR(Call<Conversion>("VornaEngine.Camera::INTERNAL_CALL_ScreenToViewportPoint")(self, &screen).y, 0.5f,
                1e-4f);
    const Ray ray = Call<Ray(ScriptingObjectPtr, const Vector3f*)>("VornaEngine.Camera::INTERNAL_CALL_ScreenPointToRay")(
        self, &screen);
    EXPECT_NEAR(ray.m_Direction.z, 1.0f, 1e-4f);
    // The ray begins on the near plane, not at the camera's own position.
    EXPECT_NEAR(ray.m_Origin.z, -10.0f + camera.GetNear(), 1e-3f);
}

TEST_F(CameraBindingsTest, MainCameraAndAllCameras)
{
    // The array order checked below differs from the order of creation: the camera made with -1
    // comes before the one made with 1, and the one drawing into a texture comes last.
    Camera& onscreen = MakeCamera(Vector3f(0, 0, 0), 1.0f);
    Camera& first = MakeCamera(Vector3f(0, 0, 0), -1.0f);
    Camera& offscreen = MakeCamera();
    auto* texture = Produce<RenderTexture>();
    offscreen.SetTargetTexture(texture);
    ScriptingObjectPtr wrappers[3] = {WrapperOf(onscreen), WrapperOf(first), WrapperOf(offscreen)};

    EXPECT_EQ(Call<ScriptingObjectPtr()>("VornaEngine.Camera::get_main")(), nullptr);
    onscreen.GetGameObjectPtr()->SetTag(kMainCameraTag);
    EXPECT_EQ(Call<ScriptingObjectPtr()>("VornaEngine.Camera::get_main")(), wrappers[0]);

    EXPECT_EQ(Call<int32_t()>("VornaEngine.Camera::get_allCamerasCount")(), 3);
    using GetAll = int32_t(ScriptingArrayPtr);
    // Five slots for three cameras. The last slot is filled beforehand so that the null found
    // there later proves the call clears what it does not use.
    ScriptingArrayPtr longer = ScriptingArrayNew(CameraWrapper::StaticClass(), sizeof(void*), 5);
    ScriptingArraySetObjectElement(longer, 4, wrappers[0]);
    EXPECT_EQ(Call<GetAll>("VornaEngine.Camera::GetAllCameras")(longer), 3);
    EXPECT_EQ(ScriptingArrayGetObjectElement(longer, 0), wrappers[1]);
    EXPECT_EQ(ScriptingArrayGetObjectElement(longer, 1), wrappers[0]);
    EXPECT_EQ(ScriptingArrayGetObjectElement(longer, 2), wrappers[2]);
    EXPECT_EQ(ScriptingArrayGetObjectElement(longer, 4), nullptr);

    // Two slots cannot hold three cameras: the call raises and leaves the array untouched, so slot
    // 0 is still null.
    ScriptingArrayPtr shorter = ScriptingArrayNew(CameraWrapper::StaticClass(), sizeof(void*), 2);
    const auto raised = Raised([&] { Call<GetAll>("VornaEngine.Camera::GetAllCameras")(shorter); });
    EXPECT_EQ(raised.first, "ArgumentException");
    EXPECT_NE(raised.second.find("Use Camera.allCamerasCount to get the needed size."), std::string::npos);
    EXPECT_EQ(ScriptingArrayGetObjectElement(shorter, 0), nullptr);
    EXPECT_EQ(Raised([&] { Call<GetAll>("VornaEngine.Camera::GetAllCameras")(nullptr); }),
              std::make_pair(std::string("NullReferenceException"), std::string("(null)")));
}

// The colour is set and read back by name, then checked in the light's final colour. With red at 1
// the final red equals the intensity, whatever that is.
TEST_F(CameraBindingsTest, LightColour)
{
    GameObject& gameObject = MakeGameObject({Light::kClassID});
    auto& light = *static_cast<Light*>(gameObject.FindComponentOfExactClass(Light::kClassID));
    ScriptingObjectPtr self = WrapperOf(light);
    const ColorRGBAf red(1, 0, 0, 1);
    Call<void(ScriptingObjectPtr, const ColorRGBAf*)>("VornaEngine.Light::INTERNAL_set_color")(self, &red);
    ColorRGBAf read(0, 0, 0, 0);
    Call<void(ScriptingObjectPtr, ColorRGBAf*)>("VornaEngine.Light::INTERNAL_get_color")(self, &read);
    EXPECT_FLOAT_EQ(read.r, 1.0f);
    EXPECT_FLOAT_EQ(read.g, 0.0f);
    EXPECT_FLOAT_EQ(light.GetFinalColor().r, light.GetIntensity());
}

// The layer's hit test by name: the element's own wrapper, null where nothing is hit, and a layer
// without its engine object raises.
TEST_F(CameraBindingsTest, GUILayerHitTestAnswersTheElementsWrapper)
{
    GetRenderManager().SetWindowRect(Rectf(0, 0, 800, 600));
    Camera& camera = MakeCamera();
    AddComponentWithScriptClass(*camera.GetGameObjectPtr(), GUILayer::kClassID);
    auto& layer = *static_cast<GUILayer*>(camera.GetGameObjectPtr()->FindComponentOfExactClass(GUILayer::kClassID));
    GameObject& gameObject = MakeGameObject({GUIText::kClassID}, Vector3f(0.5f, 0.5f, 0));
    auto& text = *static_cast<GUIText*>(gameObject.FindComponentOfExactClass(GUIText::kClassID));
    // A text without any font has an empty rectangle: nothing is hit.
    text.SetText("x");
    layer.Render();
    using HitTest = ScriptingObjectPtr(ScriptingObjectPtr, const Vector3f*);
    // The pixel at the middle of the window, where both the text and the later panel are placed at
    // (0.5, 0.5).
    const Vector3f middle(400, 300, 0);
    ScriptingObjectPtr self = WrapperOf(layer);
    EXPECT_EQ(Call<HitTest>("VornaEngine.GUILayer::INTERNAL_CALL_HitTest")(self, &middle), nullptr);
    EXPECT_EQ(Raised([&] { Call<HitTest>("VornaEngine.GUILayer::INTERNAL_CALL_HitTest")(nullptr, &middle); }).first,
              "NullReferenceException");

    GameObject& panel = MakeGameObject({GUITexture::kClassID}, Vector3f(0.5f, 0.5f, 0));
    // Half the window in each direction around its middle, so the tested pixel lies well inside
    // the panel.
    panel.GetTransform()->SetLocalScale(Vector3f(0.5f, 0.5f, 1));
    auto& texture = *static_cast<GUITexture*>(panel.FindComponentOfExactClass(GUITexture::kClassID));
    ScriptingObjectPtr element = WrapperOf(texture);
    // The layer renders again now that the panel exists, before the same pixel is tested. The
    // empty text is still there and must not hide the panel.
    layer.Render();
    EXPECT_EQ(Call<HitTest>("VornaEngine.GUILayer::INTERNAL_CALL_HitTest")(self, &middle), element);
}
}
} // namespace camerabindingstest
