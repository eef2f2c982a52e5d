#pragma once

// An input module turns the engine's raw input into UI events. Modules sit on the event system's game
// object; the event system ticks all of them each frame, activates one and lets it process.

#include "Platform/Dorvan/CoreLibrary/List.h"
#include "Scripts/UI/EventSystem/EventData.h"
#include "Scripts/UI/EventSystem/UiBehaviourBase.h"

namespace VornaEngine::UI
{
class InputModuleBase : public UiBehaviourBase
{
    DORVAN_CLASS(InputModuleBase)
public:
    dorvan::List<RaycastInfo>* m_RaycastResultCache;
    AxisEventInfo* m_AxisEventData;
    EventSystem* m_EventSystem;
    EventDataBase* m_BaseEventData;

    void Ctor();

    virtual void Process() = 0;
    virtual AxisEventInfo* AxisDataFor(float x, float y, float deadZone);
    virtual EventDataBase* SharedBaseData();
    virtual bool IsPointerOverUiObject(int32_t pointerId);
    virtual bool WantsActivation();
    virtual void EndUse() {}
    virtual void BeginUse() {}
    virtual void Tick() {}
    virtual bool IsSupportedHere() { return true; }

    // Sends exit to the old hover object and its ancestors below the common root, deepest first, and
    // enter to the new one's in the same way; the common root and above get nothing.
    void UpdateHoverChain(PointerEventInfo* eventData, GameObject* newObject);

    static RaycastInfo FirstValidHit(dorvan::List<RaycastInfo>* hits);
    static MoveDir MoveDirFromVector(float x, float y, float deadZone = 0.6f);
    static GameObject* CommonAncestor(GameObject* a, GameObject* b);

    EventSystem* eventSystem() const { return m_EventSystem; }

    void OnEnable() override;
    void OnDisable() override;
    virtual dorvan::String* ToString();
};
}  // namespace VornaEngine::UI
