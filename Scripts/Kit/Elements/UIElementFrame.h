#pragma once

// The widget's steps of its panel's frame update, inline where the panel walks its widgets
// (UIPanel::UpdateWidgetStates) and behind UIElement::UpdateTransform, UpdateGeometry and
// CalculateFinalAlpha.

#include "Scripts/Kit/Drawing/UIPanel.h"
#include "Scripts/Kit/Elements/UIElement.h"

namespace Kiru
{
inline float UIElement::CumulativeAlpha(int32_t frame)
{
    UIRectBase* p = GetParent();
    if (p == nullptr)
        return m_Color.a;
    // A listed widget is active, so its parents were awake and are disabled before they are destroyed,
    // which advances the epoch: a parent found alive in this epoch still is.
    if ((panel == nullptr || p != m_LiveParent || m_LiveParentEpoch != UIRectBase::s_LifeEpoch) && !CheckLiveParent(p))
        return m_Color.a;
    // Mostly the parent is the panel: asked as such, its alpha needs no virtual call.
    return (p == panel ? panel->CalculateFinalAlpha(frame) : p->CalculateFinalAlpha(frame)) * m_Color.a;
}

inline void UIElement::UpdateFinalAlpha(int32_t frame)
{
    if (!m_IsVisibleByAlpha || !m_IsInFront)
    {
        finalAlpha = 0.0f;
        return;
    }
    finalAlpha = CumulativeAlpha(frame);
}

inline float UIElement::FinalAlphaOfFrame(int32_t frame)
{
    if (m_AlphaFrame != frame)
    {
        m_AlphaFrame = frame;
        UpdateFinalAlpha(frame);
    }
    return finalAlpha;
}

inline bool UIElement::TransformStep(int32_t frame)
{
    if (!m_Moved && !panel->staticWidgets && GetCachedTransform()->GetHasChanged())
        TakeTransformChange(frame);
    if (m_Moved && onDimensionsChanged != nullptr)
        NotifyDimensionsChanged();
    return m_Moved || m_Changed;
}

inline bool UIElement::GeometryStep(int32_t frame)
{
    const float a = FinalAlphaOfFrame(frame);
    if (m_IsVisibleByAlpha && a != m_LastAlpha)
        m_Changed = true;
    m_LastAlpha = a;
    // Most widgets neither changed nor moved: that frame has nothing to rebuild.
    if (!m_Changed && !m_Moved)
        return false;
    return RebuildGeometry(frame, a);
}
}  // namespace Kiru
