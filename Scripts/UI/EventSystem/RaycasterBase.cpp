/*
 * Keeps the shared list of raycasters up to date: enabling one appends it and disabling one takes
 * it out. A subclass that overrides OnEnable or OnDisable must call these versions, or the list no
 * longer matches what is enabled.
 */
#include "Scripts/UI/EventSystem/RaycasterBase.h"

#include "Scripts/Engine/Rendering/Camera.h"

namespace VornaEngine::UI
{
dorvan::List<RaycasterBase*>* RaycasterRegistry::s_Raycasters = nullptr;

void RaycasterBase::OnEnable()
{
    UiBehaviourBase::OnEnable();
    RaycasterRegistry::RegisterRaycaster(this);
}

void RaycasterBase::OnDisable()
{
    RaycasterRegistry::UnregisterRaycaster(this);
    UiBehaviourBase::OnDisable();
}

dorvan::List<RaycasterBase*>* RaycasterRegistry::Raycasters()
{
    // Created on first use, so registering and unregistering can come in any order without meeting
    // a null list.
    if (s_Raycasters == nullptr)
    {
        StaticClass();
        s_Raycasters = dorvan::List<RaycasterBase*>::New();
    }
    return s_Raycasters;
}

void RaycasterRegistry::RegisterRaycaster(RaycasterBase* raycaster)
{
    dorvan::List<RaycasterBase*>* list = Raycasters();
    // A raycaster already listed is not added again, so a single unregistration is enough to
    // remove it.
    for (int32_t i = 0; i < list->Count(); ++i)
        if ((*list)[i] == raycaster)
            return;
    list->Add(raycaster);
}

void RaycasterRegistry::UnregisterRaycaster(RaycasterBase* raycaster)
{
    dorvan::List<RaycasterBase*>* list = Raycasters();
    for (int32_t i = 0; i < list->Count(); ++i)
        if ((*list)[i] == raycaster)
        {
            // Later entries move down one place and keep their order; an unlisted raycaster falls
            // through the loop without effect.
            list->RemoveAt(i);
            return;
        }
}

DORVAN_DEFINE_CLASS(RaycasterBase, "VornaEngine.UI", "RaycasterBase", kUIAssemblyName, UiBehaviourBase)
{
    c.Flags(dorvan::kTypeAbstract);
}

DORVAN_DEFINE_CLASS(RaycasterRegistry, "VornaEngine.UI", "RaycasterRegistry", kUIAssemblyName, dorvan::Object)
{
    c.Flags(dorvan::kTypeAbstract | dorvan::kTypeSealed);
    c.StaticField("s_Raycasters", &RaycasterRegistry::s_Raycasters, dorvan::kFieldPrivate);
}
}  // namespace VornaEngine::UI
