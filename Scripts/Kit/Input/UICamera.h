#pragma once

// The kit's event system. One UICamera sits on each camera whose widgets or world objects react to the
// pointer. Each frame the primary one (the first enabled one in eventCameras, highest camera depth first)
// polls the touches and the mouse, finds the object under each pointer through every event camera, runs the
// press, drag and click machine per pointer and tells the objects by named notifications (sent without
// requiring a receiver, with a copy to the global listener).

#include "Scripts/Engine/Math/Vector.h"
#include "Scripts/Engine/Objects/EngineObject.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Physics/PhysicsObjects.h"
#include "Scripts/Engine/Rendering/Camera.h"

namespace Kiru
{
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
    int32_t clickMode;
    bool isNew;
    bool pressActive;
    bool dragActive;
    int32_t id;  // the key of a touch source

    void Ctor();
    static UICameraInputSource* New();
};

class UICamera : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UICamera)
public:
    using Vector2 = VornaEngine::Vector2;
    using Vector3 = VornaEngine::Vector3;
    using GameObject = VornaEngine::GameObject;
    using Camera = VornaEngine::Camera;
    using InputSource = UICameraInputSource;

    // UICamera.HitMode
    static constexpr int32_t kWorld3D = 0;
    static constexpr int32_t kWidgets3D = 1;
    static constexpr int32_t kWorld2D = 2;
    static constexpr int32_t kWidgets2D = 3;
    // UICamera.InputScheme
    static constexpr int32_t kSchemeMouse = 0;
    static constexpr int32_t kSchemeTouch = 1;
    static constexpr int32_t kSchemeController = 2;
    // UICamera.ClickMode
    static constexpr int32_t kClickNever = 0;
    static constexpr int32_t kClickAlways = 1;
    static constexpr int32_t kClickUnlessMoved = 2;

    static constexpr float kDoubleClickTime = 0.35f;

    // Settings.
    int32_t hitMode;
    int32_t eventLayers;
    bool acceptMouse;
    bool acceptTouch;
    bool multiTouch;
    bool acceptKeyboard;
    bool acceptController;
    float mouseDragDistance;
    float mouseClickDistance;
    float touchDragDistance;
    float touchClickDistance;
    float rayLength;

    Camera* m_CachedCamera;
    // Time before which an unmoving mouse is not raycast again.
    float nextMouseRaycast;

    // Shared state.
    static dorvan::List<UICamera*>* eventCameras;
    static dorvan::List<InputSource*>* s_Touches;
    static dorvan::Array<InputSource*>* s_Mouse;
    static InputSource* s_Controller;
    static UICamera* currentHandler;
    static Camera* raycastCamera;
    static int32_t inputScheme;
    static int32_t currentSourceId;
    static int32_t currentKeyCode;
    static InputSource* currentSource;
    static GameObject* globalListener;
    static GameObject* fallbackTarget;
    static GameObject* hitObject;
    static GameObject* mouseHoverTarget;
    static GameObject* s_Selection;
    static GameObject* s_PendingSelection;
    static bool s_SelectionPending;
    static int32_t s_PendingScheme;
    static Vector2 lastPointerPosition;
    static Vector3 lastHitPoint;
    static bool dragInProgress;
    static bool s_Notifying;
    // The platform the defaults follow; -1 reads the application's. Tests set it.
    static int32_t s_PlatformOverride;

    void Ctor();
    Camera* GetCachedCamera();
    void Awake();
    void OnEnable();
    void OnDisable();
    void Update();
    void LateUpdate();
    void OnApplicationPause(bool paused);

    static int32_t Platform();
    static int32_t CompareByDepth(UICamera* a, UICamera* b);
    static UICamera* GetMainCamera();
    // The object under the screen point through every event camera, highest depth first, into hitObject.
    static bool Raycast(Vector3 screenPoint);
    // The widget raycast depth of an object for hit ordering, and whether its panels show the point.
    static bool IsVisible(Vector3 worldPoint, GameObject* target);
    static void Notify(GameObject* target, const char* name, dorvan::Object* argument);
    static GameObject* GetSelection() { return s_Selection; }
    static void SetSelection(GameObject* target, int32_t scheme);
    static InputSource* GetTouchSource(int32_t id, bool create);
    static void RemoveTouchSource(int32_t id);
    static int32_t GetTouchSourceCount() { return s_Touches == nullptr ? 0 : s_Touches->Count(); }
    static void ResetShared();

    void PollTouches();
    void PollMouse();
    void HandlePressAndDrag(bool pressed, bool released);

private:
    void ApplyPendingSelection();
    static void EnsureShared();
    static bool RaycastThrough(UICamera* eventCamera, Vector3 screenPoint);
};
}  // namespace Kiru
