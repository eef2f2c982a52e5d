/*
 * Supplies the activity test and registers the base class of the UI behaviours, with its message
 * hooks, in the managed type system.
 */
#include "Scripts/UI/EventSystem/UiBehaviourBase.h"

#include "Scripts/Engine/Objects/GameObject.h"

namespace VornaEngine::UI
{
bool UiBehaviourBase::IsActive()
{
    // The tests short-circuit: the game object is asked for only when both component tests have
    // passed.
    return GetEnabled() && GetIsActiveAndEnabled() && GetGameObject()->GetActiveInHierarchy();
}

DORVAN_DEFINE_CLASS(UiBehaviourBase, "VornaEngine.UI", "UiBehaviourBase", kUIAssemblyName, ScriptBehaviour)
{
    c.Flags(dorvan::kTypeAbstract);
    // The hooks are registered under their names and flagged virtual like their C++ declarations.
    // A hook added to the header needs a line here to appear in the metadata, and a renamed one
    // needs both its pointer and its string changed.
    c.Method<&UiBehaviourBase::Awake>("Awake", dorvan::kMethodVirtual);
    c.Method<&UiBehaviourBase::OnEnable>("OnEnable", dorvan::kMethodVirtual);
    c.Method<&UiBehaviourBase::Start>("Start", dorvan::kMethodVirtual);
    c.Method<&UiBehaviourBase::OnDisable>("OnDisable", dorvan::kMethodVirtual);
    c.Method<&UiBehaviourBase::OnDestroy>("OnDestroy", dorvan::kMethodVirtual);
    c.Method<&UiBehaviourBase::IsActive>("IsActive", dorvan::kMethodVirtual);
    c.Method<&UiBehaviourBase::OnRectTransformDimensionsChange>("OnRectTransformDimensionsChange", dorvan::kMethodVirtual);
    c.Method<&UiBehaviourBase::OnBeforeTransformParentChanged>("OnBeforeTransformParentChanged", dorvan::kMethodVirtual);
    c.Method<&UiBehaviourBase::OnTransformParentChanged>("OnTransformParentChanged", dorvan::kMethodVirtual);
    c.Method<&UiBehaviourBase::OnDidApplyAnimationProperties>("OnDidApplyAnimationProperties", dorvan::kMethodVirtual);
    c.Method<&UiBehaviourBase::OnCanvasGroupChanged>("OnCanvasGroupChanged", dorvan::kMethodVirtual);
    c.Method<&UiBehaviourBase::OnCanvasHierarchyChanged>("OnCanvasHierarchyChanged", dorvan::kMethodVirtual);
    // Registered without the virtual flag because the C++ method is not virtual.
    c.Method<&UiBehaviourBase::IsDestroyed>("IsDestroyed");
}
}  // namespace VornaEngine::UI
