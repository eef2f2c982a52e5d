#pragma once

// Behaviours that size rectangles or a whole canvas: the content size fitter (its own rect to the
// minimum or preferred size of its layout sources, inside the layout rebuild), the aspect ratio fitter
// (its rect kept at a width-to-height ratio, at once when something changes) and the canvas scaler (a
// root canvas's scale factor and reference pixels per unit, every frame).

#include "Scripts/Engine/Math/Vector.h"
#include "Scripts/Engine/UI/RectTransform.h"
#include "Scripts/UI/Layout/LayoutCore.h"

namespace VornaEngine
{
class Canvas;
}

namespace VornaEngine::UI
{
enum class FitMode : int32_t
{
    Off = 0,
    ToMinimum = 1,
    ToPreferred = 2,
};

enum class RatioMode : int32_t
{
    None = 0,
    WidthDrivesHeight = 1,
    HeightDrivesWidth = 2,
    FitInsideParent = 3,
    CoverParent = 4,
};

enum class ScaleMode : int32_t
{
    FixedFactor = 0,
    ScreenSize = 1,
    PhysicalSize = 2,
};

enum class MatchMode : int32_t
{
    BlendWidthHeight = 0,
    MinRatio = 1,
    MaxRatio = 2,
};

enum class PhysicalUnit : int32_t
{
    Centimeter = 0,
    Millimeter = 1,
    Inch = 2,
    Point = 3,
    Pica = 4,
};
}  // namespace VornaEngine::UI

DORVAN_DECLARE_ENUM(VornaEngine::UI::FitMode)
DORVAN_DECLARE_ENUM(VornaEngine::UI::RatioMode)
DORVAN_DECLARE_ENUM(VornaEngine::UI::ScaleMode)
DORVAN_DECLARE_ENUM(VornaEngine::UI::MatchMode)
DORVAN_DECLARE_ENUM(VornaEngine::UI::PhysicalUnit)

namespace VornaEngine::UI
{
class ContentSizeFitter : public UiBehaviourBase, public ILayoutSelfDriver
{
    DORVAN_CLASS(ContentSizeFitter)
public:
    FitMode m_WidthFit;
    FitMode m_HeightFit;
    RectTransform* m_OwnRect;
    DrivenPropertyTracker m_DrivenRecord;

    FitMode widthFit() const { return m_WidthFit; }
    void SetWidthFit(FitMode value);
    FitMode heightFit() const { return m_HeightFit; }
    void SetHeightFit(FitMode value);
    RectTransform* rectTransform();

    void MarkDirty();
    void FitAxis(int32_t axis);
    void DriveHorizontal() override;
    void DriveVertical() override { FitAxis(1); }

    void OnEnable() override;
    void OnDisable() override;
    void OnRectTransformDimensionsChange() override { MarkDirty(); }
};

class AspectRatioFitter : public UiBehaviourBase, public ILayoutSelfDriver
{
    DORVAN_CLASS(AspectRatioFitter)
public:
    RatioMode m_RatioMode;
    float m_Ratio;
    RectTransform* m_OwnRect;
    DrivenPropertyTracker m_DrivenRecord;
    bool m_Updating;  // the rect's own size messages during an update are not answered again

    void Ctor();

    RatioMode ratioMode() const { return m_RatioMode; }
    void SetRatioMode(RatioMode value);
    float ratio() const { return m_Ratio; }
    void SetRatio(float value);
    RectTransform* rectTransform();

    void MarkDirty();
    // Leaves the rect as it is when the ratio is 0, negative or not finite, or a computed size is not
    // finite (no infinite or NaN sizes). The size change it makes is not answered by another update.
    void UpdateRect();
    Vector2 ParentSize();
    float SizeDeltaFor(float size, int32_t axis);
    void DriveHorizontal() override {}
    void DriveVertical() override {}

    void OnEnable() override;
    void OnDisable() override;
    void OnRectTransformDimensionsChange() override { UpdateRect(); }
};

class CanvasScaler : public UiBehaviourBase
{
    DORVAN_CLASS(CanvasScaler)
public:
    using Unit = PhysicalUnit;
    ScaleMode m_ScaleMode;
    float m_ReferencePixelsPerUnit;
    float m_FixedScale;
    Vector2 m_DesignResolution;
    MatchMode m_MatchMode;
    float m_WidthHeightWeight;
    PhysicalUnit m_Unit;
    float m_AssumedScreenDpi;
    float m_SpriteDpi;
    float m_BitmapPixelsPerUnit;
    Canvas* m_TargetCanvas;
    float m_LastScale;
    float m_LastPixelsPerUnit;

    void Ctor();

    void OnEnable() override;
    void OnDisable() override;
    void Update() { Apply(); }

    virtual void Apply();
    virtual void ApplyWorldCanvas();
    virtual void ApplyFixedFactor();
    // Leaves the factor as it was when a reference resolution component is 0 or less.
    virtual void ApplyScreenSize();
    virtual void ApplyPhysicalSize();

    void SetScaleFactor(float factor);
    void SetReferencePixelsPerUnit(float pixelsPerUnit);
    static float UnitFactor(PhysicalUnit unit);
};
}  // namespace VornaEngine::UI
