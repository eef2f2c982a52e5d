/*
 * Applies sizes to rectangles and scale to canvases, in three independent behaviours. The content
 * size fitter only queues a rebuild when it changes; the layout passes later call it back, width
 * before height, to write the sizes. The aspect ratio fitter writes its rect immediately and uses
 * a flag to ignore the size messages its own writes cause. The canvas scaler recomputes its values
 * on each Update and passes them through setters that remember the last value written, so an
 * unchanged result does not reach the canvas. The two fitters record the properties they drive and
 * clear those records when disabled.
 */
#include "Scripts/UI/Layout/Fitters.h"

#include "Scripts/Engine/Assets/Resources.h"
#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/Engine/UI/Canvas.h"
#include "Scripts/Engine/UI/RectTransform.h"
#include "Scripts/UI/Utility/PropertySetter.h"

#include <algorithm>
#include <cmath>

namespace VornaEngine::UI
{
namespace
{
// Compared with the canvas's render mode in CanvasScaler::Apply, where a match takes precedence
// over the chosen scale mode.
constexpr int32_t kWorldSpaceRenderMode = 2;
}  // namespace

// --- ContentSizeFitter

RectTransform* ContentSizeFitter::rectTransform()
{
    // Looked up on first use and kept, so later calls cost only the null test.
    if (m_OwnRect == nullptr)
        m_OwnRect = GetComponent<RectTransform>();
    return m_OwnRect;
}

void ContentSizeFitter::SetWidthFit(FitMode value)
{
    // A rebuild is asked for only when SetValue returns true, so assigning through this setter
    // need not always cost a layout pass.
    if (PropertySetter::SetValue(m_WidthFit, value))
        MarkDirty();
}

void ContentSizeFitter::SetHeightFit(FitMode value)
{
    if (PropertySetter::SetValue(m_HeightFit, value))
        MarkDirty();
}

void ContentSizeFitter::MarkDirty()
{
    // Nothing is resized here. The rebuild entry calls DriveHorizontal and DriveVertical later,
    // once the sizes of the children have been computed.
    if (IsActive())
        LayoutRebuildEntry::MarkForRebuild(rectTransform());
}

void ContentSizeFitter::FitAxis(int32_t axis)
{
    // Axis 0 is the width and any other value is treated as the height. An axis that is off is
    // neither recorded nor written, so its size stays free for others to set.
    const FitMode mode = axis == 0 ? m_WidthFit : m_HeightFit;
    if (mode == FitMode::Off)
        return;
    RectTransform* rect = rectTransform();
    // The property is recorded as driven before its size is written. The values match those
    // AspectRatioFitter uses when it sets the width or the height.
    m_DrivenRecord.Add(this, rect, axis == 0 ? 0x1000 : 0x2000);
    // The preferred size is never below the minimum, because LayoutUtility returns the larger of
    // the two: a minimum of 80 with a preferred size of 50 gives 80.
    const float size = mode == FitMode::ToMinimum ? LayoutUtility::SizeMin(rect, axis) : LayoutUtility::SizePreferred(rect, axis);
    rect->SetAxisSizeKeepingAnchors(axis, size);
}

void ContentSizeFitter::DriveHorizontal()
{
    // Cleared here and not in DriveVertical, because a rebuild drives the horizontal axis first.
    // Clearing again in the vertical pass would drop the record of the width just set.
    m_DrivenRecord.Clear();
    FitAxis(0);
}

void ContentSizeFitter::OnEnable()
{
    UiBehaviourBase::OnEnable();
    MarkDirty();
}

void ContentSizeFitter::OnDisable()
{
    // The record is released first, then the rebuild is requested directly instead of through
    // MarkDirty, so the request does not depend on IsActive while the component is being disabled.
    m_DrivenRecord.Clear();
    LayoutRebuildEntry::MarkForRebuild(rectTransform());
    UiBehaviourBase::OnDisable();
}

// --- AspectRatioFitter

void AspectRatioFitter::Ctor()
{
    // A ratio of 1 makes the rect square until another value is set, and keeps clear of the zero
    // that UpdateRect refuses.
    m_Ratio = 1.0f;
    ScriptBehaviour::Ctor();
}

RectTransform* AspectRatioFitter::rectTransform()
{
    if (m_OwnRect == nullptr)
        m_OwnRect = GetComponent<RectTransform>();
    return m_OwnRect;
}

void AspectRatioFitter::SetRatioMode(RatioMode value)
{
    if (PropertySetter::SetValue(m_RatioMode, value))
        MarkDirty();
}

void AspectRatioFitter::SetRatio(float value)
{
    if (PropertySetter::SetValue(m_Ratio, value))
        MarkDirty();
}

void AspectRatioFitter::MarkDirty()
{
    // Unlike the content size fitter, this resizes at once instead of waiting for a layout
    // rebuild.
    if (IsActive())
        UpdateRect();
}

Vector2 AspectRatioFitter::ParentSize()
{
    // Asked for anew on each call, so a parent that has been resized is seen without any cache to
    // refresh.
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
    // Cleared before the ratio and the mode are looked at, so a zero ratio or the None mode ends
    // with nothing recorded as driven.
    m_DrivenRecord.Clear();
    const float ratio = m_Ratio;
    // No division by a zero ratio; other ratios, negative ones included, size the rect, unless the size
    // they give is not finite.
    if (ratio == 0.0f)
        return;
    RectTransform* rect = rectTransform();
    m_Updating = true;
    // An exception must not leave m_Updating set: the test at the top would then turn every later
    // update into a no-op. The flag is reset and the exception passed on.
    try
    {
        switch (m_RatioMode)
        {
            case RatioMode::WidthDrivesHeight:
            {
                m_DrivenRecord.Add(this, rect, 0x2000);
                // Ratio is width over height: a width of 300 at a ratio of 1.5 gives a height of
                // 200.
                const float height = rect->GetRect().width / ratio;
                if (std::isfinite(height))
                    rect->SetAxisSizeKeepingAnchors(1, height);
                break;
            }
            case RatioMode::HeightDrivesWidth:
            {
                m_DrivenRecord.Add(this, rect, 0x1000);
                // The inverse of the case above: a height of 200 at a ratio of 1.5 gives a width
                // of 300.
                const float width = rect->GetRect().height * ratio;
                if (std::isfinite(width))
                    rect->SetAxisSizeKeepingAnchors(0, width);
                break;
            }
            // Both modes keep one side equal to the parent's and derive the other; they differ
            // only in which side that is. For a 400 by 300 parent and a ratio of 2, the full
            // height would need a width of 600. Fitting therefore keeps the width and sets delta.y
            // to 400 / 2 - 300 = -100, giving 400 by 200. Covering keeps the height and sets
            // delta.x to 600 - 400 = 200, giving 600 by 300.
            case RatioMode::FitInsideParent:
            case RatioMode::CoverParent:
            {
                m_DrivenRecord.Add(this, rect, 0xFF06);
                const Vector2 parent = ParentSize();
                Vector2 delta(0.0f, 0.0f);
                // The delta under the anchors (0, 0) to (1, 1) this sets, worked out before anything is
                // written so that a size that is not finite leaves the rect as it was.
                if ((parent.y * ratio < parent.x) != (m_RatioMode == RatioMode::FitInsideParent))
                    delta.y = parent.x / ratio - parent.y;
                else
                    delta.x = parent.y * ratio - parent.x;
                if (!std::isfinite(delta.x) || !std::isfinite(delta.y))
                    break;
                // With the anchors on the parent's corners, the size delta is the rect's size
                // minus the parent's. The delta worked out above is right only together with these
                // anchors, so the two must change together.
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
    m_DrivenRecord.Clear();
    // The rect keeps the last size it was given; the rebuild lets an enclosing layout group
    // arrange it again.
    LayoutRebuildEntry::MarkForRebuild(rectTransform());
    UiBehaviourBase::OnDisable();
}

// --- CanvasScaler

void CanvasScaler::Ctor()
{
    m_ScaleMode = ScaleMode::FixedFactor;
    m_ReferencePixelsPerUnit = 100.0f;
    m_FixedScale = 1.0f;
    m_DesignResolution = Vector2(800.0f, 600.0f);
    m_MatchMode = MatchMode::BlendWidthHeight;
    m_WidthHeightWeight = 0.0f;
    m_Unit = PhysicalUnit::Point;
    m_AssumedScreenDpi = 96.0f;
    m_SpriteDpi = 96.0f;
    m_BitmapPixelsPerUnit = 1.0f;
    // These start equal to the values OnDisable restores. As the setters skip a value equal to the
    // last one, a first Apply that works out 1 and 100 writes nothing to the canvas.
    m_LastScale = 1.0f;
    m_LastPixelsPerUnit = 100.0f;
    ScriptBehaviour::Ctor();
}

void CanvasScaler::OnEnable()
{
    UiBehaviourBase::OnEnable();
    // Fetched again on each enable, and before Apply, which does nothing without a canvas.
    m_TargetCanvas = GetComponent<Canvas>();
    Apply();
}

void CanvasScaler::OnDisable()
{
    // Puts back 1 and 100 through the caching setters. If this scaler never changed the canvas,
    // the remembered values already match and m_TargetCanvas is not touched, which matters when no
    // canvas was found.
    SetScaleFactor(1.0f);
    SetReferencePixelsPerUnit(100.0f);
    UiBehaviourBase::OnDisable();
}

void CanvasScaler::Apply()
{
    // Tested on every call, so a canvas that becomes nested stops being scaled, and one that
    // becomes a root is picked up by the next Update.
    if (m_TargetCanvas == nullptr || !m_TargetCanvas->GetIsRootCanvas())
        return;
    if (m_TargetCanvas->GetRenderMode() == kWorldSpaceRenderMode)
    {
        // The screen's size and dpi play no part for a world-space canvas, so m_ScaleMode is not
        // consulted.
        ApplyWorldCanvas();
        return;
    }
    switch (m_ScaleMode)
    {
        case ScaleMode::FixedFactor: ApplyFixedFactor(); break;
        case ScaleMode::ScreenSize: ApplyScreenSize(); break;
        case ScaleMode::PhysicalSize: ApplyPhysicalSize(); break;
        default: break;
    }
}

void CanvasScaler::ApplyWorldCanvas()
{
    SetScaleFactor(m_BitmapPixelsPerUnit);
    SetReferencePixelsPerUnit(m_ReferencePixelsPerUnit);
}

void CanvasScaler::ApplyFixedFactor()
{
    SetScaleFactor(m_FixedScale);
    SetReferencePixelsPerUnit(m_ReferencePixelsPerUnit);
}

void CanvasScaler::ApplyScreenSize()
{
    const Vector2 reference = m_DesignResolution;
    // A reference side of zero leaves the scale factor as it was; the pixels per unit are still written.
    if (reference.x == 0.0f || reference.y == 0.0f)
    {
        SetReferencePixelsPerUnit(m_ReferencePixelsPerUnit);
        return;
    }
    const float w = static_cast<float>(Screen::GetWidth()), h = static_cast<float>(Screen::GetHeight());
    float factor = 0.0f;
    switch (m_MatchMode)
    {
        case MatchMode::BlendWidthHeight:
        {
            // The two ratios are blended as logarithms, so doubling one side and halving the other
            // cancel out. A 1600 by 300 screen against 800 by 600 has logs 1 and -1; a weight of
            // 0.5 gives 0 and a factor of 1, where a plain average of 2 and 0.5 would give 1.25.
            // Weight 0 follows the width alone and weight 1 the height alone.
            const float weight = std::clamp(m_WidthHeightWeight, 0.0f, 1.0f);
            const float logWidth = std::log2(w / reference.x), logHeight = std::log2(h / reference.y);
            factor = std::pow(2.0f, logWidth + (logHeight - logWidth) * weight);
            break;
        }
        // A 1600 by 600 screen against 800 by 600 has ratios 2 and 1. The minimum, 1, leaves 1600
        // by 600 canvas units, so the whole reference area fits; the maximum, 2, leaves 800 by
        // 300, so part of its height does not.
        case MatchMode::MinRatio: factor = std::min(w / reference.x, h / reference.y); break;
        case MatchMode::MaxRatio: factor = std::max(w / reference.x, h / reference.y); break;
        default: break;
    }
    SetScaleFactor(factor);
    SetReferencePixelsPerUnit(m_ReferencePixelsPerUnit);
}

float CanvasScaler::UnitFactor(PhysicalUnit unit)
{
    // Gives how many of the unit make one inch, so dividing a dpi by it yields pixels per unit. An
    // unlisted value counts as inches.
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
    // A reported dpi of 0 is replaced by the assumed one; used as it is, it would give a scale
    // factor of 0.
    if (dpi == 0.0f)
        dpi = m_AssumedScreenDpi;
    const float unit = UnitFactor(m_Unit);
    // At 96 dpi with points, the scale factor is 96 / 72, about 1.33 pixels per point. The line
    // after it gives 72 * 100 / 96 = 75 reference pixels per unit with the default settings.
    SetScaleFactor(dpi / unit);
    SetReferencePixelsPerUnit(unit * m_ReferencePixelsPerUnit / m_SpriteDpi);
}

void CanvasScaler::SetScaleFactor(float factor)
{
    // Apply runs on each Update, so this test spares the canvas repeated writes. It compares with
    // what this scaler last wrote, not with the canvas, so a factor set on the canvas by other
    // code stays until the computed one changes.
    if (factor == m_LastScale)
        return;
    m_TargetCanvas->SetScaleFactor(factor);
    m_LastScale = factor;
}

void CanvasScaler::SetReferencePixelsPerUnit(float pixelsPerUnit)
{
    // The same rule as for the scale factor, with its own remembered value, so either can change
    // without rewriting the other.
    if (pixelsPerUnit == m_LastPixelsPerUnit)
        return;
    m_TargetCanvas->SetReferencePixelsPerUnit(pixelsPerUnit);
    m_LastPixelsPerUnit = pixelsPerUnit;
}

DORVAN_DEFINE_CLASS(ContentSizeFitter, "VornaEngine.UI", "ContentSizeFitter", kUIAssemblyName, UiBehaviourBase)
{
    // rectTransform() looks for the rect on the same object, hence the required component.
    RequiresComponentAttribute::Declare(c.GetClass(), {RectTransform::StaticClass()});
    c.Implements<ILayoutSelfDriver>();
    c.Implements<ILayoutDriver>();
    c.Field("m_WidthFit", &ContentSizeFitter::m_WidthFit, dorvan::kFieldFamily).Attribute<SerializeField>();
    c.Field("m_HeightFit", &ContentSizeFitter::m_HeightFit, dorvan::kFieldFamily).Attribute<SerializeField>();
    // The cached rect and the driven record carry no SerializeField, unlike the two modes: both
    // are built up again at run time.
    c.Field("m_OwnRect", &ContentSizeFitter::m_OwnRect, dorvan::kFieldPrivate);
    c.Field("m_DrivenRecord", &ContentSizeFitter::m_DrivenRecord, dorvan::kFieldPrivate);
    c.Method<&ContentSizeFitter::DriveHorizontal>("DriveHorizontal", dorvan::kMethodVirtual);
    c.Method<&ContentSizeFitter::DriveVertical>("DriveVertical", dorvan::kMethodVirtual);
}

DORVAN_DEFINE_CLASS(AspectRatioFitter, "VornaEngine.UI", "AspectRatioFitter", kUIAssemblyName, UiBehaviourBase)
{
    RequiresComponentAttribute::Declare(c.GetClass(), {RectTransform::StaticClass()});
    c.Implements<ILayoutSelfDriver>();
    c.Implements<ILayoutDriver>();
    c.Field("m_RatioMode", &AspectRatioFitter::m_RatioMode, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("m_Ratio", &AspectRatioFitter::m_Ratio, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("m_OwnRect", &AspectRatioFitter::m_OwnRect, dorvan::kFieldPrivate);
    c.Field("m_DrivenRecord", &AspectRatioFitter::m_DrivenRecord, dorvan::kFieldPrivate);
    c.Field("m_Updating", &AspectRatioFitter::m_Updating, dorvan::kFieldPrivate);
    c.Constructor<&AspectRatioFitter::Ctor>();
}

DORVAN_DEFINE_CLASS(CanvasScaler, "VornaEngine.UI", "CanvasScaler", kUIAssemblyName, UiBehaviourBase)
{
    RequiresComponentAttribute::Declare(c.GetClass(), {Canvas::StaticClass()});
    c.Field("m_ScaleMode", &CanvasScaler::m_ScaleMode, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("m_ReferencePixelsPerUnit", &CanvasScaler::m_ReferencePixelsPerUnit, dorvan::kFieldFamily).Attribute<SerializeField>();
    c.Field("m_FixedScale", &CanvasScaler::m_FixedScale, dorvan::kFieldFamily).Attribute<SerializeField>();
    c.Field("m_DesignResolution", &CanvasScaler::m_DesignResolution, dorvan::kFieldFamily).Attribute<SerializeField>();
    c.Field("m_MatchMode", &CanvasScaler::m_MatchMode, dorvan::kFieldFamily).Attribute<SerializeField>();
    c.Field("m_WidthHeightWeight", &CanvasScaler::m_WidthHeightWeight, dorvan::kFieldFamily).Attribute<SerializeField>();
    c.Field("m_Unit", &CanvasScaler::m_Unit, dorvan::kFieldFamily).Attribute<SerializeField>();
    c.Field("m_AssumedScreenDpi", &CanvasScaler::m_AssumedScreenDpi, dorvan::kFieldFamily).Attribute<SerializeField>();
    c.Field("m_SpriteDpi", &CanvasScaler::m_SpriteDpi, dorvan::kFieldFamily).Attribute<SerializeField>();
    c.Field("m_BitmapPixelsPerUnit", &CanvasScaler::m_BitmapPixelsPerUnit, dorvan::kFieldFamily).Attribute<SerializeField>();
    // From here on the fields are run-time state, refilled by OnEnable and the setters, so they
    // are not marked for serialization.
    c.Field("m_TargetCanvas", &CanvasScaler::m_TargetCanvas, dorvan::kFieldPrivate);
    c.Field("m_LastScale", &CanvasScaler::m_LastScale, dorvan::kFieldPrivate);
    c.Field("m_LastPixelsPerUnit", &CanvasScaler::m_LastPixelsPerUnit, dorvan::kFieldPrivate);
    c.Constructor<&CanvasScaler::Ctor>();
    c.Method<&CanvasScaler::Update>("Update");
    // Apply and the steps it chooses between are registered as virtual, matching the header, so a
    // derived scaler can replace a single step.
    c.Method<&CanvasScaler::Apply>("Apply", dorvan::kMethodVirtual);
    c.Method<&CanvasScaler::ApplyWorldCanvas>("ApplyWorldCanvas", dorvan::kMethodVirtual);
    c.Method<&CanvasScaler::ApplyFixedFactor>("ApplyFixedFactor", dorvan::kMethodVirtual);
    c.Method<&CanvasScaler::ApplyScreenSize>("ApplyScreenSize", dorvan::kMethodVirtual);
    c.Method<&CanvasScaler::ApplyPhysicalSize>("ApplyPhysicalSize", dorvan::kMethodVirtual);
}
}  // namespace VornaEngine::UI

DORVAN_DEFINE_ENUM(VornaEngine::UI::FitMode, "VornaEngine.UI", "ContentSizeFitter.FitMode", VornaEngine::UI::kUIAssemblyName)
{
    // These numbers repeat the enum in the header by hand, as do the other enums below; a changed
    // value must be changed in both places.
    c.Constant("Off", 0, dorvan::kFieldPublic);
    c.Constant("ToMinimum", 1, dorvan::kFieldPublic);
    c.Constant("ToPreferred", 2, dorvan::kFieldPublic);
}
DORVAN_DEFINE_ENUM(VornaEngine::UI::RatioMode, "VornaEngine.UI", "AspectRatioFitter.RatioMode", VornaEngine::UI::kUIAssemblyName)
{
    c.Constant("None", 0, dorvan::kFieldPublic);
    c.Constant("WidthDrivesHeight", 1, dorvan::kFieldPublic);
    c.Constant("HeightDrivesWidth", 2, dorvan::kFieldPublic);
    c.Constant("FitInsideParent", 3, dorvan::kFieldPublic);
    c.Constant("CoverParent", 4, dorvan::kFieldPublic);
}
DORVAN_DEFINE_ENUM(VornaEngine::UI::ScaleMode, "VornaEngine.UI", "CanvasScaler.ScaleMode", VornaEngine::UI::kUIAssemblyName)
{
    c.Constant("FixedFactor", 0, dorvan::kFieldPublic);
    c.Constant("ScreenSize", 1, dorvan::kFieldPublic);
    c.Constant("PhysicalSize", 2, dorvan::kFieldPublic);
}
DORVAN_DEFINE_ENUM(VornaEngine::UI::MatchMode, "VornaEngine.UI", "CanvasScaler.MatchMode", VornaEngine::UI::kUIAssemblyName)
{
    c.Constant("BlendWidthHeight", 0, dorvan::kFieldPublic);
    c.Constant("MinRatio", 1, dorvan::kFieldPublic);
    c.Constant("MaxRatio", 2, dorvan::kFieldPublic);
}
// Registered under the name Unit, which the header also offers as an alias inside CanvasScaler.
DORVAN_DEFINE_ENUM(VornaEngine::UI::PhysicalUnit, "VornaEngine.UI", "CanvasScaler.Unit", VornaEngine::UI::kUIAssemblyName)
{
    c.Constant("Centimeter", 0, dorvan::kFieldPublic);
    c.Constant("Millimeter", 1, dorvan::kFieldPublic);
    c.Constant("Inch", 2, dorvan::kFieldPublic);
    c.Constant("Point", 3, dorvan::kFieldPublic);
    c.Constant("Pica", 4, dorvan::kFieldPublic);
}
