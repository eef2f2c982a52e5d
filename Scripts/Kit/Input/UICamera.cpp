/*
 * Polls touches, mouse, keys and controller each frame and turns them into press, drag, click,
 * hover, scroll, selection and tooltip events. Enabled cameras sit in one list sorted by depth;
 * the primary one polls, and Raycast walks the list to find the object under the pointer.
 * PollTouches, PollMouse and PollKeysAndController fill an input source and hand it to
 * HandlePressAndDrag, which compares it with its earlier targets. An event usually calls a static
 * delegate and then reaches its target by name through Dispatch. The camera list and the sources
 * are static and built by EnsureShared, which must run before they are used.
 */
#include "Scripts/Kit/Input/UICamera.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Application/Application.h"
#include "Scripts/Engine/Assets/Resources.h"
#include "Scripts/Engine/Coroutines/YieldInstructions.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/Kit/Drawing/KiruDebugOverlay.h"
#include "Scripts/Kit/Drawing/UIPanel.h"
#include "Scripts/Kit/Elements/UIElement.h"
#include "Scripts/Kit/Elements/UIRectBase.h"
#include "Scripts/Kit/KitAssembly.h"
#include "Scripts/Kit/Tools/EndOfFrameStep.h"
#include "Scripts/Kit/Tools/KiruTools.h"
#include "Scripts/Kit/Tools/RealTime.h"
#include "Scripts/Kit/UI/UIInput.h"
#include "Scripts/Kit/UI/UIRootScaler.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace Kiru
{
using VornaEngine::Vector2;
using VornaEngine::Vector3;

// Kept in descending camera depth, so the first entry is the topmost camera. Null until
// EnsureShared has run, which the static lookups below allow for.
dorvan::List<UICamera*>* UICamera::eventCameras = nullptr;
UICamera::KeyQuery* UICamera::keyDownQuery = nullptr;
UICamera::KeyQuery* UICamera::keyUpQuery = nullptr;
UICamera::KeyQuery* UICamera::keyHeldQuery = nullptr;
UICamera::AxisQuery* UICamera::axisQuery = nullptr;
bool UICamera::tooltipsEnabled = true;
Vector2 UICamera::lastPointerPosition;
Vector3 UICamera::lastHitPoint;
VornaEngine::RaycastHit UICamera::lastHit;
// Set while Update polls or ApplySelection notifies the new selection, and null again afterwards.
UICamera* UICamera::currentHandler = nullptr;
VornaEngine::Camera* UICamera::raycastCamera = nullptr;
UICamera::InputScheme UICamera::inputScheme = UICamera::InputScheme::Mouse;
// A finger id for touches (1 when multiTouch is off), -1, -2 or -3 for mouse buttons 0, 1 and 2,
// or kControllerSourceId for keys and controller.
int32_t UICamera::currentSourceId = -1;
VornaEngine::KeyCode UICamera::currentKeyCode = 0;
// The source being handled. The poll methods clear it when they finish, so code running outside an
// event must expect null.
UICameraInputSource* UICamera::currentSource = nullptr;
bool UICamera::textInputFocused = false;
VornaEngine::GameObject* UICamera::globalListener = nullptr;
VornaEngine::GameObject* UICamera::fallbackTarget = nullptr;
// Result of the last raycast. A poll that hits nothing puts fallbackTarget here, or globalListener
// when there is no fallback either.
VornaEngine::GameObject* UICamera::hitObject = nullptr;
// Receives scrolling and tooltips. Set when hovering begins and again on a release, cleared when
// the mouse leaves the object.
VornaEngine::GameObject* UICamera::mouseHoverTarget = nullptr;
bool UICamera::dragInProgress = false;
UICamera::TargetEvent* UICamera::onClick = nullptr;
UICamera::TargetEvent* UICamera::onDoubleClicked = nullptr;
UICamera::TargetFlagEvent* UICamera::onHover = nullptr;
UICamera::TargetFlagEvent* UICamera::onPressChange = nullptr;
UICamera::TargetFlagEvent* UICamera::onSelectChange = nullptr;
UICamera::TargetFloatEvent* UICamera::onScrolled = nullptr;
UICamera::TargetVectorEvent* UICamera::onDragMove = nullptr;
UICamera::TargetEvent* UICamera::onDragStart = nullptr;
UICamera::TargetPairEvent* UICamera::onDragOver = nullptr;
UICamera::TargetPairEvent* UICamera::onDragOut = nullptr;
UICamera::TargetEvent* UICamera::onDragEnd = nullptr;
UICamera::TargetPairEvent* UICamera::onDropped = nullptr;
UICamera::TargetKeyEvent* UICamera::onKeyPressed = nullptr;
UICamera::TargetFlagEvent* UICamera::onTooltipChange = nullptr;
UICamera::MoveEvent* UICamera::onMouseMoved = nullptr;
UICamera::PlainEvent* UICamera::onScreenSizeChanged = nullptr;
UICamera::PlainEvent* UICamera::onExtraInput = nullptr;
VornaEngine::GameObject* UICamera::s_Selection = nullptr;
// Null is a valid request here, to select nothing, so s_SelectionPending and not this pointer
// tells whether a change is queued.
VornaEngine::GameObject* UICamera::s_PendingSelection = nullptr;
bool UICamera::s_SelectionPending = false;
UICamera::InputScheme UICamera::s_PendingScheme = UICamera::InputScheme::Controller;
dorvan::List<UICameraInputSource*>* UICamera::s_Touches = nullptr;
dorvan::Array<UICameraInputSource*>* UICamera::s_Mouse = nullptr;
UICameraInputSource* UICamera::s_Controller = nullptr;
float UICamera::s_NextAxisRepeat = 0.0f;
int32_t UICamera::s_LastScreenWidth = 0;
int32_t UICamera::s_LastScreenHeight = 0;
// Scratch list shared by the raycasts; TakeBestCandidate leaves it empty for the next one.
BufferList<UICameraHitCandidate>* UICamera::s_Candidates = nullptr;
bool UICamera::s_Notifying = false;
// Negative means no override, and Platform then asks the engine.
int32_t UICamera::s_PlatformOverride = -1;

namespace
{
// Targets are held in static and source fields across frames and can be destroyed meanwhile, so
// this test is used where a pointer is about to be relied on. A null pointer passes through
// dynamic_cast as null.
bool UICameraAlive(dorvan::Object* object)
{
    return VornaEngine::Object::IsAlive(dynamic_cast<VornaEngine::Object*>(object));
}

float UICameraNow()
{
    return RealTime::GetTime();
}

bool UICameraKeyDown(VornaEngine::KeyCode key)
{
    return VornaEngine::Input::GetKeyDownInt(key);
}

bool UICameraKeyUp(VornaEngine::KeyCode key)
{
    return VornaEngine::Input::GetKeyUpInt(key);
}

bool UICameraKeyHeld(VornaEngine::KeyCode key)
{
    return VornaEngine::Input::GetKeyInt(key);
}

float UICameraAxis(dorvan::String* name)
{
    return VornaEngine::Input::GetAxis(name);
}

// Polling uses these wrappers and not the engine readers above, so a delegate installed by a game
// takes effect. A missing delegate counts as a key that is not pressed.
bool UICameraKeyDownQuery(VornaEngine::KeyCode key)
{
    return UICamera::keyDownQuery != nullptr && UICamera::keyDownQuery->Invoke(key);
}

bool UICameraKeyUpQuery(VornaEngine::KeyCode key)
{
    return UICamera::keyUpQuery != nullptr && UICamera::keyUpQuery->Invoke(key);
}

bool UICameraKeyHeldQuery(VornaEngine::KeyCode key)
{
    return UICamera::keyHeldQuery != nullptr && UICamera::keyHeldQuery->Invoke(key);
}

bool UICameraHasName(dorvan::String* name)
{
    return name != nullptr && name->Length() > 0;
}

// The delegate of an event runs first, even without a target; the notification follows.
void UICameraTargetEvent(UICamera::TargetEvent* handler, VornaEngine::GameObject* target, const char* name)
{
    if (handler != nullptr)
        handler->Invoke(target);
    UICamera::Dispatch(target, name, nullptr);
}

void UICameraFlagEvent(UICamera::TargetFlagEvent* handler, VornaEngine::GameObject* target, const char* name, bool value)
{
    if (handler != nullptr)
        handler->Invoke(target, value);
    // Dispatch carries its argument as an object, so the flag is boxed for the message while the
    // delegate gets the plain value.
    UICamera::Dispatch(target, name, dorvan::BoxValue(value));
}

// A pair event: the delegate gets (first, dragged); the notification goes to target with the dragged object.
void UICameraPairEvent(UICamera::TargetPairEvent* handler, VornaEngine::GameObject* first, VornaEngine::GameObject* target,
                       VornaEngine::GameObject* dragged, const char* name)
{
    if (handler != nullptr)
        handler->Invoke(first, dragged);
    UICamera::Dispatch(target, name, dragged);
}
}  // namespace

void UICameraInputSource::Ctor()
{
    clickMode = UICamera::ClickMode::Always;
    // Makes the first poll of a finger count as a press even if its Began phase was never seen.
    isNew = true;
}

UICameraInputSource* UICameraInputSource::New()
{
    UICameraInputSource* source = dorvan::New<UICameraInputSource>();
    source->Ctor();
    return source;
}

// The fallback is ruled out because Start can take it from the UIRootScaler's own object, and a
// pointer over nothing must not count as being over the interface.
bool UICameraInputSource::GetIsOverInterface()
{
    return UICameraAlive(currentTarget) && currentTarget != UICamera::fallbackTarget &&
           KiruTools::FindInParents<UIRootScaler>(currentTarget) != nullptr;
}

void UICamera::Ctor()
{
    hitMode = HitMode::Widgets3D;
    // All 32 bits set, so the camera's culling mask alone limits the layers.
    eventLayers = -1;
    showDebug = false;
    acceptMouse = true;
    acceptTouch = true;
    multiTouch = true;
    acceptKeyboard = true;
    acceptController = true;
    keepTooltipWhileMoving = true;
    tooltipWait = 1.0f;
    // Distances are in the units of the pointer position. Touch allows ten times the mouse's drag
    // distance, 40 against 4, before a press becomes a drag.
    mouseDragDistance = 4.0f;
    mouseClickDistance = 10.0f;
    touchDragDistance = 40.0f;
    touchClickDistance = 40.0f;
    // Any value not above zero makes RaycastThrough use the camera's clip range instead.
    rayLength = -1.0f;
    scrollAxis = dorvan::NewStringUtf8("Mouse ScrollWheel");
    verticalAxis = dorvan::NewStringUtf8("Vertical");
    horizontalAxis = dorvan::NewStringUtf8("Horizontal");
    submitKey = kKeyReturn;
    submitKeyAlt = kKeyJoystickButton0;
    cancelKey = kKeyEscape;
    cancelKeyAlt = kKeyJoystickButton1;
    tooltipDueTime = 0.0f;
    nextMouseRaycast = 0.0f;
}

// Creates just what is missing, so repeated calls change nothing. Static methods call it too,
// because they may run before any camera has awakened.
void UICamera::EnsureShared()
{
    if (eventCameras == nullptr)
        eventCameras = dorvan::List<UICamera*>::New();
    if (s_Touches == nullptr)
        s_Touches = dorvan::List<InputSource*>::New();
    // One source per button, since each button can hold a press and a drag of its own while the
    // three share position and target.
    if (s_Mouse == nullptr)
    {
        s_Mouse = dorvan::NewArrayOf<InputSource*>(3);
        for (int32_t b = 0; b < 3; ++b)
            s_Mouse->Data()[b] = InputSource::New();
    }
    if (s_Controller == nullptr)
        s_Controller = InputSource::New();
    if (s_Candidates == nullptr)
        s_Candidates = BufferList<HitCandidate>::New();
    // The engine's key and axis readers, until a game replaces them.
    if (keyDownQuery == nullptr)
        keyDownQuery = KeyQuery::Bind<&UICameraKeyDown>();
    if (keyUpQuery == nullptr)
        keyUpQuery = KeyQuery::Bind<&UICameraKeyUp>();
    if (keyHeldQuery == nullptr)
        keyHeldQuery = KeyQuery::Bind<&UICameraKeyHeld>();
    if (axisQuery == nullptr)
        axisQuery = AxisQuery::Bind<&UICameraAxis>();
}

// Puts the static state back to its starting values; the next EnsureShared builds new sources and
// binds the engine's readers again. Instance fields and s_PlatformOverride are not touched. A
// static field added to the class needs a line here, or its value carries over.
void UICamera::ResetShared()
{
    eventCameras = nullptr;
    keyDownQuery = nullptr;
    keyUpQuery = nullptr;
    keyHeldQuery = nullptr;
    axisQuery = nullptr;
    tooltipsEnabled = true;
    lastPointerPosition = Vector2();
    lastHitPoint = Vector3();
    lastHit = VornaEngine::RaycastHit();
    currentHandler = nullptr;
    raycastCamera = nullptr;
    inputScheme = InputScheme::Mouse;
    currentSourceId = -1;
    currentKeyCode = 0;
    currentSource = nullptr;
    textInputFocused = false;
    globalListener = nullptr;
    fallbackTarget = nullptr;
    hitObject = nullptr;
    mouseHoverTarget = nullptr;
    dragInProgress = false;
    onClick = nullptr;
    onDoubleClicked = nullptr;
    onHover = nullptr;
    onPressChange = nullptr;
    onSelectChange = nullptr;
    onScrolled = nullptr;
    onDragMove = nullptr;
    onDragStart = nullptr;
    onDragOver = nullptr;
    onDragOut = nullptr;
    onDragEnd = nullptr;
    onDropped = nullptr;
    onKeyPressed = nullptr;
    onTooltipChange = nullptr;
    onMouseMoved = nullptr;
    onScreenSizeChanged = nullptr;
    onExtraInput = nullptr;
    s_Selection = nullptr;
    s_PendingSelection = nullptr;
    s_SelectionPending = false;
    s_PendingScheme = InputScheme::Controller;
    s_Touches = nullptr;
    s_Mouse = nullptr;
    s_Controller = nullptr;
    s_NextAxisRepeat = 0.0f;
    s_LastScreenWidth = 0;
    s_LastScreenHeight = 0;
    s_Candidates = nullptr;
    s_Notifying = false;
}

int32_t UICamera::Platform()
{
    return s_PlatformOverride >= 0 ? s_PlatformOverride : VornaEngine::Application::GetPlatform();
}

// Looked up on first use and then kept. While no Camera is found the field stays null and the
// lookup is repeated on the next call.
VornaEngine::Camera* UICamera::GetCachedCamera()
{
    if (m_CachedCamera == nullptr)
        m_CachedCamera = GetGameObject()->GetComponent<Camera>();
    return m_CachedCamera;
}

// Prepares the shared state before OnEnable adds the camera to the list, and overrides the accept
// flags set on the component where the platform demands it.
void UICamera::Awake()
{
    EnsureShared();
    s_LastScreenWidth = VornaEngine::Screen::GetWidth();
    s_LastScreenHeight = VornaEngine::Screen::GetHeight();
    const int32_t platform = Platform();
    // acceptMouse is left as it was set: PollTouches falls back to the mouse when no finger is
    // down.
    if (platform == VornaEngine::Application::kPlatformIPhonePlayer || platform == 11 || platform == 21 || platform == 22)
    {
        // The game is played by touch: on the phone the keys and the controller are not polled.
        acceptTouch = true;
        if (platform == VornaEngine::Application::kPlatformIPhonePlayer)
        {
            acceptKeyboard = false;
            acceptController = false;
        }
    }
    else if (platform == 9 || platform == 10)
    {
        // The controller is the sole input here, whatever the component was set up with.
        acceptMouse = false;
        acceptTouch = false;
        acceptKeyboard = false;
        acceptController = true;
    }
    const Vector3 mouse = VornaEngine::Input::GetMousePosition();
    const Vector2 at(mouse.x, mouse.y);
    // Starting from the real pointer position keeps the first poll from seeing a jump: with the
    // pointer at (500, 300) and a source at (0, 0), the first delta would be (500, 300).
    s_Mouse->Data()[0]->position = at;
    for (int32_t b = 1; b < 3; ++b)
    {
        s_Mouse->Data()[b]->position = at;
        s_Mouse->Data()[b]->lastPosition = at;
    }
    lastPointerPosition = at;
}

// Reversed on purpose so that greater depth sorts first: for depths 0 and 5 the result is 1, which
// puts the camera of depth 5 ahead. A component without a Camera counts as depth 0.
int32_t UICamera::CompareByDepth(UICamera* a, UICamera* b)
{
    const float da = a->GetCachedCamera() != nullptr ? a->GetCachedCamera()->GetDepth() : 0.0f;
    const float db = b->GetCachedCamera() != nullptr ? b->GetCachedCamera()->GetDepth() : 0.0f;
    return da < db ? 1 : (da > db ? -1 : 0);
}

void UICamera::OnEnable()
{
    EnsureShared();
    // Appended, then the whole list sorted again: a camera whose depth changed since it was enabled
    // takes its place again. Cameras of one depth keep their order.
    eventCameras->Add(this);
    // stable_sort wants a strict "comes before" test, so equal depths (result 0) must answer
    // false.
    std::stable_sort(eventCameras->begin(), eventCameras->end(),
                     [](UICamera* a, UICamera* b) { return CompareByDepth(a, b) < 0; });
}

// The list may be null after ResetShared. Removing one entry leaves the others in order, so no new
// sort is needed.
void UICamera::OnDisable()
{
    if (eventCameras == nullptr)
        return;
    for (int32_t i = 0; i < eventCameras->Count(); ++i)
    {
        if (eventCameras->Get(i) == this)
        {
            eventCameras->RemoveAt(i);
            break;
        }
    }
}

void UICamera::Start()
{
    Camera* camera = GetCachedCamera();
    // Widgets sort back to front by depth along the view axis, not by distance from the eye.
    constexpr int32_t kOrthographicSort = 2;
    if (hitMode != HitMode::World3D && camera != nullptr && camera->GetTransparencySortMode() != kOrthographicSort)
        camera->SetTransparencySortMode(kOrthographicSort);
    if (VornaEngine::Application::GetIsPlaying())
    {
        // The first camera to start picks the target of touches that hit nothing, for every camera.
        if (!UICameraAlive(fallbackTarget))
        {
            // Preference order: the object of the UIRootScaler above this camera, else the
            // camera's parent, else the camera's own object. One of them exists, so a miss has a
            // receiver.
            UIRootScaler* root = KiruTools::FindInParents<UIRootScaler>(GetGameObject());
            if (root != nullptr)
                fallbackTarget = root->GetGameObject();
            else
            {
                VornaEngine::Transform* transform = GetTransform();
                VornaEngine::Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
                fallbackTarget = parent != nullptr ? parent->GetGameObject() : GetGameObject();
            }
        }
        // The engine itself sends no pointer events through an event camera.
        if (camera != nullptr)
            camera->SetEventMask(0);
    }
    // The debug flag is shared, so the primary camera's setting decides it.
    if (GetIsPrimary())
        KiruDebugOverlay::SetDebugRaycast(showDebug);
}

// The list is sorted by depth, so the first live and active entry is the topmost usable camera.
// Disabling that camera makes the next one primary without further work.
UICamera* UICamera::GetPrimaryEventCamera()
{
    if (eventCameras == nullptr)
        return nullptr;
    for (int32_t i = 0; i < eventCameras->Count(); ++i)
    {
        UICamera* camera = eventCameras->Get(i);
        if (UICameraAlive(camera) && KiruTools::GetActive(camera))
            return camera;
    }
    return nullptr;
}

VornaEngine::Camera* UICamera::GetPrimaryCamera()
{
    UICamera* primary = GetPrimaryEventCamera();
    return primary != nullptr ? primary->GetCachedCamera() : nullptr;
}

// Meaningful during an event, while a source is current; otherwise the result is a default ray and
// not an error.
VornaEngine::Ray UICamera::GetPointerRay()
{
    if (!UICameraAlive(raycastCamera) || currentSource == nullptr)
        return VornaEngine::Ray();
    return raycastCamera->ScreenPointToRay(Vector3(currentSource->position.x, currentSource->position.y, 0.0f));
}

// Inside an event the answer comes from the current source. Between events it falls back to the
// object found by the last raycast, under the same rules as GetIsOverInterface.
bool UICamera::GetPointerOverInterface()
{
    if (currentSource != nullptr)
        return currentSource->GetIsOverInterface();
    return UICameraAlive(hitObject) && hitObject != fallbackTarget &&
           KiruTools::FindInParents<UIRootScaler>(hitObject) != nullptr;
}

// Compares with the object each source is holding. A null target matches any source that holds
// nothing, so callers should pass a real object.
bool UICamera::IsPressTarget(GameObject* target)
{
    EnsureShared();
    for (int32_t b = 0; b < 3; ++b)
        if (s_Mouse->Data()[b]->pressTarget == target)
            return true;
    for (int32_t i = 0; i < s_Touches->Count(); ++i)
        if (s_Touches->Get(i)->pressTarget == target)
            return true;
    return s_Controller->pressTarget == target;
}

// Counts sources and not objects: two fingers holding one object count as two, and each mouse
// button counts on its own.
int32_t UICamera::GetPressedSourceCount()
{
    EnsureShared();
    int32_t count = 0;
    for (int32_t i = 0; i < s_Touches->Count(); ++i)
        count += s_Touches->Get(i)->pressTarget != nullptr ? 1 : 0;
    for (int32_t b = 0; b < 3; ++b)
        count += s_Mouse->Data()[b]->pressTarget != nullptr ? 1 : 0;
    return count + (s_Controller->pressTarget != nullptr ? 1 : 0);
}

// dragTarget is set at the press, so a source is counted from then on, before it has moved the
// drag distance.
int32_t UICamera::GetDraggingSourceCount()
{
    EnsureShared();
    int32_t count = 0;
    for (int32_t i = 0; i < s_Touches->Count(); ++i)
        count += s_Touches->Get(i)->dragTarget != nullptr ? 1 : 0;
    for (int32_t b = 0; b < 3; ++b)
        count += s_Mouse->Data()[b]->dragTarget != nullptr ? 1 : 0;
    return count + (s_Controller->dragTarget != nullptr ? 1 : 0);
}

// The meaning of focus follows the last kind of input: the object under the mouse, or the
// selection for keys and controller. Under touch nothing has focus.
bool UICamera::IsFocusTarget(GameObject* target)
{
    switch (inputScheme)
    {
    case InputScheme::Mouse:
        return target == hitObject;
    case InputScheme::Controller:
        return target == s_Selection;
    default:
        return false;
    }
}

UICamera* UICamera::FindCameraForLayer(int32_t layer)
{
    // Outside 0 to 31 the shift below would be undefined, so such a layer finds no camera.
    if (eventCameras == nullptr || layer < 0 || layer > 31)
        return nullptr;
    // Shifted as unsigned so that layer 31 does not overflow a signed value; layer 5 gives 1 << 5
    // = 32, the bit tested in the culling mask. The list order means the topmost matching camera
    // wins.
    const int32_t bit = static_cast<int32_t>(1u << layer);
    for (int32_t i = 0; i < eventCameras->Count(); ++i)
    {
        UICamera* camera = eventCameras->Get(i);
        if (!UICameraAlive(camera))
            continue;
        Camera* cached = camera->GetCachedCamera();
        if (UICameraAlive(cached) && (cached->GetCullingMask() & bit) != 0)
            return camera;
    }
    return nullptr;
}

UICameraInputSource* UICamera::GetMouseSource(int32_t button)
{
    EnsureShared();
    // Raises for a bad index, so a wrong button fails here and not as a read past the array.
    if (button < 0 || button > 2)
        dorvan::RaiseArgumentOutOfRange("button");
    return s_Mouse->Data()[button];
}

UICameraInputSource* UICamera::FindTouchSource(int32_t id)
{
    if (s_Touches == nullptr)
        return nullptr;
    for (int32_t i = 0; i < s_Touches->Count(); ++i)
        if (s_Touches->Get(i)->id == id)
            return s_Touches->Get(i);
    return nullptr;
}

// Finds a source by the id that currentSourceId reports, and creates one for a finger not seen
// before. The new source carries isNew, which PollTouches reads as a press.
UICameraInputSource* UICamera::GetTouchSource(int32_t id)
{
    // Negative ids map back to mouse buttons: -1 gives 0, -2 gives 1, -3 gives 2. From -4
    // downwards GetMouseSource raises.
    if (id < 0)
        return GetMouseSource(-id - 1);
    EnsureShared();
    if (InputSource* found = FindTouchSource(id))
        return found;
    InputSource* source = InputSource::New();
    source->id = id;
    source->pressTime = UICameraNow();
    s_Touches->Add(source);
    return source;
}

// An unknown id is ignored. Once removed, the same finger id gets a fresh source on its next use,
// with no targets or click time from before.
void UICamera::RemoveTouchSource(int32_t id)
{
    if (s_Touches == nullptr)
        return;
    for (int32_t i = 0; i < s_Touches->Count(); ++i)
    {
        if (s_Touches->Get(i)->id == id)
        {
            s_Touches->RemoveAt(i);
            return;
        }
    }
}

UICameraInputSource* UICamera::GetControllerSource()
{
    EnsureShared();
    return s_Controller;
}

// The point has to be visible in the nearest panel and in each panel above it, because a parent
// may clip what its child would show. An object under no panel is never clipped.
bool UICamera::IsUnclipped(Vector3 worldPoint, GameObject* target)
{
    UIPanel* panel = KiruTools::FindInParents<UIPanel>(target);
    while (panel != nullptr)
    {
        if (!panel->IsVisible(worldPoint))
            return false;
        panel = panel->GetParentPanel();
    }
    return true;
}

// Walks up from the object itself to the nearest physics body, so that a hit on one of several
// colliders is credited to the body they belong to. Null means the hit object stays the target.
VornaEngine::Rigidbody* UICamera::FindBodyRoot(VornaEngine::Transform* transform)
{
    for (; transform != nullptr; transform = transform->GetParent())
    {
        VornaEngine::GameObject* owner = transform->GetGameObject();
        // Tested before the body on the same object: reaching a panel means the hit lies in the
        // interface, where each widget stays its own target.
        if (UICameraAlive(owner->GetComponent<UIPanel>()))
            return nullptr;
        VornaEngine::Rigidbody* body = owner->GetComponent<VornaEngine::Rigidbody>();
        if (UICameraAlive(body))
            return body;
    }
    return nullptr;
}

// The same walk and the same panel rule for 2D bodies.
VornaEngine::Rigidbody2D* UICamera::FindBodyRoot2D(VornaEngine::Transform* transform)
{
    for (; transform != nullptr; transform = transform->GetParent())
    {
        VornaEngine::GameObject* owner = transform->GetGameObject();
        if (UICameraAlive(owner->GetComponent<UIPanel>()))
            return nullptr;
        VornaEngine::Rigidbody2D* body = owner->GetComponent<VornaEngine::Rigidbody2D>();
        if (UICameraAlive(body))
            return body;
    }
    return nullptr;
}

// Decides whether an object that was hit may take input. A widget on the object itself settles the
// matter alone, through its visibility and its optional filter.
bool UICamera::PassesFilter(GameObject* target, Vector3 worldPoint)
{
    UIElement* widget = target->GetComponent<UIElement>();
    if (UICameraAlive(widget))
    {
        if (!widget->GetIsVisible())
            return false;
        return widget->hitFilter == nullptr || widget->hitFilter->Invoke(worldPoint);
    }
    // Without a widget of its own the object fades with the nearest rectangle above it.
    UIRectBase* rect = KiruTools::FindInParents<UIRectBase>(target);
    // Below an alpha of 0.001 the object counts as invisible; with no rectangle above it there is
    // nothing to fade it.
    return rect == nullptr || rect->finalAlpha >= 0.001f;
}

// Adds one hit to the shared list for TakeBestCandidate. The 2D modes pass a null hit, which
// leaves the candidate's hit record empty.
void UICamera::CollectCandidate(GameObject* target, const VornaEngine::RaycastHit* hit, Vector3 point)
{
    if (!PassesFilter(target, point))
        return;
    const int32_t depth = KiruTools::CalculateRaycastDepth(target);
    // Children that are widgets, none of them enabled: nothing to hit here.
    if (depth == INT_MAX)
        return;
    HitCandidate candidate{};
    candidate.depth = depth;
    if (hit != nullptr)
        candidate.hit = *hit;
    candidate.point = point;
    candidate.target = target;
    s_Candidates->Add(candidate);
}

// Picks the topmost unclipped candidate and publishes it in the static hit fields. Depths 3, 7, 5,
// 7 sort to 7, 7, 5, 3, with the earlier 7 still in front because the comparison is strict.
bool UICamera::TakeBestCandidate()
{
    // Highest depth first; an insertion sort keeps equal depths in the physics order.
    HitCandidate* items = s_Candidates->items != nullptr ? s_Candidates->items->Data() : nullptr;
    const int32_t count = s_Candidates->count;
    for (int32_t i = 1; i < count; ++i)
    {
        HitCandidate moving = items[i];
        int32_t j = i;
        for (; j > 0 && items[j - 1].depth < moving.depth; --j)
            items[j] = items[j - 1];
        items[j] = moving;
    }
    bool found = false;
    for (int32_t i = 0; i < count && !found; ++i)
    {
        // Clipping is tested after sorting, so the panel chain is walked just until the first
        // candidate that passes.
        if (!IsUnclipped(items[i].point, items[i].target))
            continue;
        // Candidates from the 2D modes have no collider in this record, so they leave lastHit as
        // it was.
        if (items[i].hit.m_Collider != nullptr)
            lastHit = items[i].hit;
        hitObject = items[i].target;
        lastHitPoint = items[i].point;
        found = true;
    }
    // Emptied whether or not something was found; leftovers would compete in the next raycast.
    s_Candidates->Clear();
    return found;
}

// Tests one camera in its own hit mode. On true, hitObject and lastHitPoint describe the hit; on
// false, Raycast goes on to the next camera.
bool UICamera::RaycastThrough(UICamera* eventCamera, Vector3 screenPoint)
{
    Camera* camera = eventCamera->GetCachedCamera();
    if (!UICameraAlive(camera))
        return false;
    // Stored before the outcome is known, so after a complete miss it names the last camera tried.
    raycastCamera = camera;
    // Only the camera's own part of the screen, its edges included.
    const Vector3 viewport = camera->ScreenToViewportPoint(screenPoint);
    // NaN fails every comparison, so without the explicit test such a point would pass the range
    // check.
    if (std::isnan(viewport.x) || std::isnan(viewport.y) || viewport.x < 0.0f || viewport.x > 1.0f ||
        viewport.y < 0.0f || viewport.y > 1.0f)
        return false;
    const VornaEngine::Ray ray = camera->ScreenPointToRay(screenPoint);
    // A layer must be both drawn by the camera and enabled for events.
    const int32_t mask = camera->GetCullingMask() & eventCamera->eventLayers;
    // With rayLength at -1, a near plane of 0.3 and a far plane of 1000, the ray reaches 999.7.
    const float distance =
        eventCamera->rayLength > 0.0f ? eventCamera->rayLength : camera->GetFarClipPlane() - camera->GetNearClipPlane();

    switch (eventCamera->hitMode)
    {
    case HitMode::World3D:
    {
        lastHit = VornaEngine::RaycastHit();
        if (!VornaEngine::Physics::Raycast(ray, lastHit, distance, mask) || lastHit.GetCollider() == nullptr)
            return false;
        lastHitPoint = lastHit.GetPoint();
        hitObject = lastHit.GetCollider()->GetGameObject();
        // The hit point stays on the collider that was struck while the target moves up to the
        // body that owns it.
        if (VornaEngine::Rigidbody* body = FindBodyRoot(hitObject->GetTransform()))
            hitObject = body->GetGameObject();
        return true;
    }
    case HitMode::Widgets3D:
    {
        // Read through the array base: the engine answers with its own array object.
        dorvan::ArrayBase* hits = VornaEngine::Physics::RaycastAll(ray, distance, mask);
        const size_t count = hits != nullptr ? hits->Length() : 0;
        if (count == 0)
            return false;
        auto hitAt = [hits](size_t i) -> const VornaEngine::RaycastHit& {
            return *static_cast<const VornaEngine::RaycastHit*>(hits->ElementAddress(i, sizeof(VornaEngine::RaycastHit)));
        };
        // A lone hit has nothing to be sorted against, so it is checked in place without using the
        // candidate list.
        if (count == 1)
        {
            const VornaEngine::RaycastHit& hit = hitAt(0);
            if (hit.GetCollider() == nullptr)
                return false;
            GameObject* target = hit.GetCollider()->GetGameObject();
            if (!PassesFilter(target, hit.GetPoint()) || !IsUnclipped(hit.GetPoint(), target))
                return false;
            lastHit = hit;
            lastHitPoint = hit.GetPoint();
            hitObject = target;
            return true;
        }
        for (size_t i = 0; i < count; ++i)
        {
            const VornaEngine::RaycastHit& hit = hitAt(i);
            if (hit.GetCollider() != nullptr)
                CollectCandidate(hit.GetCollider()->GetGameObject(), &hit, hit.GetPoint());
        }
        return TakeBestCandidate();
    }
    case HitMode::World2D:
    case HitMode::Widgets2D:
    {
        // 2D colliders are looked up by x and y alone, so the screen ray is first cut with the
        // plane z = 0. A ray that does not reach that plane hits nothing.
        const VornaEngine::Plane plane(Vector3(0.0f, 0.0f, -1.0f), 0.0f);
        float enter = 0.0f;
        if (!plane.Raycast(ray, enter))
            return false;
        const Vector3 point = ray.GetPoint(enter);
        const Vector2 flat(point.x, point.y);
        if (eventCamera->hitMode == HitMode::World2D)
        {
            VornaEngine::Collider2D* collider = VornaEngine::Physics2D::OverlapPoint(flat, mask);
            if (!UICameraAlive(collider))
                return false;
            lastHitPoint = point;
            hitObject = collider->GetGameObject();
            if (VornaEngine::Rigidbody2D* body = FindBodyRoot2D(hitObject->GetTransform()))
                hitObject = body->GetGameObject();
            return true;
        }
        lastHitPoint = point;
        dorvan::ArrayBase* colliders = VornaEngine::Physics2D::OverlapPointAll(flat, mask);
        const size_t count = colliders != nullptr ? colliders->Length() : 0;
        if (count == 0)
            return false;
        // The elements are pointers, so the stride is the size of a pointer, unlike the 3D
        // results, which are stored as whole records.
        auto colliderAt = [colliders](size_t i) {
            return *static_cast<VornaEngine::Collider2D* const*>(colliders->ElementAddress(i, sizeof(void*)));
        };
        if (count == 1)
        {
            VornaEngine::Collider2D* collider = colliderAt(0);
            if (!UICameraAlive(collider))
                return false;
            GameObject* target = collider->GetGameObject();
            if (!PassesFilter(target, point) || !IsUnclipped(point, target))
                return false;
            hitObject = target;
            return true;
        }
        for (size_t i = 0; i < count; ++i)
        {
            VornaEngine::Collider2D* collider = colliderAt(i);
            if (UICameraAlive(collider))
                CollectCandidate(collider->GetGameObject(), nullptr, point);
        }
        return TakeBestCandidate();
    }
    }
    return false;
}

// Asks the cameras from the top down and stops at the first hit, so an interface camera of greater
// depth hides what lies below it. hitObject is not cleared on a miss; the poll methods put the
// fallback there.
bool UICamera::Raycast(Vector3 screenPoint)
{
    if (eventCameras == nullptr)
        return false;
    EnsureShared();
    for (int32_t i = 0; i < eventCameras->Count(); ++i)
    {
        UICamera* eventCamera = eventCameras->Get(i);
        if (!UICameraAlive(eventCamera) || !KiruTools::GetActive(eventCamera))
            continue;
        if (RaycastThrough(eventCamera, screenPoint))
            return true;
    }
    return false;
}

// Sends a message to the target and a copy to the global listener. Delegates are invoked by the
// callers before this point, so they still run for a nested event whose message is dropped here.
void UICamera::Dispatch(GameObject* target, const char* name, dorvan::Object* argument)
{
    // A notification sent from inside a receiver of another one is dropped: receivers do not re-enter.
    if (s_Notifying)
        return;
    // Raised after the early return above, so a nested call that is dropped never builds the guard
    // object and cannot clear the outer call's flag.
    s_Notifying = true;
    // The flag is cleared however the receivers leave.
    struct Clear
    {
        ~Clear() { UICamera::s_Notifying = false; }
    } clear;
    // The global listener hears nothing either when the target is missing or inactive.
    if (!UICameraAlive(target) || !target->GetActiveInHierarchy())
        return;
    dorvan::String* method = dorvan::NewStringUtf8(name);
    target->SendMessage(method, argument, VornaEngine::SendMessageOptions::DontRequireReceiver);
    // Skipped when the listener is the target itself, which would otherwise get the message twice.
    if (UICameraAlive(globalListener) && globalListener != target)
        globalListener->SendMessage(method, argument, VornaEngine::SendMessageOptions::DontRequireReceiver);
}

// Queues a selection change and does not perform it. The delay lets a press and a following click
// in the same frame settle on one result; HandlePressAndDrag cancels the queued change when it
// selects directly.
void UICamera::ChangeSelection(GameObject* target, InputScheme scheme)
{
    if (s_SelectionPending)
    {
        // A second request before the frame ends only replaces the object.
        s_PendingSelection = target;
        // The scheme of the first request is kept, and the step already started will apply the new
        // object.
        return;
    }
    if (target == s_Selection)
        return;
    s_PendingSelection = target;
    s_PendingScheme = scheme;
    if (eventCameras == nullptr || eventCameras->Count() == 0)
        return;
    // The camera that renders the object applies the change once the frame is drawn; without one the change
    // waits for a later request that finds a camera.
    UICamera* camera = UICameraAlive(target) ? FindCameraForLayer(target->GetLayer()) : eventCameras->Get(0);
    if (!UICameraAlive(camera))
        return;
    // Raised before the step starts, so further requests take the branch at the top and a single
    // step is waiting at any time.
    s_SelectionPending = true;
    camera->StartCoroutine(UICameraSelectionStep::New(camera));
}

UICameraSelectionStep* UICameraSelectionStep::New(UICamera* camera)
{
    UICameraSelectionStep* step = dorvan::New<UICameraSelectionStep>();
    step->m_Camera = camera;
    return step;
}

// The camera can be destroyed between the request and the end of the frame, hence the check before
// it is used.
bool UICameraSelectionStep::MoveNext()
{
    return AdvanceEndOfFrameStep(*this, [this] {
        if (UICameraAlive(m_Camera))
            m_Camera->ApplySelection();
    });
}

// Tells the old selection first, then switches, then tells the new one. With no old selection the
// delegate still runs with null, while Dispatch drops the message.
void UICamera::ApplySelection()
{
    // Only a change still waiting is applied: a click that selected at once has cleared it.
    if (!s_SelectionPending)
        return;
    GameObject* old = s_Selection;
    if (onSelectChange != nullptr)
        onSelectChange->Invoke(old, false);
    Dispatch(old, "OnSelectChange", dorvan::BoxValue(false));
    // Read after the old object was notified: a receiver that asks for another object at that
    // moment only replaces s_PendingSelection, and its choice is the one taken here.
    GameObject* next = s_PendingSelection;
    s_Selection = next;
    s_PendingSelection = nullptr;
    // Cleared before the new object is notified, so a request made from that event queues a change
    // of its own.
    s_SelectionPending = false;
    if (next != nullptr)
    {
        // This runs outside Update, so the context that receivers read has to be set up here:
        // handler, camera and input scheme.
        currentHandler = this;
        raycastCamera = GetCachedCamera();
        inputScheme = s_PendingScheme;
        // Key navigation leaves W, A, S and D to an input field that takes the selection.
        textInputFocused = UICameraAlive(next->GetComponent<UIInput>());
        UICameraFlagEvent(onSelectChange, next, "OnSelectChange", true);
        currentHandler = nullptr;
    }
    else
        textInputFocused = false;
}

// Clears the due time in both directions, so a shown tooltip is not shown again on the next frame
// and a hidden one does not return by itself.
void UICamera::SetTooltipVisible(bool visible)
{
    tooltipDueTime = 0.0f;
    GameObject* target = tooltipTarget;
    UICameraFlagEvent(onTooltipChange, target, "OnTooltipChange", visible);
    // The target is dropped after the event, so receivers of the hide event can still be told
    // which object it concerns.
    if (!visible)
        tooltipTarget = nullptr;
}

// Does nothing while no tooltip is shown, so callers can use it freely without sending needless
// hide events.
void UICamera::HideTooltip()
{
    if (tooltipTarget != nullptr)
        SetTooltipVisible(false);
}

void UICamera::SetHoverTarget(GameObject* target, bool hovered)
{
    UICameraFlagEvent(onHover, target, "OnHoverChange", hovered);
}

void UICamera::NotifyKey(GameObject* target, KeyCode key)
{
    if (onKeyPressed != nullptr)
        onKeyPressed->Invoke(target, key);
    Dispatch(target, "OnKeyPressed", dorvan::BoxValue(key));
}

// The order matters: pointers first, since they set the hover target; then the game's own input;
// then cancel, keys and controller; last scrolling and tooltips, which use the hover target just
// found.
void UICamera::Update()
{
    if (!GetIsPrimary())
        return;
    EnsureShared();
    currentHandler = this;
    // Touch polling reads the mouse itself when no finger is down.
    if (acceptTouch)
        PollTouches();
    else if (acceptMouse)
        PollMouse();
    // onExtraInput starts without a source, so a handler has to set up its own before it passes
    // input on.
    currentSource = nullptr;
    if (onExtraInput != nullptr)
        onExtraInput->Invoke();

    // A cancel key takes the selection away at the end of the frame.
    if (acceptMouse && s_Selection != nullptr)
    {
        for (KeyCode key : {cancelKey, cancelKeyAlt})
        {
            if (key != 0 && UICameraKeyDownQuery(key))
            {
                inputScheme = InputScheme::Controller;
                currentKeyCode = key;
                // The selection is still in place for the rest of this update, so
                // PollKeysAndController below can deliver the Escape to it.
                SetSelection(nullptr);
                break;
            }
        }
    }
    // Key and controller events go to the selection, so without one they are not polled at all,
    // submit included.
    if (s_Selection == nullptr)
        textInputFocused = false;
    else
        PollKeysAndController();

    if (acceptMouse && mouseHoverTarget != nullptr)
    {
        if (UICameraHasName(scrollAxis) && axisQuery != nullptr)
        {
            const float scrolled = axisQuery->Invoke(scrollAxis);
            if (scrolled != 0.0f)
            {
                if (onScrolled != nullptr)
                    onScrolled->Invoke(mouseHoverTarget, scrolled);
                Dispatch(mouseHoverTarget, "OnScrolled", dorvan::BoxValue(scrolled));
            }
        }
        // Zero means no tooltip is scheduled. Otherwise it appears once the time has passed, or at
        // once while a Shift key is held.
        if (tooltipsEnabled && tooltipDueTime != 0.0f &&
            (tooltipDueTime < UICameraNow() || UICameraKeyHeldQuery(kKeyLeftShift) || UICameraKeyHeldQuery(kKeyRightShift)))
        {
            // Must be set first, since SetTooltipVisible sends the event to tooltipTarget.
            tooltipTarget = mouseHoverTarget;
            SetTooltipVisible(true);
        }
    }
    currentHandler = nullptr;
}

// Watches for a changed screen size, on the primary camera so that the change is announced once
// and not by each camera.
void UICamera::LateUpdate()
{
    if (!GetIsPrimary())
        return;
    const int32_t width = VornaEngine::Screen::GetWidth();
    const int32_t height = VornaEngine::Screen::GetHeight();
    if (width != s_LastScreenWidth || height != s_LastScreenHeight)
    {
        // Stored before the broadcast, so the change is not seen again on the next frame.
        s_LastScreenWidth = width;
        s_LastScreenHeight = height;
        UIRootScaler::Broadcast(dorvan::NewStringUtf8("OnScreenSizeChanged"));
        if (onScreenSizeChanged != nullptr)
            onScreenSizeChanged->Invoke();
    }
}

// Handles each finger from start to finish in turn: find its source, raycast, update targets, then
// run the press and drag logic. The static context belongs to one finger at a time.
void UICamera::PollTouches()
{
    inputScheme = InputScheme::Touch;
    const int32_t count = VornaEngine::Input::GetTouchCount();
    for (int32_t i = 0; i < count; ++i)
    {
        const VornaEngine::Touch touch = VornaEngine::Input::GetTouch(i);
        // With multiTouch off, whichever finger comes first uses the single source 1, and the loop
        // ends after it.
        currentSourceId = multiTouch ? touch.GetFingerId() : 1;
        currentSource = GetTouchSource(currentSourceId);
        const int32_t phase = touch.m_Phase;
        // A finger whose source is new counts as pressed in any phase, for example one still down
        // after OnApplicationPause has removed its source.
        const bool pressed = phase == static_cast<int32_t>(VornaEngine::TouchPhase::Began) || currentSource->isNew;
        const bool released = phase == static_cast<int32_t>(VornaEngine::TouchPhase::Canceled) ||
                              phase == static_cast<int32_t>(VornaEngine::TouchPhase::Ended);
        currentSource->isNew = false;
        // On a press the stored position is not from this gesture, so the difference would be a
        // false movement.
        currentSource->delta = pressed ? Vector2() : touch.GetPosition() - currentSource->position;
        currentSource->position = touch.GetPosition();
        if (!Raycast(Vector3(currentSource->position.x, currentSource->position.y, 0.0f)))
            hitObject = fallbackTarget;
        if (hitObject == nullptr)
            hitObject = globalListener;
        currentSource->previousTarget = currentSource->currentTarget;
        currentSource->currentTarget = hitObject;
        lastPointerPosition = currentSource->position;
        // The camera that saw the press stays in charge until the release, even if the finger
        // moves over an object of another camera.
        if (pressed)
            currentSource->pressCamera = raycastCamera;
        else if (currentSource->pressTarget != nullptr)
            raycastCamera = currentSource->pressCamera;
        // A finger's source is removed on release and its click time goes with it. Setting the
        // time to now when the platform reports a second tap makes the coming click pass the
        // double-click test.
        if (touch.GetTapCount() > 1)
            currentSource->lastClickTime = UICameraNow();
        HandlePressAndDrag(pressed, released);
        if (released)
            RemoveTouchSource(currentSourceId);
        // The source keeps its previous target: the next poll sets it before any use, and an application
        // pause that releases a still finger must not see it as having left its object (a drag).
        currentSource = nullptr;
        if (!multiTouch)
            break;
    }
    // With no finger down the mouse takes over, and PollMouse may change the input scheme from
    // Touch.
    if (count == 0 && acceptMouse)
        PollMouse();
}

// Runs in a fixed order: move the sources, raycast, end the old hover, handle the buttons, begin
// the new hover. An object is thus left before anything is pressed, and hovering starts after the
// releases are done.
void UICamera::PollMouse()
{
    const Vector3 mouse3 = VornaEngine::Input::GetMousePosition();
    const Vector2 mouse(mouse3.x, mouse3.y);
    const float now = UICameraNow();
    InputSource* first = s_Mouse->Data()[0];
    lastPointerPosition = mouse;
    // Button 0's source carries the pointer's movement and hover; the other two copy its position
    // and delta so that each can drag.
    first->delta = mouse - first->position;
    first->position = mouse;
    // Squared length, so movements shorter than about 0.03 units count as rest.
    const bool moved = first->delta.sqrMagnitude() > 0.001f;
    for (int32_t b = 1; b < 3; ++b)
    {
        s_Mouse->Data()[b]->position = first->position;
        s_Mouse->Data()[b]->delta = first->delta;
    }
    bool justPressed = false;
    bool anyPressed = false;
    for (int32_t b = 0; b < 3; ++b)
    {
        if (VornaEngine::Input::GetMouseButtonDown(b))
        {
            inputScheme = InputScheme::Mouse;
            justPressed = true;
            anyPressed = true;
        }
        else if (VornaEngine::Input::GetMouseButton(b))
        {
            inputScheme = InputScheme::Mouse;
            anyPressed = true;
        }
    }
    // An idle mouse keeps its targets for a moment rather than casting a ray every frame.
    if (anyPressed || moved || nextMouseRaycast < now)
    {
        // At 60 frames a second a cast at 1.000 sets 1.020: the frame at 1.017 is skipped and the
        // one at 1.033 casts again. A press or a movement casts without waiting.
        nextMouseRaycast = now + 0.02f;
        if (!Raycast(mouse3))
            hitObject = fallbackTarget;
        if (hitObject == nullptr)
            hitObject = globalListener;
        for (int32_t b = 0; b < 3; ++b)
            s_Mouse->Data()[b]->currentTarget = hitObject;
    }
    // Taken once, before the handlers run, because HandlePressAndDrag rewrites previousTarget
    // during a drag.
    const bool changed = first->previousTarget != first->currentTarget;
    if (changed)
        inputScheme = InputScheme::Mouse;

    // A resting pointer shows the tooltip; moving off (or moving at all, unless kept) hides or delays it.
    if (anyPressed)
        tooltipDueTime = 0.0f;
    else if (moved && (changed || !keepTooltipWhileMoving))
    {
        // A tooltip still waiting has its delay restarted; one already shown is hidden.
        if (tooltipDueTime != 0.0f)
            tooltipDueTime = now + tooltipWait;
        else if (tooltipTarget != nullptr)
            SetTooltipVisible(false);
    }

    // Called on each mouse poll, including those where the delta is zero.
    if (onMouseMoved != nullptr)
    {
        currentSource = first;
        onMouseMoved->Invoke(first->delta);
        currentSource = nullptr;
    }

    // While a button is held the hover stays where it was, so dragging across other objects does
    // not hover them. A fresh press on a new object still ends the old hover.
    if ((justPressed || !anyPressed) && changed && mouseHoverTarget != nullptr)
    {
        inputScheme = InputScheme::Mouse;
        currentSource = first;
        HideTooltip();
        GameObject* left = mouseHoverTarget;
        SetHoverTarget(left, false);
        // Cleared even though the next block may set it again: if a button is down, no new hover
        // starts and nothing must receive scrolling.
        mouseHoverTarget = nullptr;
    }
    for (int32_t b = 0; b < 3; ++b)
    {
        const bool down = VornaEngine::Input::GetMouseButtonDown(b);
        const bool up = VornaEngine::Input::GetMouseButtonUp(b);
        if (down || up)
            inputScheme = InputScheme::Mouse;
        currentSource = s_Mouse->Data()[b];
        // The inverse of the mapping in GetTouchSource: button 2 becomes -3.
        currentSourceId = -1 - b;
        currentKeyCode = kKeyMouse0 + b;
        if (down)
            currentSource->pressCamera = raycastCamera;
        else if (currentSource->pressTarget != nullptr)
            raycastCamera = currentSource->pressCamera;
        // Called for each button on each poll, also with neither down nor up, because that is how
        // a held button reports its movement.
        HandlePressAndDrag(down, up);
        currentKeyCode = 0;
    }
    // Hovering begins with all buttons up. The tooltip is scheduled here too: at time 10.0 with a
    // wait of 1.0 it is due after 11.0.
    if (!anyPressed && changed)
    {
        inputScheme = InputScheme::Mouse;
        tooltipDueTime = now + tooltipWait;
        mouseHoverTarget = first->currentTarget;
        currentSource = first;
        SetHoverTarget(mouseHoverTarget, true);
    }
    currentSource = nullptr;
    // Brings the three sources into step for the next poll, where a difference means the pointer
    // has crossed to another object.
    for (int32_t b = 0; b < 3; ++b)
        s_Mouse->Data()[b]->previousTarget = first->currentTarget;
}

// Keys and controller act on the selection: submit is treated as a press and release of it, and
// directions, Tab and cancel reach it as key events. Called while a selection exists.
void UICamera::PollKeysAndController()
{
    currentSourceId = kControllerSourceId;
    currentSource = s_Controller;
    bool submitDown = false;
    bool submitUp = false;
    for (KeyCode key : {submitKey, submitKeyAlt})
    {
        if (key != 0 && UICameraKeyDownQuery(key))
        {
            currentKeyCode = key;
            submitDown = true;
        }
    }
    for (KeyCode key : {submitKey, submitKeyAlt})
    {
        if (key != 0 && UICameraKeyUpQuery(key))
        {
            currentKeyCode = key;
            submitUp = true;
        }
    }
    if (submitDown || submitUp)
    {
        inputScheme = InputScheme::Controller;
        // The selection takes the place of the object under the pointer, so the shared press logic
        // clicks it when submit goes down and up on the same object.
        s_Controller->previousTarget = s_Controller->currentTarget;
        s_Controller->currentTarget = s_Selection;
        HandlePressAndDrag(submitDown, submitUp);
        // Left empty between submits, since the controller has no pointer whose path needs
        // comparing.
        s_Controller->previousTarget = nullptr;
    }

    // Keyboard and stick are summed and just the sign is used: W with the stick up gives 2 and
    // sends one Up, while W with the stick down gives 0 and sends nothing.
    int32_t vertical = 0;
    int32_t horizontal = 0;
    if (acceptKeyboard)
    {
        if (textInputFocused)
        {
            // An input field takes W, A, S and D as text.
            vertical += ReadDirection(kKeyUp, kKeyDown);
            horizontal += ReadDirection(kKeyRight, kKeyLeft);
        }
        else
        {
            vertical += ReadDirection(kKeyW, kKeyUp, kKeyS, kKeyDown);
            horizontal += ReadDirection(kKeyD, kKeyRight, kKeyA, kKeyLeft);
        }
    }
    if (acceptController)
    {
        if (UICameraHasName(verticalAxis))
            vertical += ReadDirection(verticalAxis);
        if (UICameraHasName(horizontalAxis))
            horizontal += ReadDirection(horizontalAxis);
    }
    if (vertical != 0)
    {
        inputScheme = InputScheme::Controller;
        // Receivers see arrow keys whatever the source was, so W or a stick pushed up arrives as
        // Up.
        NotifyKey(s_Selection, vertical > 0 ? kKeyUp : kKeyDown);
    }
    if (horizontal != 0)
    {
        inputScheme = InputScheme::Controller;
        NotifyKey(s_Selection, horizontal > 0 ? kKeyRight : kKeyLeft);
    }
    if (acceptKeyboard && UICameraKeyDownQuery(kKeyTab))
    {
        // currentKeyCode holds the key actually pressed while the event is sent. For cancel below
        // the two can differ, as the event says Escape.
        currentKeyCode = kKeyTab;
        inputScheme = InputScheme::Controller;
        NotifyKey(s_Selection, kKeyTab);
    }
    // Either cancel key reaches the selection as Escape.
    for (KeyCode key : {cancelKey, cancelKeyAlt})
    {
        if (key != 0 && UICameraKeyDownQuery(key))
        {
            currentKeyCode = key;
            inputScheme = InputScheme::Controller;
            NotifyKey(s_Selection, kKeyEscape);
        }
    }
    currentSource = nullptr;
    currentKeyCode = 0;
}

// Reacts to the key going down, so a held key gives one step. If both go down in the same frame,
// the first wins.
int32_t UICamera::ReadDirection(KeyCode up, KeyCode down)
{
    if (UICameraKeyDownQuery(up))
        return 1;
    if (UICameraKeyDownQuery(down))
        return -1;
    return 0;
}

// The first pair are alternatives for +1 and the second pair for -1, with the same precedence.
int32_t UICamera::ReadDirection(KeyCode up, KeyCode up2, KeyCode down, KeyCode down2)
{
    if (UICameraKeyDownQuery(up) || UICameraKeyDownQuery(up2))
        return 1;
    if (UICameraKeyDownQuery(down) || UICameraKeyDownQuery(down2))
        return -1;
    return 0;
}

int32_t UICamera::ReadDirection(dorvan::String* axis)
{
    const float now = UICameraNow();
    // Because the repeat time is shared, a diagonal push gives one step: at 5.0 the vertical axis
    // answers and sets 5.25, and the horizontal axis, read next, returns 0.
    if (!(now > s_NextAxisRepeat) || !UICameraHasName(axis) || axisQuery == nullptr)
        return 0;
    // Past the dead zone a held axis repeats every quarter second; one repeat time serves every axis.
    const float value = axisQuery->Invoke(axis);
    // The limit itself does not count: 0.75 gives no step and 0.76 does.
    if (value > 0.75f)
    {
        s_NextAxisRepeat = now + 0.25f;
        return 1;
    }
    if (value < -0.75f)
    {
        s_NextAxisRepeat = now + 0.25f;
        return -1;
    }
    return 0;
}

// The shared state machine for touches, mouse buttons and the controller. It works on
// currentSource, whose position, delta and targets the caller must already have updated. A call
// may carry a press, a release, both, or neither, in which case it checks for dragging.
void UICamera::HandlePressAndDrag(bool pressed, bool released)
{
    InputSource* source = currentSource;
    if (source == nullptr)
        return;
    // Read once at the start, because a press sets inputScheme to Touch further down; a release in
    // the same call must still use the mouse distances. Whatever is not the mouse uses the touch
    // distances.
    const bool mouse = inputScheme == InputScheme::Mouse;
    const float drag = mouse ? mouseDragDistance : touchDragDistance;
    const float click = mouse ? mouseClickDistance : touchClickDistance;

    if (pressed)
    {
        HideTooltip();
        source->pressActive = true;
        // The release half runs its delegate even when nothing was pressed before.
        UICameraFlagEvent(onPressChange, source->pressTarget, "OnPressChange", false);
        // Both start at the object under the pointer. They are separate so that dragTarget can be
        // pointed elsewhere while the press stays with the first object.
        source->pressTarget = source->currentTarget;
        source->dragTarget = source->currentTarget;
        // Reset before the press event, so a receiver can change the mode for this press.
        source->clickMode = ClickMode::UnlessMoved;
        source->totalDelta = Vector2();
        source->dragActive = false;
        UICameraFlagEvent(onPressChange, source->pressTarget, "OnPressChange", true);
        if (source->pressTarget != s_Selection)
        {
            HideTooltip();
            inputScheme = InputScheme::Touch;
            // The press queues the selection for the end of the frame; a release that counts as a
            // click applies it sooner.
            ChangeSelection(source->pressTarget, InputScheme::Touch);
        }
    }
    else if (source->pressTarget != nullptr &&
             (source->delta.sqrMagnitude() != 0.0f || source->currentTarget != source->previousTarget))
    {
        // The sum is the net displacement since the press, so moving out and back makes it small
        // again.
        source->totalDelta = source->totalDelta + source->delta;
        // Lengths are compared squared. The mouse drag distance of 4 gives 16: a total of (2, 3)
        // is 13 and stays a press, while (3, 3) is 18 and starts a drag.
        const float mag = source->totalDelta.sqrMagnitude();
        bool justStarted = false;
        if (!source->dragActive && source->previousTarget != source->currentTarget)
        {
            // The pointer left the pressed object before moving the drag distance.
            source->dragActive = true;
            source->delta = source->totalDelta;
            dragInProgress = true;
            // The object left hears a drag over and, further down, a drag out. Going from A to B
            // sends start, over A, out A, over B, then the move, so each out has its over.
            UICameraTargetEvent(onDragStart, source->dragTarget, "OnDragStart");
            UICameraPairEvent(onDragOver, source->previousTarget, source->previousTarget, source->dragTarget, "OnDragOver");
            dragInProgress = false;
        }
        else if (!source->dragActive && drag * drag < mag)
        {
            source->dragActive = true;
            // The first move reports the whole path since the press: steps of (2, 0) and (3, 0)
            // start a drag on the second one with a delta of (5, 0), so the dragged object does
            // not lag behind the pointer.
            source->delta = source->totalDelta;
            justStarted = true;
        }
        if (source->dragActive)
        {
            HideTooltip();
            dragInProgress = true;
            // Read before the events, as receivers may change clickMode during them. A mode that
            // was Never at this point is not touched afterwards.
            const bool neverClick = source->clickMode == ClickMode::Never;
            if (justStarted)
            {
                UICameraTargetEvent(onDragStart, source->dragTarget, "OnDragStart");
                UICameraPairEvent(onDragOver, source->previousTarget, source->currentTarget, source->dragTarget, "OnDragOver");
            }
            else if (source->previousTarget != source->currentTarget)
            {
                UICameraPairEvent(onDragOut, source->previousTarget, source->previousTarget, source->dragTarget, "OnDragOut");
                // The delegate is given the object being left while the message goes to the one
                // being entered.
                UICameraPairEvent(onDragOver, source->previousTarget, source->currentTarget, source->dragTarget, "OnDragOver");
            }
            if (onDragMove != nullptr)
                onDragMove->Invoke(source->dragTarget, source->delta);
            Dispatch(source->dragTarget, "OnDragMove", dorvan::BoxValue(source->delta));
            // Marks the crossing as reported. A release in this same call then sends its drag out
            // to the object now under the pointer.
            source->previousTarget = source->currentTarget;
            dragInProgress = false;
            // With a mouse click distance of 10 the limit is 100: a total of (6, 6) is 72 and can
            // still click although a drag has begun, while (8, 8) is 128 and rules the click out.
            // Always is left alone.
            if (!neverClick && click * click < mag && source->clickMode == ClickMode::UnlessMoved)
                source->clickMode = ClickMode::Never;
        }
    }

    if (released)
    {
        source->pressActive = false;
        HideTooltip();
        if (source->pressTarget != nullptr)
        {
            // The drag is closed before the press, so receivers see drag out, drag end, then press
            // false.
            if (source->dragActive)
            {
                UICameraPairEvent(onDragOut, source->previousTarget, source->previousTarget, source->dragTarget, "OnDragOut");
                UICameraTargetEvent(onDragEnd, source->dragTarget, "OnDragEnd");
            }
            UICameraFlagEvent(onPressChange, source->pressTarget, "OnPressChange", false);
            // Hover changes were held back while the button was down, so the object under the
            // pointer is told now.
            if (mouse)
                SetHoverTarget(source->currentTarget, true);
            mouseHoverTarget = source->currentTarget;
            // Released over the dragged object, or, for pointers, released within the drag
            // distance. Press A, slip 2 units onto B and release: 4 is below 16, so A is selected,
            // but it gets no click and B gets no drop.
            const bool isClick = source->dragTarget == source->currentTarget ||
                                 (inputScheme != InputScheme::Controller && source->clickMode != ClickMode::Never &&
                                  source->totalDelta.sqrMagnitude() < drag * drag);
            if (isClick)
            {
                // Cancels the change queued by the press; ApplySelection then finds nothing
                // waiting and returns.
                s_SelectionPending = false;
                s_PendingSelection = nullptr;
                if (source->pressTarget != s_Selection)
                {
                    // A click selects at once; the old selection hears of it first.
                    GameObject* old = s_Selection;
                    // Assigned before either object is notified, so a receiver that reads the
                    // selection already sees the new one.
                    s_Selection = source->pressTarget;
                    if (old != nullptr)
                        UICameraFlagEvent(onSelectChange, old, "OnSelectChange", false);
                    UICameraFlagEvent(onSelectChange, source->pressTarget, "OnSelectChange", true);
                }
                // A click needs press and release on the same object. The test above is wider, so
                // some releases select without clicking.
                if (source->clickMode != ClickMode::Never && source->pressTarget == source->currentTarget)
                {
                    const float t = UICameraNow();
                    UICameraTargetEvent(onClick, source->pressTarget, "OnClicked");
                    // The second click sends both events. The time is stored after each click, so
                    // a third quick click counts as a double click again.
                    if (source->lastClickTime + kDoubleClickTime > t)
                        UICameraTargetEvent(onDoubleClicked, source->pressTarget, "OnDoubleClicked");
                    source->lastClickTime = t;
                }
            }
            else if (source->dragActive)
            {
                // Reached when a real drag ended away from the dragged object; the object under
                // the pointer receives it.
                UICameraPairEvent(onDropped, source->currentTarget, source->currentTarget, source->dragTarget, "OnDropped");
            }
        }
        // Reset on any release, even one without a press, so the source is ready for the next.
        source->dragActive = false;
        source->pressTarget = nullptr;
        source->dragTarget = nullptr;
    }
}

void UICamera::OnApplicationPause(bool)
{
    EnsureShared();
    // The loops below change currentSource, so the caller's value is put back at the end.
    InputSource* remembered = currentSource;
    // Everything held is released without a click, on the pause and on the resume alike; only the
    // touches that held something are forgotten.
    if (acceptTouch)
    {
        // Ids are collected first and removed after the loop, since removing during it would shift
        // the entries still to be visited.
        std::vector<int32_t> released;
        for (int32_t i = 0; i < s_Touches->Count(); ++i)
        {
            InputSource* touch = s_Touches->Get(i);
            if (!UICameraAlive(touch->pressTarget))
                continue;
            currentSource = touch;
            currentSourceId = touch->id;
            inputScheme = InputScheme::Touch;
            // Never blocks the click and the double click. A release over the held object can
            // still select it.
            touch->clickMode = ClickMode::Never;
            HandlePressAndDrag(false, true);
            released.push_back(touch->id);
        }
        for (int32_t id : released)
            RemoveTouchSource(id);
    }
    if (acceptMouse && s_Mouse != nullptr)
    {
        for (int32_t b = 0; b < 3; ++b)
        {
            currentSource = s_Mouse->Data()[b];
            if (!UICameraAlive(currentSource->pressTarget))
                continue;
            currentSourceId = -1 - b;
            currentKeyCode = kKeyMouse0 + b;
            inputScheme = InputScheme::Mouse;
            currentSource->clickMode = ClickMode::Never;
            HandlePressAndDrag(false, true);
        }
        currentKeyCode = 0;
    }
    if (acceptController && s_Controller != nullptr && UICameraAlive(s_Controller->pressTarget))
    {
        currentSource = s_Controller;
        inputScheme = InputScheme::Controller;
        currentSourceId = kControllerSourceId;
        // The same preparation as for submit in PollKeysAndController, so the release is judged
        // against the current selection.
        s_Controller->previousTarget = s_Controller->currentTarget;
        s_Controller->currentTarget = s_Selection;
        s_Controller->clickMode = ClickMode::Never;
        HandlePressAndDrag(false, true);
        s_Controller->previousTarget = nullptr;
    }
    currentSource = remembered;
}

// Scripts see the short name HitCandidate under UICamera, while C++ code uses the longer one. The
// types below follow the same pattern.
DORVAN_DEFINE_VALUE_TYPE(UICameraHitCandidate, "UICamera", "HitCandidate", kKitAssemblyName)
{
    c.Field("depth", &UICameraHitCandidate::depth);
    c.Field("hit", &UICameraHitCandidate::hit);
    c.Field("point", &UICameraHitCandidate::point);
    c.Field("target", &UICameraHitCandidate::target);
}

// Registered as an enumerator because ChangeSelection hands it to StartCoroutine, which advances
// it through MoveNext.
DORVAN_DEFINE_CLASS(UICameraSelectionStep, "UICamera", "SelectionStep", kKitAssemblyName, dorvan::Object)
{
    c.Flags(dorvan::kTypeSealed);
    c.Implements<dorvan::IEnumerator>();
    c.Field("m_Camera", &UICameraSelectionStep::m_Camera, dorvan::kFieldPrivate);
    c.Field("m_Current", &UICameraSelectionStep::m_Current, dorvan::kFieldPrivate);
    c.Field("m_State", &UICameraSelectionStep::m_State, dorvan::kFieldPrivate);
    c.Method<&UICameraSelectionStep::MoveNext>("MoveNext", dorvan::kMethodVirtual);
    c.Method<&UICameraSelectionStep::GetCurrent>("get_Current", dorvan::kMethodVirtual);
    c.Method<&UICameraSelectionStep::Reset>("Reset", dorvan::kMethodVirtual);
    c.Method<&UICameraSelectionStep::Dispose>("Dispose", dorvan::kMethodVirtual);
}

DORVAN_DEFINE_CLASS(UICameraInputSource, "UICamera", "InputSource", kKitAssemblyName, dorvan::Object)
{
    c.Field("position", &UICameraInputSource::position);
    c.Field("lastPosition", &UICameraInputSource::lastPosition);
    c.Field("delta", &UICameraInputSource::delta);
    c.Field("totalDelta", &UICameraInputSource::totalDelta);
    c.Field("pressCamera", &UICameraInputSource::pressCamera);
    c.Field("previousTarget", &UICameraInputSource::previousTarget);
    c.Field("currentTarget", &UICameraInputSource::currentTarget);
    c.Field("pressTarget", &UICameraInputSource::pressTarget);
    c.Field("dragTarget", &UICameraInputSource::dragTarget);
    c.Field("pressTime", &UICameraInputSource::pressTime);
    c.Field("lastClickTime", &UICameraInputSource::lastClickTime);
    c.Field("clickMode", &UICameraInputSource::clickMode);
    c.Field("isNew", &UICameraInputSource::isNew);
    c.Field("pressActive", &UICameraInputSource::pressActive);
    c.Field("dragActive", &UICameraInputSource::dragActive);
    // Registered as private: the id is the key of the touch list and must not change while the
    // source is in it.
    c.Field("id", &UICameraInputSource::id, dorvan::kFieldPrivate);
    c.Constructor<&UICameraInputSource::Ctor>();
    c.Method<&UICameraInputSource::GetIsOverInterface>("get_isOverInterface");
}

DORVAN_DEFINE_CLASS(UICamera, "", "UICamera", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    // Declares that a Camera must sit on the same object, which is where GetCachedCamera looks for
    // it.
    VornaEngine::RequiresComponentAttribute::Declare(c.GetClass(), {VornaEngine::Camera::StaticClass()});
    c.Field("hitMode", &UICamera::hitMode);
    c.Field("eventLayers", &UICamera::eventLayers);
    c.Field("showDebug", &UICamera::showDebug);
    c.Field("acceptMouse", &UICamera::acceptMouse);
    c.Field("acceptTouch", &UICamera::acceptTouch);
    c.Field("multiTouch", &UICamera::multiTouch);
    c.Field("acceptKeyboard", &UICamera::acceptKeyboard);
    c.Field("acceptController", &UICamera::acceptController);
    c.Field("keepTooltipWhileMoving", &UICamera::keepTooltipWhileMoving);
    c.Field("tooltipWait", &UICamera::tooltipWait);
    c.Field("mouseDragDistance", &UICamera::mouseDragDistance);
    c.Field("mouseClickDistance", &UICamera::mouseClickDistance);
    c.Field("touchDragDistance", &UICamera::touchDragDistance);
    c.Field("touchClickDistance", &UICamera::touchClickDistance);
    c.Field("rayLength", &UICamera::rayLength);
    c.Field("scrollAxis", &UICamera::scrollAxis);
    c.Field("verticalAxis", &UICamera::verticalAxis);
    c.Field("horizontalAxis", &UICamera::horizontalAxis);
    c.Field("submitKey", &UICamera::submitKey);
    c.Field("submitKeyAlt", &UICamera::submitKeyAlt);
    c.Field("cancelKey", &UICamera::cancelKey);
    c.Field("cancelKeyAlt", &UICamera::cancelKeyAlt);
    // Runtime state of one camera, kept out of serialized data so that a loaded camera does not
    // start with an old tooltip or raycast time.
    c.Field("tooltipTarget", &UICamera::tooltipTarget, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("cachedCamera", &UICamera::m_CachedCamera, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("tooltipDueTime", &UICamera::tooltipDueTime, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("nextMouseRaycast", &UICamera::nextMouseRaycast, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.StaticField("eventCameras", &UICamera::eventCameras);
    c.StaticField("keyDownQuery", &UICamera::keyDownQuery);
    c.StaticField("keyUpQuery", &UICamera::keyUpQuery);
    c.StaticField("keyHeldQuery", &UICamera::keyHeldQuery);
    c.StaticField("axisQuery", &UICamera::axisQuery);
    c.StaticField("tooltipsEnabled", &UICamera::tooltipsEnabled);
    c.StaticField("lastPointerPosition", &UICamera::lastPointerPosition);
    c.StaticField("lastHitPoint", &UICamera::lastHitPoint);
    c.StaticField("lastHit", &UICamera::lastHit);
    c.StaticField("currentHandler", &UICamera::currentHandler);
    c.StaticField("raycastCamera", &UICamera::raycastCamera);
    c.StaticField("inputScheme", &UICamera::inputScheme);
    c.StaticField("currentSourceId", &UICamera::currentSourceId);
    c.StaticField("currentKeyCode", &UICamera::currentKeyCode);
    c.StaticField("currentSource", &UICamera::currentSource);
    c.StaticField("textInputFocused", &UICamera::textInputFocused);
    c.StaticField("fallbackTarget", &UICamera::fallbackTarget);
    c.StaticField("hitObject", &UICamera::hitObject);
    c.StaticField("dragInProgress", &UICamera::dragInProgress);
    c.StaticField("onClick", &UICamera::onClick);
    c.StaticField("onDoubleClicked", &UICamera::onDoubleClicked);
    c.StaticField("onHover", &UICamera::onHover);
    c.StaticField("onPressChange", &UICamera::onPressChange);
    c.StaticField("onSelectChange", &UICamera::onSelectChange);
    c.StaticField("onScrolled", &UICamera::onScrolled);
    c.StaticField("onDragMove", &UICamera::onDragMove);
    c.StaticField("onDragStart", &UICamera::onDragStart);
    c.StaticField("onDragOver", &UICamera::onDragOver);
    c.StaticField("onDragOut", &UICamera::onDragOut);
    c.StaticField("onDragEnd", &UICamera::onDragEnd);
    c.StaticField("onDropped", &UICamera::onDropped);
    c.StaticField("onKeyPressed", &UICamera::onKeyPressed);
    c.StaticField("onTooltipChange", &UICamera::onTooltipChange);
    c.StaticField("onMouseMoved", &UICamera::onMouseMoved);
    c.StaticField("onScreenSizeChanged", &UICamera::onScreenSizeChanged);
    c.StaticField("onExtraInput", &UICamera::onExtraInput);
    c.StaticField("globalListener", &UICamera::globalListener, dorvan::kFieldPrivate);
    c.StaticField("mouseHoverTarget", &UICamera::mouseHoverTarget, dorvan::kFieldPrivate);
    c.StaticField("s_Selection", &UICamera::s_Selection, dorvan::kFieldPrivate);
    c.StaticField("s_PendingSelection", &UICamera::s_PendingSelection, dorvan::kFieldPrivate);
    c.StaticField("s_SelectionPending", &UICamera::s_SelectionPending, dorvan::kFieldPrivate);
    c.StaticField("s_PendingScheme", &UICamera::s_PendingScheme, dorvan::kFieldPrivate);
    c.StaticField("s_Touches", &UICamera::s_Touches, dorvan::kFieldPrivate);
    c.StaticField("s_Mouse", &UICamera::s_Mouse, dorvan::kFieldPrivate);
    c.StaticField("s_Controller", &UICamera::s_Controller, dorvan::kFieldPrivate);
    c.StaticField("s_NextAxisRepeat", &UICamera::s_NextAxisRepeat, dorvan::kFieldPrivate);
    c.StaticField("s_LastScreenWidth", &UICamera::s_LastScreenWidth, dorvan::kFieldPrivate);
    c.StaticField("s_LastScreenHeight", &UICamera::s_LastScreenHeight, dorvan::kFieldPrivate);
    c.StaticField("s_Candidates", &UICamera::s_Candidates, dorvan::kFieldPrivate);
    c.StaticField("s_Notifying", &UICamera::s_Notifying, dorvan::kFieldPrivate);
    c.Constructor<&UICamera::Ctor>();
    c.Method<&UICamera::GetCachedCamera>("get_cachedCamera");
    // The engine's callbacks are registered under their own names and marked private, since other
    // scripts have no need to call them.
    c.Method<&UICamera::Awake>("Awake", dorvan::kMethodPrivate);
    c.Method<&UICamera::OnEnable>("OnEnable", dorvan::kMethodPrivate);
    c.Method<&UICamera::OnDisable>("OnDisable", dorvan::kMethodPrivate);
    c.Method<&UICamera::Start>("Start", dorvan::kMethodPrivate);
    c.Method<&UICamera::Update>("Update", dorvan::kMethodPrivate);
    c.Method<&UICamera::LateUpdate>("LateUpdate", dorvan::kMethodPrivate);
    c.Method<&UICamera::OnApplicationPause>("OnApplicationPause", dorvan::kMethodPrivate);
    c.Method<&UICamera::GetPrimaryEventCamera>("get_primaryEventCamera");
    c.Method<&UICamera::GetPrimaryCamera>("get_primaryCamera");
    c.Method<&UICamera::GetIsPrimary>("get_isPrimary");
    c.Method<&UICamera::GetPointerRay>("get_pointerRay");
    c.Method<&UICamera::GetPointerOverInterface>("get_pointerOverInterface");
    c.Method<&UICamera::GetSelection>("get_selection");
    c.Method<&UICamera::SetSelection>("set_selection");
    c.Method<&UICamera::GetGlobalListener>("get_globalListener");
    c.Method<&UICamera::SetGlobalListener>("set_globalListener");
    c.Method<&UICamera::IsPressTarget>("IsPressTarget");
    c.Method<&UICamera::GetPressedSourceCount>("get_pressedSourceCount");
    c.Method<&UICamera::GetDraggingSourceCount>("get_draggingSourceCount");
    c.Method<&UICamera::IsFocusTarget>("IsFocusTarget");
    c.Method<&UICamera::FindCameraForLayer>("FindCameraForLayer");
    c.Method<&UICamera::GetMouseSource>("GetMouseSource");
    // The cast states the exact signature, so that the compiler knows which function's address is
    // meant.
    c.Method<static_cast<UICameraInputSource* (*)(int32_t)>(&UICamera::GetTouchSource)>("GetTouchSource");
    c.Method<&UICamera::RemoveTouchSource>("RemoveTouchSource");
    c.Method<&UICamera::Raycast>("Raycast");
    c.Method<&UICamera::IsUnclipped>("IsUnclipped");
    c.Method<&UICamera::FindBodyRoot>("FindBodyRoot");
    c.Method<&UICamera::FindBodyRoot2D>("FindBodyRoot2D");
    c.Method<&UICamera::ChangeSelection>("ChangeSelection");
    c.Method<&UICamera::CompareByDepth>("CompareByDepth");
    c.Method<&UICamera::SetTooltipVisible>("SetTooltipVisible");
    c.Method<&UICamera::ApplySelection>("ApplySelection", dorvan::kMethodPrivate);
}
}  // namespace Kiru

// hitMode is registered without kFieldNotSerialized, so these numbers should stay as they are;
// renumbering would change the meaning of stored values.
DORVAN_DEFINE_ENUM(Kiru::UICamera::HitMode, "UICamera", "HitMode", Kiru::kKitAssemblyName)
{
    c.Constant("World3D", 0, dorvan::kFieldPublic);
    c.Constant("Widgets3D", 1, dorvan::kFieldPublic);
    c.Constant("World2D", 2, dorvan::kFieldPublic);
    c.Constant("Widgets2D", 3, dorvan::kFieldPublic);
}

DORVAN_DEFINE_ENUM(Kiru::UICamera::InputScheme, "UICamera", "InputScheme", Kiru::kKitAssemblyName)
{
    c.Constant("Mouse", 0, dorvan::kFieldPublic);
    c.Constant("Touch", 1, dorvan::kFieldPublic);
    c.Constant("Controller", 2, dorvan::kFieldPublic);
}

// Never and Always ignore the distance moved; UnlessMoved turns into Never once a drag passes the
// click distance.
DORVAN_DEFINE_ENUM(Kiru::UICamera::ClickMode, "UICamera", "ClickMode", Kiru::kKitAssemblyName)
{
    c.Constant("Never", 0, dorvan::kFieldPublic);
    c.Constant("Always", 1, dorvan::kFieldPublic);
    c.Constant("UnlessMoved", 2, dorvan::kFieldPublic);
}
