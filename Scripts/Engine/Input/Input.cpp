/*
 * Passes input and location queries on to the engine's native functions, each found by a signature
 * string that spells out type, method and parameter types. Every wrapper keeps its call object in
 * a function-local static and converts only at the border: integers to bool or enum, vectors
 * through pointers. No input state is held here; the one shared object is the location service,
 * made on first request. The tables at the end give the runtime the names of the types, fields and
 * methods.
 */
#include "Scripts/Engine/Input/Input.h"

#include "Platform/Dorvan/InternalCall.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"

namespace VornaEngine
{
using dorvan::InternalCall;

// Null until the first GetLocation.
LocationService* Input::s_LocationService = nullptr;

// GetTouch and GetLastData receive these records by value from native code, so the layouts must
// agree on both sides. The asserts stop the build when a size changes, but not when two fields of
// equal size swap places.
static_assert(sizeof(Touch) == 40, "the engine's touch record");
static_assert(sizeof(LocationData) == 32, "the engine's location record");

// Defines one test that takes an integer code. The literals join into one signature, for example
// "VornaEngine.Input::GetKeyInt(System.Int32)", and each expansion is a function of its own with
// its own static call. The native answer is an int32_t and any value but 0 counts as true. The
// code is passed on unchecked.
#define VORNA_INPUT_CODE_TEST(Method, Name) \
    bool Input::Method(int32_t code) \
    { \
        static InternalCall<int32_t(int32_t)> s_Call("VornaEngine.Input::" Name "(System.Int32)"); \
        return s_Call(code) != 0; \
    }
// Method name and string are given separately and must be kept in step: a wrong string still
// compiles but names another native function.
VORNA_INPUT_CODE_TEST(GetKeyInt, "GetKeyInt")
VORNA_INPUT_CODE_TEST(GetKeyDownInt, "GetKeyDownInt")
VORNA_INPUT_CODE_TEST(GetKeyUpInt, "GetKeyUpInt")
VORNA_INPUT_CODE_TEST(GetMouseButton, "GetMouseButton")
VORNA_INPUT_CODE_TEST(GetMouseButtonDown, "GetMouseButtonDown")
VORNA_INPUT_CODE_TEST(GetMouseButtonUp, "GetMouseButtonUp")
#undef VORNA_INPUT_CODE_TEST

float Input::GetAxis(dorvan::String* axisName)
{
    // Constructed the first time control gets here and reused afterwards, so later calls do not
    // build it again.
    static InternalCall<float(dorvan::String*)> s_Call("VornaEngine.Input::GetAxis(System.String)");
    return s_Call(axisName);
}

float Input::GetAxisRaw(dorvan::String* axisName)
{
    static InternalCall<float(dorvan::String*)> s_Call("VornaEngine.Input::GetAxisRaw(System.String)");
    return s_Call(axisName);
}

bool Input::GetButtonDown(dorvan::String* buttonName)
{
    // The result is declared as int32_t, not bool, and compared with 0, as in the macro above.
    static InternalCall<int32_t(dorvan::String*)> s_Call("VornaEngine.Input::GetButtonDown(System.String)");
    return s_Call(buttonName) != 0;
}

// The & in the signature marks a parameter passed by reference: the native side gets the pointer
// itself, so it must point to a writable Vector3. It is not tested for null here.
void Input::InternalGetMousePosition(Vector3* value)
{
    static InternalCall<void(Vector3*)> s_Call("VornaEngine.Input::INTERNAL_get_mousePosition(VornaEngine.Vector3&)");
    s_Call(value);
}

void Input::InternalGetMouseScrollDelta(Vector3* value)
{
    // The scroll delta travels as a Vector3, as the signature says. A smaller type behind the
    // pointer would leave the native side too little room.
    static InternalCall<void(Vector3*)> s_Call(
        "VornaEngine.Input::INTERNAL_get_mouseScrollDelta(VornaEngine.Vector3&)");
    s_Call(value);
}

// Turns the by-reference call into a plain return value; the local is the buffer the engine fills.
Vector3 Input::GetMousePosition()
{
    Vector3 value;
    InternalGetMousePosition(&value);
    return value;
}

Vector3 Input::GetMouseScrollDelta()
{
    Vector3 value;
    InternalGetMouseScrollDelta(&value);
    return value;
}

dorvan::String* Input::GetInputString()
{
    static InternalCall<dorvan::String*()> s_Call("VornaEngine.Input::get_inputString()");
    // The engine's string is handed on as it is, with no null test or replacement.
    return s_Call();
}

// The index goes through unchecked; GetTouchCount gives the number of touches to loop over. The
// caller gets a copy of the record, which does not follow later movement.
Touch Input::GetTouch(int32_t index)
{
    static InternalCall<Touch(int32_t)> s_Call("VornaEngine.Input::GetTouch(System.Int32)");
    return s_Call(index);
}

int32_t Input::GetTouchCount()
{
    static InternalCall<int32_t()> s_Call("VornaEngine.Input::get_touchCount()");
    return s_Call();
}

void Input::SetImeCompositionMode(IMECompositionMode mode)
{
    // The signature names the enum type, but the value crosses as its underlying integer, hence
    // int32_t in the call type.
    static InternalCall<void(int32_t)> s_Call(
        "VornaEngine.Input::set_imeCompositionMode(VornaEngine.IMECompositionMode)");
    s_Call(mode);
}

dorvan::String* Input::GetCompositionString()
{
    static InternalCall<dorvan::String*()> s_Call("VornaEngine.Input::get_compositionString()");
    return s_Call();
}

void Input::SetCompositionCursorPos(Vector2 position)
{
    static InternalCall<void(Vector2*)> s_Call(
        "VornaEngine.Input::INTERNAL_set_compositionCursorPos(VornaEngine.Vector2&)");
    // The native call takes an address, so it gets that of a local. The pointer is good only for
    // the duration of the call, and whatever is written through it is dropped.
    Vector2 copy = position;
    s_Call(&copy);
}

// Made on first use and stored in the static, so later calls return the same object.
LocationService* Input::GetLocation()
{
    if (s_LocationService == nullptr)
        s_LocationService = dorvan::New<LocationService>();
    return s_LocationService;
}

bool LocationService::GetIsEnabledByUser()
{
    // For an instance method the object goes first in the call type, although the signature lists
    // only the declared parameters, here none.
    static InternalCall<int32_t(LocationService*)> s_Call("VornaEngine.LocationService::get_isEnabledByUser()");
    return s_Call(this) != 0;
}

// The integer is cast without a range check, so its values must match the LocationServiceStatus
// constants: 2 reads as Running.
LocationServiceStatus LocationService::GetStatus()
{
    static InternalCall<int32_t(LocationService*)> s_Call("VornaEngine.LocationService::get_status()");
    return static_cast<LocationServiceStatus>(s_Call(this));
}

LocationData LocationService::GetLastData()
{
    static InternalCall<LocationData(LocationService*)> s_Call("VornaEngine.LocationService::get_lastData()");
    return s_Call(this);
}

// Both distances are in metres. Both are also floats, so swapping them would compile and match the
// signature; accuracy comes first.
void LocationService::Start(float desiredAccuracyInMeters, float updateDistanceInMeters)
{
    static InternalCall<void(LocationService*, float, float)> s_Call(
        "VornaEngine.LocationService::Start(System.Single,System.Single)");
    s_Call(this, desiredAccuracyInMeters, updateDistanceInMeters);
}

// The fields are registered as private, and only finger id, position, tap count and phase have a
// getter in this table.
DORVAN_DEFINE_VALUE_TYPE(Touch, "VornaEngine", "Touch", kEngineAssemblyName)
{
    c.Field("m_FingerId", &Touch::m_FingerId, dorvan::kFieldPrivate);
    c.Field("m_Position", &Touch::m_Position, dorvan::kFieldPrivate);
    c.Field("m_RawPosition", &Touch::m_RawPosition, dorvan::kFieldPrivate);
    c.Field("m_PositionDelta", &Touch::m_PositionDelta, dorvan::kFieldPrivate);
    c.Field("m_TimeDelta", &Touch::m_TimeDelta, dorvan::kFieldPrivate);
    c.Field("m_TapCount", &Touch::m_TapCount, dorvan::kFieldPrivate);
    c.Field("m_Phase", &Touch::m_Phase, dorvan::kFieldPrivate);
    c.Method<&Touch::GetFingerId>("get_fingerId");
    c.Method<&Touch::GetPosition>("get_position");
    c.Method<&Touch::GetTapCount>("get_tapCount");
    c.Method<&Touch::GetPhase>("get_phase");
}

// Of the six fields only latitude and longitude have a getter in this table.
DORVAN_DEFINE_VALUE_TYPE(LocationData, "VornaEngine", "LocationData", kEngineAssemblyName)
{
    c.Field("m_Timestamp", &LocationData::m_Timestamp, dorvan::kFieldPrivate);
    c.Field("m_Latitude", &LocationData::m_Latitude, dorvan::kFieldPrivate);
    c.Field("m_Longitude", &LocationData::m_Longitude, dorvan::kFieldPrivate);
    c.Field("m_Altitude", &LocationData::m_Altitude, dorvan::kFieldPrivate);
    c.Field("m_HorizontalAccuracy", &LocationData::m_HorizontalAccuracy, dorvan::kFieldPrivate);
    c.Field("m_VerticalAccuracy", &LocationData::m_VerticalAccuracy, dorvan::kFieldPrivate);
    c.Method<&LocationData::GetLatitude>("get_latitude");
    c.Method<&LocationData::GetLongitude>("get_longitude");
}

// No fields are listed: the methods above fetch their answers from the engine on each call and
// pass the object along only as the instance.
DORVAN_DEFINE_CLASS(LocationService, "VornaEngine", "LocationService", kEngineAssemblyName, dorvan::Object)
{
    c.Method<&LocationService::GetIsEnabledByUser>("get_isEnabledByUser");
    c.Method<&LocationService::GetStatus>("get_status");
    c.Method<&LocationService::GetLastData>("get_lastData");
    c.Method<&LocationService::Start>("Start");
}

DORVAN_DEFINE_CLASS(Input, "VornaEngine", "Input", kEngineAssemblyName, dorvan::Object)
{
    // The C++ name starts with s_, the registered one with m_; lookups by name need the latter.
    c.StaticField("m_LocationService", &Input::s_LocationService, dorvan::kFieldPrivate);
    c.Method<&Input::GetKey>("GetKey");
    c.Method<&Input::GetKeyDown>("GetKeyDown");
    c.Method<&Input::GetKeyUp>("GetKeyUp");
    c.Method<&Input::GetKeyInt>("GetKeyInt");
    c.Method<&Input::GetKeyDownInt>("GetKeyDownInt");
    c.Method<&Input::GetKeyUpInt>("GetKeyUpInt");
    c.Method<&Input::GetAxis>("GetAxis");
    c.Method<&Input::GetAxisRaw>("GetAxisRaw");
    c.Method<&Input::GetButtonDown>("GetButtonDown");
    c.Method<&Input::GetMouseButton>("GetMouseButton");
    c.Method<&Input::GetMouseButtonDown>("GetMouseButtonDown");
    c.Method<&Input::GetMouseButtonUp>("GetMouseButtonUp");
    // Names starting with get_ and set_ follow the .NET convention for property accessors, so
    // these appear as properties and not as plain methods.
    c.Method<&Input::GetMousePosition>("get_mousePosition");
    c.Method<&Input::GetMouseScrollDelta>("get_mouseScrollDelta");
    c.Method<&Input::InternalGetMousePosition>("INTERNAL_get_mousePosition");
    c.Method<&Input::InternalGetMouseScrollDelta>("INTERNAL_get_mouseScrollDelta");
    c.Method<&Input::GetMousePresent>("get_mousePresent");
    c.Method<&Input::GetTouchSupported>("get_touchSupported");
    c.Method<&Input::GetInputString>("get_inputString");
    c.Method<&Input::GetTouch>("GetTouch");
    c.Method<&Input::GetTouchCount>("get_touchCount");
    c.Method<&Input::SetImeCompositionMode>("set_imeCompositionMode");
    c.Method<&Input::GetCompositionString>("get_compositionString");
    c.Method<&Input::SetCompositionCursorPos>("set_compositionCursorPos");
    c.Method<&Input::GetLocation>("get_location");
}
}  // namespace VornaEngine

// The constants name the numbers the engine puts into a touch's phase, so 3 reads as Ended;
// renumbering them would mislabel touches. The table stands outside the namespace, which is why
// its names are fully qualified.
DORVAN_DEFINE_ENUM(VornaEngine::TouchPhase, "VornaEngine", "TouchPhase", VornaEngine::kEngineAssemblyName)
{
    c.Constant("Began", 0, dorvan::kFieldPublic);
    c.Constant("Moved", 1, dorvan::kFieldPublic);
    c.Constant("Stationary", 2, dorvan::kFieldPublic);
    c.Constant("Ended", 3, dorvan::kFieldPublic);
    c.Constant("Canceled", 4, dorvan::kFieldPublic);
}

// These numbers are what GetStatus casts the engine's integer to.
DORVAN_DEFINE_ENUM(VornaEngine::LocationServiceStatus, "VornaEngine", "LocationServiceStatus",
                   VornaEngine::kEngineAssemblyName)
{
    c.Constant("Stopped", 0, dorvan::kFieldPublic);
    c.Constant("Initializing", 1, dorvan::kFieldPublic);
    c.Constant("Running", 2, dorvan::kFieldPublic);
    c.Constant("Failed", 3, dorvan::kFieldPublic);
}
