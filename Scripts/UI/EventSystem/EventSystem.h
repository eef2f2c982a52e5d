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
    InputModuleBase* activeModule;
    GameObject* initialSelection;
    bool navigationEventsOn;
    int32_t dragThresholdPixels;
    GameObject* selection;
    bool selectionInProgress;
    EventDataBase* sharedEventData;

    void Ctor();

    static EventSystem* current();
    static void SetCurrent(EventSystem* value);

    GameObject* get_selection() const { return selection; }
    InputModuleBase* get_activeModule() const { return activeModule; }
    bool get_selectionInProgress() const { return selectionInProgress; }
    GameObject* get_initialSelection() const { return initialSelection; }
    void set_initialSelection(GameObject* value) { initialSelection = value; }
    bool get_navigationEventsOn() const { return StoredBool(navigationEventsOn); }
    void set_navigationEventsOn(bool value) { navigationEventsOn = value; }
    int32_t get_dragThresholdPixels() const { return dragThresholdPixels; }
    void set_dragThresholdPixels(int32_t value) { dragThresholdPixels = value; }
    [[deprecated("lastSelectedGameObject is no longer supported")]] GameObject* lastSelectedGameObject() { return nullptr; }

    void RefreshModules();
    void SelectObject(GameObject* selected, EventDataBase* eventData);
    void SelectObject(GameObject* selected) { SelectObject(selected, get_sharedEventData()); }
    EventDataBase* get_sharedEventData();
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
