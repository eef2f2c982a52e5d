#include "Scripts/UI/Layout/Fitters.h"

#include "Scripts/Engine/Assets/Resources.h"
#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/Engine/UI/Canvas.h"
#include "Scripts/UI/Utility/PropertySetter.h"

#include <algorithm>
#include <cmath>

namespace VornaEngine::UI
{
namespace
{
constexpr int32_t kWorldSpaceRenderMode = 2;
}  // namespace

// --- ContentSizeFitter

RectTransform* ContentSizeFitter::rectTransform()
{
    if (m_Rect == nullptr)
        m_Rect = GetComponent<RectTransform>();
    return m_Rect;
}

void ContentSizeFitter::SetWidthFit(FitMode value)
{
    if (PropertySetter::SetValue(m_HorizontalFit, value))
        MarkDirty();
}

void ContentSizeFitter::SetHeightFit(FitMode value)
{
    if (PropertySetter::SetValue(m_VerticalFit, value))
        MarkDirty();
}

void ContentSizeFitter::MarkDirty()
{
    if (IsActive())
        LayoutRebuildEntry::MarkForRebuild(rectTransform());
}

void ContentSizeFitter::FitAxis(int32_t axis)
{
    const FitMode mode = axis == 0 ? m_HorizontalFit : m_VerticalFit;
    if (mode == FitMode::Off)
        return;
    RectTransform* rect = rectTransform();
    m_Tracker.Add(this, rect, axis == 0 ? 0x1000 : 0x2000);
    const float size = mode == FitMode::ToMinimum ? LayoutUtility::SizeMin(rect, axis) : LayoutUtility::SizePreferred(rect, axis);
    rect->SetAxisSizeKeepingAnchors(axis, size);
}

void ContentSizeFitter::DriveHorizontal()
{
    m_Tracker.Clear();
    FitAxis(0);
}

void ContentSizeFitter::OnEnable()
{
    UiBehaviourBase::OnEnable();
    MarkDirty();
}

void ContentSizeFitter::OnDisable()
{
    m_Tracker.Clear();
    LayoutRebuildEntry::MarkForRebuild(rectTransform());
    UiBehaviourBase::OnDisable();
}

// --- AspectRatioFitter

void AspectRatioFitter::Ctor()
{
    m_AspectRatio = 1.0f;
    ScriptBehaviour::Ctor();
}

RectTransform* AspectRatioFitter::rectTransform()
{
    if (m_Rect == nullptr)
        m_Rect = GetComponent<RectTransform>();
    return m_Rect;
}

void AspectRatioFitter::SetRatioMode(RatioMode value)
{
    if (PropertySetter::SetValue(m_AspectMode, value))
        MarkDirty();
}

void AspectRatioFitter::SetRatio(float value)
{
    if (PropertySetter::SetValue(m_AspectRatio, value))
        MarkDirty();
}

void AspectRatioFitter::MarkDirty()
{
    if (IsActive())
        UpdateRect();
}

Vector2 AspectRatioFitter::ParentSize()
{
    return rectTransform()->ParentRectSize();
}

float AspectRatioFitter::SizeDeltaFor(float size, int32_t axis)
{
    RectTransform* rect = rectTransform();
    const Vector2 parent = ParentSize();
    const Vector2 anchorMin = rect->GetAnchorMin(), anchorMax = rect->GetAnchorMax();
    return axis == 0 ? size - parent.x * (anchorMax.x - anchorMin.x) : size - parent.y * (anchorMax.y - anchorMin.y);
}

void AspectRatioFitter::UpdateRect()
{
    if (!IsActive() || StoredBool(m_Updating))
        return;
    m_Tracker.Clear();
    const float ratio = m_AspectRatio;
    if (!(ratio > 0.0f) || !std::isfinite(ratio))
        return;
    RectTransform* rect = rectTransform();
    m_Updating = true;
    try
    {
        switch (m_AspectMode)
        {
            case RatioMode::WidthDrivesHeight:
            {
                m_Tracker.Add(this, rect, 0x2000);
                const float height = rect->GetRect().width / ratio;
                if (std::isfinite(height))
                    rect->SetAxisSizeKeepingAnchors(1, height);
                break;
            }
            case RatioMode::HeightDrivesWidth:
            {
                m_Tracker.Add(this, rect, 0x1000);
                const float width = rect->GetRect().height * ratio;
                if (std::isfinite(width))
                    rect->SetAxisSizeKeepingAnchors(0, width);
                break;
            }
            case RatioMode::FitInsideParent:
            case RatioMode::CoverParent:
            {
                m_Tracker.Add(this, rect, 0xFF06);
                const Vector2 parent = ParentSize();
                Vector2 delta(0.0f, 0.0f);
                // The delta under the anchors (0, 0) to (1, 1) this sets, worked out before anything is
                // written so that a size that is not finite leaves the rect as it was.
                if ((parent.y * ratio < parent.x) != (m_AspectMode == RatioMode::FitInsideParent))
                    delta.y = parent.x / ratio - parent.y;
                else
                    delta.x = parent.y * ratio - parent.x;
                if (!std::isfinite(delta.x) || !std::isfinite(delta.y))
                    break;
                rect->SetAnchorMin(Vector2(0.0f, 0.0f));
                rect->SetAnchorMax(Vector2(1.0f, 1.0f));
                rect->SetAnchoredPosition(Vector2(0.0f, 0.0f));
                rect->SetSizeDelta(delta);
                break;
            }
            default:
                break;
        }
    }
    catch (...)
    {
        m_Updating = false;
        throw;
    }
    m_Updating = false;
}

void AspectRatioFitter::OnEnable()
{
    UiBehaviourBase::OnEnable();
    MarkDirty();
}

void AspectRatioFitter::OnDisable()
{
    m_Tracker.Clear();
    LayoutRebuildEntry::MarkForRebuild(rectTransform());
    UiBehaviourBase::OnDisable();
}

// --- CanvasScaler

void CanvasScaler::Ctor()
{
    m_UiScaleMode = ScaleMode::FixedFactor;
    m_ReferencePixelsPerUnit = 100.0f;
    m_ScaleFactor = 1.0f;
    m_ReferenceResolution = Vector2(800.0f, 600.0f);
    m_ScreenMatchMode = MatchMode::BlendWidthHeight;
    m_MatchWidthOrHeight = 0.0f;
    m_PhysicalUnit = PhysicalUnit::Point;
    m_FallbackScreenDPI = 96.0f;
    m_DefaultSpriteDPI = 96.0f;
    m_DynamicPixelsPerUnit = 1.0f;
    m_PrevScaleFactor = 1.0f;
    m_PrevReferencePixelsPerUnit = 100.0f;
    ScriptBehaviour::Ctor();
}

void CanvasScaler::OnEnable()
{
    UiBehaviourBase::OnEnable();
    m_Canvas = GetComponent<Canvas>();
    Apply();
}

void CanvasScaler::OnDisable()
{
    SetScaleFactor(1.0f);
    SetReferencePixelsPerUnit(100.0f);
    UiBehaviourBase::OnDisable();
}

void CanvasScaler::Apply()
{
    if (m_Canvas == nullptr || !m_Canvas->GetIsRootCanvas())
        return;
    if (m_Canvas->GetRenderMode() == kWorldSpaceRenderMode)
    {
        ApplyWorldCanvas();
        return;
    }
    switch (m_UiScaleMode)
    {
        case ScaleMode::FixedFactor: ApplyFixedFactor(); break;
        case ScaleMode::ScreenSize: ApplyScreenSize(); break;
        case ScaleMode::PhysicalSize: ApplyPhysicalSize(); break;
        default: break;
    }
}

void CanvasScaler::ApplyWorldCanvas()
{
    SetScaleFactor(m_DynamicPixelsPerUnit);
    SetReferencePixelsPerUnit(m_ReferencePixelsPerUnit);
}

void CanvasScaler::ApplyFixedFactor()
{
    SetScaleFactor(m_ScaleFactor);
    SetReferencePixelsPerUnit(m_ReferencePixelsPerUnit);
}

void CanvasScaler::ApplyScreenSize()
{
    const Vector2 reference = m_ReferenceResolution;
    if (!(reference.x > 0.0f) || !(reference.y > 0.0f))
        return;
    const float w = static_cast<float>(Screen::GetWidth()), h = static_cast<float>(Screen::GetHeight());
    float factor = 0.0f;
    switch (m_ScreenMatchMode)
    {
        case MatchMode::BlendWidthHeight:
        {
            const float weight = std::clamp(m_MatchWidthOrHeight, 0.0f, 1.0f);
            const float logWidth = std::log2(w / reference.x), logHeight = std::log2(h / reference.y);
            factor = std::pow(2.0f, logWidth + (logHeight - logWidth) * weight);
            break;
        }
        case MatchMode::MinRatio: factor = std::min(w / reference.x, h / reference.y); break;
        case MatchMode::MaxRatio: factor = std::max(w / reference.x, h / reference.y); break;
        default: break;
    }
    SetScaleFactor(factor);
    SetReferencePixelsPerUnit(m_ReferencePixelsPerUnit);
}

float CanvasScaler::UnitFactor(PhysicalUnit unit)
{
    switch (unit)
    {
        case PhysicalUnit::Centimeter: return 2.54f;
        case PhysicalUnit::Millimeter: return 25.4f;
        case PhysicalUnit::Inch: return 1.0f;
        case PhysicalUnit::Point: return 72.0f;
        case PhysicalUnit::Pica: return 6.0f;
        default: return 1.0f;
    }
}

void CanvasScaler::ApplyPhysicalSize()
{
    float dpi = Screen::GetDpi();
    if (dpi == 0.0f)
        dpi = m_FallbackScreenDPI;
    const float unit = UnitFactor(m_PhysicalUnit);
    SetScaleFactor(dpi / unit);
    SetReferencePixelsPerUnit(unit * m_ReferencePixelsPerUnit / m_DefaultSpriteDPI);
}

void CanvasScaler::SetScaleFactor(float factor)
{
    if (factor == m_PrevScaleFactor)
        return;
    m_Canvas->SetScaleFactor(factor);
    m_PrevScaleFactor = factor;
}

void CanvasScaler::SetReferencePixelsPerUnit(float pixelsPerUnit)
{
    if (pixelsPerUnit == m_PrevReferencePixelsPerUnit)
        return;
    m_Canvas->SetReferencePixelsPerUnit(pixelsPerUnit);
    m_PrevReferencePixelsPerUnit = pixelsPerUnit;
}

DORVAN_DEFINE_CLASS(ContentSizeFitter, "VornaEngine.UI", "ContentSizeFitter", kUIAssemblyName, UiBehaviourBase)
{
    c.Implements<ILayoutSelfDriver>();
    c.Implements<ILayoutDriver>();
    c.Field("m_HorizontalFit", &ContentSizeFitter::m_HorizontalFit, dorvan::kFieldFamily).Attribute<SerializeField>();
    c.Field("m_VerticalFit", &ContentSizeFitter::m_VerticalFit, dorvan::kFieldFamily).Attribute<SerializeField>();
    c.Field("m_Rect", &ContentSizeFitter::m_Rect, dorvan::kFieldPrivate);
    c.Field("m_Tracker", &ContentSizeFitter::m_Tracker, dorvan::kFieldPrivate);
    c.Method<&ContentSizeFitter::DriveHorizontal>("DriveHorizontal", dorvan::kMethodVirtual);
    c.Method<&ContentSizeFitter::DriveVertical>("DriveVertical", dorvan::kMethodVirtual);
}

DORVAN_DEFINE_CLASS(AspectRatioFitter, "VornaEngine.UI", "AspectRatioFitter", kUIAssemblyName, UiBehaviourBase)
{
    c.Implements<ILayoutSelfDriver>();
    c.Implements<ILayoutDriver>();
    c.Field("m_AspectMode", &AspectRatioFitter::m_AspectMode, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("m_AspectRatio", &AspectRatioFitter::m_AspectRatio, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("m_Rect", &AspectRatioFitter::m_Rect, dorvan::kFieldPrivate);
    c.Field("m_Tracker", &AspectRatioFitter::m_Tracker, dorvan::kFieldPrivate);
    c.Field("m_Updating", &AspectRatioFitter::m_Updating, dorvan::kFieldPrivate);
    c.Constructor<&AspectRatioFitter::Ctor>();
}

DORVAN_DEFINE_CLASS(CanvasScaler, "VornaEngine.UI", "CanvasScaler", kUIAssemblyName, UiBehaviourBase)
{
    c.Field("m_UiScaleMode", &CanvasScaler::m_UiScaleMode, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("m_ReferencePixelsPerUnit", &CanvasScaler::m_ReferencePixelsPerUnit, dorvan::kFieldFamily).Attribute<SerializeField>();
    c.Field("m_ScaleFactor", &CanvasScaler::m_ScaleFactor, dorvan::kFieldFamily).Attribute<SerializeField>();
    c.Field("m_ReferenceResolution", &CanvasScaler::m_ReferenceResolution, dorvan::kFieldFamily).Attribute<SerializeField>();
    c.Field("m_ScreenMatchMode", &CanvasScaler::m_ScreenMatchMode, dorvan::kFieldFamily).Attribute<SerializeField>();
    c.Field("m_MatchWidthOrHeight", &CanvasScaler::m_MatchWidthOrHeight, dorvan::kFieldFamily).Attribute<SerializeField>();
    c.Field("m_PhysicalUnit", &CanvasScaler::m_PhysicalUnit, dorvan::kFieldFamily).Attribute<SerializeField>();
    c.Field("m_FallbackScreenDPI", &CanvasScaler::m_FallbackScreenDPI, dorvan::kFieldFamily).Attribute<SerializeField>();
    c.Field("m_DefaultSpriteDPI", &CanvasScaler::m_DefaultSpriteDPI, dorvan::kFieldFamily).Attribute<SerializeField>();
    c.Field("m_DynamicPixelsPerUnit", &CanvasScaler::m_DynamicPixelsPerUnit, dorvan::kFieldFamily).Attribute<SerializeField>();
    c.Field("m_Canvas", &CanvasScaler::m_Canvas, dorvan::kFieldPrivate);
    c.Field("m_PrevScaleFactor", &CanvasScaler::m_PrevScaleFactor, dorvan::kFieldPrivate);
    c.Field("m_PrevReferencePixelsPerUnit", &CanvasScaler::m_PrevReferencePixelsPerUnit, dorvan::kFieldPrivate);
    c.Constructor<&CanvasScaler::Ctor>();
    c.Method<&CanvasScaler::Update>("Update");
    c.Method<&CanvasScaler::Apply>("Apply", dorvan::kMethodVirtual);
    c.Method<&CanvasScaler::ApplyWorldCanvas>("ApplyWorldCanvas", dorvan::kMethodVirtual);
    c.Method<&CanvasScaler::ApplyFixedFactor>("ApplyFixedFactor", dorvan::kMethodVirtual);
    c.Method<&CanvasScaler::ApplyScreenSize>("ApplyScreenSize", dorvan::kMethodVirtual);
    c.Method<&CanvasScaler::ApplyPhysicalSize>("ApplyPhysicalSize", dorvan::kMethodVirtual);
}
}  // namespace VornaEngine::UI

DORVAN_DEFINE_ENUM(VornaEngine::UI::FitMode, "VornaEngine.UI", "FitMode", VornaEngine::UI::kUIAssemblyName)
{
    c.Constant("Off", 0, dorvan::kFieldPublic);
    c.Constant("ToMinimum", 1, dorvan::kFieldPublic);
    c.Constant("ToPreferred", 2, dorvan::kFieldPublic);
}
DORVAN_DEFINE_ENUM(VornaEngine::UI::RatioMode, "VornaEngine.UI", "RatioMode", VornaEngine::UI::kUIAssemblyName)
{
    c.Constant("None", 0, dorvan::kFieldPublic);
    c.Constant("WidthDrivesHeight", 1, dorvan::kFieldPublic);
    c.Constant("HeightDrivesWidth", 2, dorvan::kFieldPublic);
    c.Constant("FitInsideParent", 3, dorvan::kFieldPublic);
    c.Constant("CoverParent", 4, dorvan::kFieldPublic);
}
DORVAN_DEFINE_ENUM(VornaEngine::UI::ScaleMode, "VornaEngine.UI", "ScaleMode", VornaEngine::UI::kUIAssemblyName)
{
    c.Constant("FixedFactor", 0, dorvan::kFieldPublic);
    c.Constant("ScreenSize", 1, dorvan::kFieldPublic);
    c.Constant("PhysicalSize", 2, dorvan::kFieldPublic);
}
DORVAN_DEFINE_ENUM(VornaEngine::UI::MatchMode, "VornaEngine.UI", "MatchMode", VornaEngine::UI::kUIAssemblyName)
{
    c.Constant("BlendWidthHeight", 0, dorvan::kFieldPublic);
    c.Constant("MinRatio", 1, dorvan::kFieldPublic);
    c.Constant("MaxRatio", 2, dorvan::kFieldPublic);
}
DORVAN_DEFINE_ENUM(VornaEngine::UI::PhysicalUnit, "VornaEngine.UI", "PhysicalUnit", VornaEngine::UI::kUIAssemblyName)
{
    c.Constant("Centimeter", 0, dorvan::kFieldPublic);
    c.Constant("Millimeter", 1, dorvan::kFieldPublic);
    c.Constant("Inch", 2, dorvan::kFieldPublic);
    c.Constant("Point", 3, dorvan::kFieldPublic);
    c.Constant("Pica", 4, dorvan::kFieldPublic);
}
