/*
 * Defines the managed class behind EventRecorder and registers each of its notification handlers
 * under the handler's own name. A handler declared in the header but not listed here could not be
 * found by name, so its events would be absent from the log that the event camera tests compare.
 * The fixture registers the class.
 */
#include "tests/Scripts/Kit/EventCameraScene.h"

namespace kittest
{
DORVAN_DEFINE_CLASS(EventRecorder, "KitTest", "EventRecorder", "KitTest", VornaEngine::ScriptBehaviour)
{
    c.Method<&EventRecorder::OnPressChange>("OnPressChange");
    c.Method<&EventRecorder::OnClicked>("OnClicked");
    c.Method<&EventRecorder::OnDoubleClicked>("OnDoubleClicked");
    c.Method<&EventRecorder::OnSelectChange>("OnSelectChange");
    c.Method<&EventRecorder::OnHoverChange>("OnHoverChange");
    c.Method<&EventRecorder::OnDragStart>("OnDragStart");
    c.Method<&EventRecorder::OnDragMove>("OnDragMove");
    c.Method<&EventRecorder::OnDragOver>("OnDragOver");
    c.Method<&EventRecorder::OnDragOut>("OnDragOut");
    c.Method<&EventRecorder::OnDragEnd>("OnDragEnd");
    c.Method<&EventRecorder::OnDropped>("OnDropped");
    c.Method<&EventRecorder::OnKeyPressed>("OnKeyPressed");
    c.Method<&EventRecorder::OnScrolled>("OnScrolled");
    c.Method<&EventRecorder::OnTooltipChange>("OnTooltipChange");
    c.Method<&EventRecorder::OnScreenSizeChanged>("OnScreenSizeChanged");
}
}  // namespace kittest
