// KiruTools' operations on widgets, panels and interface roots: activation with panel links, child
// widgets and sprites, building an interface root, whole-unit transforms and the refresh steps run at once.

#include "Scripts/Engine/Audio/Audio.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Physics/PhysicsObjects.h"
#include "Scripts/Engine/Records/ValueRecords.h"
#include "Scripts/Engine/Rendering/Camera.h"
#include "Scripts/Kit/Drawing/UIPanel.h"
#include "Scripts/Kit/Elements/UIElement.h"
#include "Scripts/Kit/Input/UICamera.h"
#include "Scripts/Kit/Tools/KiruTools.h"
#include "Scripts/Kit/Tools/LiveItems.h"
#include "Scripts/Kit/UI/UIAnchor.h"
#include "Scripts/Kit/UI/UIRootScaler.h"
#include "Scripts/Kit/UI/UISpriteAtlas.h"
#include "Scripts/Kit/UI/UISpriteWidget.h"

#include <algorithm>
#include <vector>

namespace Kiru
{
namespace
{
using VornaEngine::Camera;
using WidgetToolsObject = VornaEngine::Object;

// Whether an event camera under the root (the root included, active children only) has the given
// orthographic flag.
bool HasEventCameraOfKind(VornaEngine::GameObject* root, bool orthographic)
{
    for (UICamera* eventCamera : LiveItems(root->GetComponentsInChildren<UICamera>(false)))
    {
        Camera* camera = eventCamera->GetCachedCamera();
        // An event camera whose Camera is gone matches neither kind.
        if (WidgetToolsObject::IsAlive(camera) && camera->GetOrthographic() == orthographic)
            return true;
    }
    return false;
}
}  // namespace

// Activation comes before CallCreatePanel, so the widgets of the branch are linked to panels once
// the object has been switched on. Deactivation has no panel step here, and a dead object is
// ignored.
void KiruTools::SetActive(GameObject* gameObject, bool state, bool compatibilityMode)
{
    if (!WidgetToolsObject::IsAlive(gameObject))
        return;
    if (state)
    {
        Activate(gameObject->GetTransform(), compatibilityMode);
        CallCreatePanel(gameObject->GetTransform());
    }
    else
    {
        Deactivate(gameObject->GetTransform());
    }
}

// Visits the whole branch, parents before children, whether or not a child is active. Objects
// without a live UIElement are passed through so that widgets below them are still reached.
void KiruTools::CallCreatePanel(Transform* transform)
{
    UIElement* widget = dorvan::NullCheck(transform)->GetGameObject()->GetComponent<UIElement>();
    if (WidgetToolsObject::IsAlive(widget))
        widget->CreatePanel();
    const int32_t count = transform->GetChildCount();
    for (int32_t i = 0; i < count; ++i)
        CallCreatePanel(transform->GetChild(i));
}

void KiruTools::MarkParentAsChanged(GameObject* gameObject)
{
    // The false argument leaves inactive children out, so they are not notified. The live rects
    // are gathered in a separate list before the first call.
    for (UIRectBase* rect : LiveItems(dorvan::NullCheck(gameObject)->GetComponentsInChildren<UIRectBase>(false)))
        rect->ParentHasChanged();
}

// Gives a new widget its starting size of 100 by 100 and the parent's layer, so that cameras which
// draw the parent also draw the widget.
void KiruTools::PlaceNewWidget(UIElement* widget, GameObject* parent, int32_t depth)
{
    widget->SetWidth(100);
    widget->SetHeight(100);
    widget->SetDepth(depth);
    widget->GetGameObject()->SetLayer(parent->GetLayer());
}

UISpriteWidget* KiruTools::AddSprite(GameObject* gameObject, UISpriteAtlas* atlas, dorvan::String* spriteName)
{
    // The sprite is looked up only to choose the drawing type: one with a border is sliced, while
    // a plain sprite, an unknown name or a dead atlas gives the simple type. Atlas and name are
    // assigned in each case.
    UISpriteInfo* sprite = WidgetToolsObject::IsAlive(atlas) ? atlas->GetSprite(spriteName) : nullptr;
    UISpriteWidget* widget = AddWidget<UISpriteWidget>(gameObject);
    widget->SetSpriteType(sprite != nullptr && sprite->GetHasBorder() ? UISpriteBase::Type::Sliced
                                                                      : UISpriteBase::Type::Simple);
    widget->SetAtlas(atlas);
    widget->SetSpriteName(spriteName);
    return widget;
}

// Finds or builds an interface root, makes sure it has a panel and then hangs the given hierarchy
// under that panel. The root is sought above trans first, then by layer in the root list. The
// result is the panel that now serves trans, or the root's panel when there is no trans.
UIPanel* KiruTools::CreateUI(Transform* trans, bool advanced3D, int32_t layer)
{
    // A destroyed object becomes a plain null here, which lets the later steps compare with
    // nullptr.
    if (!WidgetToolsObject::IsAlive(trans))
        trans = nullptr;
    UIRootScaler* root = trans != nullptr ? FindInParents<UIRootScaler>(trans->GetGameObject()) : nullptr;
    if (!WidgetToolsObject::IsAlive(root))
    {
        root = nullptr;
        dorvan::List<UIRootScaler*>* roots = UIRootScaler::GetRootList();
        for (int32_t i = 0; roots != nullptr && i < roots->Count(); ++i)
        {
            UIRootScaler* candidate = (*roots)[i];
            if (WidgetToolsObject::IsAlive(candidate) && candidate->GetGameObject()->GetLayer() == layer)
            {
                root = candidate;
                break;
            }
        }
    }
    if (root != nullptr)
    {
        // A root whose event camera is of the other kind (orthographic for a 3D request, perspective for
        // a 2D one) cannot take this interface.
        if (HasEventCameraOfKind(root->GetGameObject(), advanced3D))
        {
            root = nullptr;
            // Clearing trans as well leaves the caller's hierarchy where it is: a new root is
            // built and its panel returned without any reparenting.
            trans = nullptr;
        }
    }
    if (root == nullptr)
    {
        GameObject* rootObject = AddChild(nullptr, false);
        root = rootObject->AddComponent<UIRootScaler>();
        // A layer of -1 asks for a choice by name; a failed lookup gives -1 again, which leads on
        // to the fallback name.
        if (layer == -1)
            layer = VornaEngine::LayerMask::NameToLayer(dorvan::NewStringUtf8(kInterfaceLayerName));
        if (layer == -1)
            layer = VornaEngine::LayerMask::NameToLayer(dorvan::NewStringUtf8(kFallbackInterfaceLayerName));
        rootObject->SetLayer(layer);
        rootObject->SetName(dorvan::NewStringUtf8(advanced3D ? kRootName3D : kRootName2D));
        root->scalingMode = advanced3D ? UIRootScaler::DesignSize : UIRootScaler::FollowScreen;
    }

    GameObject* rootObject = root->GetGameObject();
    dorvan::Array<UIPanel*>* panels = rootObject->GetComponentsInChildren<UIPanel>(false);
    UIPanel* panel = panels != nullptr && panels->Length() > 0 ? (*panels)[0] : nullptr;
    // A live panel under the root means the interface is already set up, so the camera, listener
    // and panel are made only without one.
    if (!WidgetToolsObject::IsAlive(panel))
    {
        // Layer 5 gives 1 << 5 = 32. Shifting an unsigned value by at most 31 keeps the shift
        // defined even for layer 31.
        const int32_t mask = static_cast<int32_t>(1u << (static_cast<uint32_t>(rootObject->GetLayer()) & 31u));
        bool clearsWithColour = false;
        float largestDepth = -1.0f;
        // This loop must run before the interface camera is created, because it takes the
        // interface layer out of each camera's mask. With mask 32, a culling mask of 255 becomes
        // 223.
        for (Camera* camera : LiveItems(WidgetToolsObject::FindObjectsOfType<Camera>()))
        {
            const int32_t clearFlags = camera->GetClearFlags();
            if (clearFlags == 1 || clearFlags == 2)
                clearsWithColour = true;
            largestDepth = std::max(largestDepth, camera->GetDepth());
            camera->SetCullingMask(camera->GetCullingMask() & ~mask);
        }
        Camera* camera = AddChild<Camera>(rootObject, false);
        camera->GetGameObject()->AddComponent<UICamera>();
        camera->SetClearFlags(clearsWithColour ? 3 : 2);
        camera->SetBackgroundColor(VornaEngine::Color(0.5f, 0.5f, 0.5f, 1.0f));
        camera->SetCullingMask(mask);
        // One above the highest depth found makes this camera draw last: depths 0 and 3 give 4.
        // With no other camera the starting value of -1 gives 0.
        camera->SetDepth(largestDepth + 1.0f);
        if (advanced3D)
        {
            camera->SetNearClipPlane(0.1f);
            camera->SetFarClipPlane(4.0f);
            camera->GetTransform()->SetLocalPosition(Vector3(0.0f, 0.0f, -700.0f));
        }
        else
        {
            // An orthographic camera can use a negative near plane, so it sees objects up to 10
            // units behind its own position as well as in front.
            camera->SetOrthographic(true);
            camera->SetOrthographicSize(1.0f);
            camera->SetNearClipPlane(-10.0f);
            camera->SetFarClipPlane(10.0f);
        }
        dorvan::Array<VornaEngine::AudioListener*>* listeners =
            WidgetToolsObject::FindObjectsOfType<VornaEngine::AudioListener>();
        // A listener is added only when the search finds no live one, so the scene does not end up
        // with two.
        if (LiveItems(listeners).empty())
            camera->GetGameObject()->AddComponent<VornaEngine::AudioListener>();
        panel = rootObject->AddComponent<UIPanel>();
    }

    if (trans == nullptr)
        return panel;
    // The topmost ancestor is moved, not trans itself, so the caller's hierarchy stays in one
    // piece.
    Transform* top = trans;
    while (WidgetToolsObject::IsAlive(top->GetParent()))
        top = top->GetParent();
    // When the panel already lies under top, making top its child would close a loop, so top
    // receives a panel of its own.
    if (IsChild(top, panel->GetCachedTransform()))
        return top->GetGameObject()->AddComponent<UIPanel>();
    top->SetParent(panel->GetCachedTransform());
    // Scale and position are set after the parenting, so they count relative to the panel.
    top->SetLocalScale(Vector3(1.0f, 1.0f, 1.0f));
    top->SetLocalPosition(Vector3(0.0f, 0.0f, 0.0f));
    // An interface camera built above draws only the root's layer, so the moved objects have to
    // take the panel's layer to be visible.
    SetChildLayer(panel->GetCachedTransform(), panel->GetCachedGameObject()->GetLayer());
    return panel;
}

void KiruTools::MakePixelPerfect(Transform* transform)
{
    GameObject* gameObject = dorvan::NullCheck(transform)->GetGameObject();
    UIElement* widget = gameObject->GetComponent<UIElement>();
    if (WidgetToolsObject::IsAlive(widget))
        widget->MakePixelPerfect();
    // The transform is rounded after the widget has adjusted itself. Objects with an anchor or a
    // root scaler keep their position and scale, but their children are still visited below.
    if (!WidgetToolsObject::IsAlive(gameObject->GetComponent<UIAnchor>()) &&
        !WidgetToolsObject::IsAlive(gameObject->GetComponent<UIRootScaler>()))
    {
        transform->SetLocalPosition(Round(transform->GetLocalPosition()));
        transform->SetLocalScale(Round(transform->GetLocalScale()));
    }
    const int32_t count = transform->GetChildCount();
    for (int32_t i = 0; i < count; ++i)
        MakePixelPerfect(transform->GetChild(i));
}

// Each step covers the whole branch before the next begins, and elements go before panels. A
// panel's Update therefore runs after the Start and Update of the elements under root, and
// LateUpdate closes the sequence for panels.
void KiruTools::RunNamedMethodsNow(GameObject* root)
{
    dorvan::String* start = dorvan::NewStringUtf8("Start");
    dorvan::String* update = dorvan::NewStringUtf8("Update");
    dorvan::String* lateUpdate = dorvan::NewStringUtf8("LateUpdate");
    ExecuteAll<UIElement>(root, start);
    ExecuteAll<UIPanel>(root, start);
    ExecuteAll<UIElement>(root, update);
    ExecuteAll<UIPanel>(root, update);
    ExecuteAll<UIPanel>(root, lateUpdate);
}
}  // namespace Kiru
