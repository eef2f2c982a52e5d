/*
 * Runs UI input for one current event system: it picks an input module each frame, lets it
 * process, tracks the selected object and gathers sorted raycast hits. RefreshModules fills the
 * module list that Update reads, and SwitchModule hands control from one module to the next.
 * SelectObject sends deselect and select through EventDispatch. CollectHits asks the registered
 * raycasters for hits and orders them front to back with CompareHits. The current system and the
 * sort's scratch array are static, shared by all instances.
 */
#include "Scripts/UI/EventSystem/EventSystem.h"

#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Rendering/Camera.h"
#include "Scripts/UI/EventSystem/EventDispatch.h"
#include "Scripts/UI/EventSystem/RaycasterBase.h"
#include "Scripts/UI/InputModules/InputModuleBase.h"
#include "Scripts/UI/Utility/BoundedSort.h"
#include "Scripts/Engine/Records/Attributes.h"

#include <cmath>
#include <string>

namespace VornaEngine::UI
{
EventSystem* EventSystem::s_Current = nullptr;
dorvan::Array<RaycastInfo>* EventSystem::s_SortScratch = nullptr;

namespace
{
// Compares instead of subtracting, since a difference such as INT32_MIN - 1 overflows.
int32_t CompareIntsOfHits(int32_t a, int32_t b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

// The base library's float ordering: NaN before every number, NaN equal to NaN.
int32_t CompareFloatsOfHits(float a, float b)
{
    if (a < b)
        return -1;
    if (a > b)
        return 1;
    if (a == b)
        return 0;
    // All three comparisons fail only if a NaN is involved. If it isn't a, it must be b, and a
    // goes after it.
    if (std::isnan(a))
        return std::isnan(b) ? 0 : -1;
    return 1;
}
}  // namespace

// The module list is created here because Update and RefreshModules use it without a null check.
// Navigation events start on, with a drag threshold of 5 pixels.
void EventSystem::Ctor()
{
    ScriptBehaviour::Ctor();
    m_SystemInputModules = dorvan::List<InputModuleBase*>::New();
    navigationEventsOn = true;
    dragThresholdPixels = 5;
}

EventSystem* EventSystem::current()
{
    return s_Current;
}

void EventSystem::SetCurrent(EventSystem* value)
{
    StaticClass();
    s_Current = value;
}

// The first system enabled becomes current and keeps the place while it is alive. A second one can
// be enabled beside it, but its Update returns at once.
void EventSystem::OnEnable()
{
    UiBehaviourBase::OnEnable();
    if (!VornaEngine::Object::IsAlive(s_Current))
        SetCurrent(this);
}

// The active module is ended before the reference is dropped, while it can still be reached. If
// this was the current system, the place stays empty until some system's OnEnable or a SetCurrent
// call fills it; no other enabled system is promoted here.
void EventSystem::OnDisable()
{
    if (VornaEngine::Object::IsAlive(activeModule))
        activeModule->EndUse();
    activeModule = nullptr;
    if (s_Current == this)
        SetCurrent(nullptr);
    UiBehaviourBase::OnDisable();
}

// Rebuilds the list in component order, which is also the order of preference in Update. Update
// never calls this, so a module added or enabled later is not considered until the next refresh.
// The active module is left as it is.
void EventSystem::RefreshModules()
{
    m_SystemInputModules->Clear();
    GetGameObject()->GetComponents<InputModuleBase>(m_SystemInputModules);
    // Going backward keeps the unvisited indices valid after RemoveAt. With A, B, C and only A
    // active, index 2 drops C, index 1 drops B and index 0 keeps A.
    for (int32_t i = m_SystemInputModules->Count() - 1; i >= 0; --i)
    {
        InputModuleBase* module = (*m_SystemInputModules)[i];
        if (!VornaEngine::Object::IsAlive(module) || !module->IsActive())
            m_SystemInputModules->RemoveAt(i);
    }
}

// Ticks the modules, chooses the active one, then processes it. Only the current system gets past
// the first test, so two enabled systems don't both handle the same input.
void EventSystem::Update()
{
    if (!VornaEngine::Object::OpEquality(this, s_Current))
        return;
    // Every live module is ticked, not just the active one, and before the choice below, so
    // WantsActivation is asked after this frame's tick.
    for (int32_t i = 0; i < m_SystemInputModules->Count(); ++i)
    {
        InputModuleBase* module = (*m_SystemInputModules)[i];
        if (VornaEngine::Object::IsAlive(module))
            module->Tick();
    }
    bool changed = false;
    for (int32_t i = 0; i < m_SystemInputModules->Count(); ++i)
    {
        InputModuleBase* module = (*m_SystemInputModules)[i];
        // A module destroyed since the list was made is skipped.
        if (VornaEngine::Object::IsAlive(module) && module->IsSupportedHere() && module->WantsActivation())
        {
            if (!VornaEngine::Object::OpEquality(module, activeModule))
            {
                SwitchModule(module);
                changed = true;
            }
            // The search ends at the first willing module even if it is already active; otherwise
            // a later one in the list would take over. If A and B both want activation, A wins.
            break;
        }
    }
    // With no module chosen so far, the first supported one is taken even though it didn't ask for
    // activation.
    if (activeModule == nullptr)
    {
        for (int32_t i = 0; i < m_SystemInputModules->Count(); ++i)
        {
            InputModuleBase* module = (*m_SystemInputModules)[i];
            if (VornaEngine::Object::IsAlive(module) && module->IsSupportedHere())
            {
                SwitchModule(module);
                changed = true;
                break;
            }
        }
    }
    // A module activated this frame processes from the next one.
    if (!changed && VornaEngine::Object::IsAlive(activeModule))
        activeModule->Process();
}

// The old module ends before the new one begins. The field changes last, so during both calls
// get_activeModule still returns the old module.
void EventSystem::SwitchModule(InputModuleBase* module)
{
    if (VornaEngine::Object::OpEquality(module, activeModule))
        return;
    if (VornaEngine::Object::IsAlive(activeModule))
        activeModule->EndUse();
    if (VornaEngine::Object::IsAlive(module))
        module->BeginUse();
    activeModule = module;
}

// Moves the selection and notifies both objects. A receiver that calls this again during the
// change gets a logged message and its request is dropped, so one change can't nest inside
// another.
void EventSystem::SelectObject(GameObject* selected, EventDataBase* eventData)
{
    if (selectionInProgress)
    {
        const std::string text = selected == nullptr ? "null" : dorvan::ToUtf8(selected->ToString());
        const std::string message = "Attempting to select " + text + " while already selecting an object.";
        Debug::LogLevel2(dorvan::NewStringUtf8(message));
        return;
    }
    selectionInProgress = true;
    if (VornaEngine::Object::OpEquality(selected, selection))
    {
        selectionInProgress = false;
        return;
    }
    // Deselect goes out while the field still names the old object, select once it names the new
    // one. Moving from A to B, A's receivers read A and B's read B. Selecting null only sends
    // deselect, because Execute finds no receivers on null.
    EventDispatch::Execute(selection, eventData, &EventDispatch::deselectCall);
    selection = selected;
    EventDispatch::Execute(selection, eventData, &EventDispatch::selectCall);
    selectionInProgress = false;
}

// One record per system, created on first use and then reused. Nothing here resets it, so a used
// mark from an earlier delivery stays until Reset is called.
EventDataBase* EventSystem::get_sharedEventData()
{
    if (sharedEventData == nullptr)
        sharedEventData = EventDataBase::New(this);
    return sharedEventData;
}

// Raycasters append to the same list, so a hit's index keeps counting across them: after three
// hits from the first, the second starts at 3. CompareHits relies on that for its last tie-break.
void EventSystem::CollectHits(PointerEventInfo* eventData, dorvan::List<RaycastInfo>* results)
{
    results->Clear();
    dorvan::List<RaycasterBase*>* raycasters = RaycasterRegistry::Raycasters();
    for (int32_t i = 0; i < raycasters->Count(); ++i)
    {
        RaycasterBase* raycaster = (*raycasters)[i];
        if (!VornaEngine::Object::IsAlive(raycaster) || !raycaster->IsActive())
            continue;
        raycaster->Raycast(eventData, results);
    }
    SortHits(results);
}

// Compares key by key, and the first difference decides. Hits of different raycasters go by camera
// depth, then sort and render priority; after that, layer, order and depth apply to all hits.
// Higher values come first in these keys, hence the swapped arguments: orders 5 and 2 compare as
// (2, 5), giving -1, so 5 leads. Distance and index are the reverse, with the smaller first.
int32_t EventSystem::CompareHits(const RaycastInfo& a, const RaycastInfo& b)
{
    // The same wrapper is the same raycaster; only different wrappers need the engine's comparison.
    if (a.module != b.module && !VornaEngine::Object::OpEquality(a.module, b.module))
    {
        Camera* cameraA = a.module != nullptr ? a.module->rayCamera() : nullptr;
        Camera* cameraB = a.module != nullptr && b.module != nullptr ? b.module->rayCamera() : nullptr;
        if (cameraA != nullptr && cameraB != nullptr && VornaEngine::Object::IsAlive(cameraA) &&
            VornaEngine::Object::IsAlive(cameraB) && cameraA->GetDepth() != cameraB->GetDepth())
            return cameraA->GetDepth() < cameraB->GetDepth() ? 1 : -1;
        const int32_t sortA = a.module != nullptr ? a.module->sortOrderPriority() : 0;
        const int32_t sortB = b.module != nullptr ? b.module->sortOrderPriority() : 0;
        if (sortA != sortB)
            return CompareIntsOfHits(sortB, sortA);
        const int32_t renderA = a.module != nullptr ? a.module->renderOrderPriority() : 0;
        const int32_t renderB = b.module != nullptr ? b.module->renderOrderPriority() : 0;
        if (renderA != renderB)
            return CompareIntsOfHits(renderB, renderA);
    }
    if (a.sortingLayer != b.sortingLayer)
        return CompareIntsOfHits(b.sortingLayer, a.sortingLayer);
    if (a.sortingOrder != b.sortingOrder)
        return CompareIntsOfHits(b.sortingOrder, a.sortingOrder);
    if (a.depth != b.depth)
        return CompareIntsOfHits(b.depth, a.depth);
    if (const int32_t byDistance = CompareFloatsOfHits(a.distance, b.distance))
        return byDistance;
    return CompareFloatsOfHits(a.index, b.index);
}

void EventSystem::SortHits(dorvan::List<RaycastInfo>* hits)
{
    const int32_t count = hits->Count();
    if (count < 2)
        return;
    // Growing to twice the count avoids a new array for each slightly longer list: 10 hits
    // allocate 20 slots, which serve up to 20 hits.
    if (s_SortScratch == nullptr || s_SortScratch->Length() < static_cast<size_t>(count))
    {
        StaticClass();
        s_SortScratch = dorvan::NewArrayOf<RaycastInfo>(static_cast<size_t>(count) * 2);
    }
    BoundedSort(hits->m_Items->Data(), count, s_SortScratch->Data(), &CompareHits);
    // The scratch holds no hit past the sort.
    for (int32_t i = 0; i < count; ++i)
        s_SortScratch->Data()[i] = RaycastInfo{};
}

bool EventSystem::IsPointerOverUiObject(int32_t pointerId)
{
    if (activeModule == nullptr)
        return false;
    return activeModule->IsPointerOverUiObject(pointerId);
}

dorvan::String* EventSystem::ToString()
{
    std::string text = "Selected:";
    text += VornaEngine::Object::IsAlive(selection) ? dorvan::ToUtf8(selection->GetName()) : std::string();
    text += "\n\n\n";
    if (VornaEngine::Object::IsAlive(activeModule))
        text += dorvan::ToUtf8(activeModule->ToString());
    else
        text += "No module";
    return dorvan::NewStringUtf8(text);
}

// Only the initial selection, the navigation switch and the drag threshold are marked for
// serialization; the other instance fields are runtime state. Update is registered by name, while
// OnEnable and OnDisable are overrides of the base class.
DORVAN_DEFINE_CLASS(EventSystem, "VornaEngine.UI", "EventSystem", kUIAssemblyName, UiBehaviourBase)
{
    c.Field("m_SystemInputModules", &EventSystem::m_SystemInputModules, dorvan::kFieldPrivate);
    c.Field("activeModule", &EventSystem::activeModule, dorvan::kFieldPrivate);
    c.Field("initialSelection", &EventSystem::initialSelection, dorvan::kFieldPrivate)
        .Attribute<SerializeField>()
        .FormerName("m_Selected");
    c.Field("navigationEventsOn", &EventSystem::navigationEventsOn, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("dragThresholdPixels", &EventSystem::dragThresholdPixels, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("selection", &EventSystem::selection, dorvan::kFieldPrivate);
    c.Field("selectionInProgress", &EventSystem::selectionInProgress, dorvan::kFieldPrivate);
    c.Field("sharedEventData", &EventSystem::sharedEventData, dorvan::kFieldPrivate);
    c.StaticField("s_Current", &EventSystem::s_Current, dorvan::kFieldPrivate);
    c.StaticField("s_SortScratch", &EventSystem::s_SortScratch, dorvan::kFieldPrivate);
    c.Constructor<&EventSystem::Ctor>();
    c.Method<&EventSystem::Update>("Update");
}
}  // namespace VornaEngine::UI
