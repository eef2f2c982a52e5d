/*
 * Drives a widget's width or height, or an object's local scale, from the eased factor that
 * UITween::Sample passes to OnUpdate. OnUpdate blends from and to, writes the result through the
 * cached target, and then lets an enclosing table know that its contents changed size. The Begin
 * functions take the present size as the start, so a new tween continues from what is on screen.
 * The class definitions at the end register the fields and methods by name.
 */
#include "Scripts/Kit/Tween/TweenSize.h"

#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Kit/Interaction/UITable.h"
#include "Scripts/Kit/KitAssembly.h"
#include "Scripts/Kit/Tools/KiruTools.h"

#include <cmath>

namespace Kiru
{
namespace
{
// Halves go to the even neighbour.
int32_t TweenSizeRound(float value)
{
    // nearbyint follows the current rounding mode, which is to nearest even by default: 100.5
    // gives 100 and 101.5 gives 102. A plain cast would cut the fraction off, so 100.9 would
    // become 100.
    return static_cast<int32_t>(std::nearbyint(value));
}

// Asks the nearest table at or above the object to lay out again in its next frame; a tween that finds
// none stops asking.
void TweenSizeTableStep(VornaEngine::GameObject* gameObject, bool& updateTable, UITable*& table)
{
    if (!updateTable)
        return;
    // The table is looked up again only when the cached one is unset or destroyed, which saves a
    // walk up the parents on each update.
    if (!VornaEngine::Object::IsAlive(table))
    {
        table = KiruTools::FindInParents<UITable>(gameObject);
        if (!VornaEngine::Object::IsAlive(table))
        {
            // updateTable is a reference to the tween's own field, so the search stays off until
            // something sets the flag again, even if a table is added above later.
            updateTable = false;
            return;
        }
    }
    table->SetRepositionNow(true);
}
}  // namespace

void TweenWidth::Ctor()
{
    UITween::Ctor();
    from = 100;
    to = 100;
}

UIElement* TweenWidth::GetCachedWidget()
{
    // IsAlive is tested rather than null because the cached widget may have been destroyed since
    // the last call.
    if (!VornaEngine::Object::IsAlive(m_Widget))
        m_Widget = GetGameObject()->GetComponent<UIElement>();
    return dorvan::NullCheck(m_Widget);
}

void TweenWidth::OnUpdate(float factor, bool)
{
    // The ends are blended as floats and rounded once: from 100 to 201 at factor 0.5 gives 150.5,
    // which becomes 150. The factor is not clamped here, so an easeCurve that goes beyond 1
    // carries the width past its end.
    SetValue(TweenSizeRound(static_cast<float>(from) * (1.0f - factor) + static_cast<float>(to) * factor));
    TweenSizeTableStep(GetGameObject(), updateTable, m_Table);
}

TweenWidth* TweenWidth::Begin(UIElement* widget, float duration, int32_t width)
{
    TweenWidth* comp = UITween::Begin<TweenWidth>(dorvan::NullCheck(widget)->GetGameObject(), duration);
    comp->from = widget->GetWidth();
    comp->to = width;
    // Without a positive duration the end width is applied within this call and the tween is
    // switched off, so no later Update is needed. Sample only sets the value; the finish callbacks
    // are run by Update, not from here.
    if (duration <= 0.0f)
    {
        comp->Sample(1.0f, true);
        comp->SetEnabled(false);
    }
    return comp;
}

void TweenHeight::Ctor()
{
    UITween::Ctor();
    from = 100;
    to = 100;
}

UIElement* TweenHeight::GetCachedWidget()
{
    if (!VornaEngine::Object::IsAlive(m_Widget))
        m_Widget = GetGameObject()->GetComponent<UIElement>();
    return dorvan::NullCheck(m_Widget);
}

// Same blend and rounding as the width: 40 to 61 at factor 0.5 gives 50.5, so 50 is set. The table
// is asked afterwards, so that its layout sees the new height.
void TweenHeight::OnUpdate(float factor, bool)
{
    SetValue(TweenSizeRound(static_cast<float>(from) * (1.0f - factor) + static_cast<float>(to) * factor));
    TweenSizeTableStep(GetGameObject(), updateTable, m_Table);
}

TweenHeight* TweenHeight::Begin(UIElement* widget, float duration, int32_t height)
{
    TweenHeight* comp = UITween::Begin<TweenHeight>(dorvan::NullCheck(widget)->GetGameObject(), duration);
    comp->from = widget->GetHeight();
    comp->to = height;
    if (duration <= 0.0f)
    {
        comp->Sample(1.0f, true);
        comp->SetEnabled(false);
    }
    return comp;
}

void TweenScale::Ctor()
{
    UITween::Ctor();
    from = Vector3(1.0f, 1.0f, 1.0f);
    to = Vector3(1.0f, 1.0f, 1.0f);
}

VornaEngine::Transform* TweenScale::GetCachedTransform()
{
    if (!VornaEngine::Object::IsAlive(m_Transform))
        m_Transform = GetTransform();
    return m_Transform;
}

void TweenScale::OnUpdate(float factor, bool)
{
    // Each axis is blended on its own and without rounding: from (1, 1, 1) to (2, 1, 0.5) at
    // factor 0.5 gives (1.5, 1, 0.75).
    SetValue(Vector3(from.x * (1.0f - factor) + to.x * factor, from.y * (1.0f - factor) + to.y * factor,
                     from.z * (1.0f - factor) + to.z * factor));
    TweenSizeTableStep(GetGameObject(), updateTable, m_Table);
}

TweenScale* TweenScale::Begin(VornaEngine::GameObject* go, float duration, Vector3 scale)
{
    TweenScale* comp = UITween::Begin<TweenScale>(go, duration);
    comp->from = comp->GetValue();
    comp->to = scale;
    // Sample must come after both ends are set, since it writes the scale at once.
    if (duration <= 0.0f)
    {
        comp->Sample(1.0f, true);
        comp->SetEnabled(false);
    }
    return comp;
}

// Getter and setter are each registered twice, as value and as width, so both names reach the same
// code. The caches are marked as not serialized, since they can be found again from the object.
DORVAN_DEFINE_CLASS(TweenWidth, "", "TweenWidth", kKitAssemblyName, UITween)
{
    c.Field("from", &TweenWidth::from);
    c.Field("to", &TweenWidth::to);
    c.Field("updateTable", &TweenWidth::updateTable);
    c.Field("cachedWidget", &TweenWidth::m_Widget, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mTable", &TweenWidth::m_Table, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Constructor<&TweenWidth::Ctor>();
    c.Method<&TweenWidth::GetCachedWidget>("get_cachedWidget");
    c.Method<&TweenWidth::GetValue>("get_value");
    c.Method<&TweenWidth::SetValue>("set_value");
    c.Method<&TweenWidth::GetValue>("get_width");
    c.Method<&TweenWidth::SetValue>("set_width");
    c.Method<&TweenWidth::OnUpdate>("OnUpdate", dorvan::kMethodVirtual);
    c.Method<&TweenWidth::SetStartToCurrentValue>("SetStartToCurrentValue", dorvan::kMethodVirtual);
    c.Method<&TweenWidth::SetEndToCurrentValue>("SetEndToCurrentValue", dorvan::kMethodVirtual);
    c.Method<&TweenWidth::SetCurrentValueToStart>("SetCurrentValueToStart");
    c.Method<&TweenWidth::SetCurrentValueToEnd>("SetCurrentValueToEnd");
    c.Method<&TweenWidth::Begin>("Begin");
}

DORVAN_DEFINE_CLASS(TweenHeight, "", "TweenHeight", kKitAssemblyName, UITween)
{
    c.Field("from", &TweenHeight::from);
    c.Field("to", &TweenHeight::to);
    c.Field("updateTable", &TweenHeight::updateTable);
    c.Field("cachedWidget", &TweenHeight::m_Widget, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mTable", &TweenHeight::m_Table, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Constructor<&TweenHeight::Ctor>();
    c.Method<&TweenHeight::GetCachedWidget>("get_cachedWidget");
    c.Method<&TweenHeight::GetValue>("get_value");
    c.Method<&TweenHeight::SetValue>("set_value");
    c.Method<&TweenHeight::GetValue>("get_height");
    c.Method<&TweenHeight::SetValue>("set_height");
    c.Method<&TweenHeight::OnUpdate>("OnUpdate", dorvan::kMethodVirtual);
    c.Method<&TweenHeight::SetStartToCurrentValue>("SetStartToCurrentValue", dorvan::kMethodVirtual);
    c.Method<&TweenHeight::SetEndToCurrentValue>("SetEndToCurrentValue", dorvan::kMethodVirtual);
    c.Method<&TweenHeight::SetCurrentValueToStart>("SetCurrentValueToStart");
    c.Method<&TweenHeight::SetCurrentValueToEnd>("SetCurrentValueToEnd");
    c.Method<&TweenHeight::Begin>("Begin");
}

DORVAN_DEFINE_CLASS(TweenScale, "", "TweenScale", kKitAssemblyName, UITween)
{
    c.Field("from", &TweenScale::from);
    c.Field("to", &TweenScale::to);
    c.Field("updateTable", &TweenScale::updateTable);
    c.Field("cachedTransform", &TweenScale::m_Transform, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mTable", &TweenScale::m_Table, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Constructor<&TweenScale::Ctor>();
    c.Method<&TweenScale::GetCachedTransform>("get_cachedTransform");
    c.Method<&TweenScale::GetValue>("get_value");
    c.Method<&TweenScale::SetValue>("set_value");
    c.Method<&TweenScale::GetValue>("get_scale");
    c.Method<&TweenScale::SetValue>("set_scale");
    c.Method<&TweenScale::OnUpdate>("OnUpdate", dorvan::kMethodVirtual);
    c.Method<&TweenScale::SetStartToCurrentValue>("SetStartToCurrentValue", dorvan::kMethodVirtual);
    c.Method<&TweenScale::SetEndToCurrentValue>("SetEndToCurrentValue", dorvan::kMethodVirtual);
    c.Method<&TweenScale::SetCurrentValueToStart>("SetCurrentValueToStart");
    c.Method<&TweenScale::SetCurrentValueToEnd>("SetCurrentValueToEnd");
    c.Method<&TweenScale::Begin>("Begin");
}
}  // namespace Kiru
