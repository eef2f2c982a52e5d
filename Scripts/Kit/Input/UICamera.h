#pragma once

// The kit's event system. One UICamera sits on each camera whose widgets or world objects react to the
// pointer. Each frame the primary one (the first enabled one in eventCameras, highest camera depth first)
// polls the touches, the mouse, the keys and the controller, finds the object under each pointer through
// every event camera, runs the press, drag and click machine per pointer and tells the objects in two
// ways: a named notification sent without requiring a receiver (with a copy to the global listener), and
// the static delegates below, each invoked just before the notification of the same event.

#include "Platform/Dorvan/CoreLibrary/Delegate.h"
#include "Platform/Dorvan/CoreLibrary/Enumerator.h"
#include "Scripts/Engine/Input/Input.h"
#include "Scripts/Engine/Math/Plane.h"
#include "Scripts/Engine/Math/Ray.h"
#include "Scripts/Engine/Math/Vector.h"
#include "Scripts/Engine/Objects/EngineObject.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Physics/PhysicsObjects.h"
#include "Scripts/Engine/Rendering/Camera.h"
#include "Scripts/Kit/Tools/BufferList.h"

namespace Kiru
{
class UICameraInputSource;

// One object under a ray: the widget raycast depth orders candidates, highest first.
struct UICameraHitCandidate
{
    DORVAN_CLASS(UICameraHitCandidate)
public:
    int32_t depth;
    VornaEngine::RaycastHit hit;
    VornaEngine::Vector3 point;
    VornaEngine::GameObject* target;

