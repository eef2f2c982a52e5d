#include "Scripts/Kit/Input/UICamera.h"

#include "Scripts/Engine/Application/Application.h"
#include "Scripts/Engine/Application/Time.h"
#include "Scripts/Engine/Input/Input.h"
#include "Scripts/Engine/Math/Ray.h"
#include "Scripts/Engine/Math/Rect.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/Kit/Internal/KiruTools.h"
#include "Scripts/Kit/Internal/UIElement.h"
#include "Scripts/Kit/Internal/UIPanel.h"
#include "Scripts/Kit/KitAssembly.h"

namespace Kiru
{
using VornaEngine::Vector2;
using VornaEngine::Vector3;

dorvan::List<UICamera*>* UICamera::eventCameras = nullptr;
dorvan::List<UICameraInputSource*>* UICamera::s_Touches = nullptr;
dorvan::Array<UICameraInputSource*>* UICamera::s_Mouse = nullptr;
UICameraInputSource* UICamera::s_Controller = nullptr;
UICamera* UICamera::currentHandler = nullptr;
VornaEngine::Camera* UICamera::raycastCamera = nullptr;
int32_t UICamera::inputScheme = UICamera::kSchemeMouse;
int32_t UICamera::currentSourceId = -1;
int32_t UICamera::currentKeyCode = 0;
UICameraInputSource* UICamera::currentSource = nullptr;
VornaEngine::GameObject* UICamera::globalListener = nullptr;
VornaEngine::GameObject* UICamera::fallbackTarget = nullptr;
VornaEngine::GameObject* UICamera::hitObject = nullptr;
VornaEngine::GameObject* UICamera::mouseHoverTarget = nullptr;
VornaEngine::GameObject* UICamera::s_Selection = nullptr;
VornaEngine::GameObject* UICamera::s_PendingSelection = nullptr;
bool UICamera::s_SelectionPending = false;
int32_t UICamera::s_PendingScheme = UICamera::kSchemeController;
Vector2 UICamera::lastPointerPosition;
Vector3 UICamera::lastHitPoint;
bool UICamera::dragInProgress = false;
bool UICamera::s_Notifying = false;
int32_t UICamera::s_PlatformOverride = -1;

namespace
{
bool UICameraAlive(dorvan::Object* object)
{
    return VornaEngine::Object::IsAlive(dynamic_cast<VornaEngine::Object*>(object));
}

float UICameraNow()
{
    return VornaEngine::Time::GetRealtimeSinceStartup();
}
}  // namespace

void UICameraInputSource::Ctor()
{
    clickMode = UICamera::kClickAlways;
    isNew = true;
}

UICameraInputSource* UICameraInputSource::New()
{
    UICameraInputSource* source = dorvan::New<UICameraInputSource>();
    source->Ctor();
    return source;
}

void UICamera::Ctor()
{
    hitMode = kWidgets3D;
    eventLayers = -1;
    acceptMouse = true;
    acceptTouch = true;
    multiTouch = true;
    acceptKeyboard = true;
    acceptController = true;
    mouseDragDistance = 4.0f;
    mouseClickDistance = 10.0f;
    touchDragDistance = 40.0f;
    touchClickDistance = 40.0f;
    rayLength = -1.0f;
    nextMouseRaycast = 0.0f;
}

void UICamera::EnsureShared()
{
    if (eventCameras == nullptr)
        eventCameras = dorvan::List<UICamera*>::New();
    if (s_Touches == nullptr)
        s_Touches = dorvan::List<InputSource*>::New();
    if (s_Mouse == nullptr)
    {
        s_Mouse = dorvan::NewArrayOf<InputSource*>(3);
        for (int32_t b = 0; b < 3; ++b)
            s_Mouse->Data()[b] = InputSource::New();
    }
    if (s_Controller == nullptr)
        s_Controller = InputSource::New();
}

void UICamera::ResetShared()
{
    eventCameras = nullptr;
    s_Touches = nullptr;
    s_Mouse = nullptr;
    s_Controller = nullptr;
    currentHandler = nullptr;
    raycastCamera = nullptr;
    inputScheme = kSchemeMouse;
    currentSourceId = -1;
    currentKeyCode = 0;
    currentSource = nullptr;
    globalListener = nullptr;
    fallbackTarget = nullptr;
    hitObject = nullptr;
    mouseHoverTarget = nullptr;
    s_Selection = nullptr;
    s_PendingSelection = nullptr;
    s_SelectionPending = false;
    s_PendingScheme = kSchemeController;
    lastPointerPosition = Vector2();
    lastHitPoint = Vector3();
    dragInProgress = false;
    s_Notifying = false;
}

int32_t UICamera::Platform()
{
    return s_PlatformOverride >= 0 ? s_PlatformOverride : VornaEngine::Application::GetPlatform();
}

VornaEngine::Camera* UICamera::GetCachedCamera()
{
    if (m_CachedCamera == nullptr)
        m_CachedCamera = GetGameObject()->GetComponent<Camera>();
    return m_CachedCamera;
}

void UICamera::Awake()
{
    EnsureShared();
    // The game is played by touch: on the phone the keys and the controller are not polled.
    if (Platform() == VornaEngine::Application::kPlatformIPhonePlayer)
    {
        acceptTouch = true;
        acceptKeyboard = false;
        acceptController = false;
    }
}

int32_t UICamera::CompareByDepth(UICamera* a, UICamera* b)
{
    const float da = a->GetCachedCamera() != nullptr ? a->GetCachedCamera()->GetDepth() : 0.0f;
    const float db = b->GetCachedCamera() != nullptr ? b->GetCachedCamera()->GetDepth() : 0.0f;
    return da < db ? 1 : (da > db ? -1 : 0);
}

void UICamera::OnEnable()
{
    EnsureShared();
    // Stable insertion: after every camera of the same or higher depth.
    int32_t at = eventCameras->Count();
    for (int32_t i = 0; i < eventCameras->Count(); ++i)
    {
        if (CompareByDepth(this, eventCameras->Get(i)) < 0)
        {
            at = i;
            break;
        }
    }
    eventCameras->Insert(at, this);
}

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

UICamera* UICamera::GetMainCamera()
{
    if (eventCameras == nullptr)
        return nullptr;
    for (int32_t i = 0; i < eventCameras->Count(); ++i)
    {
        UICamera* camera = eventCameras->Get(i);
        if (UICameraAlive(camera) && camera->GetIsActiveAndEnabled())
            return camera;
    }
    return nullptr;
}

bool UICamera::IsVisible(Vector3 worldPoint, GameObject* target)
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

bool UICamera::RaycastThrough(UICamera* eventCamera, Vector3 screenPoint)
{
    Camera* camera = eventCamera->GetCachedCamera();
    if (!UICameraAlive(camera))
        return false;
    // Only the camera's own part of the screen.
    const VornaEngine::Rect pixels = camera->GetPixelRect();
    if (screenPoint.x < pixels.xMin() || screenPoint.y < pixels.yMin() || screenPoint.x > pixels.xMax() ||
        screenPoint.y > pixels.yMax())
        return false;
    const VornaEngine::Ray ray = camera->ScreenPointToRay(screenPoint);
    const int32_t mask = camera->GetCullingMask() & eventCamera->eventLayers;
    const float distance =
        eventCamera->rayLength > 0.0f ? eventCamera->rayLength : camera->GetFarClipPlane() - camera->GetNearClipPlane();

    if (eventCamera->hitMode == kWorld3D)
    {
        VornaEngine::RaycastHit hit;
        if (!VornaEngine::Physics::RaycastRay(ray, hit, distance, mask) || hit.GetCollider() == nullptr)
            return false;
        hitObject = hit.GetCollider()->GetGameObject();
        lastHitPoint = hit.GetPoint();
        raycastCamera = camera;
        return true;
    }
    if (eventCamera->hitMode != kWidgets3D)
        return false;  // the 2D modes are not served yet

    // Read through the array base: the engine answers with its own array object.
    dorvan::ArrayBase* hits = VornaEngine::Physics::RaycastAll(ray, distance, mask);
    if (hits == nullptr || hits->Length() == 0)
        return false;
    GameObject* best = nullptr;
    int32_t bestDepth = 0;
    Vector3 bestPoint;
    for (size_t i = 0; i < hits->Length(); ++i)
    {
        const VornaEngine::RaycastHit& hit =
            *static_cast<const VornaEngine::RaycastHit*>(hits->ElementAddress(i, sizeof(VornaEngine::RaycastHit)));
        if (hit.GetCollider() == nullptr)
            continue;
        GameObject* target = hit.GetCollider()->GetGameObject();
        UIElement* widget = target->GetComponent<UIElement>();
        int32_t depth = 0;
        if (widget != nullptr && widget->GetEnabled())
        {
            // A widget that shows nothing does not catch the pointer.
            if (widget->GetAlpha() < 0.001f)
                continue;
            depth = widget->GetRaycastDepth();
        }
        else
        {
            // A collider without a widget of its own takes the depth of the first widget below it.
            UIElement* below = target->GetComponentInChildren<UIElement>();
            depth = below != nullptr ? below->GetRaycastDepth() : 0;
        }
        if (best != nullptr && depth <= bestDepth)
            continue;
        if (!IsVisible(hit.GetPoint(), target))
            continue;
        best = target;
        bestDepth = depth;
        bestPoint = hit.GetPoint();
    }
    if (best == nullptr)
        return false;
    hitObject = best;
    lastHitPoint = bestPoint;
    raycastCamera = camera;
    return true;
}

bool UICamera::Raycast(Vector3 screenPoint)
{
    hitObject = nullptr;
    if (eventCameras == nullptr)
        return false;
    for (int32_t i = 0; i < eventCameras->Count(); ++i)
    {
        UICamera* eventCamera = eventCameras->Get(i);
        if (!UICameraAlive(eventCamera) || !eventCamera->GetIsActiveAndEnabled())
            continue;
        if (RaycastThrough(eventCamera, screenPoint))
            return true;
    }
    return false;
}

void UICamera::Notify(GameObject* target, const char* name, dorvan::Object* argument)
{
    // A notification sent from inside a receiver of another one is dropped: receivers do not re-enter.
    if (s_Notifying || !UICameraAlive(target))
        return;
    s_Notifying = true;
    dorvan::String* method = dorvan::NewStringUtf8(name);
    target->SendMessage(method, argument, VornaEngine::SendMessageOptions::DontRequireReceiver);
    if (UICameraAlive(globalListener) && globalListener != target)
        globalListener->SendMessage(method, argument, VornaEngine::SendMessageOptions::DontRequireReceiver);
    s_Notifying = false;
}

void UICamera::SetSelection(GameObject* target, int32_t scheme)
{
    s_PendingSelection = target;
    s_PendingScheme = scheme;
    s_SelectionPending = true;
}

void UICamera::ApplyPendingSelection()
{
    // Only a change still waiting is applied: a click that selected at once has cleared it.
    if (!s_SelectionPending)
        return;
    s_SelectionPending = false;
    GameObject* next = s_PendingSelection;
    s_PendingSelection = nullptr;
    inputScheme = s_PendingScheme;
    if (next == s_Selection)
        return;
    GameObject* old = s_Selection;
    s_Selection = next;
    if (old != nullptr)
        Notify(old, "OnSelectChange", dorvan::BoxValue(false));
    if (next != nullptr)
        Notify(next, "OnSelectChange", dorvan::BoxValue(true));
}

UICameraInputSource* UICamera::GetTouchSource(int32_t id, bool create)
{
    EnsureShared();
    for (int32_t i = 0; i < s_Touches->Count(); ++i)
        if (s_Touches->Get(i)->id == id)
            return s_Touches->Get(i);
    if (!create)
        return nullptr;
    InputSource* source = InputSource::New();
    source->id = id;
    source->pressTime = UICameraNow();
    s_Touches->Add(source);
    return source;
}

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

void UICamera::Update()
{
    if (GetMainCamera() != this)
        return;
    EnsureShared();
    currentHandler = this;
    // Touch polling reads the mouse itself when no finger is down.
    if (acceptTouch)
        PollTouches();
    else if (acceptMouse)
        PollMouse();
    currentSource = nullptr;
    currentHandler = nullptr;
}

void UICamera::LateUpdate()
{
    if (GetMainCamera() != this)
        return;
    ApplyPendingSelection();
}

void UICamera::PollTouches()
{
    inputScheme = kSchemeTouch;
    const int32_t count = VornaEngine::Input::GetTouchCount();
    for (int32_t i = 0; i < count; ++i)
    {
        const VornaEngine::Touch touch = VornaEngine::Input::GetTouch(i);
        if (!multiTouch && i > 0)
            break;
        currentSourceId = multiTouch ? touch.GetFingerId() : 1;
        currentSource = GetTouchSource(currentSourceId, true);
        const int32_t phase = touch.m_Phase;
        const bool pressed = phase == static_cast<int32_t>(VornaEngine::TouchPhase::Began) || currentSource->isNew;
        const bool released = phase == static_cast<int32_t>(VornaEngine::TouchPhase::Canceled) ||
                              phase == static_cast<int32_t>(VornaEngine::TouchPhase::Ended);
        currentSource->isNew = false;
        currentSource->delta = pressed ? Vector2() : touch.GetPosition() - currentSource->position;
        currentSource->position = touch.GetPosition();
        if (!Raycast(Vector3(currentSource->position.x, currentSource->position.y, 0.0f)))
            hitObject = fallbackTarget;
        if (hitObject == nullptr)
            hitObject = globalListener;
        currentSource->previousTarget = currentSource->currentTarget;
        currentSource->currentTarget = hitObject;
        lastPointerPosition = currentSource->position;
        if (pressed)
            currentSource->pressCamera = raycastCamera;
        else if (currentSource->pressTarget != nullptr)
            raycastCamera = currentSource->pressCamera;
        if (touch.GetTapCount() > 1)
            currentSource->lastClickTime = UICameraNow();
        HandlePressAndDrag(pressed, released);
        if (released)
            RemoveTouchSource(currentSourceId);
        currentSource = nullptr;
    }
    if (count == 0 && acceptMouse)
        PollMouse();
}

void UICamera::PollMouse()
{
    const Vector3 mouse3 = VornaEngine::Input::GetMousePosition();
    const Vector2 mouse(mouse3.x, mouse3.y);
    const float now = UICameraNow();
    InputSource* first = s_Mouse->Data()[0];
    lastPointerPosition = mouse;
    first->delta = mouse - first->position;
    first->position = mouse;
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
            inputScheme = kSchemeMouse;
            justPressed = true;
            anyPressed = true;
        }
        else if (VornaEngine::Input::GetMouseButton(b))
        {
            inputScheme = kSchemeMouse;
            anyPressed = true;
        }
    }
    // An idle mouse keeps its targets for a moment rather than casting a ray every frame.
    if (anyPressed || moved || nextMouseRaycast < now)
    {
        nextMouseRaycast = now + 0.02f;
        if (!Raycast(mouse3))
            hitObject = fallbackTarget;
        if (hitObject == nullptr)
            hitObject = globalListener;
        for (int32_t b = 0; b < 3; ++b)
            s_Mouse->Data()[b]->currentTarget = hitObject;
    }
    const bool changed = first->previousTarget != first->currentTarget;
    if (changed)
        inputScheme = kSchemeMouse;
    if ((justPressed || !anyPressed) && changed && mouseHoverTarget != nullptr)
    {
        inputScheme = kSchemeMouse;
        currentSource = first;
        GameObject* left = mouseHoverTarget;
        mouseHoverTarget = nullptr;
        Notify(left, "OnHoverChange", dorvan::BoxValue(false));
    }
    for (int32_t b = 0; b < 3; ++b)
    {
        const bool down = VornaEngine::Input::GetMouseButtonDown(b);
        const bool up = VornaEngine::Input::GetMouseButtonUp(b);
        if (down || up)
            inputScheme = kSchemeMouse;
        currentSource = s_Mouse->Data()[b];
        currentSourceId = -1 - b;
        currentKeyCode = 323 + b;
        if (down)
            currentSource->pressCamera = raycastCamera;
        else if (currentSource->pressTarget != nullptr)
            raycastCamera = currentSource->pressCamera;
        HandlePressAndDrag(down, up);
        currentKeyCode = 0;
    }
    if (!anyPressed && changed)
    {
        inputScheme = kSchemeMouse;
        mouseHoverTarget = first->currentTarget;
        currentSource = first;
        if (mouseHoverTarget != nullptr)
            Notify(mouseHoverTarget, "OnHoverChange", dorvan::BoxValue(true));
    }
    currentSource = nullptr;
    for (int32_t b = 0; b < 3; ++b)
        s_Mouse->Data()[b]->previousTarget = first->currentTarget;
}

