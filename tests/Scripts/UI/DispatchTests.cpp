// Pools, indexed lists and set-if-changed; delivery of events to receivers on one object and up the
// hierarchy; the order of hits; the event system's current instance, selection and module choice.

#include "Scripts/UI/EventSystem/EventDispatch.h"
#include "Scripts/UI/EventSystem/EventSystem.h"
#include "Scripts/UI/InputModules/InputModuleBase.h"
#include "Scripts/UI/Utility/IndexedList.h"
#include "Scripts/UI/Utility/InstancePool.h"
#include "Scripts/UI/Utility/PropertySetter.h"
#include "tests/Scripts/UI/UITestFixture.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

namespace uitest
{
namespace
{
using UI::EventDispatch;
using VE_GameObject = VornaEngine::GameObject;

class UtilityTest : public UiSceneTest
{
};

TEST_F(UtilityTest, APoolHandsBackWhatWasReleasedAndRefusesASecondReleaseInARow)
{
    using Pool = UI::InstancePool<dorvan::List<VE_GameObject*>>;
    Pool* pool = Pool::New(nullptr, nullptr);
    dorvan::List<VE_GameObject*>* a = pool->Get();
    EXPECT_EQ(pool->createdCount(), 1);
    EXPECT_EQ(pool->inUseCount(), 1);
    EXPECT_EQ(pool->freeCount(), 0);
    pool->Release(a);
    EXPECT_EQ(pool->inUseCount(), 0);
    EXPECT_EQ(pool->freeCount(), 1);
    EXPECT_EQ(pool->Get(), a);
    EXPECT_EQ(pool->createdCount(), 1);

    dorvan::List<VE_GameObject*>* b = pool->Get();
    pool->Release(a);
    pool->Release(b);
    pool->Release(a);
    EXPECT_TRUE(Reports().Reports().empty()) << "a, b, a: no error" << Reports().Text();
    pool->Release(a);
    EXPECT_EQ(Reports().Reports().size(), 1u) << Reports().Text();
    EXPECT_EQ(pool->freeCount(), 3) << "the second push is refused";
    EXPECT_EQ(pool->Get(), a);
    EXPECT_NE(pool->Get(), a) << "so it is not handed out twice";

    dorvan::List<VornaEngine::Component*>* list = UI::ListPool<VornaEngine::Component>::Take();
    list->Add(nullptr);
    UI::ListPool<VornaEngine::Component>::Give(list);
    dorvan::List<VornaEngine::Component*>* again = UI::ListPool<VornaEngine::Component>::Take();
    EXPECT_EQ(again, list);
    EXPECT_EQ(again->Count(), 0);
    UI::ListPool<VornaEngine::Component>::Give(again);
}

TEST_F(UtilityTest, AnIndexedListMovesItsLastItemIntoAHole)
{
    auto* list = UI::IndexedList<VE_GameObject>::New();
    VE_GameObject* items[] = {Make("a"), Make("b"), Make("c"), Make("d")};
    for (VE_GameObject* item : items)
        list->Add(item);
    list->Add(items[0]);
    EXPECT_EQ(list->Count(), 4) << "adding a present item changes nothing";
    list->RemoveAt(1);
    ASSERT_EQ(list->Count(), 3);
    EXPECT_EQ(list->Get(0), items[0]);
    EXPECT_EQ(list->Get(1), items[3]);
    EXPECT_EQ(list->Get(2), items[2]);
    EXPECT_EQ(list->IndexOf(items[3]), 1);
    EXPECT_EQ(list->IndexOf(items[2]), 2);
    EXPECT_EQ(list->IndexOf(items[1]), -1);
    EXPECT_FALSE(list->Remove(items[1]));
    EXPECT_TRUE(list->Remove(items[2]));
    EXPECT_EQ(list->Get(0), items[0]);
    EXPECT_EQ(list->Get(1), items[3]);
    list->Set(0, items[1]);
    EXPECT_FALSE(list->Contains(items[0]));
    EXPECT_EQ(list->IndexOf(items[1]), 0);
    list->RemoveAll([](VE_GameObject*) { return true; });
    EXPECT_EQ(list->Count(), 0);
    EXPECT_FALSE(list->Contains(items[3]));
    // Insertion is refused as not supported, enumeration as not implemented.
    const std::pair<std::function<void()>, dorvan::Class*> refusals[] = {
        {[&] { list->Insert(0, items[0]); }, dorvan::ClassOf<dorvan::NotSupportedException>()},
        {[&] { list->GetEnumerator(); }, dorvan::ClassOf<dorvan::NotImplementedException>()},
    };
    for (const auto& [call, kind] : refusals)
    {
        try
        {
            call();
            ADD_FAILURE() << "not refused";
        }
        catch (const dorvan::ManagedThrow& thrown)
        {
            EXPECT_EQ(thrown.Get()->GetClass(), kind) << kind->FullName();
        }
    }

    // Sorting maps every item to its new index, also under a comparison that is no order.
    auto* named = UI::IndexedList<VE_GameObject>::New();
    for (const char* name : {"d", "b", "a", "e", "c", "g", "f", "i", "h", "k", "j"})
        named->Add(Make(name));
    named->Sort([](VE_GameObject* a, VE_GameObject* b) {
        return dorvan::ToUtf8(a->GetName()).compare(dorvan::ToUtf8(b->GetName()));
    });
    std::string order;
    for (int32_t i = 0; i < named->Count(); ++i)
    {
        order += dorvan::ToUtf8(named->Get(i)->GetName());
        EXPECT_EQ(named->IndexOf(named->Get(i)), i);
    }
    EXPECT_EQ(order, "abcdefghijk");
    int calls = 0;
    named->Sort([&](VE_GameObject*, VE_GameObject*) { return (calls++ % 3) - 1; });
    EXPECT_EQ(named->Count(), 11);
    for (int32_t i = 0; i < named->Count(); ++i)
        EXPECT_EQ(named->IndexOf(named->Get(i)), i);
    EXPECT_THROW(list->Get(0), dorvan::ManagedThrow) << "the list's range check";

    // Cleared and filled again (as the rebuild queues are every frame): membership and indices start over,
    // and a sort after a smaller fill still orders only the items present.
    std::vector<VE_GameObject*> before;
    for (int32_t i = 0; i < named->Count(); ++i)
        before.push_back(named->Get(i));
    std::sort(before.begin(), before.end(),
              [](VE_GameObject* a, VE_GameObject* b) { return dorvan::ToUtf8(a->GetName()) < dorvan::ToUtf8(b->GetName()); });
    for (int round = 0; round < 3; ++round)
    {
        named->Clear();
        EXPECT_EQ(named->Count(), 0);
        for (VE_GameObject* item : before)
            EXPECT_FALSE(named->Contains(item));
        for (int32_t i = round; i < static_cast<int32_t>(before.size()); i += 2)
            named->Add(before[static_cast<size_t>(i)]);
        named->Add(before[static_cast<size_t>(round)]);
        named->Sort([](VE_GameObject* a, VE_GameObject* b) {
            return dorvan::ToUtf8(b->GetName()).compare(dorvan::ToUtf8(a->GetName()));
        });
        std::string reversed;
        for (int32_t i = 0; i < named->Count(); ++i)
        {
            reversed += dorvan::ToUtf8(named->Get(i)->GetName());
            EXPECT_EQ(named->IndexOf(named->Get(i)), i);
        }
        EXPECT_EQ(reversed, round == 0 ? "kigeca" : round == 1 ? "jhfdb" : "kigec") << round;
    }
}

TEST_F(UtilityTest, SettersStoreOnlyChanges)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    VornaEngine::Color color(1.0f, 0.5f, 0.25f, 1.0f);
    EXPECT_FALSE(UI::PropertySetter::SetColor(color, VornaEngine::Color(1.0f, 0.5f, 0.25f, 1.0f)));
    EXPECT_TRUE(UI::PropertySetter::SetColor(color, VornaEngine::Color(nan, 0.5f, 0.25f, 1.0f)));
    EXPECT_TRUE(UI::PropertySetter::SetColor(color, VornaEngine::Color(nan, 0.5f, 0.25f, 1.0f))) << "NaN: every time";
    float value = nan;
    EXPECT_FALSE(UI::PropertySetter::SetValue(value, nan)) << "float equality: NaN equals NaN";
    EXPECT_TRUE(UI::PropertySetter::SetValue(value, 2.0f));
    EXPECT_EQ(value, 2.0f);
    VE_GameObject* reference = nullptr;
    EXPECT_FALSE(UI::PropertySetter::SetReference<VE_GameObject>(reference, nullptr));
    VE_GameObject* barn = Make("Barn");
    EXPECT_TRUE(UI::PropertySetter::SetReference(reference, barn));
    EXPECT_FALSE(UI::PropertySetter::SetReference(reference, barn));
    EXPECT_EQ(reference, barn);
}

class DispatchTest : public UiSceneTest
{
protected:
    UI::PointerEventInfo* Pointer() { return UI::PointerEventInfo::New(nullptr); }
};

TEST_F(DispatchTest, ExecuteCallsEveryEligibleReceiverInComponentOrder)
{
    VE_GameObject* barn = Make("Barn");
    Recorder* first = Attach<Recorder>(barn);
    Attach<Recorder>(barn);
    first->m_UseKindPlusOne = 4 + 1;
    UI::PointerEventInfo* data = Pointer();
    EXPECT_TRUE(EventDispatch::Execute(barn, data, &EventDispatch::pointerClickCall));
    EXPECT_EQ(TakeHeard(), "PointerClick Barn PointerClick Barn");
    EXPECT_TRUE(data->used()) << "all receivers run even after one used the event";

    VE_GameObject* shed = Make("Shed");
    Attach<Recorder>(shed)->SetEnabled(false);
    EXPECT_FALSE(EventDispatch::Execute(shed, data, &EventDispatch::pointerClickCall));
    VE_GameObject* dark = Make("Dark");
    Attach<Recorder>(dark);
    SetActive(dark, false);
    EXPECT_FALSE(EventDispatch::Execute(dark, data, &EventDispatch::pointerClickCall));
    EXPECT_FALSE(EventDispatch::Execute(nullptr, data, &EventDispatch::pointerClickCall));
    EXPECT_EQ(TakeHeard(), "");
    EXPECT_THROW(EventDispatch::CollectReceivers<UI::IPointerClickReceiver>(barn, nullptr), dorvan::ManagedThrow);
}

// Managed callers reach the record's operations by name: Use marks it used, Reset clears the mark.
TEST_F(DispatchTest, TheRecordsOperationsAnswerManagedCallersByName)
{
    UI::EventDataBase* data = UI::EventDataBase::New(nullptr);
    const dorvan::Class* klass = UI::EventDataBase::StaticClass();
    for (const char* name : {"Reset", "Use", "get_used", "get_activeModule", "get_selection"})
        EXPECT_NE(dorvan::FindMethod(klass, name, 0, 0), nullptr) << name;
    EXPECT_NE(dorvan::FindMethod(klass, "set_selection", 1, 0), nullptr);
    EXPECT_NE(dorvan::FindMethod(klass, ".ctor", 1, 0), nullptr);
    auto used = [&] {
        dorvan::Object* answer = dorvan::InvokeBoxed(dorvan::FindMethod(klass, "get_used", 0, 0), data, nullptr, 0);
        return *static_cast<bool*>(dorvan::Unbox(answer));
    };
    dorvan::InvokeBoxed(dorvan::FindMethod(klass, "Use", 0, 0), data, nullptr, 0);
    EXPECT_TRUE(used());
    dorvan::InvokeBoxed(dorvan::FindMethod(klass, "Reset", 0, 0), data, nullptr, 0);
    EXPECT_FALSE(used());
}

TEST_F(DispatchTest, WrongDataAndThrowingReceiversAreLoggedAndTheWalkGoesOn)
{
    VE_GameObject* barn = Make("Barn");
    Recorder* first = Attach<Recorder>(barn);
    Attach<Recorder>(barn);
    UI::EventDataBase* plain = UI::EventDataBase::New(nullptr);
    EXPECT_TRUE(EventDispatch::Execute(barn, plain, &EventDispatch::pointerDownCall)) << "the receivers were found";
    EXPECT_EQ(TakeHeard(), "") << "a pointer kind given a base record calls no receiver";
    EXPECT_EQ(Reports().LinesContaining("passed to event expecting"), 2) << Reports().Text();

    first->m_ThrowKindPlusOne = 15 + 1;
    EXPECT_TRUE(EventDispatch::Execute(barn, plain, &EventDispatch::submitCall));
    EXPECT_EQ(TakeHeard(), "Submit Barn Submit Barn");
    EXPECT_EQ(Reports().LinesContaining("recorder throws"), 1) << Reports().Text();
}

TEST_F(DispatchTest, UpTheHierarchyTheNearestObjectWithReceiversGetsTheEvent)
{
    VE_GameObject* farm = Make("Farm");
    VE_GameObject* barn = Make("Barn", farm);
    VE_GameObject* stall = Make("Stall", barn);
    Attach<Recorder>(farm);
    Attach<Recorder>(barn);
    UI::PointerEventInfo* data = Pointer();
    EXPECT_EQ(EventDispatch::ExecuteUpHierarchy(stall, data, &EventDispatch::pointerDownCall), barn);
    EXPECT_EQ(TakeHeard(), "PointerDown Barn");
    EXPECT_EQ(EventDispatch::FindReceiverObject<UI::IPointerDownReceiver>(barn), barn);
    EXPECT_EQ(EventDispatch::FindReceiverObject<UI::IPointerDownReceiver>(stall), barn);
    EXPECT_EQ(EventDispatch::ExecuteUpHierarchy(nullptr, data, &EventDispatch::pointerDownCall), nullptr);
    EXPECT_EQ(TakeHeard(), "");

    // A walk started inside a receiver has its own chain: the outer walk still ends at the barn.
    VE_GameObject* pond = Make("Pond");
    VE_GameObject* reeds = Make("Reeds", pond);
    VE_GameObject* bank = Make("Bank", reeds);
    Attach<Recorder>(pond);
    Recorder* inner = Attach<Recorder>(Make("Loft", stall));
    (void)inner;
    Recorder::Hook() = [&](Recorder* self, int kind, UI::EventDataBase* eventData) {
        if (kind == 9 && dorvan::ToUtf8(self->GetGameObject()->GetName()) == "Barn")
            EventDispatch::ExecuteUpHierarchy(bank, eventData, &EventDispatch::dropCall);
    };
    VE_GameObject* gate = Make("Gate", stall);
    EXPECT_EQ(EventDispatch::ExecuteUpHierarchy(gate, data, &EventDispatch::dropCall), barn);
    EXPECT_EQ(TakeHeard(), "Drop Barn Drop Pond") << "the farm above the barn gets nothing";
}

TEST_F(DispatchTest, APressTargetKeepsThePreviousOne)
{
    VE_GameObject* barn = Make("Barn");
    VE_GameObject* shed = Make("Shed");
    UI::PointerEventInfo* data = Pointer();
    data->set_pressTarget(barn);
    data->set_pressTarget(barn);
    EXPECT_EQ(data->previousPressTarget, nullptr) << "the same value changes nothing";
    data->set_pressTarget(shed);
    EXPECT_EQ(data->previousPressTarget, barn);
    data->set_pressTarget(nullptr);
    EXPECT_EQ(data->previousPressTarget, shed);
    EXPECT_EQ(data->get_pressTarget(), nullptr);
    EXPECT_EQ(data->pointerId, -1);
    EXPECT_TRUE(data->dragThresholdOn);
}

class HitOrderTest : public UiSceneTest
{
protected:
    UI::RaycastInfo Hit(FixtureRaycaster* module, int32_t layer, int32_t order, int32_t depth, float distance, float index)
    {
        UI::RaycastInfo hit{};
        hit.module = module;
        hit.sortingLayer = layer;
        hit.sortingOrder = order;
        hit.depth = depth;
        hit.distance = distance;
        hit.index = index;
        return hit;
    }
};

TEST_F(HitOrderTest, KeysDecideInTurn)
{
    FixtureRaycaster* near = Attach<FixtureRaycaster>(Make("Near"));
    FixtureRaycaster* far = Attach<FixtureRaycaster>(Make("Far"));
    near->m_SortOrder = 2;
    far->m_SortOrder = 1;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row
    {
        UI::RaycastInfo a, b;
        int expected;
        const char* why;
    };
    const Row rows[] = {
        {Hit(near, 0, 0, 0, 9, 0), Hit(far, 5, 5, 5, 0, 1), -1, "the greater sort order priority first"},
        {Hit(far, 0, 0, 0, 0, 0), Hit(near, 0, 0, 0, 9, 1), 1, "the same, the other way round"},
        {Hit(near, 1, 0, 0, 9, 0), Hit(near, 0, 9, 9, 0, 1), -1, "greater sorting layer first"},
        {Hit(near, 0, 1, 0, 9, 0), Hit(near, 0, 0, 9, 0, 1), -1, "greater sorting order first"},
        {Hit(near, 0, 0, 2, 9, 0), Hit(near, 0, 0, 1, 0, 1), -1, "greater depth first"},
        {Hit(near, 0, 0, 0, 1, 5), Hit(near, 0, 0, 0, 2, 0), -1, "nearer first"},
        {Hit(near, 0, 0, 0, 2, 0), Hit(near, 0, 0, 0, 2, 1), -1, "equal distance: lower index first"},
        {Hit(near, 0, 0, 0, nan, 1), Hit(near, 0, 0, 0, 2, 0), -1, "NaN before every number"},
        {Hit(near, 0, 0, 0, 2, 1), Hit(near, 0, 0, 0, 2, 1), 0, "the same hit"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(UI::EventSystem::CompareHits(row.a, row.b), row.expected) << row.why;
}

// A hit's text form names the camera on its raycaster's object, not the raycaster ("Null" on an object
// without one); an invalid hit has an empty one.
TEST_F(HitOrderTest, AHitsTextNamesTheCameraOfItsRaycaster)
{
    FixtureRaycaster* blind = Attach<FixtureRaycaster>(Make("Blind"));
    UI::RaycastInfo hit = Hit(blind, 0, 0, 0, 1, 0);
    hit.gameObject = Make("Target");
    const std::string text = dorvan::ToUtf8(hit.ToString());
    EXPECT_NE(text.find("Name: Target\n"), std::string::npos) << text;
    EXPECT_NE(text.find("module: Null\n"), std::string::npos) << text;
    EXPECT_EQ(dorvan::ToUtf8(UI::RaycastInfo{}.ToString()), "");
}

TEST_F(HitOrderTest, CollectingRunsActiveRaycastersAndSortsTheirHits)
{
    VE_GameObject* hub = Make("Hub");
    auto* system = Attach<UI::EventSystem>(hub);
    FixtureRaycaster* back = Attach<FixtureRaycaster>(Make("Back"));
    FixtureRaycaster* front = Attach<FixtureRaycaster>(Make("Front"));
    FixtureRaycaster* off = Attach<FixtureRaycaster>(Make("Off"));
    front->m_SortOrder = 1;
    back->Add(Make("Wall"), VornaEngine::Rect(0, 0, 100, 100));
    back->Add(Make("Floor"), VornaEngine::Rect(0, 0, 100, 100));
    front->Add(Make("Button"), VornaEngine::Rect(0, 0, 10, 10));
    off->Add(Make("Hidden"), VornaEngine::Rect(0, 0, 100, 100));
    off->SetEnabled(false);
    UI::PointerEventInfo* pointer = UI::PointerEventInfo::New(system);
    auto* results = dorvan::List<UI::RaycastInfo>::New();
    results->Add(UI::RaycastInfo{});
    pointer->position = VornaEngine::Vector2(5, 5);
    system->CollectHits(pointer, results);
    ASSERT_EQ(results->Count(), 3);
    EXPECT_EQ(dorvan::ToUtf8((*results)[0].gameObject->GetName()), "Button");
    EXPECT_EQ(dorvan::ToUtf8((*results)[1].gameObject->GetName()), "Wall");
    EXPECT_EQ(dorvan::ToUtf8((*results)[2].gameObject->GetName()), "Floor");
    pointer->position = VornaEngine::Vector2(50, 50);
    system->CollectHits(pointer, results);
    EXPECT_EQ(results->Count(), 2);
}

TEST_F(HitOrderTest, SortingStaysInBoundsWhateverTheComparisonAnswers)
{
    // Hits whose keys compare in cycles (each raycaster's priority decides between raycasters, equal
    // priorities fall through to keys that disagree): the sort must still give back every hit.
    std::mt19937 random(7);
    FixtureRaycaster* modules[3] = {Attach<FixtureRaycaster>(Make("A")), Attach<FixtureRaycaster>(Make("B")),
                                    Attach<FixtureRaycaster>(Make("C"))};
    modules[0]->m_SortOrder = 1;
    auto* hits = dorvan::List<UI::RaycastInfo>::New();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int i = 0; i < 200; ++i)
    {
        const float distance = random() % 5 == 0 ? nan : static_cast<float>(random() % 7);
        hits->Add(Hit(modules[random() % 3], static_cast<int32_t>(random() % 2), 0, 0, distance, static_cast<float>(i)));
    }
    UI::EventSystem::SortHits(hits);
    ASSERT_EQ(hits->Count(), 200);
    std::vector<bool> seen(200, false);
    for (int i = 0; i < 200; ++i)
    {
        const int index = static_cast<int>((*hits)[i].index);
        ASSERT_TRUE(index >= 0 && index < 200);
        EXPECT_FALSE(seen[index]) << "each hit once";
        seen[index] = true;
    }
    for (int i = 1; i < 200; ++i)
        if ((*hits)[i - 1].module == (*hits)[i].module)
            EXPECT_LE(UI::EventSystem::CompareHits((*hits)[i - 1], (*hits)[i]), 0) << "ordered within a raycaster";
}

// A module whose answers the test sets.
class ScriptedModule : public UI::InputModuleBase
{
    DORVAN_CLASS(ScriptedModule)
public:
    bool m_Supported;
    bool m_Wants;

    void Process() override { Heard().push_back("Process " + dorvan::ToUtf8(GetGameObject()->GetName()) + Tag()); }
    bool IsSupportedHere() override { return m_Supported; }
    bool WantsActivation() override { return m_Wants; }
    void BeginUse() override { Heard().push_back("Begin" + Tag()); }
    void EndUse() override { Heard().push_back("End" + Tag()); }
    void Tick() override {}
    std::string Tag() { return m_Supported && m_Wants ? "+" : ""; }
};

DORVAN_DEFINE_CLASS(ScriptedModule, "UiTest", "ScriptedModule", "UiTest", UI::InputModuleBase)
{
    c.Field("m_Supported", &ScriptedModule::m_Supported);
    c.Field("m_Wants", &ScriptedModule::m_Wants);
    c.Constructor<&ScriptedModule::Ctor>();
}

class EventSystemTest : public UiSceneTest
{
protected:
    void SetUp() override
    {
        UiSceneTest::SetUp();
        if (manager->FindScriptAssetForClass(ScriptedModule::StaticClass()) == nullptr)
            CreateScriptAssetForClass(ScriptedModule::StaticClass());
    }
};

TEST_F(EventSystemTest, TheFirstEnabledSystemStaysCurrentUntilItIsDisabled)
{
    auto* first = Attach<UI::EventSystem>(Make("First"));
    auto* second = Attach<UI::EventSystem>(Make("Second"));
    EXPECT_EQ(UI::EventSystem::current(), first);
    first->SetEnabled(false);
    EXPECT_EQ(UI::EventSystem::current(), nullptr) << "until another one is enabled";
    second->SetEnabled(false);
    second->SetEnabled(true);
    EXPECT_EQ(UI::EventSystem::current(), second);
    EXPECT_EQ(first->get_dragThresholdPixels(), 5);
    EXPECT_TRUE(first->get_navigationEventsOn());
}

TEST_F(EventSystemTest, AModuleThatWantsActivationTakesOverAndProcessesFromTheNextFrame)
{
    VE_GameObject* hub = Make("Hub");
    auto* system = Attach<UI::EventSystem>(hub);
    auto* idle = Attach<ScriptedModule>(hub);
    auto* eager = Attach<ScriptedModule>(hub);
    idle->m_Supported = true;
    eager->m_Supported = true;
    eager->m_Wants = true;
    system->RefreshModules();
    system->Update();
    EXPECT_EQ(system->get_activeModule(), eager);
    EXPECT_EQ(TakeHeard(), "Begin+") << "nothing processed on the frame of the change";
    system->Update();
    EXPECT_EQ(TakeHeard(), "Process Hub+");
    eager->m_Wants = false;
    system->Update();
    EXPECT_EQ(TakeHeard(), "Process Hub") << "no one else wants to: it stays and keeps processing";
    eager->m_Supported = false;
    system->SetEnabled(false);
    EXPECT_EQ(TakeHeard(), "End");
    EXPECT_EQ(system->get_activeModule(), nullptr);
    system->SetEnabled(true);
    system->Update();
    EXPECT_EQ(system->get_activeModule(), idle) << "none wants: the first supported one";
    EXPECT_EQ(TakeHeard(), "Begin");
}

TEST_F(EventSystemTest, SelectionSendsDeselectAndSelectAndRefusesReentry)
{
    auto* system = Attach<UI::EventSystem>(Make("Hub"));
    VE_GameObject* barn = Make("Barn");
    VE_GameObject* shed = Make("Shed");
    Attach<Recorder>(barn);
    Attach<Recorder>(shed);
    system->SelectObject(barn);
    EXPECT_EQ(TakeHeard(), "Select Barn");
    system->SelectObject(barn);
    EXPECT_EQ(TakeHeard(), "") << "already selected: no events";
    Recorder::Hook() = [&](Recorder*, int kind, UI::EventDataBase*) {
        if (kind == 13)
            system->SelectObject(barn);
    };
    system->SelectObject(shed);
    EXPECT_EQ(TakeHeard(), "Deselect Barn Select Shed");
    EXPECT_EQ(Reports().LinesContaining("while already selecting an object"), 1) << Reports().Text();
    EXPECT_EQ(system->get_selection(), shed);
    Recorder::Hook() = nullptr;
    system->SelectObject(nullptr);
    EXPECT_EQ(TakeHeard(), "Deselect Shed");
    EXPECT_FALSE(system->get_selectionInProgress());
}

TEST_F(EventSystemTest, MoveDirectionsAndCommonAncestors)
{
    struct Row
    {
        float x, y;
        UI::MoveDir expected;
    };
    const Row rows[] = {{0.5f, 0.5f, UI::MoveDir::Up},   {0.3f, 0.3f, UI::MoveDir::None}, {-1.0f, 0.2f, UI::MoveDir::Left},
                        {1.0f, -0.2f, UI::MoveDir::Right}, {0.0f, -1.0f, UI::MoveDir::Down}};
    for (const Row& row : rows)
        EXPECT_EQ(UI::InputModuleBase::MoveDirFromVector(row.x, row.y), row.expected) << row.x << ", " << row.y;
    VE_GameObject* farm = Make("Farm");
    VE_GameObject* barn = Make("Barn", farm);
    VE_GameObject* stall = Make("Stall", barn);
    VE_GameObject* shed = Make("Shed", farm);
    EXPECT_EQ(UI::InputModuleBase::CommonAncestor(stall, shed), farm);
    EXPECT_EQ(UI::InputModuleBase::CommonAncestor(stall, barn), barn);
    EXPECT_EQ(UI::InputModuleBase::CommonAncestor(stall, Make("Pond")), nullptr);
    EXPECT_EQ(UI::InputModuleBase::CommonAncestor(stall, nullptr), nullptr);
}
}  // namespace
}  // namespace uitest
