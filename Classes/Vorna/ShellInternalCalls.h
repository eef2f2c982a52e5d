#pragma once

// The managed calls whose native side is the shell's: the on-screen keyboard
// (VornaEngine.TouchScreenKeyboard), the touches of VornaEngine.Input, the displays
// (VornaEngine.Display) and the location service (VornaEngine.LocationService). The program's start-up
// installs them (InstallShellModule) before any managed code runs.

#include "Classes/Vorna/PlatformInputStores.h"
#include "Classes/Vorna/TouchInput.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingApi.h"

#include <cstdint>

// TouchScreenKeyboard_InternalConstructorHelperArguments as it crosses by address.
struct KeyboardCreationArguments
{
    int32_t keyboardType;
    int32_t autocorrection;
    int32_t multiline;
    int32_t secure;
    int32_t alert;
};

// A managed VornaEngine.RenderBuffer: the native buffer is its second, pointer-sized field.
struct ManagedRenderBuffer
{
    int32_t renderTextureInstanceID;
    void* buffer;
};

// The keyboard record lives in the managed object's first field. Destroy clears the field before
// freeing, so a second Destroy (a Dispose before the finaliser) does nothing; the queries answer
// empty or false for a null object or record.
void TouchScreenKeyboard_CUSTOM_TouchScreenKeyboard_InternalConstructorHelper(
    ScriptingObjectPtr self, const KeyboardCreationArguments* arguments, ScriptingStringPtr text,
    ScriptingStringPtr placeholder);
void TouchScreenKeyboard_CUSTOM_Destroy(ScriptingObjectPtr self);
ScriptingStringPtr TouchScreenKeyboard_Get_Custom_PropText(ScriptingObjectPtr self);
void TouchScreenKeyboard_Set_Custom_PropText(ScriptingObjectPtr self, ScriptingStringPtr text);
void TouchScreenKeyboard_Set_Custom_PropHideInput(bool hide);
bool TouchScreenKeyboard_Get_Custom_PropActive(ScriptingObjectPtr self);
void TouchScreenKeyboard_Set_Custom_PropActive(ScriptingObjectPtr self, bool active);
bool TouchScreenKeyboard_Get_Custom_PropDone(ScriptingObjectPtr self);
bool TouchScreenKeyboard_Get_Custom_PropWasCanceled(ScriptingObjectPtr self);

int32_t Input_Get_Custom_PropTouchCount();
// An index outside the touches raises VornaException "Index out of bounds."; a touch that cannot be
// copied "Internal error.".
EngineTouch Input_CUSTOM_GetTouch(int32_t index);

void Display_CUSTOM_GetSystemExtImpl(intptr_t display, int32_t* width, int32_t* height);
void Display_CUSTOM_GetRenderingExtImpl(intptr_t display, int32_t* width, int32_t* height);
void Display_CUSTOM_GetRenderingBuffersImpl(intptr_t display, ManagedRenderBuffer* color, ManagedRenderBuffer* depth);
void Display_CUSTOM_SetRenderingResolutionImpl(intptr_t display, int32_t width, int32_t height);
void Display_CUSTOM_ActivateDisplayImpl(intptr_t display);

// VornaEngine.LocationInfo as it crosses by value: the 32-byte last-location record.
using ManagedLocationInfo = LocationRecord;
static_assert(sizeof(ManagedLocationInfo) == 32, "the managed LocationInfo layout");

// The location calls are instance calls of the managed service; they ignore the receiver.
int32_t LocationService_Get_Custom_PropIsEnabledByUser(ScriptingObjectPtr self);
int32_t LocationService_Get_Custom_PropStatus(ScriptingObjectPtr self);
// Warns on the console when the service is not running, and answers the last record all the same.
ManagedLocationInfo LocationService_Get_Custom_PropLastData(ScriptingObjectPtr self);
void LocationService_CUSTOM_Start(ScriptingObjectPtr self, float desiredAccuracy, float updateDistance);

// The calls above under their managed names.
extern const InternalCallBindings kShellInternalCalls;

// The shell's module at start-up: the managed calls above.
void InstallShellModule();
