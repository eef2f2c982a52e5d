/*
 * Holds the data passed along with UI events: ray hit results and the event objects for moves and
 * pointers. EventDataBase forwards module and selection calls to its event system, while the axis
 * and pointer classes add their own state on top. A pointer event keeps two ray hits, the current
 * one and the one for the press, and derives a camera from each. The tables at the end register
 * the types with the runtime by name.
 */
#include "Scripts/UI/EventSystem/EventData.h"

#include "Scripts/Engine/Rendering/Camera.h"
#include "Scripts/UI/EventSystem/EventSystem.h"
#include "Scripts/UI/EventSystem/RaycasterBase.h"
#include "Scripts/UI/InputModules/InputModuleBase.h"

#include <cstdio>
#include <string>

namespace VornaEngine::UI
{
namespace
{
std::string NameOfEventObject(VornaEngine::Object* object)
{
    // The check comes first so that GetName is not called on a missing object.
    return VornaEngine::Object::IsAlive(object) ? dorvan::ToUtf8(object->GetName()) : std::string("Null");
}

std::string VectorText(float x, float y)
{
    char text[64];
    // Keeps one decimal, so (12.34, -5) reads "(12.3, -5.0)". snprintf cuts text that does not fit
    // the buffer and still terminates it.
    std::snprintf(text, sizeof text, "(%.1f, %.1f)", x, y);
    return text;
}

std::string VectorText(const Vector3& v)
{
    char text[96];
    std::snprintf(text, sizeof text, "(%.1f, %.1f, %.1f)", v.x, v.y, v.z);
    return text;
}
}  // namespace

bool RaycastInfo::isValid() const
{
    // Both have to be alive: a hit stops being valid once its raycaster or the object it struck is
    // gone.
    return VornaEngine::Object::IsAlive(module) && VornaEngine::Object::IsAlive(gameObject);
}

void RaycastInfo::Clear()
{
    *this = RaycastInfo{};
    // Set after the whole-struct reset, which would otherwise overwrite it. A cleared result
    // therefore has a normal of (0, 1, 0).
    worldNormal = Vector3(0.0f, 1.0f, 0.0f);
}

dorvan::String* RaycastInfo::ToString() const
{
    // An invalid result gives an empty text, and returning here also keeps the code below from
    // using a module that is not alive.
    if (!isValid())
        return dorvan::NewStringUtf8("");
    std::string text = "Name: " + NameOfEventObject(gameObject) + "\n";
    // The camera component on the raycaster's object ("Null" without one).
    text += "module: " + NameOfEventObject(module->GetComponent<VornaEngine::Camera>()) + "\n";
    text += "distance: " + std::to_string(distance) + "\n";
    text += "index: " + std::to_string(index) + "\n";
    text += "depth: " + std::to_string(depth) + "\n";
    text += "worldNormal: " + VectorText(worldNormal) + "\n";
    text += "worldPosition: " + VectorText(worldPosition) + "\n";
    text += "screenPosition: " + VectorText(screenPosition.x, screenPosition.y) + "\n";
    text += "module.sortOrderPriority: " + std::to_string(module->sortOrderPriority()) + "\n";
    text += "module.renderOrderPriority: " + std::to_string(module->renderOrderPriority()) + "\n";
    text += "sortingLayer: " + std::to_string(sortingLayer) + "\n";
    // The last entry has no newline after it, unlike those above.
    text += "sortingOrder: " + std::to_string(sortingOrder);
    return dorvan::NewStringUtf8(text);
}

EventDataBase* EventDataBase::New(EventSystem* eventSystem)
{
    // Allocation and construction are separate steps, so Ctor has to run before the object is
    // handed out.
    auto* data = dorvan::New<EventDataBase>();
    data->Ctor(eventSystem);
    return data;
}

InputModuleBase* EventDataBase::get_activeModule()
{
    // The module is not stored in the event but read from the event system on each call, so the
    // answer follows a change of active module. An event system is required here.
    return dorvan::NullCheck(m_EventSystem)->get_activeModule();
}

GameObject* EventDataBase::GetSelection()
{
    return dorvan::NullCheck(m_EventSystem)->get_selection();
}

void EventDataBase::SetSelection(GameObject* value)
{
    // Nothing is stored here: the change goes through the event system, with this event passed
    // along, and GetSelection reads the result back from there.
    dorvan::NullCheck(m_EventSystem)->SelectObject(value, this);
}

AxisEventInfo* AxisEventInfo::New(EventSystem* eventSystem)
{
    auto* data = dorvan::New<AxisEventInfo>();
    data->Ctor(eventSystem);
    // None is 4 and 0 means Left, so "no direction" has to be set explicitly.
    data->moveDir = MoveDir::None;
    return data;
}

PointerEventInfo* PointerEventInfo::New(EventSystem* eventSystem)
{
    auto* data = dorvan::New<PointerEventInfo>();
    data->Ctor(eventSystem);
    return data;
}

void PointerEventInfo::Ctor(EventSystem* eventSystem)
{
    // The base part is set up first. The pointer then starts with id -1, the drag threshold on and
    // the left button, until a caller overwrites these fields.
    EventDataBase::Ctor(eventSystem);
    pointerId = -1;
    dragThresholdOn = true;
    button = PointerButton::Left;
}

void PointerEventInfo::set_pressTarget(GameObject* value)
{
    // Setting the same target twice must change nothing, or previousPressTarget would become a
    // copy of the current one and the earlier target would be lost.
    if (VornaEngine::Object::OpEquality(pressTarget, value))
        return;
    // The old target is saved before it is overwritten. Going from A to B and then to null leaves
    // B as the previous target.
    previousPressTarget = pressTarget;
    pressTarget = value;
}

Camera* PointerEventInfo::hoverCamera()
{
    // Follows the current ray hit, so the camera can change while a press is held; null when that
    // hit has no live raycaster.
    RaycasterBase* module = pointerCurrentRaycast.module;
    return VornaEngine::Object::IsAlive(module) ? module->rayCamera() : nullptr;
}

Camera* PointerEventInfo::pressCamera()
{
    // Uses the hit stored for the press, so a change of the current hit does not affect it.
    RaycasterBase* module = pointerPressRaycast.module;
    return VornaEngine::Object::IsAlive(module) ? module->rayCamera() : nullptr;
}

dorvan::String* PointerEventInfo::ToString()
{
    std::string text = "<b>Position</b>: " + VectorText(position.x, position.y) + "\n";
    text += "<b>delta</b>: " + VectorText(delta.x, delta.y) + "\n";
    // Booleans are written as True and False, the way .NET prints them.
    text += std::string("<b>eligibleForClick</b>: ") + (clickEligible ? "True" : "False") + "\n";
    // These labels differ from the field names: pointerEnter shows hoverTarget, pointerPress shows
    // pressTarget, lastPointerPress shows previousPressTarget and pointerDrag shows dragTarget.
    text += "<b>pointerEnter</b>: " + NameOfEventObject(hoverTarget) + "\n";
    text += "<b>pointerPress</b>: " + NameOfEventObject(pressTarget) + "\n";
    text += "<b>lastPointerPress</b>: " + NameOfEventObject(previousPressTarget) + "\n";
    text += "<b>pointerDrag</b>: " + NameOfEventObject(dragTarget) + "\n";
    text += std::string("<b>Use Drag Threshold</b>: ") + (dragThresholdOn ? "True" : "False") + "\n";
    return dorvan::NewStringUtf8(text);
}

// A value type, so assigning a RaycastInfo copies its fields and the two held by a pointer event
// stay independent.
DORVAN_DEFINE_VALUE_TYPE(RaycastInfo, "VornaEngine.UI", "RaycastInfo", kUIAssemblyName)
{
    c.Field("gameObject", &RaycastInfo::gameObject, dorvan::kFieldPrivate);
    c.Field("module", &RaycastInfo::module);
    c.Field("distance", &RaycastInfo::distance);
    c.Field("index", &RaycastInfo::index);
    c.Field("depth", &RaycastInfo::depth);
    c.Field("sortingLayer", &RaycastInfo::sortingLayer);
    c.Field("sortingOrder", &RaycastInfo::sortingOrder);
    c.Field("worldPosition", &RaycastInfo::worldPosition);
    c.Field("worldNormal", &RaycastInfo::worldNormal);
    c.Field("screenPosition", &RaycastInfo::screenPosition);
}

DORVAN_DEFINE_CLASS(EventDataBase, "VornaEngine.UI", "EventDataBase", kUIAssemblyName, dorvan::Object)
{
    c.Field("m_EventSystem", &EventDataBase::m_EventSystem, dorvan::kFieldFamily);
    c.Field("m_Used", &EventDataBase::m_Used, dorvan::kFieldPrivate);
    c.Method<&EventDataBase::Ctor>(".ctor");
    c.Method<&EventDataBase::Reset>("Reset");
    c.Method<&EventDataBase::Use>("Use");
    c.Method<&EventDataBase::used>("get_used");
    c.Method<&EventDataBase::get_activeModule>("get_activeModule");
    // The registered names follow the .NET accessor form and differ from the C++ ones, so code
    // looking these up by name needs get_selection and set_selection.
    c.Method<&EventDataBase::GetSelection>("get_selection");
    c.Method<&EventDataBase::SetSelection>("set_selection");
}

DORVAN_DEFINE_CLASS(AxisEventInfo, "VornaEngine.UI", "AxisEventInfo", kUIAssemblyName, EventDataBase)
{
    c.Field("moveAmount", &AxisEventInfo::moveAmount);
    c.Field("moveDir", &AxisEventInfo::moveDir);
}

DORVAN_DEFINE_CLASS(PointerEventInfo, "VornaEngine.UI", "PointerEventInfo", kUIAssemblyName, EventDataBase)
{
    // Writing this field directly skips the update of previousPressTarget that set_pressTarget
    // makes.
    c.Field("pressTarget", &PointerEventInfo::pressTarget, dorvan::kFieldPrivate);
    c.Field("hoverTarget", &PointerEventInfo::hoverTarget);
    c.Field("previousPressTarget", &PointerEventInfo::previousPressTarget);
    c.Field("rawPressTarget", &PointerEventInfo::rawPressTarget);
    c.Field("dragTarget", &PointerEventInfo::dragTarget);
    c.Field("pointerCurrentRaycast", &PointerEventInfo::pointerCurrentRaycast);
    c.Field("pointerPressRaycast", &PointerEventInfo::pointerPressRaycast);
    c.Field("clickEligible", &PointerEventInfo::clickEligible);
    c.Field("pointerId", &PointerEventInfo::pointerId);
    c.Field("position", &PointerEventInfo::position);
    c.Field("delta", &PointerEventInfo::delta);
    c.Field("pressPoint", &PointerEventInfo::pressPoint);
    c.Field("m_WorldPosition", &PointerEventInfo::m_WorldPosition, dorvan::kFieldPrivate);
    c.Field("m_WorldNormal", &PointerEventInfo::m_WorldNormal, dorvan::kFieldPrivate);
    c.Field("lastClickTime", &PointerEventInfo::lastClickTime);
    c.Field("clickCount", &PointerEventInfo::clickCount);
    c.Field("scrollDelta", &PointerEventInfo::scrollDelta);
    c.Field("dragThresholdOn", &PointerEventInfo::dragThresholdOn);
    c.Field("dragging", &PointerEventInfo::dragging);
    c.Field("button", &PointerEventInfo::button);
}
}  // namespace VornaEngine::UI

// Gives the runtime the names and numbers of the C++ enum's values, so a change to the enum has to
// be repeated here.
DORVAN_DEFINE_ENUM(VornaEngine::UI::MoveDir, "VornaEngine.UI", "MoveDir", VornaEngine::UI::kUIAssemblyName)
{
    c.Constant("Left", 0, dorvan::kFieldPublic);
    c.Constant("Up", 1, dorvan::kFieldPublic);
    c.Constant("Right", 2, dorvan::kFieldPublic);
    c.Constant("Down", 3, dorvan::kFieldPublic);
    c.Constant("None", 4, dorvan::kFieldPublic);
}

// Left is 0, so a zeroed button value reads as the left button.
DORVAN_DEFINE_ENUM(VornaEngine::UI::PointerButton, "VornaEngine.UI", "PointerButton", VornaEngine::UI::kUIAssemblyName)
{
    c.Constant("Left", 0, dorvan::kFieldPublic);
    c.Constant("Right", 1, dorvan::kFieldPublic);
    c.Constant("Middle", 2, dorvan::kFieldPublic);
}