void UICamera::HandlePressAndDrag(bool pressed, bool released)
{
    InputSource* source = currentSource;
    if (source == nullptr)
        return;
    const bool mouse = inputScheme == kSchemeMouse;
    const float drag = mouse ? mouseDragDistance : touchDragDistance;
    const float click = mouse ? mouseClickDistance : touchClickDistance;

    if (pressed)
    {
        source->pressActive = true;
        if (source->pressTarget != nullptr)
            Notify(source->pressTarget, "OnPressChange", dorvan::BoxValue(false));
        source->pressTarget = source->currentTarget;
        source->dragTarget = source->currentTarget;
        source->clickMode = kClickUnlessMoved;
        source->totalDelta = Vector2();
        source->dragActive = false;
        Notify(source->pressTarget, "OnPressChange", dorvan::BoxValue(true));
        if (source->pressTarget != s_Selection)
        {
            inputScheme = kSchemeTouch;
            SetSelection(source->pressTarget, kSchemeTouch);
        }
    }
    else if (source->pressTarget != nullptr &&
             (source->delta.sqrMagnitude() != 0.0f || source->currentTarget != source->previousTarget))
    {
        source->totalDelta = source->totalDelta + source->delta;
        const float mag = source->totalDelta.sqrMagnitude();
        bool justStarted = false;
        if (!source->dragActive && source->previousTarget != source->currentTarget)
        {
            // The pointer left the pressed object before moving the drag distance.
            source->dragActive = true;
            source->delta = source->totalDelta;
            dragInProgress = true;
            Notify(source->dragTarget, "OnDragStart", nullptr);
            Notify(source->previousTarget, "OnDragOver", source->dragTarget);
            dragInProgress = false;
        }
        else if (!source->dragActive && drag * drag < mag)
        {
            source->dragActive = true;
            source->delta = source->totalDelta;
            justStarted = true;
        }
        if (source->dragActive)
        {
            dragInProgress = true;
            const bool neverClick = source->clickMode == kClickNever;
            if (justStarted)
            {
                Notify(source->dragTarget, "OnDragStart", nullptr);
                Notify(source->currentTarget, "OnDragOver", source->dragTarget);
            }
            else if (source->previousTarget != source->currentTarget)
            {
                Notify(source->previousTarget, "OnDragOut", source->dragTarget);
                Notify(source->currentTarget, "OnDragOver", source->dragTarget);
            }
            Notify(source->dragTarget, "OnDragMove", dorvan::BoxValue(source->delta));
            source->previousTarget = source->currentTarget;
            dragInProgress = false;
            if (!neverClick && click * click < mag && source->clickMode == kClickUnlessMoved)
                source->clickMode = kClickNever;
        }
    }

    if (released)
    {
        source->pressActive = false;
        if (source->pressTarget != nullptr)
        {
            if (source->dragActive)
            {
                Notify(source->previousTarget, "OnDragOut", source->dragTarget);
                Notify(source->dragTarget, "OnDragEnd", nullptr);
            }
            Notify(source->pressTarget, "OnPressChange", dorvan::BoxValue(false));
            if (mouse)
                Notify(source->currentTarget, "OnHoverChange", dorvan::BoxValue(true));
            mouseHoverTarget = source->currentTarget;
            const bool isClick = source->dragTarget == source->currentTarget ||
                                 (inputScheme != kSchemeController && source->clickMode != kClickNever &&
                                  source->totalDelta.sqrMagnitude() < drag * drag);
            if (isClick)
            {
                s_SelectionPending = false;
                s_PendingSelection = nullptr;
                if (source->pressTarget != s_Selection)
                {
                    s_Selection = source->pressTarget;
                    Notify(source->pressTarget, "OnSelectChange", dorvan::BoxValue(true));
                }
                if (source->clickMode != kClickNever && source->pressTarget == source->currentTarget)
                {
                    const float t = UICameraNow();
                    Notify(source->pressTarget, "OnClicked", nullptr);
                    if (source->lastClickTime + kDoubleClickTime > t)
                        Notify(source->pressTarget, "OnDoubleClicked", nullptr);
                    source->lastClickTime = t;
                }
            }
            else if (source->dragActive)
            {
                Notify(source->currentTarget, "OnDropped", source->dragTarget);
            }
        }
        source->dragActive = false;
        source->pressTarget = nullptr;
        source->dragTarget = nullptr;
    }
}

