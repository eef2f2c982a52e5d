/*
 * Carries script calls about the on-screen keyboard, touches, displays and the location service to
 * native functions, converting arguments and results on the way. The keyboard calls share one
 * native pointer stored in the managed object: the constructor helper fills it, Destroy empties
 * it, and the property calls look it up anew and accept finding none. The remaining calls keep no
 * state here and pass straight on to the touch store, the display manager or the location service.
 * InstallShellModule only registers a callback; the binding tables are added when that callback
 * runs.
 */
#include "Classes/Vorna/ShellInternalCalls.h"

#include "Classes/Social/GameCenterPlatform.h"
#include "Classes/Social/GcLeaderboardInternalCalls.h"
#include "Classes/Vorna/HostAddressLookup.h"
#include "Runtime/Core/Objects/ClassRegistry.h"

#include "Classes/Vorna/DisplayManager.h"
#include "Classes/Vorna/Keyboard.h"
#include "Classes/Vorna/LocationService.h"
#include "Classes/Vorna/MotionSensors.h"
#include "Runtime/PlatformQueries/PlatformQueries.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

#include <string>

namespace
{
// Gives a reference to the slot inside the managed object, so assigning to the result changes what
// that object holds. The receiver must not be null; KeyboardOf is the form that checks.
TouchKeyboard*& RecordField(ScriptingObjectPtr self)
{
    return ScriptingNativeRecord<TouchKeyboard>(self);
}

TouchKeyboard* KeyboardOf(ScriptingObjectPtr self)
{
    return self != nullptr ? RecordField(self) : nullptr;
}
}  // namespace

