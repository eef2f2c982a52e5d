#include "Runtime/IMGUI/IMGUIInternalCalls.h"

#include "Runtime/Core/Utilities/Clipboard.h"
#include "Runtime/IMGUI/GUIContentBindings.h"
#include "Runtime/IMGUI/GUIScriptHost.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/GUIStyleBindings.h"
#include "Runtime/IMGUI/GUIStyleValueTypes.h"
#include "Runtime/Input/InputInternalCalls.h"
#include "Runtime/Scripting/EngineInternalCalls.h"

#include <string>

int32_t Event_Get_Custom_PropType(ScriptingObjectPtr self)
{
    return GetGUIState().GetFilteredEventType(EventRecordOrRaise(self));
}

int32_t Event_CUSTOM_GetTypeForControl(ScriptingObjectPtr self, int32_t controlID)
{
    return GetGUIState().GetEventTypeForControl(EventRecordOrRaise(self), controlID);
}

void Event_CUSTOM_Internal_SetNativeEvent(InputEvent* record)
{
    GetGUIState().SetCurrentEvent(record);
}

void GUI_CUSTOM_INTERNAL_set_backgroundColor(const ColorRGBAf* color)
{
    GetGUIState().SetBackgroundColor(*color);
}

void GUI_Set_Custom_PropChanged(bool changed)
{
    GetGUIState().SetChanged(changed);
}

int32_t GUIUtility_CUSTOM_GetControlID(int32_t hint, int32_t focusType)
{
    return GetGUIState().GetControlID(hint, focusType);
}

ScriptingStringPtr GUIUtility_Get_Custom_PropSystemCopyBuffer()
{
    const std::string text = GetClipboardText();
    return ScriptingStringNewWithLength(text.data(), text.size());
}

void GUIUtility_Set_Custom_PropSystemCopyBuffer(ScriptingStringPtr text)
{
    SetClipboardText(text != nullptr ? ScriptingStringToUTF8(text) : std::string());
}

void GUIUtility_CUSTOM_Internal_ExitGUI() {}

int32_t GUIUtility_CUSTOM_Internal_GetGUIDepth()
{
    return GetGUIState().GetPassNesting();
}

void GUILayoutUtility_CUSTOM_INTERNAL_CALL_Internal_MoveWindow(int32_t windowID, const Rectf* rect)
{
    GUIWindows::MoveWindow(GetGUIState(), windowID, *rect);
}

Rectf GUILayoutUtility_CUSTOM_Internal_GetWindowRect(int32_t windowID)
{
    return GUIWindows::GetWindowRect(GetGUIState(), windowID);
}

namespace
{
const InternalCallBinding kIMGUICalls[] = {
    {"VornaEngine.Event::get_type", reinterpret_cast<const void*>(&Event_Get_Custom_PropType)},
    {"VornaEngine.Event::GetTypeForControl", reinterpret_cast<const void*>(&Event_CUSTOM_GetTypeForControl)},
    {"VornaEngine.Event::Internal_SetNativeEvent",
     reinterpret_cast<const void*>(&Event_CUSTOM_Internal_SetNativeEvent)},
    {"VornaEngine.GUI::INTERNAL_set_backgroundColor", reinterpret_cast<const void*>(&GUI_CUSTOM_INTERNAL_set_backgroundColor)},
    {"VornaEngine.GUI::set_changed", reinterpret_cast<const void*>(&GUI_Set_Custom_PropChanged)},
    {"VornaEngine.GUILayoutUtility::INTERNAL_CALL_Internal_MoveWindow",
     reinterpret_cast<const void*>(&GUILayoutUtility_CUSTOM_INTERNAL_CALL_Internal_MoveWindow)},
    {"VornaEngine.GUILayoutUtility::Internal_GetWindowRect",
     reinterpret_cast<const void*>(&GUILayoutUtility_CUSTOM_Internal_GetWindowRect)},
    {"VornaEngine.GUIUtility::Internal_GetGUIDepth", reinterpret_cast<const void*>(&GUIUtility_CUSTOM_Internal_GetGUIDepth)},
    {"VornaEngine.GUIUtility::Internal_ExitGUI", reinterpret_cast<const void*>(&GUIUtility_CUSTOM_Internal_ExitGUI)},
    {"VornaEngine.GUIUtility::GetControlID", reinterpret_cast<const void*>(&GUIUtility_CUSTOM_GetControlID)},
    {"VornaEngine.GUIUtility::get_systemCopyBuffer",
     reinterpret_cast<const void*>(&GUIUtility_Get_Custom_PropSystemCopyBuffer)},
    {"VornaEngine.GUIUtility::set_systemCopyBuffer",
     reinterpret_cast<const void*>(&GUIUtility_Set_Custom_PropSystemCopyBuffer)},
};
}  // namespace

constinit const InternalCallBindings kIMGUIInternalCalls = kIMGUICalls;

void InstallIMGUIModule()
{
    AddModuleInternalCalls(kIMGUIInternalCalls);
    AddModuleInternalCalls(kGUIStyleInternalCalls);
    AddModuleInternalCalls(kGUIContentInternalCalls);
    InstallGUIStyleValueTypes();
    InstallGUIScriptHost();
}