void UICamera::OnApplicationPause(bool paused)
{
    if (!paused || s_Touches == nullptr)
        return;
    // Everything held is released without a click.
    if (acceptTouch)
    {
        for (int32_t left = s_Touches->Count(); left > 0 && s_Touches->Count() > 0; --left)
        {
            currentSource = s_Touches->Get(0);
            currentSourceId = currentSource->id;
            inputScheme = kSchemeTouch;
            if (UICameraAlive(currentSource->pressTarget))
            {
                currentSource->clickMode = kClickNever;
                HandlePressAndDrag(false, true);
            }
            RemoveTouchSource(currentSourceId);
        }
    }
    if (acceptMouse && s_Mouse != nullptr)
    {
        for (int32_t b = 0; b < 3; ++b)
        {
            currentSource = s_Mouse->Data()[b];
            if (!UICameraAlive(currentSource->pressTarget))
                continue;
            currentSourceId = -1 - b;
            currentKeyCode = 323 + b;
            inputScheme = kSchemeMouse;
            currentSource->clickMode = kClickNever;
            HandlePressAndDrag(false, true);
        }
    }
    currentSource = nullptr;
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
    c.Field("id", &UICameraInputSource::id, dorvan::kFieldPrivate);
    c.Constructor<&UICameraInputSource::Ctor>();
}