void TouchScreenKeyboard_CUSTOM_TouchScreenKeyboard_InternalConstructorHelper(
    ScriptingObjectPtr self, const KeyboardCreationArguments* arguments, ScriptingStringPtr text,
    ScriptingStringPtr placeholder)
{
    // Checked before Destroy and the reads of the argument block, so a bad call leaves an existing
    // keyboard as it was.
    if (self == nullptr || arguments == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    // A second construction lets go of the first keyboard instead of losing it.
    TouchScreenKeyboard_CUSTOM_Destroy(self);
    // The flags cross as 32-bit integers and any non-zero value counts as true. The managed object
    // owns the new record until Destroy deletes it.
    RecordField(self) = new TouchKeyboard(ScriptingStringToCpp(text), arguments->keyboardType,
                                          arguments->autocorrection != 0, arguments->multiline != 0,
                                          arguments->secure != 0, arguments->alert != 0,
                                          ScriptingStringToCpp(placeholder));
}

void TouchScreenKeyboard_CUSTOM_Destroy(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return;
    // The slot holds the only pointer to the record, so it is copied out before being cleared. On
    // an object that never had a keyboard this deletes null, which does nothing; the constructor
    // helper relies on that.
    TouchKeyboard* keyboard = RecordField(self);
    RecordField(self) = nullptr;
    delete keyboard;
}

ScriptingStringPtr TouchScreenKeyboard_Get_Custom_PropText(ScriptingObjectPtr self)
{
    const TouchKeyboard* keyboard = KeyboardOf(self);
    // Without a keyboard the script gets an empty string, not null. The length is passed along
    // with the bytes, so a zero byte inside the text does not cut it short.
    const std::string text = keyboard != nullptr ? keyboard->GetText() : std::string();
    return ScriptingStringNewWithLength(text.data(), text.size());
}

void TouchScreenKeyboard_Set_Custom_PropText(ScriptingObjectPtr self, ScriptingStringPtr text)
{
    // Setting the text of an object whose keyboard is gone is silently ignored, as is setting its
    // active state.
    if (TouchKeyboard* keyboard = KeyboardOf(self))
        keyboard->SetText(ScriptingStringToCpp(text));
}

void TouchScreenKeyboard_Set_Custom_PropHideInput(bool hide)
{
    KeyboardSetInputHidden(hide);
}

bool TouchScreenKeyboard_Get_Custom_PropActive(ScriptingObjectPtr self)
{
    const TouchKeyboard* keyboard = KeyboardOf(self);
    return keyboard != nullptr && keyboard->IsActive();
}

void TouchScreenKeyboard_Set_Custom_PropActive(ScriptingObjectPtr self, bool active)
{
    if (TouchKeyboard* keyboard = KeyboardOf(self))
        keyboard->SetActive(active);
}

bool TouchScreenKeyboard_Get_Custom_PropDone(ScriptingObjectPtr self)
{
    const TouchKeyboard* keyboard = KeyboardOf(self);
    return keyboard != nullptr && keyboard->IsDone();
}

bool TouchScreenKeyboard_Get_Custom_PropWasCanceled(ScriptingObjectPtr self)
{
    const TouchKeyboard* keyboard = KeyboardOf(self);
    return keyboard != nullptr && keyboard->WasCanceled();
}

int32_t Input_Get_Custom_PropTouchCount()
{
    return static_cast<int32_t>(GetTouchInput().GetTouchCount());
}

EngineTouch Input_CUSTOM_GetTouch(int32_t index)
{
    const TouchInput& touches = GetTouchInput();
    // The negative test comes before the cast to unsigned. With two touches, 0 and 1 pass, while 2
    // and -1 raise.
    if (index < 0 || static_cast<unsigned>(index) >= touches.GetTouchCount())
        RaiseVornaException("Index out of bounds.");
    EngineTouch touch;
    // An index in range can still fail to copy; raising here keeps an unfilled touch from reaching
    // the script.
    if (!touches.GetTouchByIndex(static_cast<unsigned>(index), touch))
        RaiseVornaException("Internal error.");
    return touch;
}

void Display_CUSTOM_GetSystemExtImpl(intptr_t display, int32_t* width, int32_t* height)
{
    // Zeros go back to the script if the query leaves the sizes unset. Both output pointers must
    // be valid, as they are written without a check.
    int w = 0;
    int h = 0;
    DisplayGetSurfaceExtents(static_cast<uint32_t>(display), &w, &h);
    *width = w;
    *height = h;
}

void Display_CUSTOM_GetRenderingExtImpl(intptr_t display, int32_t* width, int32_t* height)
{
    // Rendering and system extents have the same answer: both are the extents of the display's
    // surface.
    Display_CUSTOM_GetSystemExtImpl(display, width, height);
}

void Display_CUSTOM_GetRenderingBuffersImpl(intptr_t display, ManagedRenderBuffer* color, ManagedRenderBuffer* depth)
{
    // The handles start as null, so a lookup that fills nothing gives the script null buffers.
    // Only the buffer fields are written; the instance IDs stay as the caller had them.
    RenderSurfaceHandle colorHandle = nullptr;
    RenderSurfaceHandle depthHandle = nullptr;
    GetDisplaySurfaceBuffers(static_cast<uint32_t>(display), &colorHandle, &depthHandle);
    color->buffer = colorHandle;
    depth->buffer = depthHandle;
}

void Display_CUSTOM_SetRenderingResolutionImpl(intptr_t display, int32_t width, int32_t height)
{
    SetDisplayRenderingResolution(static_cast<uint32_t>(display), width, height);
}

void Display_CUSTOM_ActivateDisplayImpl(intptr_t)
{
}

int32_t LocationService_Get_Custom_PropIsEnabledByUser(ScriptingObjectPtr)
{
    return LocationServicesEnabledByUser() ? 1 : 0;
}

int32_t LocationService_Get_Custom_PropStatus(ScriptingObjectPtr)
{
    return LocationServiceStatus();
}

ManagedLocationInfo LocationService_Get_Custom_PropLastData(ScriptingObjectPtr)
{
    if (LocationServiceStatus() != kLocationServiceRunning)
        PrintConsole("Location service updates are not enabled. Check the location service status before querying "
                     "last location.\n");
    return GetLastLocationData();
}

void LocationService_CUSTOM_Start(ScriptingObjectPtr, float desiredAccuracy, float updateDistance)
{
    // Both settings go in before the start, so that the service begins with them and not with
    // earlier values.
    SetLocationDesiredAccuracy(desiredAccuracy);
    SetLocationDistanceFilter(updateDistance);
    StartLocationService();
}

namespace
{
// The included list is pasted into this initialiser, so it may hold nothing but table entries.
const InternalCallBinding kShellCalls[] = {
#include "Classes/Vorna/ShellInternalCalls.calls.inc"
};
}  // namespace

// With constinit the build fails if this ever needs run-time initialisation, so code that runs
// during static initialisation can already read it.
constinit const InternalCallBindings kShellInternalCalls = kShellCalls;

namespace
{
void RegisterShellManagedCalls()
{
    // The two social tables are registered together with the shell's own, so one module covers all
    // three.
    AddModuleInternalCalls(kShellInternalCalls);
    AddModuleInternalCalls(kGameCenterInternalCalls);
    AddModuleInternalCalls(kGcLeaderboardInternalCalls);
}
}  // namespace

void InstallShellModule()
{
    // Registration hands over a function pointer and binds nothing yet. The game controller probe
    // is given its loader in the same step.
    RegisterModule({nullptr, &RegisterShellManagedCalls});
    gGameControllerProbe.Install(&LoadGameControllerSupport);
}