    // The value equality: every field equal, the target by identity.
    bool Equals(const UICameraHitCandidate& other) const
    {
        return depth == other.depth && hit.Equals(other.hit) && point.Equals(other.point) && target == other.target;
    }
};

class UICamera : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UICamera)
public:
    using Vector2 = VornaEngine::Vector2;
    using Vector3 = VornaEngine::Vector3;
    using GameObject = VornaEngine::GameObject;
    using Camera = VornaEngine::Camera;
    using KeyCode = VornaEngine::KeyCode;
    using InputSource = UICameraInputSource;
    using HitCandidate = UICameraHitCandidate;

    // Plain enumerations, so that they also read as the numbers they are stored as.
    enum HitMode : int32_t
    {
        World3D = 0,
        Widgets3D = 1,
        World2D = 2,
        Widgets2D = 3,
    };
    enum InputScheme : int32_t
    {
        Mouse = 0,
        Touch = 1,
        Controller = 2,
    };
    enum ClickMode : int32_t
    {
        Never = 0,
        Always = 1,
        UnlessMoved = 2,
    };
    static constexpr HitMode kWorld3D = HitMode::World3D;
    static constexpr HitMode kWidgets3D = HitMode::Widgets3D;
    static constexpr HitMode kWorld2D = HitMode::World2D;
    static constexpr HitMode kWidgets2D = HitMode::Widgets2D;
    static constexpr InputScheme kSchemeMouse = InputScheme::Mouse;
    static constexpr InputScheme kSchemeTouch = InputScheme::Touch;
    static constexpr InputScheme kSchemeController = InputScheme::Controller;
    static constexpr ClickMode kClickNever = ClickMode::Never;
    static constexpr ClickMode kClickAlways = ClickMode::Always;
    static constexpr ClickMode kClickUnlessMoved = ClickMode::UnlessMoved;

    // The delegate types of the event system.
    using TargetEvent = dorvan::DelegateOf<void(GameObject*)>;
    using TargetFlagEvent = dorvan::DelegateOf<void(GameObject*, bool)>;
    using TargetFloatEvent = dorvan::DelegateOf<void(GameObject*, float)>;
    using TargetVectorEvent = dorvan::DelegateOf<void(GameObject*, Vector2)>;
    using TargetPairEvent = dorvan::DelegateOf<void(GameObject*, GameObject*)>;
    using TargetKeyEvent = dorvan::DelegateOf<void(GameObject*, KeyCode)>;
    using MoveEvent = dorvan::DelegateOf<void(Vector2)>;
    using PlainEvent = dorvan::DelegateOf<void()>;
    using KeyQuery = dorvan::DelegateOf<bool(KeyCode)>;
    using AxisQuery = dorvan::DelegateOf<float(dorvan::String*)>;

    static constexpr float kDoubleClickTime = 0.35f;
    static constexpr int32_t kControllerSourceId = -100;
    // Key codes the polling reads.
    static constexpr KeyCode kKeyTab = 9;
    static constexpr KeyCode kKeyReturn = 13;
    static constexpr KeyCode kKeyEscape = 27;
    static constexpr KeyCode kKeyA = 97;
    static constexpr KeyCode kKeyD = 100;
    static constexpr KeyCode kKeyS = 115;
    static constexpr KeyCode kKeyW = 119;
    static constexpr KeyCode kKeyUp = 273;
    static constexpr KeyCode kKeyDown = 274;
    static constexpr KeyCode kKeyRight = 275;
    static constexpr KeyCode kKeyLeft = 276;
    static constexpr KeyCode kKeyRightShift = 303;
    static constexpr KeyCode kKeyLeftShift = 304;
    static constexpr KeyCode kKeyMouse0 = 323;
    static constexpr KeyCode kKeyJoystickButton0 = 330;
    static constexpr KeyCode kKeyJoystickButton1 = 331;

    // Settings.
    HitMode hitMode;
    int32_t eventLayers;
    bool showDebug;
    bool acceptMouse;
    bool acceptTouch;
    bool multiTouch;
    bool acceptKeyboard;
    bool acceptController;
    bool keepTooltipWhileMoving;
    float tooltipWait;
    float mouseDragDistance;
    float mouseClickDistance;
    float touchDragDistance;
    float touchClickDistance;
    float rayLength;
    dorvan::String* scrollAxis;
    dorvan::String* verticalAxis;
    dorvan::String* horizontalAxis;
    KeyCode submitKey;
    KeyCode submitKeyAlt;
    KeyCode cancelKey;
    KeyCode cancelKeyAlt;

    // Run-time state of this camera.
    GameObject* tooltipTarget;
    Camera* m_CachedCamera;
    float tooltipDueTime;
    // Time before which an unmoving mouse is not raycast again.
    float nextMouseRaycast;

    // Shared state.
    static dorvan::List<UICamera*>* eventCameras;
    static KeyQuery* keyDownQuery;
    static KeyQuery* keyUpQuery;
    static KeyQuery* keyHeldQuery;
    static AxisQuery* axisQuery;
    static bool tooltipsEnabled;
    static Vector2 lastPointerPosition;
    static Vector3 lastHitPoint;
    static VornaEngine::RaycastHit lastHit;
    static UICamera* currentHandler;
    static Camera* raycastCamera;
    static InputScheme inputScheme;
    static int32_t currentSourceId;
    static KeyCode currentKeyCode;
    static InputSource* currentSource;
    static bool textInputFocused;
    static GameObject* globalListener;
    static GameObject* fallbackTarget;
    static GameObject* hitObject;
    static GameObject* mouseHoverTarget;
    static bool dragInProgress;

    static TargetEvent* onClick;
    static TargetEvent* onDoubleClicked;
    static TargetFlagEvent* onHover;
    static TargetFlagEvent* onPressChange;
    static TargetFlagEvent* onSelectChange;
    static TargetFloatEvent* onScrolled;
    static TargetVectorEvent* onDragMove;
    static TargetEvent* onDragStart;
    static TargetPairEvent* onDragOver;
    static TargetPairEvent* onDragOut;
    static TargetEvent* onDragEnd;
    static TargetPairEvent* onDropped;
    static TargetKeyEvent* onKeyPressed;
    static TargetFlagEvent* onTooltipChange;
    static MoveEvent* onMouseMoved;
    static PlainEvent* onScreenSizeChanged;
    static PlainEvent* onExtraInput;

    static GameObject* s_Selection;
    static GameObject* s_PendingSelection;
    // An end-of-frame step has been started for the pending selection.
    static bool s_SelectionPending;
    static InputScheme s_PendingScheme;
    static dorvan::List<InputSource*>* s_Touches;
    static dorvan::Array<InputSource*>* s_Mouse;
    static InputSource* s_Controller;
    static float s_NextAxisRepeat;
    static int32_t s_LastScreenWidth;
    static int32_t s_LastScreenHeight;
    static BufferList<HitCandidate>* s_Candidates;
    static bool s_Notifying;
    // The platform the defaults follow; -1 reads the application's. Tests set it.
    static int32_t s_PlatformOverride;

    void Ctor();
    Camera* GetCachedCamera();
    void Awake();
    void OnEnable();
    void OnDisable();
    void Start();
    void Update();
    void LateUpdate();
    void OnApplicationPause(bool paused);

    static int32_t Platform();
    static int32_t CompareByDepth(UICamera* a, UICamera* b);
    static UICamera* GetPrimaryEventCamera();
    static Camera* GetPrimaryCamera();
    bool GetIsPrimary() { return GetPrimaryEventCamera() == this; }
    static VornaEngine::Ray GetPointerRay();
    static bool GetPointerOverInterface();
    static GameObject* GetSelection() { return s_Selection; }
    static void SetSelection(GameObject* target) { ChangeSelection(target, inputScheme); }
    static GameObject* GetGlobalListener() { return globalListener; }
    static void SetGlobalListener(GameObject* listener) { globalListener = listener; }
    static bool IsPressTarget(GameObject* target);
    static int32_t GetPressedSourceCount();
    static int32_t GetDraggingSourceCount();
    static bool IsFocusTarget(GameObject* target);
    static UICamera* FindCameraForLayer(int32_t layer);
    static InputSource* GetMouseSource(int32_t button);
    static InputSource* GetTouchSource(int32_t id);
    static InputSource* FindTouchSource(int32_t id);
    // The touch source of the id, made when missing only when asked to.
    static InputSource* GetTouchSource(int32_t id, bool create) { return create ? GetTouchSource(id) : FindTouchSource(id); }
    static void RemoveTouchSource(int32_t id);
    static int32_t GetTouchSourceCount() { return s_Touches == nullptr ? 0 : s_Touches->Count(); }
    static InputSource* GetControllerSource();
    // The object under the screen point through every event camera, highest depth first, into hitObject.
    static bool Raycast(Vector3 screenPoint);
    // Whether every panel above the object shows the world point.
    static bool IsUnclipped(Vector3 worldPoint, GameObject* target);
    static bool IsUnclippedCandidate(HitCandidate candidate) { return IsUnclipped(candidate.point, candidate.target); }
    static VornaEngine::Rigidbody* FindBodyRoot(VornaEngine::Transform* transform);
    static VornaEngine::Rigidbody2D* FindBodyRoot2D(VornaEngine::Transform* transform);
    static void ChangeSelection(GameObject* target, InputScheme scheme);
    static void Dispatch(GameObject* target, const char* name, dorvan::Object* argument);
    static void ResetShared();

    void PollTouches();
    void PollMouse();
    void PollKeysAndController();
    void HandlePressAndDrag(bool pressed, bool released);
    void SetTooltipVisible(bool visible);
    static int32_t ReadDirection(KeyCode up, KeyCode down);
    static int32_t ReadDirection(KeyCode up, KeyCode up2, KeyCode down, KeyCode down2);
    static int32_t ReadDirection(dorvan::String* axis);

    // The end-of-frame selection step, run by the coroutine this camera started.
    void ApplySelection();

