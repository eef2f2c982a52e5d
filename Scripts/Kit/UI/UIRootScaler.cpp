/*
 * Scales an interface root so that a chosen number of units spans a view two world units high.
 * Update takes that number from GetEffectiveHeight, which follows either the design size or the
 * screen height held within limits. The pixel size functions give the matching units per screen
 * pixel for callers that work in pixels. Enabled roots add themselves to one static list, and
 * Broadcast walks it to send a message down each root's hierarchy.
 */
#include "Scripts/Kit/UI/UIRootScaler.h"

#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Rendering/Camera.h"
#include "Scripts/Kit/KitAssembly.h"
#include "Scripts/Kit/Tools/KiruMathUtil.h"
#include "Scripts/Kit/Tools/KiruTools.h"
#include "Scripts/Kit/UI/UIOrthoSizeFitter.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Kiru
{
namespace
{
using RootObject = VornaEngine::Object;

constexpr const char* kRootFitterWarning =
    "The root scaler sizes this camera itself: the orthographic size fitter below it was disabled";
constexpr const char* kRootMissingArgumentError = "A broadcast to the interface roots needs an argument";

int32_t RootNearest(float value)
{
    return static_cast<int32_t>(std::nearbyint(value));
}
}  // namespace

dorvan::List<UIRootScaler*>* UIRootScaler::s_RootList = nullptr;

void UIRootScaler::Ctor()
{
    scalingMode = FollowScreen;
    designWidth = 1280;
    designHeight = 720;
    minHeight = 320;
    maxHeight = 1536;
    matchHeight = true;
}

dorvan::List<UIRootScaler*>* UIRootScaler::GetRootList()
{
    // Created on first use, so a broadcast before the first root is enabled walks an empty list
    // instead of a null one.
    if (s_RootList == nullptr)
        s_RootList = dorvan::List<UIRootScaler*>::New();
    return s_RootList;
}

int32_t UIRootScaler::GetFitMode()
{
    if (matchWidth)
        return matchHeight ? WholeDesign : WidthLocked;
    return matchHeight ? HeightLocked : CoverScreen;
}

int32_t UIRootScaler::GetActiveMode()
{
    // Folding the two design modes into one lets GetEffectiveHeight test for a single value.
    return scalingMode == DesignSizeOnMobiles ? DesignSize : scalingMode;
}

int32_t UIRootScaler::GetEffectiveHeight()
{
    const VornaEngine::Vector2 screen = KiruTools::GetScreenSize();
    if (GetActiveMode() == DesignSize)
    {
        const int32_t fit = GetFitMode();
        if (fit == HeightLocked)
            return designHeight;
        const float aspect = screen.x / screen.y;
        const float designAspect = static_cast<float>(designWidth) / static_cast<float>(designHeight);
        // The height at which the design's width exactly fills the screen. For a 1280 by 720
        // design on a 1024 by 768 screen it is 1280 / 1.333 = 960. WholeDesign then picks 960, so
        // the full width fits with height to spare; CoverScreen picks 720, which leaves 960 units
        // of width and crops the sides.
        const int32_t byWidth = RootNearest(static_cast<float>(designWidth) / aspect);
        switch (fit)
        {
        case WholeDesign: return designAspect > aspect ? byWidth : designHeight;
        case CoverScreen: return designAspect < aspect ? byWidth : designHeight;
        default: return byWidth;
        }
    }
    float w = screen.x;
    float h = screen.y;
    const float aspect = w / h;
    // The width follows the clamped height to keep the aspect: a 3200 by 2400 screen with a
    // maximum of 1536 becomes 2048 by 1536.
    if (h < static_cast<float>(minHeight))
    {
        h = static_cast<float>(minHeight);
        w = h * aspect;
    }
    else if (h > static_cast<float>(maxHeight))
    {
        h = static_cast<float>(maxHeight);
        w = h * aspect;
    }
    // In portrait the height is enlarged until the width in units equals the former height. A 720
    // by 1280 screen gives 1280 / 0.5625 = 2276, which is about 1280 units across. This comes
    // after the clamp, so the result may exceed maxHeight; the DPI adjustment is applied last.
    const int32_t height = (shrinkInPortrait && h > w) ? RootNearest(h / aspect) : RootNearest(h);
    return scaleByDpi ? KiruMathUtil::AdjustByDPI(static_cast<float>(height)) : height;
}

float UIRootScaler::GetPixelSizeFactor()
{
    const int32_t height = RootNearest(KiruTools::GetScreenSize().y);
    return height == -1 ? 1.0f : PixelSizeFactorFor(height);
}

float UIRootScaler::PixelSizeFactorFor(int32_t height)
{
    // At least 2, so the divisions below cannot hit zero. In the design modes the numerator comes
    // from the current screen, not from the height passed in. Otherwise, with limits 320 and 1536,
    // a height of 200 gives 1.6, 2048 gives 0.75 and heights between the limits give 1. The
    // portrait and DPI steps play no part in this branch.
    const float h = static_cast<float>(std::max(2, height));
    if (scalingMode == DesignSize || scalingMode == DesignSizeOnMobiles)
        return static_cast<float>(GetEffectiveHeight()) / h;
    if (h < static_cast<float>(minHeight))
        return static_cast<float>(minHeight) / h;
    if (h > static_cast<float>(maxHeight))
        return static_cast<float>(maxHeight) / h;
    return 1.0f;
}

float UIRootScaler::PixelSizeFactorOf(VornaEngine::GameObject* gameObject)
{
    // An object that is gone or has no root above it counts one unit per pixel.
    UIRootScaler* root = RootObject::IsAlive(gameObject) ? KiruTools::FindInParents<UIRootScaler>(gameObject) : nullptr;
    return RootObject::IsAlive(root) ? root->GetPixelSizeFactor() : 1.0f;
}

void UIRootScaler::Broadcast(dorvan::String* methodName)
{
    dorvan::List<UIRootScaler*>* roots = GetRootList();
    // Count is read again on each pass, because a receiver may enable or disable roots while the
    // message is being delivered.
    for (int32_t i = 0; i < roots->Count(); ++i)
    {
        UIRootScaler* root = roots->Get(i);
        if (RootObject::IsAlive(root))
            root->BroadcastMessage(methodName, VornaEngine::SendMessageOptions::DontRequireReceiver);
    }
}

void UIRootScaler::Broadcast(dorvan::String* methodName, dorvan::Object* argument)
{
    // A null argument is logged and nothing is sent, so receivers of this overload are not called
    // with null from here.
    if (argument == nullptr)
    {
        VornaEngine::Debug::LogLevel2(dorvan::NewStringUtf8(kRootMissingArgumentError));
        return;
    }
    dorvan::List<UIRootScaler*>* roots = GetRootList();
    for (int32_t i = 0; i < roots->Count(); ++i)
    {
        UIRootScaler* root = roots->Get(i);
        if (RootObject::IsAlive(root))
            root->BroadcastMessage(methodName, argument, VornaEngine::SendMessageOptions::DontRequireReceiver);
    }
}

void UIRootScaler::Awake()
{
    m_Transform = GetTransform();
}

void UIRootScaler::OnEnable()
{
    GetRootList()->Add(this);
}

void UIRootScaler::OnDisable()
{
    // A disabled root leaves the list and no longer receives broadcasts.
    GetRootList()->Remove(this);
}

void UIRootScaler::Start()
{
    // A fitter would rewrite the camera size each frame and work against this scaling, so it is
    // disabled. Size 1 shows two world units of height, which is what Update's scale expects.
    UIOrthoSizeFitter* fitter = GetGameObject()->GetComponentInChildren<UIOrthoSizeFitter>();
    if (RootObject::IsAlive(fitter))
    {
        VornaEngine::Debug::LogLevel1(dorvan::NewStringUtf8(kRootFitterWarning), fitter);
        fitter->SetEnabled(false);
        VornaEngine::Camera* camera = fitter->GetGameObject()->GetComponent<VornaEngine::Camera>();
        if (RootObject::IsAlive(camera))
            camera->SetOrthographicSize(1.0f);
        return;
    }
    Update();
}

void UIRootScaler::Update()
{
    if (!RootObject::IsAlive(m_Transform))
        return;
    const int32_t height = GetEffectiveHeight();
    if (height <= 0)
        return;
    // An orthographic camera of size 1 sees two world units, so at a height of 720 each unit is 2
    // / 720, about 0.00278.
    const float s = 2.0f / static_cast<float>(height);
    const VornaEngine::Vector3 scale = m_Transform->GetLocalScale();
    // FLT_MIN is the smallest normal float, so practically every real difference triggers a write,
    // while an unchanged scale leaves the transform alone.
    if (std::fabs(scale.x - s) > FLT_MIN || std::fabs(scale.y - s) > FLT_MIN || std::fabs(scale.z - s) > FLT_MIN)
        m_Transform->SetLocalScale(VornaEngine::Vector3(s, s, s));
}

DORVAN_DEFINE_CLASS(UIRootScaler, "", "UIRootScaler", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("scalingMode", &UIRootScaler::scalingMode);
    c.Field("designWidth", &UIRootScaler::designWidth);
    c.Field("designHeight", &UIRootScaler::designHeight);
    c.Field("minHeight", &UIRootScaler::minHeight);
    c.Field("maxHeight", &UIRootScaler::maxHeight);
    c.Field("matchWidth", &UIRootScaler::matchWidth);
    c.Field("matchHeight", &UIRootScaler::matchHeight);
    c.Field("scaleByDpi", &UIRootScaler::scaleByDpi);
    c.Field("shrinkInPortrait", &UIRootScaler::shrinkInPortrait);
    c.Field("mTransform", &UIRootScaler::m_Transform, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.StaticField("rootList", &UIRootScaler::s_RootList);
    c.Constructor<&UIRootScaler::Ctor>();
    c.Method<&UIRootScaler::GetFitMode>("get_fitMode");
    c.Method<&UIRootScaler::GetActiveMode>("get_activeMode");
    c.Method<&UIRootScaler::GetEffectiveHeight>("get_effectiveHeight");
    c.Method<&UIRootScaler::GetPixelSizeFactor>("get_pixelSizeFactor");
    c.Method<&UIRootScaler::PixelSizeFactorFor>("PixelSizeFactorFor");
    c.Method<&UIRootScaler::PixelSizeFactorOf>("PixelSizeFactorOf");
    // The casts choose between the two overloads, which are registered under the same name.
    c.Method<static_cast<void (*)(dorvan::String*)>(&UIRootScaler::Broadcast)>("Broadcast");
    c.Method<static_cast<void (*)(dorvan::String*, dorvan::Object*)>(&UIRootScaler::Broadcast)>("Broadcast");
    c.Method<&UIRootScaler::Awake>("Awake", dorvan::kMethodPrivate);
    c.Method<&UIRootScaler::OnEnable>("OnEnable", dorvan::kMethodPrivate);
    c.Method<&UIRootScaler::OnDisable>("OnDisable", dorvan::kMethodPrivate);
    c.Method<&UIRootScaler::Start>("Start", dorvan::kMethodPrivate);
    c.Method<&UIRootScaler::Update>("Update", dorvan::kMethodPrivate);
}
}  // namespace Kiru
