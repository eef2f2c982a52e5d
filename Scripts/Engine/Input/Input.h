#pragma once

// The current frame's input for scripts: keys, mouse, named axes and buttons, touches, typed text and
// composition, and the one location service.

#include "Platform/Dorvan/Runtime.h"
#include "Scripts/Engine/Math/Vector.h"

namespace VornaEngine
{
// Key codes 1-569 are valid, 0 answers false, others raise the engine exception.
using KeyCode = int32_t;
using IMECompositionMode = int32_t;

enum class TouchPhase : int32_t
{
    Began = 0,
    Moved = 1,
    Stationary = 2,
    Ended = 3,
    Canceled = 4,
};

// Crosses to and from the engine as a plain copy of all fields.
struct Touch
{
    DORVAN_CLASS(Touch)
public:
    int32_t m_FingerId;
    Vector2 m_Position;
    Vector2 m_RawPosition;
    Vector2 m_PositionDelta;
    float m_TimeDelta;  // seconds since the touch's previous update, never negative
    int32_t m_TapCount;
    int32_t m_Phase;

    int32_t GetFingerId() const { return m_FingerId; }
    Vector2 GetPosition() const { return m_Position; }
    int32_t GetTapCount() const { return m_TapCount; }
    TouchPhase GetPhase() const { return static_cast<TouchPhase>(m_Phase); }
};

struct LocationData
{
    DORVAN_CLASS(LocationData)
public:
    double m_Timestamp;  // seconds since 1970-01-01
    float m_Latitude;
    float m_Longitude;
    float m_Altitude;
    float m_HorizontalAccuracy;
    float m_VerticalAccuracy;

    float GetLatitude() const { return m_Latitude; }
    float GetLongitude() const { return m_Longitude; }
};

enum class LocationServiceStatus : int32_t
{
    Stopped = 0,
    Initializing = 1,
    Running = 2,
    Failed = 3,
};

// The engine's calls ignore the receiver: there is one service.
class LocationService : public dorvan::Object
{
    DORVAN_CLASS(LocationService)
public:
    bool GetIsEnabledByUser();
    LocationServiceStatus GetStatus();
    // Reported as not enabled unless running; the stored record is answered anyway.
    LocationData GetLastData();
    // Accuracy and update distance in metres.
    void Start(float desiredAccuracyInMeters, float updateDistanceInMeters);
};

class Input : public dorvan::Object
{
    DORVAN_CLASS(Input)
public:
    static bool GetKey(KeyCode key) { return GetKeyInt(key); }
    static bool GetKeyDown(KeyCode key) { return GetKeyDownInt(key); }
    static bool GetKeyUp(KeyCode key) { return GetKeyUpInt(key); }
    static bool GetKeyInt(int32_t key);
    static bool GetKeyDownInt(int32_t key);
    static bool GetKeyUpInt(int32_t key);
    static float GetAxis(dorvan::String* axisName);
    static float GetAxisRaw(dorvan::String* axisName);
    static bool GetButtonDown(dorvan::String* buttonName);
    // Button n is key code 323 + n.
    static bool GetMouseButton(int32_t button);
    static bool GetMouseButtonDown(int32_t button);
    static bool GetMouseButtonUp(int32_t button);
    // z is 0.
    static Vector3 GetMousePosition();
    static Vector3 GetMouseScrollDelta();
    static void InternalGetMousePosition(Vector3* value);
    static void InternalGetMouseScrollDelta(Vector3* value);
    static bool GetMousePresent() { return false; }
    static bool GetTouchSupported() { return true; }
    static dorvan::String* GetInputString();
    // An index outside 0 to count - 1 raises the engine exception.
    static Touch GetTouch(int32_t index);
    static int32_t GetTouchCount();
    static void SetImeCompositionMode(IMECompositionMode mode);
    static dorvan::String* GetCompositionString();
    static void SetCompositionCursorPos(Vector2 position);
    // Made on first use and kept.
    static LocationService* GetLocation();

    static LocationService* s_LocationService;
};
}  // namespace VornaEngine

DORVAN_DECLARE_ENUM(VornaEngine::TouchPhase)
DORVAN_DECLARE_ENUM(VornaEngine::LocationServiceStatus)
