#pragma once

// Raycasters turn a pointer position into hits; every enabled one is in the registry that the event
// system walks for each pointer.

#include "Platform/Dorvan/CoreLibrary/List.h"
#include "Scripts/UI/EventSystem/EventData.h"
#include "Scripts/UI/EventSystem/UiBehaviourBase.h"

#include <climits>

namespace VornaEngine::UI
{
class RaycasterBase : public UiBehaviourBase
{
    DORVAN_CLASS(RaycasterBase)
public:
    // Appends this raycaster's hits, each with `index` = the list's count before it was added.
    virtual void Raycast(PointerEventInfo* eventData, dorvan::List<RaycastInfo>* results) = 0;
    virtual Camera* rayCamera() = 0;
    [[deprecated("Please use sortOrderPriority and renderOrderPriority")]] virtual int32_t priority() { return 0; }
    virtual int32_t sortOrderPriority() { return INT32_MIN; }
    virtual int32_t renderOrderPriority() { return INT32_MIN; }

    void OnEnable() override;
    void OnDisable() override;
};

// The enabled raycasters, in the order they were enabled; walk by index.
class RaycasterRegistry : public dorvan::Object
{
    DORVAN_CLASS(RaycasterRegistry)
public:
    static void RegisterRaycaster(RaycasterBase* raycaster);
    static void UnregisterRaycaster(RaycasterBase* raycaster);
    static dorvan::List<RaycasterBase*>* Raycasters();

private:
    static dorvan::List<RaycasterBase*>* s_Raycasters;
};
}  // namespace VornaEngine::UI
