#pragma once

// The hub of UI input: owns the selection, keeps the input modules of its own game object, activates one
// of them each frame and lets it process, and runs every registered raycaster for a pointer.

#include "Platform/Dorvan/CoreLibrary/List.h"
#include "Scripts/UI/EventSystem/EventData.h"
#include "Scripts/UI/EventSystem/UiBehaviourBase.h"

namespace VornaEngine::UI
{
class InputModuleBase;

class EventSystem : public UiBehaviourBase
{
    DORVAN_CLASS(EventSystem)
public:
    dorvan::List<InputModuleBase*>* m_SystemInputModules;
    InputModuleBase* m_CurrentInputModule;
    GameObject* m_FirstSelected;  // serialized as initialSelection
    bool m_SendNavigationEvents;
    int32_t m_DragThreshold;
    GameObject* m_CurrentSelected;
    bool m_SelectionGuard;
    EventDataBase* m_DummyData;

    void Ctor();

    static EventSystem* current();
    static void SetCurrent(EventSystem* value);

    GameObject* selection() const { return m_CurrentSelected; }
    InputModuleBase* activeModule() const { return m_CurrentInputModule; }
    bool selectionInProgress() const { return m_SelectionGuard; }
    GameObject* initialSelection() const { return m_FirstSelected; }
    void SetInitialSelection(GameObject* value) { m_FirstSelected = value; }
    bool navigationEventsOn() const { return StoredBool(m_SendNavigationEvents); }
    void SetNavigationEventsOn(bool value) { m_SendNavigationEvents = value; }
    int32_t dragThresholdPixels() const { return m_DragThreshold; }
    void SetDragThresholdPixels(int32_t value) { m_DragThreshold = value; }
    [[deprecated("lastSelectedGameObject is no longer supported")]] GameObject* lastSelectedGameObject() { return nullptr; }

    void RefreshModules();
    void SelectObject(GameObject* selected, EventDataBase* eventData);
    void SelectObject(GameObject* selected) { SelectObject(selected, sharedEventData()); }
    EventDataBase* sharedEventData();
    void CollectHits(PointerEventInfo* eventData, dorvan::List<RaycastInfo>* results);
    // Negative: a first. Not a strict order (the camera-depth key needs both cameras alive), so the sort
    // that uses it must stay in bounds for any answers.
    static int32_t CompareHits(const RaycastInfo& a, const RaycastInfo& b);
    // Sorts the hits by CompareHits with a sort that never reads outside the list, whatever it answers.
    static void SortHits(dorvan::List<RaycastInfo>* hits);
    bool IsPointerOverUiObject(int32_t pointerId = -1);

    void OnEnable() override;
    void OnDisable() override;
    void Update();
    dorvan::String* ToString();

private:
    void SwitchModule(InputModuleBase* module);

    static EventSystem* s_Current;
    static dorvan::Array<RaycastInfo>* s_SortScratch;
};
}  // namespace VornaEngine::UI
