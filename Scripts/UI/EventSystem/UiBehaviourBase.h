#pragma once

// The base of every behaviour of the UI library: the engine's message hooks as overridable operations,
// empty here, and the activity test.

#include "Scripts/Engine/Objects/EngineObject.h"
#include "Scripts/UI/UIAssembly.h"

namespace VornaEngine::UI
{
class UiBehaviourBase : public ScriptBehaviour
{
    DORVAN_CLASS(UiBehaviourBase)
public:
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    // Enabled, active and enabled, and on an object active in the hierarchy (asked in that order).
    virtual bool IsActive();
    virtual void OnRectTransformDimensionsChange() {}
    virtual void OnBeforeTransformParentChanged() {}
    virtual void OnTransformParentChanged() {}
    virtual void OnDidApplyAnimationProperties() {}
    virtual void OnCanvasGroupChanged() {}
    virtual void OnCanvasHierarchyChanged() {}

    bool IsDestroyed() { return !VornaEngine::Object::IsAlive(this); }
};
}  // namespace VornaEngine::UI
