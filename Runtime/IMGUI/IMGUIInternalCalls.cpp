/*
 * Connects the managed GUI classes to the native GUI state, windows and clipboard. The functions
 * are thin: they fetch the shared GUI state, forward the call and convert strings where needed.
 * Installing the module registers a callback that adds the call tables, then installs the style
 * value types, the script host and the frame steps.
 */
#include "Runtime/IMGUI/IMGUIInternalCalls.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/Clipboard.h"
#include "Runtime/IMGUI/GUIContentBindings.h"
#include "Runtime/IMGUI/GUIFrameSteps.h"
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
    // The colour arrives by address and is read without a null test, so the managed side must pass
    // a real one.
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
    // The length is passed explicitly, so the text need not end at its first zero character.
    return ScriptingStringNewWithLength(text.data(), text.size());
}

void GUIUtility_Set_Custom_PropSystemCopyBuffer(ScriptingStringPtr text)
{
    // A null string is stored as empty text instead of being handed to the conversion.
    SetClipboardText(text != nullptr ? ScriptingStringToCpp(text) : std::string());
}

void GUIUtility_CUSTOM_Internal_ExitGUI() {}

int32_t GUIUtility_CUSTOM_Internal_GetGUIDepth()
{
    return GetGUIState().GetPassNesting();
}

void GUILayoutUtility_CUSTOM_INTERNAL_CALL_Internal_MoveWindow(int32_t windowID, const Rectf* rect)
{
    // An unknown ID or an unchanged rectangle has no effect.
    GUIWindows::MoveWindow(GetGUIState(), windowID, *rect);
}

Rectf GUILayoutUtility_CUSTOM_Internal_GetWindowRect(int32_t windowID)
{
    return GUIWindows::GetWindowRect(GetGUIState(), windowID);
}

namespace
{
// The included text becomes the array's elements, so it may hold only initializers, and the
// functions it names must be declared above.
const InternalCallBinding kIMGUICalls[] = {
#include "Runtime/IMGUI/IMGUIInternalCalls.calls.inc"
};
}  // namespace

// constinit makes the build fail if the table would need run-time initialization, so start-up code
// can use it regardless of initialization order.
constinit const InternalCallBindings kIMGUIInternalCalls = kIMGUICalls;

namespace
{
void RegisterIMGUIManagedCalls()
{
    // The style and content bindings keep their own tables; a table left out here would leave its
    // managed methods without native functions from this module.
    AddModuleInternalCalls(kIMGUIInternalCalls);
    AddModuleInternalCalls(kGUIStyleInternalCalls);
    AddModuleInternalCalls(kGUIContentInternalCalls);
}
}  // namespace

void InstallIMGUIModule()
{
    RegisterModule({nullptr, &RegisterIMGUIManagedCalls});
    InstallGUIStyleValueTypes();
    InstallGUIScriptHost();
    InstallGUIFrameSteps();
}
