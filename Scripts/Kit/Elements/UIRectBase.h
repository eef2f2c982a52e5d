#pragma once

// The root of every visible kit element: a rectangle whose four sides may be anchored to another
// rectangle, a camera's view or any transform. Once per frame the anchor pass brings the anchor targets
// up to date first and then lets the derived class place itself (OnAnchor). Also keeps the nearest parent
// rectangle (whose children list invalidates a subtree) and the camera that renders its layer.
// Main thread only.

#include "Scripts/Engine/Math/Vector.h"
#include "Scripts/Engine/Objects/EngineObject.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Engine/Rendering/Camera.h"
#include "Scripts/Kit/Tools/BufferList.h"

namespace Kiru
{
class UIRectBase;
class UIRootScaler;

class UIAnchorPoint : public dorvan::Object
{
    DORVAN_CLASS(UIAnchorPoint)
public:
    using Transform = VornaEngine::Transform;
    using Vector3 = VornaEngine::Vector3;

    Transform* target;
    float relative;
    int32_t absolute;
    UIRectBase* rect;
    VornaEngine::Camera* targetCamera;

    static UIAnchorPoint* New(float relative = 0.0f);
    void Ctor() {}
    void CtorRelative(float value) { relative = value; }
    void Set(float rel, float abs);
    void Set(Transform* t, float rel, float abs);
    void SetToNearest(float a0, float a1, float a2) { SetToNearest(0.0f, 0.5f, 1.0f, a0, a1, a2); }
    void SetToNearest(float r0, float r1, float r2, float a0, float a1, float a2);
    void SetHorizontal(Transform* parent, float localPos);
    void SetVertical(Transform* parent, float localPos);
    dorvan::Array<Vector3>* GetSides(Transform* relativeTo);
};

class UIRectBase : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UIRectBase)
public:
    using Transform = VornaEngine::Transform;
    using GameObject = VornaEngine::GameObject;
    using Camera = VornaEngine::Camera;
    using Vector3 = VornaEngine::Vector3;

    enum AnchorUpdateMode : int32_t
    {
        WhenEnabled = 0,
        EveryUpdate = 1,
        AtStart = 2,
    };

    UIAnchorPoint* leftAnchor;
    UIAnchorPoint* rightAnchor;
    UIAnchorPoint* bottomAnchor;
    UIAnchorPoint* topAnchor;
    int32_t updateAnchors;
    GameObject* m_GameObject;
    BufferList<UIRectBase*>* m_Children;
    bool m_Started;
    bool m_AnchorsDirty;
    bool m_AnchorsCached;
    bool m_RootFound;
    int32_t m_UpdateFrame;
    UIRootScaler* m_Root;
    Camera* m_AnchorCamera;
    // What a panel's frame update reads of every widget, last so that it shares cache lines with the
    // first fields of the widget class.
    Transform* m_Transform;
    UIRectBase* m_Parent;
    float finalAlpha;
    bool m_Changed;
    bool m_ParentFound;

    static dorvan::Array<Vector3>* s_Sides;
    // Advanced whenever a rectangle is disabled, which also happens before one is destroyed.
    static int32_t s_LifeEpoch;

    void Ctor();

    GameObject* GetCachedGameObject();
    Transform* GetCachedTransform() { return m_Transform != nullptr ? m_Transform : CacheTransform(); }
    Camera* GetAnchorCamera();
    bool GetIsFullyAnchored();
    virtual bool GetIsAnchoredHorizontally();
    virtual bool GetIsAnchoredVertically();
    virtual bool GetCanBeAnchored() { return true; }
    bool GetIsAnchored();
    UIRectBase* GetParent() { return m_ParentFound ? m_Parent : FindParent(); }
    // The hierarchy's root scaler: the topmost rectangle looks it up once.
    UIRootScaler* GetRoot();
    float GetCameraRayDistance();

    virtual float GetAlpha() { return finalAlpha; }
    virtual void SetAlpha(float) {}
    virtual float CalculateFinalAlpha(int32_t) { return finalAlpha; }
    virtual void Invalidate(bool includeChildren);
    virtual dorvan::Array<Vector3>* GetSides(Transform* relativeTo);
    Vector3 GetLocalPos(UIAnchorPoint* anchor, Transform* relativeTo);

    void SetAnchor(Transform* t);
    void SetAnchor(GameObject* go);
    void SetAnchor(GameObject* go, int32_t left, int32_t bottom, int32_t right, int32_t top);
    void ResetAnchors();
    void ResetAndUpdateAnchors();
    void UpdateAnchors();
    virtual void ParentHasChanged();

    virtual void OnEnable();
    virtual void OnInit();
    virtual void OnDisable();
    void Start();
    void Update();
    virtual void OnAnchor() {}
    virtual void OnStart() {}
    virtual void OnUpdate() {}

private:
    UIAnchorPoint* AnchorAt(int index);  // left, bottom, right, top
    // The first calls of GetCachedTransform and GetParent: they look the transform or parent up.
    Transform* CacheTransform();
    UIRectBase* FindParent();
};
}  // namespace Kiru
