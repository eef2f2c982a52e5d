/*
 * Ties the four edges of a rectangle to other objects and links rectangles into a tree of parents
 * and children. ResetAnchors turns each edge's target into a rectangle or a camera; Update then
 * brings the targeted rectangles up to date and calls OnAnchor, where a derived class applies the
 * result. OnInit enters a rectangle in its parent's list, which Invalidate walks downwards, and
 * OnDisable takes it out again. Sides may come back in one buffer shared by the rectangles, so a
 * caller must read them before it asks for the next ones.
 */
#include "Scripts/Kit/Elements/UIRectBase.h"

#include "Scripts/Engine/Application/Time.h"
#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/Math/Quaternion.h"
#include "Scripts/Kit/KitAssembly.h"
#include "Scripts/Kit/Tools/KiruTools.h"
#include "Scripts/Kit/UI/UIRootScaler.h"

#include <cmath>

namespace Kiru
{
namespace
{
using RectEngineObject = VornaEngine::Object;

int32_t RectRoundToInt(float value)
{
    // Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2. A cast alone would cut towards
    // zero and shift negative offsets differently from positive ones.
    return static_cast<int32_t>(std::floor(value + 0.5f));
}

// Callers pass pointers that may be null, such as m_Parent after OnDisable, and count on a false
// answer for them as for a destroyed object.
bool RectLive(VornaEngine::Object* object)
{
    return RectEngineObject::IsAlive(object);
}
}  // namespace

// Made at the first need in UIRectBase::GetSides and then reused, so that later calls allocate
// nothing.
dorvan::Array<VornaEngine::Vector3>* UIRectBase::s_Sides = nullptr;
// Advanced by OnDisable. A widget compares it with the epoch it noted for its parent and skips the
// engine's alive check while the two match.
int32_t UIRectBase::s_LifeEpoch = 1;

// ---- anchor point ----

UIAnchorPoint* UIAnchorPoint::New(float value)
{
    UIAnchorPoint* point = dorvan::New<UIAnchorPoint>();
    point->relative = value;
    return point;
}

// The offset is kept in whole units: an abs of 12.5 is stored as 13.
void UIAnchorPoint::Set(float rel, float abs)
{
    relative = rel;
    absolute = RectRoundToInt(abs);
}

// Leaves rect and targetCamera as they were; they follow the new target once ResetAnchors has run.
void UIAnchorPoint::Set(Transform* t, float rel, float abs)
{
    target = t;
    Set(rel, abs);
}

// Compares the offsets without their sign but stores the chosen one with it. Offsets 40, -6 and 30
// compare as 40, 6 and 30, so the anchor takes r1 with an absolute of -6.
void UIAnchorPoint::SetToNearest(float r0, float r1, float r2, float a0, float a1, float a2)
{
    const float m0 = std::fabs(a0);
    const float m1 = std::fabs(a1);
    const float m2 = std::fabs(a2);
    if (m0 < m1 && m0 < m2)
        Set(r0, a0);
    else if (m0 > m1 && m1 < m2)
        Set(r1, a1);
    else
        Set(r2, a2);
}

// Works backwards from a wanted edge position to the offset that gives it, leaving relative alone.
// With target sides at x -100 and 100 and a relative of 0.25 the base is -50, so a localPos of
// -42.4 stores 8.
void UIAnchorPoint::SetHorizontal(Transform* parent, float localPos)
{
    if (rect != nullptr && RectLive(rect))
    {
        dorvan::Array<Vector3>* sides = rect->GetSides(parent);
        // Entry 0 carries the left x and entry 2 the right x, so relative runs from 0 at the left
        // to 1 at the right.
        const float side = VornaEngine::Mathf::Lerp(sides->Data()[0].x, sides->Data()[2].x, relative);
        absolute = RectRoundToInt(localPos - side);
        return;
    }
    // Without a living target there is nothing to measure from, and absolute keeps its value.
    if (!RectLive(target))
        return;
    // A target without a rectangle has no width, so relative plays no part and the offset counts
    // from its position.
    Vector3 p = target->GetPosition();
    if (RectLive(parent))
        p = parent->InverseTransformPoint(p);
    absolute = RectRoundToInt(localPos - p.x);
}

void UIAnchorPoint::SetVertical(Transform* parent, float localPos)
{
    if (rect != nullptr && RectLive(rect))
    {
        dorvan::Array<Vector3>* sides = rect->GetSides(parent);
        // Here entry 3 is the bottom and entry 1 the top, so relative grows upwards.
        const float side = VornaEngine::Mathf::Lerp(sides->Data()[3].y, sides->Data()[1].y, relative);
        absolute = RectRoundToInt(localPos - side);
        return;
    }
    if (!RectLive(target))
        return;
    Vector3 p = target->GetPosition();
    if (RectLive(parent))
        p = parent->InverseTransformPoint(p);
    absolute = RectRoundToInt(localPos - p.y);
}

// Answers null when the target is gone or carries neither a rectangle nor a camera, so callers
// must check the result.
dorvan::Array<VornaEngine::Vector3>* UIAnchorPoint::GetSides(Transform* relativeTo)
{
    if (!RectLive(target))
        return nullptr;
    if (rect != nullptr && RectLive(rect))
        return rect->GetSides(relativeTo);
    if (VornaEngine::Camera* camera = target->GetGameObject()->GetComponent<VornaEngine::Camera>();
        RectLive(camera))
    {
        // A perspective view widens with depth, so a depth has to be chosen: halfway between the
        // clip planes, for example 5 for planes at 1 and 9.
        const float depth = VornaEngine::Mathf::Lerp(camera->GetNearClipPlane(), camera->GetFarClipPlane(), 0.5f);
        return KiruTools::GetSides(camera, depth, relativeTo);
    }
    return nullptr;
}

// ---- rectangle ----

void UIRectBase::Ctor()
{
    // Relatives of 0 and 1 put each edge on the same edge of its target until an offset is set.
    leftAnchor = UIAnchorPoint::New(0.0f);
    rightAnchor = UIAnchorPoint::New(1.0f);
    bottomAnchor = UIAnchorPoint::New(0.0f);
    topAnchor = UIAnchorPoint::New(1.0f);
    updateAnchors = EveryUpdate;
    m_Children = BufferList<UIRectBase*>::New();
    m_Changed = true;
    // Makes the first Update apply the anchors even in the modes that don't do so every frame.
    m_AnchorsDirty = true;
    // No frame has a negative number, so the first Update is never taken for a repeat.
    m_UpdateFrame = -1;
    finalAlpha = 1.0f;
}

// The order is left, bottom, right, top, which is not the order of the sides arrays, where 1 is
// the top and 3 the bottom. Any other index answers the top anchor.
UIAnchorPoint* UIRectBase::AnchorAt(int index)
{
    switch (index)
    {
    case 0: return leftAnchor;
    case 1: return bottomAnchor;
    case 2: return rightAnchor;
    default: return topAnchor;
    }
}

VornaEngine::GameObject* UIRectBase::GetCachedGameObject()
{
    if (m_GameObject == nullptr)
        m_GameObject = GetGameObject();
    return m_GameObject;
}

// A component's transform lives as long as the component's game object, so once cached it stays.
VornaEngine::Transform* UIRectBase::CacheTransform()
{
    m_Transform = GetTransform();
    return m_Transform;
}

VornaEngine::Camera* UIRectBase::GetAnchorCamera()
{
    // The camera is looked up on first use and then kept until ResetAnchors runs again.
    if (!m_AnchorsCached)
        ResetAnchors();
    return m_AnchorCamera;
}

bool UIRectBase::GetIsFullyAnchored()
{
    return RectLive(leftAnchor->target) && RectLive(rightAnchor->target) && RectLive(topAnchor->target) &&
           RectLive(bottomAnchor->target);
}

bool UIRectBase::GetIsAnchoredHorizontally()
{
    return RectLive(leftAnchor->target) || RectLive(rightAnchor->target);
}

bool UIRectBase::GetIsAnchoredVertically()
{
    return RectLive(bottomAnchor->target) || RectLive(topAnchor->target);
}

// One living target is enough, but the rectangle itself can still refuse through GetCanBeAnchored.
bool UIRectBase::GetIsAnchored()
{
    return (RectLive(leftAnchor->target) || RectLive(rightAnchor->target) || RectLive(topAnchor->target) ||
            RectLive(bottomAnchor->target)) &&
           GetCanBeAnchored();
}

UIRectBase* UIRectBase::FindParent()
{
    // Set even when the search finds nothing, so that a rectangle without a parent is remembered
    // as such.
    m_ParentFound = true;
    Transform* up = GetCachedTransform()->GetParent();
    // The search starts one level up, since from its own transform the rectangle could find
    // itself. It doesn't enter the parent's child list; OnInit and ParentHasChanged do that.
    m_Parent = RectLive(up) ? KiruTools::FindInParents<UIRectBase>(up) : nullptr;
    return m_Parent;
}

// The question climbs to the topmost rectangle, which alone searches and keeps the answer,
// including a null one. Rectangles below it store nothing.
UIRootScaler* UIRectBase::GetRoot()
{
    UIRectBase* p = GetParent();
    if (RectLive(p))
        return p->GetRoot();
    if (!m_RootFound)
    {
        m_RootFound = true;
        m_Root = KiruTools::FindInParents<UIRootScaler>(GetCachedGameObject());
    }
    return m_Root;
}

// Finds how far along the camera's forward axis the rectangle's plane lies. For a camera at z -10
// looking along +z and an unrotated rectangle at the origin, dirDot is -1, originDot 10 and
// planeDistance 0, which gives a distance of 10.
float UIRectBase::GetCameraRayDistance()
{
    Camera* camera = GetAnchorCamera();
    if (!RectLive(camera))
        return 0.0f;
    if (!camera->GetOrthographic())
    {
        Transform* t = GetCachedTransform();
        Transform* ct = camera->GetTransform();
        const Vector3 normal = t->GetRotation() * Vector3(0.0f, 0.0f, -1.0f);
        const Vector3 point = t->GetPosition();
        const Vector3 origin = ct->GetPosition();
        const Vector3 direction = ct->GetRotation() * Vector3(0.0f, 0.0f, 1.0f);
        const float dirDot = direction.x * normal.x + direction.y * normal.y + direction.z * normal.z;
        // When the view runs along the plane the two hardly meet, and the division would give a
        // huge or infinite distance.
        if (std::fabs(dirDot) > 1e-6f)
        {
            const float planeDistance = -(normal.x * point.x + normal.y * point.y + normal.z * point.z);
            const float originDot = origin.x * normal.x + origin.y * normal.y + origin.z * normal.z;
            const float distance = -(originDot + planeDistance) / dirDot;
            // A plane behind the camera gives a negative distance and falls through to the middle
            // depth below.
            if (distance > 0.0f)
                return distance;
        }
    }
    // Orthographic cameras come here directly, as the size of their view doesn't depend on depth.
    return VornaEngine::Mathf::Lerp(camera->GetNearClipPlane(), camera->GetFarClipPlane(), 0.5f);
}

void UIRectBase::Invalidate(bool includeChildren)
{
    m_Changed = true;
    if (!includeChildren)
        return;
    for (int32_t i = 0; i < m_Children->count; ++i)
    {
        // A child passes the call on to its own children, so the whole branch below is marked.
        UIRectBase* child = (*m_Children)[i];
        if (child != nullptr)
            child->Invalidate(true);
    }
}

// With a camera on its layer the rectangle answers the sides of that camera's view. Otherwise all
// four entries are its own position, a rectangle of no size.
dorvan::Array<VornaEngine::Vector3>* UIRectBase::GetSides(Transform* relativeTo)
{
    Camera* camera = GetAnchorCamera();
    if (RectLive(camera))
        return KiruTools::GetSides(camera, GetCameraRayDistance(), relativeTo);
    if (s_Sides == nullptr)
        s_Sides = dorvan::NewArrayOf<Vector3>(4);
    Vector3 p = GetCachedTransform()->GetPosition();
    if (RectLive(relativeTo))
        p = relativeTo->InverseTransformPoint(p);
    for (int i = 0; i < 4; ++i)
        s_Sides->Data()[i] = p;
    return s_Sides;
}

// Finds the place in this rectangle's camera that appears at the same viewport point as the target
// does in its own camera. Without both cameras and a living target it answers the present local
// position.
VornaEngine::Vector3 UIRectBase::GetLocalPos(UIAnchorPoint* anchor, Transform* relativeTo)
{
    Camera* camera = GetAnchorCamera();
    if (!RectLive(camera) || anchor == nullptr || !RectLive(anchor->targetCamera) || !RectLive(anchor->target))
        return GetCachedTransform()->GetLocalPosition();
    Vector3 v = anchor->targetCamera->WorldToViewportPoint(anchor->target->GetPosition());
    v = camera->ViewportToWorldPoint(v);
    if (RectLive(relativeTo))
        v = relativeTo->InverseTransformPoint(v);
    // Only x and y are rounded to whole units; z keeps its fraction.
    v.x = std::floor(v.x + 0.5f);
    v.y = std::floor(v.y + 0.5f);
    return v;
}

void UIRectBase::SetAnchor(Transform* t)
{
    for (int i = 0; i < 4; ++i)
        AnchorAt(i)->target = t;
    // Must come before UpdateAnchors, because the anchors' rect fields still belong to the old
    // targets until then.
    ResetAnchors();
    UpdateAnchors();
}

void UIRectBase::SetAnchor(GameObject* go)
{
    SetAnchor(RectLive(go) ? go->GetTransform() : nullptr);
}

// The offsets are added to the target's edges, so an inset needs a negative right and top. On a
// target from x -100 to 100, a left of 10 and a right of -10 give edges at -90 and 90.
void UIRectBase::SetAnchor(GameObject* go, int32_t left, int32_t bottom, int32_t right, int32_t top)
{
    Transform* t = RectLive(go) ? go->GetTransform() : nullptr;
    leftAnchor->target = t;
    rightAnchor->target = t;
    bottomAnchor->target = t;
    topAnchor->target = t;
    leftAnchor->relative = 0.0f;
    rightAnchor->relative = 1.0f;
    bottomAnchor->relative = 0.0f;
    topAnchor->relative = 1.0f;
    leftAnchor->absolute = left;
    rightAnchor->absolute = right;
    bottomAnchor->absolute = bottom;
    topAnchor->absolute = top;
    ResetAnchors();
    UpdateAnchors();
}

void UIRectBase::ResetAnchors()
{
    m_AnchorsCached = true;
    for (int i = 0; i < 4; ++i)
    {
        UIAnchorPoint* a = AnchorAt(i);
        // Looked up once here, so that the frame update needs no component search.
        a->rect = RectLive(a->target) ? a->target->GetGameObject()->GetComponent<UIRectBase>() : nullptr;
    }
    m_AnchorCamera = KiruTools::FindCameraForLayer(GetCachedGameObject()->GetLayer());
    for (int i = 0; i < 4; ++i)
    {
        UIAnchorPoint* a = AnchorAt(i);
        // A camera is needed only for a plain transform; a target with a rectangle is measured by
        // its sides instead.
        a->targetCamera = (!RectLive(a->target) || a->rect != nullptr)
                              ? nullptr
                              : KiruTools::FindCameraForLayer(a->target->GetGameObject()->GetLayer());
    }
    // Lets the next anchoring Update apply the new targets whatever the update mode.
    m_AnchorsDirty = true;
}

void UIRectBase::ResetAndUpdateAnchors()
{
    ResetAnchors();
    UpdateAnchors();
}

// Does nothing in AtStart mode; after ResetAnchors the dirty flag still brings the anchors up to
// date in a later Update.
void UIRectBase::UpdateAnchors()
{
    if (GetIsAnchored() && updateAnchors != AtStart)
        OnAnchor();
}

void UIRectBase::ParentHasChanged()
{
    m_ParentFound = false;
    Transform* up = GetCachedTransform()->GetParent();
    UIRectBase* p = RectLive(up) ? KiruTools::FindInParents<UIRectBase>(up) : nullptr;
    // When the nearest rectangle above is still the same, the child lists stay untouched, which
    // avoids entering this one twice.
    if (p != m_Parent)
    {
        if (RectLive(m_Parent))
            m_Parent->m_Children->Remove(this);
        m_Parent = p;
        if (RectLive(m_Parent))
            m_Parent->m_Children->Add(this);
        // The new line of parents may lead to another root.
        m_RootFound = false;
    }
}

void UIRectBase::OnEnable()
{
    m_UpdateFrame = -1;
    if (updateAnchors == WhenEnabled)
    {
        // In this mode each enabling looks up the targets' rectangles and cameras anew.
        m_AnchorsCached = false;
        m_AnchorsDirty = true;
    }
    // At the first enabling Start hasn't run yet and will call OnInit itself; later enablings have
    // to do it here.
    if (m_Started)
        OnInit();
    // Repeated because OnInit is virtual, and an update run inside an override would otherwise
    // count as this frame's.
    m_UpdateFrame = -1;
}

void UIRectBase::OnInit()
{
    m_Changed = true;
    // Both flags are cleared before the parent is asked for, so that an answer from before a
    // disabling isn't reused.
    m_RootFound = false;
    m_ParentFound = false;
    UIRectBase* p = GetParent();
    if (RectLive(p))
        p->m_Children->Add(this);
}

void UIRectBase::OnDisable()
{
    ++s_LifeEpoch;
    // Must happen while m_Parent is still set. Otherwise the parent would keep this rectangle in
    // its list and go on passing Invalidate to it.
    if (RectLive(m_Parent))
        m_Parent->m_Children->Remove(this);
    m_Parent = nullptr;
    m_Root = nullptr;
    m_RootFound = false;
    m_ParentFound = false;
}

void UIRectBase::Start()
{
    // Set before the calls below, so that a later OnEnable knows it has to run OnInit. OnInit
    // comes before OnStart, which therefore finds the rectangle already linked to its parent.
    m_Started = true;
    OnInit();
    OnStart();
}

void UIRectBase::Update()
{
    if (!m_AnchorsCached)
        ResetAnchors();
    const int32_t frame = VornaEngine::Time::GetFrameCount();
    // A rectangle anchored to this one may have updated it earlier in the frame.
    if (m_UpdateFrame == frame)
        return;
    if (updateAnchors == EveryUpdate || m_AnchorsDirty)
    {
        // Stamped before the targets are visited, which ends circles: if A and B are anchored to
        // each other, A updates B, B sees A's stamp and doesn't call back.
        m_UpdateFrame = frame;
        m_AnchorsDirty = false;
        bool anchored = false;
        for (int i = 0; i < 4; ++i)
        {
            UIAnchorPoint* a = AnchorAt(i);
            if (!RectLive(a->target))
                continue;
            anchored = true;
            // The target goes first, so that OnAnchor below reads its sides of this frame and not
            // of the last one.
            if (a->rect != nullptr && RectLive(a->rect) && a->rect->m_UpdateFrame != frame)
                a->rect->Update();
        }
        if (anchored)
            OnAnchor();
    }
    OnUpdate();
}

DORVAN_DEFINE_CLASS(UIAnchorPoint, "UIRectBase", "AnchorPoint", kKitAssemblyName, dorvan::Object)
{
    c.Flags(dorvan::kTypeSerializable);
    c.Field("target", &UIAnchorPoint::target);
    c.Field("relative", &UIAnchorPoint::relative);
    c.Field("absolute", &UIAnchorPoint::absolute);
    // The rectangle and the camera aren't serialized, since ResetAnchors derives them from the
    // target.
    c.Field("rect", &UIAnchorPoint::rect, dorvan::kFieldNotSerialized);
    c.Field("targetCamera", &UIAnchorPoint::targetCamera, dorvan::kFieldNotSerialized);
    c.Constructor<&UIAnchorPoint::Ctor>();
    // The cast names one overload; the bare address of Set would be ambiguous.
    c.Method<static_cast<void (UIAnchorPoint::*)(float, float)>(&UIAnchorPoint::Set)>("Set");
    c.Method<static_cast<void (UIAnchorPoint::*)(VornaEngine::Transform*, float, float)>(&UIAnchorPoint::Set)>("Set");
    c.Method<static_cast<void (UIAnchorPoint::*)(float, float, float)>(&UIAnchorPoint::SetToNearest)>(
        "SetToNearest");
    c.Method<static_cast<void (UIAnchorPoint::*)(float, float, float, float, float, float)>(
        &UIAnchorPoint::SetToNearest)>("SetToNearest");
    c.Method<&UIAnchorPoint::SetHorizontal>("SetHorizontal");
    c.Method<&UIAnchorPoint::SetVertical>("SetVertical");
    c.Method<&UIAnchorPoint::GetSides>("GetSides");
}

DORVAN_DEFINE_CLASS(UIRectBase, "", "UIRectBase", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("leftAnchor", &UIRectBase::leftAnchor);
    c.Field("rightAnchor", &UIRectBase::rightAnchor);
    c.Field("bottomAnchor", &UIRectBase::bottomAnchor);
    c.Field("topAnchor", &UIRectBase::topAnchor);
    c.Field("updateAnchors", &UIRectBase::updateAnchors);
    // From here on the instance fields are runtime state and flagged as not serialized; the four
    // anchors and the update mode above are the settings that carry no such flag.
    c.Field("cachedGameObject", &UIRectBase::m_GameObject, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("cachedTransform", &UIRectBase::m_Transform, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("children", &UIRectBase::m_Children, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("changed", &UIRectBase::m_Changed, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("started", &UIRectBase::m_Started, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("parentFound", &UIRectBase::m_ParentFound, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("anchorsDirty", &UIRectBase::m_AnchorsDirty, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("updateFrame", &UIRectBase::m_UpdateFrame, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("anchorsCached", &UIRectBase::m_AnchorsCached, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("finalAlpha", &UIRectBase::finalAlpha, dorvan::kFieldNotSerialized);
    c.Field("root", &UIRectBase::m_Root, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("parent", &UIRectBase::m_Parent, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("rootFound", &UIRectBase::m_RootFound, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("anchorCamera", &UIRectBase::m_AnchorCamera, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.StaticField("sidesBuffer", &UIRectBase::s_Sides, dorvan::kFieldPrivate);
    c.Constructor<&UIRectBase::Ctor>();
    c.Method<&UIRectBase::GetCachedGameObject>("get_cachedGameObject");
    c.Method<&UIRectBase::GetCachedTransform>("get_cachedTransform");
    c.Method<&UIRectBase::GetAnchorCamera>("get_anchorCamera");
    c.Method<&UIRectBase::GetIsFullyAnchored>("get_isFullyAnchored");
    c.Method<&UIRectBase::GetIsAnchoredHorizontally>("get_isAnchoredHorizontally", dorvan::kMethodVirtual);
    c.Method<&UIRectBase::GetIsAnchoredVertically>("get_isAnchoredVertically", dorvan::kMethodVirtual);
    c.Method<&UIRectBase::GetCanBeAnchored>("get_canBeAnchored", dorvan::kMethodVirtual);
    c.Method<&UIRectBase::GetIsAnchored>("get_isAnchored");
    c.Method<&UIRectBase::GetParent>("get_parent");
    c.Method<&UIRectBase::GetRoot>("get_root");
    c.Method<&UIRectBase::GetCameraRayDistance>("get_cameraRayDistance");
    // Registered by signature alone, as derived classes supply the body.
    c.AbstractMethod<float()>("get_alpha");
    c.AbstractMethod<void(float)>("set_alpha");
    c.AbstractMethod<float(int32_t)>("CalculateFinalAlpha");
    c.Method<&UIRectBase::Invalidate>("Invalidate", dorvan::kMethodVirtual);
    c.Method<&UIRectBase::GetSides>("GetSides", dorvan::kMethodVirtual);
    c.Method<&UIRectBase::GetLocalPos>("GetLocalPos");
    c.Method<static_cast<void (UIRectBase::*)(VornaEngine::Transform*)>(&UIRectBase::SetAnchor)>("SetAnchor");
    c.Method<static_cast<void (UIRectBase::*)(VornaEngine::GameObject*)>(&UIRectBase::SetAnchor)>("SetAnchor");
    c.Method<static_cast<void (UIRectBase::*)(VornaEngine::GameObject*, int32_t, int32_t, int32_t, int32_t)>(
        &UIRectBase::SetAnchor)>("SetAnchor");
    c.Method<&UIRectBase::ResetAnchors>("ResetAnchors");
    c.Method<&UIRectBase::ResetAndUpdateAnchors>("ResetAndUpdateAnchors");
    c.Method<&UIRectBase::UpdateAnchors>("UpdateAnchors");
    c.Method<&UIRectBase::ParentHasChanged>("ParentHasChanged", dorvan::kMethodVirtual);
    c.Method<&UIRectBase::OnEnable>("OnEnable", dorvan::kMethodVirtual);
    c.Method<&UIRectBase::OnInit>("OnInit", dorvan::kMethodVirtual);
    c.Method<&UIRectBase::OnDisable>("OnDisable", dorvan::kMethodVirtual);
    c.Method<&UIRectBase::Start>("Start", dorvan::kMethodPrivate);
    c.Method<&UIRectBase::Update>("Update");
    c.AbstractMethod<void()>("OnAnchor");
    c.AbstractMethod<void()>("OnStart");
    c.Method<&UIRectBase::OnUpdate>("OnUpdate", dorvan::kMethodVirtual);
}
}  // namespace Kiru