private:
    static void EnsureShared();
    static bool RaycastThrough(UICamera* eventCamera, Vector3 screenPoint);
    static bool PassesFilter(GameObject* target, Vector3 worldPoint);
    static void CollectCandidate(GameObject* target, const VornaEngine::RaycastHit* hit, Vector3 point);
    static bool TakeBestCandidate();
    void HideTooltip();
    void SetHoverTarget(GameObject* target, bool hovered);
    static void NotifyKey(GameObject* target, KeyCode key);
};

// The end-of-frame selection step as a coroutine: waits for the end of the frame, then applies the pending
// selection on the camera that started it.
class UICameraSelectionStep : public dorvan::Object
{
    DORVAN_CLASS(UICameraSelectionStep)
public:
    UICamera* m_Camera;
    dorvan::Object* m_Current;
    int32_t m_State;  // 0 before the wait, 1 waiting, -1 done

    static UICameraSelectionStep* New(UICamera* camera);
    bool MoveNext();
    dorvan::Object* GetCurrent() { return m_Current; }
    void Reset() { m_State = 0; }
    void Dispose() { m_State = -1; }
};

// One pointer: a mouse button, a touch id or the controller.
class UICameraInputSource : public dorvan::Object
{
    DORVAN_CLASS(UICameraInputSource)
public:
    using Vector2 = VornaEngine::Vector2;
    using GameObject = VornaEngine::GameObject;

    Vector2 position;
    Vector2 lastPosition;
    Vector2 delta;
    Vector2 totalDelta;
    VornaEngine::Camera* pressCamera;
    GameObject* previousTarget;
    GameObject* currentTarget;
    GameObject* pressTarget;
    GameObject* dragTarget;
    float pressTime;
    float lastClickTime;
    UICamera::ClickMode clickMode;
    bool isNew;
    bool pressActive;
    bool dragActive;
    int32_t id;  // the key of a touch source

    void Ctor();
    static UICameraInputSource* New();
    // The pointer is over the kit's interface: a target that is not the fallback, under a root scaler.
    bool GetIsOverInterface();
};
}  // namespace Kiru

DORVAN_DECLARE_ENUM(Kiru::UICamera::HitMode)
DORVAN_DECLARE_ENUM(Kiru::UICamera::InputScheme)
DORVAN_DECLARE_ENUM(Kiru::UICamera::ClickMode)