DORVAN_DEFINE_CLASS(UICamera, "", "UICamera", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    VornaEngine::RequiresComponentAttribute::Declare(c.GetClass(), {VornaEngine::Camera::StaticClass()});
    c.Field("hitMode", &UICamera::hitMode);
    c.Field("eventLayers", &UICamera::eventLayers);
    c.Field("acceptMouse", &UICamera::acceptMouse);
    c.Field("acceptTouch", &UICamera::acceptTouch);
    c.Field("multiTouch", &UICamera::multiTouch);
    c.Field("acceptKeyboard", &UICamera::acceptKeyboard);
    c.Field("acceptController", &UICamera::acceptController);
    c.Field("mouseDragDistance", &UICamera::mouseDragDistance);
    c.Field("mouseClickDistance", &UICamera::mouseClickDistance);
    c.Field("touchDragDistance", &UICamera::touchDragDistance);
    c.Field("touchClickDistance", &UICamera::touchClickDistance);
    c.Field("rayLength", &UICamera::rayLength);
    c.Field("mNextRaycast", &UICamera::nextMouseRaycast, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mCam", &UICamera::m_CachedCamera, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.StaticField("list", &UICamera::eventCameras);
    c.StaticField("mTouches", &UICamera::s_Touches, dorvan::kFieldPrivate);
    c.StaticField("mMouse", &UICamera::s_Mouse, dorvan::kFieldPrivate);
    c.StaticField("controller", &UICamera::s_Controller);
    c.StaticField("currentHandler", &UICamera::currentHandler);
    c.StaticField("raycastCamera", &UICamera::raycastCamera);
    c.StaticField("currentSource", &UICamera::currentSource);
    c.StaticField("currentSourceId", &UICamera::currentSourceId);
    c.StaticField("currentKeyCode", &UICamera::currentKeyCode);
    c.StaticField("inputScheme", &UICamera::inputScheme);
    c.StaticField("genericEventHandler", &UICamera::globalListener);
    c.StaticField("fallThrough", &UICamera::fallbackTarget);
    c.StaticField("hoveredObject", &UICamera::hitObject);
    c.StaticField("mHover", &UICamera::mouseHoverTarget, dorvan::kFieldPrivate);
    c.StaticField("mSelected", &UICamera::s_Selection, dorvan::kFieldPrivate);
    c.StaticField("mNextSelection", &UICamera::s_PendingSelection, dorvan::kFieldPrivate);
    c.StaticField("lastEventPosition", &UICamera::lastPointerPosition);
    c.StaticField("lastWorldPosition", &UICamera::lastHitPoint);
    c.StaticField("isDragging", &UICamera::dragInProgress);
    c.Constructor<&UICamera::Ctor>();
    c.Method<&UICamera::GetCachedCamera>("get_cachedCamera");
    c.Method<&UICamera::Awake>("Awake", dorvan::kMethodPrivate);
    c.Method<&UICamera::OnEnable>("OnEnable", dorvan::kMethodPrivate);
    c.Method<&UICamera::OnDisable>("OnDisable", dorvan::kMethodPrivate);
    c.Method<&UICamera::Update>("Update", dorvan::kMethodPrivate);
    c.Method<&UICamera::LateUpdate>("LateUpdate", dorvan::kMethodPrivate);
    c.Method<&UICamera::OnApplicationPause>("OnApplicationPause", dorvan::kMethodPrivate);
    c.Method<&UICamera::Raycast>("Raycast");
}
}  // namespace Kiru
