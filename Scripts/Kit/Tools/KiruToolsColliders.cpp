// KiruTools' box colliders fitted to widgets, for the event camera's hit tests.

#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Engine/Physics/PhysicsObjects.h"
#include "Scripts/Kit/Tools/KiruMathUtil.h"
#include "Scripts/Kit/Input/UICamera.h"
#include "Scripts/Kit/Tools/KiruTools.h"
#include "Scripts/Kit/Elements/UIElement.h"

namespace Kiru
{
namespace
{
using ColliderObject = VornaEngine::Object;
using VornaEngine::BoxCollider;
using VornaEngine::BoxCollider2D;
using VornaEngine::Vector2;
using VornaEngine::Vector3;
using VornaEngine::Vector4;

// Fits box colliders to what a widget shows, so that hits land on it. AddWidgetCollider finds or
// creates the box, and the UpdateWidgetCollider overloads measure and write its centre and size.
// This helper picks the source of the measure: a live widget on the collider's object gives its
// own rectangle, while null sends the caller to the combined bounds of the widgets beneath. The
// considerInactive flag therefore matters only when the object has no widget itself.
UIElement* ColliderWidget(VornaEngine::Component* collider)
{
    UIElement* widget = collider->GetGameObject()->GetComponent<UIElement>();
    return ColliderObject::IsAlive(widget) ? widget : nullptr;
}
}  // namespace

void KiruTools::AddWidgetCollider(GameObject* gameObject, bool considerInactive)
{
    if (!ColliderObject::IsAlive(gameObject))
        return;
    BoxCollider* box = gameObject->GetComponent<BoxCollider>();
    if (!ColliderObject::IsAlive(box))
    {
        // Reached only without a 3D box, so a collider found here has another shape. It is left as
        // it is, and no second one is added.
        if (ColliderObject::IsAlive(gameObject->GetComponent<VornaEngine::Collider>()))
            return;
        BoxCollider2D* box2D = gameObject->GetComponent<BoxCollider2D>();
        if (ColliderObject::IsAlive(box2D))
        {
            UpdateWidgetCollider(box2D, considerInactive);
            return;
        }
        UIElement* widget = gameObject->GetComponent<UIElement>();
        UICamera* eventCamera = UICamera::FindCameraForLayer(gameObject->GetLayer());
        // The event camera's hit mode decides which physics the new box belongs to. With no event
        // camera for the layer, a 3D box is added.
        if (eventCamera != nullptr && (eventCamera->hitMode == UICamera::kWorld2D || eventCamera->hitMode == UICamera::kWidgets2D))
        {
            box2D = gameObject->AddComponent<BoxCollider2D>();
            if (!ColliderObject::IsAlive(box2D))
                return;
            // The trigger flag and the widget's automatic resizing are set only for a box created
            // here. A box that was already there keeps its settings and is only refitted.
            box2D->SetIsTrigger(true);
            if (ColliderObject::IsAlive(widget))
                widget->autoResizeCollider = true;
            UpdateWidgetCollider(box2D, considerInactive);
            return;
        }
        box = gameObject->AddComponent<BoxCollider>();
        if (!ColliderObject::IsAlive(box))
            return;
        box->SetIsTrigger(true);
        if (ColliderObject::IsAlive(widget))
            widget->autoResizeCollider = true;
    }
    // Both a 3D box found at the start and one just added end here.
    UpdateWidgetCollider(box, considerInactive);
}

void KiruTools::UpdateWidgetCollider(GameObject* gameObject, bool considerInactive)
{
    if (!ColliderObject::IsAlive(gameObject))
        return;
    // The 3D box is looked up first, so on an object with both kinds the 2D one is not refitted.
    BoxCollider* box = gameObject->GetComponent<BoxCollider>();
    if (ColliderObject::IsAlive(box))
    {
        UpdateWidgetCollider(box, considerInactive);
        return;
    }
    BoxCollider2D* box2D = gameObject->GetComponent<BoxCollider2D>();
    if (ColliderObject::IsAlive(box2D))
        UpdateWidgetCollider(box2D, considerInactive);
}

void KiruTools::UpdateWidgetCollider(BoxCollider* box, bool considerInactive)
{
    if (!ColliderObject::IsAlive(box))
        return;
    Vector3 center;
    Vector3 size;
    if (UIElement* widget = ColliderWidget(box))
    {
        const Vector4 region = widget->GetDrawRegion();
        // A region of exactly 0, 0, 1, 1 means the full rectangle is drawn, so the corners can be
        // used directly. Any other region goes through the drawn dimensions.
        if (region.x == 0.0f && region.y == 0.0f && region.z == 1.0f && region.w == 1.0f)
        {
            const Vector3* c = widget->GetLocalCorners()->Data();
            // Corners 0 and 2 lie opposite each other, so their midpoint is the centre and their
            // difference the size. Corners (-50, -20) and (50, 20) give centre (0, 0) and size
            // (100, 40).
            center = Vector3::Lerp(c[0], c[2], 0.5f);
            size = c[2] - c[0];
        }
        else
        {
            // x and y hold the lower edges, z and w the upper ones. Dimensions (-50, -20, 0, 20)
            // give centre (-25, 0) and size (50, 40).
            const Vector4 d = widget->GetDrawingDimensions();
            center = Vector3((d.x + d.z) * 0.5f, (d.y + d.w) * 0.5f, 0.0f);
            size = Vector3(d.z - d.x, d.w - d.y, 0.0f);
        }
    }
    else
    {
        Transform* t = box->GetTransform();
        // The same transform is passed twice, as the root of the widgets and as the space to
        // measure in, because a collider's centre and size are local to its object.
        const VornaEngine::Bounds b = KiruMathUtil::CalculateRelativeWidgetBounds(t, t, considerInactive);
        center = b.center;
        const Vector3 s = b.size();
        // The box is flattened to zero thickness, while the centre keeps the z of the bounds.
        size = Vector3(s.x, s.y, 0.0f);
    }
    box->SetCenter(center);
    box->SetSize(size);
}

void KiruTools::UpdateWidgetCollider(BoxCollider2D* box, bool considerInactive)
{
    if (!ColliderObject::IsAlive(box))
        return;
    Vector2 center;
    Vector2 size;
    if (UIElement* widget = ColliderWidget(box))
    {
        // The draw region is not consulted here, so a partly drawn widget has a 2D box larger than
        // its drawn part.
        const Vector3* c = widget->GetLocalCorners()->Data();
        const Vector3 middle = Vector3::Lerp(c[0], c[2], 0.5f);
        center = Vector2(middle.x, middle.y);
        size = Vector2(c[2].x - c[0].x, c[2].y - c[0].y);
    }
    else
    {
        Transform* t = box->GetTransform();
        const VornaEngine::Bounds b = KiruMathUtil::CalculateRelativeWidgetBounds(t, t, considerInactive);
        const Vector3 s = b.size();
        center = Vector2(b.center.x, b.center.y);
        size = Vector2(s.x, s.y);
    }
    box->SetCenter(center);
    box->SetSize(size);
}
}  // namespace Kiru
