#include "Runtime/IMGUI/IMGUIInternalCalls.h"

#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyleBindings.h"
#include "Runtime/Input/InputInternalCalls.h"
#include "Runtime/Scripting/EngineInternalCalls.h"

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

namespace
{
const InternalCallBinding kIMGUICalls[] = {
    {"VornaEngine.Event::get_type", reinterpret_cast<const void*>(&Event_Get_Custom_PropType)},
    {"VornaEngine.Event::GetTypeForControl", reinterpret_cast<const void*>(&Event_CUSTOM_GetTypeForControl)},
    {"VornaEngine.Event::Internal_SetNativeEvent",
     reinterpret_cast<const void*>(&Event_CUSTOM_Internal_SetNativeEvent)},
};
}  // namespace

constinit const InternalCallBindings kIMGUIInternalCalls = kIMGUICalls;

void InstallIMGUIModule()
{
    AddModuleInternalCalls(kIMGUIInternalCalls);
    AddModuleInternalCalls(kGUIStyleInternalCalls);
}
