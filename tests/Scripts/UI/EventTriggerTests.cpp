// The event trigger: entries read from stored bytes through the engine's managed-field serialization,
// their saved listeners invoked for the entries' trigger numbers, number n for event kind n.

#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/ScriptFields/ScriptFieldTransfer.h"
#include "Scripts/UI/EventSystem/EventDispatch.h"
#include "Scripts/UI/EventSystem/EventTrigger.h"
#include "tests/Scripts/UI/UITestFixture.h"

#include <vector>

namespace uitest
{
namespace
{
using UI::EventDispatch;

// What saved listeners of the trigger call.
class Bell : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(Bell)
public:
    void Ring(UI::EventDataBase* data)
    {
        const char* kind = dorvan::As<UI::PointerEventInfo>(data) ? "pointer" : (dorvan::As<UI::AxisEventInfo>(data) ? "axis" : "base");
        Heard().push_back(std::string("Ring ") + kind);
    }
    void Chime(dorvan::String* text) { Heard().push_back("Chime " + dorvan::ToUtf8(text)); }
    void Crack() { dorvan::Raise<dorvan::InvalidOperationException>("cracked"); }
};

DORVAN_DEFINE_CLASS(Bell, "UiTest", "Bell", "UiTest", VornaEngine::ScriptBehaviour)
{
    c.Method<&Bell::Ring>("Ring");
    c.Method<&Bell::Chime>("Chime");
    c.Method<&Bell::Crack>("Crack");
}

using KindCall = bool (*)(VornaEngine::GameObject*, UI::EventDataBase*);
const KindCall kKindCalls[] = {
        [](VornaEngine::GameObject* o, UI::EventDataBase* d) { return EventDispatch::Execute(o, d, &EventDispatch::pointerEnterCall); },
        [](VornaEngine::GameObject* o, UI::EventDataBase* d) { return EventDispatch::Execute(o, d, &EventDispatch::pointerExitCall); },
        [](VornaEngine::GameObject* o, UI::EventDataBase* d) { return EventDispatch::Execute(o, d, &EventDispatch::pointerDownCall); },
        [](VornaEngine::GameObject* o, UI::EventDataBase* d) { return EventDispatch::Execute(o, d, &EventDispatch::pointerUpCall); },
        [](VornaEngine::GameObject* o, UI::EventDataBase* d) { return EventDispatch::Execute(o, d, &EventDispatch::pointerClickCall); },
        [](VornaEngine::GameObject* o, UI::EventDataBase* d) { return EventDispatch::Execute(o, d, &EventDispatch::dragPrepareCall); },
        [](VornaEngine::GameObject* o, UI::EventDataBase* d) { return EventDispatch::Execute(o, d, &EventDispatch::dragBeginCall); },
        [](VornaEngine::GameObject* o, UI::EventDataBase* d) { return EventDispatch::Execute(o, d, &EventDispatch::dragCall); },
        [](VornaEngine::GameObject* o, UI::EventDataBase* d) { return EventDispatch::Execute(o, d, &EventDispatch::dragEndCall); },
        [](VornaEngine::GameObject* o, UI::EventDataBase* d) { return EventDispatch::Execute(o, d, &EventDispatch::dropCall); },
        [](VornaEngine::GameObject* o, UI::EventDataBase* d) { return EventDispatch::Execute(o, d, &EventDispatch::scrollCall); },
        [](VornaEngine::GameObject* o, UI::EventDataBase* d) { return EventDispatch::Execute(o, d, &EventDispatch::updateSelectedCall); },
        [](VornaEngine::GameObject* o, UI::EventDataBase* d) { return EventDispatch::Execute(o, d, &EventDispatch::selectCall); },
        [](VornaEngine::GameObject* o, UI::EventDataBase* d) { return EventDispatch::Execute(o, d, &EventDispatch::deselectCall); },
        [](VornaEngine::GameObject* o, UI::EventDataBase* d) { return EventDispatch::Execute(o, d, &EventDispatch::moveCall); },
        [](VornaEngine::GameObject* o, UI::EventDataBase* d) { return EventDispatch::Execute(o, d, &EventDispatch::submitCall); },
        [](VornaEngine::GameObject* o, UI::EventDataBase* d) { return EventDispatch::Execute(o, d, &EventDispatch::cancelCall); }};

class EventTriggerTest : public UiSceneTest
{
protected:
    void SetUp() override
    {
        UiSceneTest::SetUp();
        if (manager->FindScriptAssetForClass(Bell::StaticClass()) == nullptr)
            CreateScriptAssetForClass(Bell::StaticClass());
        m_Bell = Attach<Bell>(Make("Belfry"));
    }

    UI::TriggerEntry* Entry(int32_t number, const char* function, VornaEngine::ListenerMode mode, const char* text = nullptr)
    {
        UI::TriggerEntry* entry = UI::TriggerEntry::New();
        entry->eventType = static_cast<UI::TriggerEventType>(number);
        VornaEngine::PersistentListener* listener = VornaEngine::PersistentListener::New();
        listener->m_Receiver = m_Bell;
        listener->m_Function = dorvan::NewStringUtf8(function);
        listener->m_ListenerMode = mode;
        if (text != nullptr)
            listener->m_ArgumentValues->m_StringValue = dorvan::NewStringUtf8(text);
        entry->action->GetSavedListeners()->m_Entries->Add(listener);
        return entry;
    }

    // The trigger's fields as the engine stores them, read into a new trigger on another object.
    UI::EventTrigger* StoredAndRead(UI::EventTrigger* trigger)
    {
        DynamicArray<uint8_t> buffer;
        {
            MemoryCacheWriter cacher(buffer);
            BinaryWriteTransfer transfer;
            transfer.Init(0).InitWrite(cacher);
            TransferScriptInstanceWrite(transfer, trigger, UI::EventTrigger::StaticClass(), nullptr);
            EXPECT_TRUE(transfer.GetCachedWriter().CompleteWriting());
        }
        UI::EventTrigger* read = Attach<UI::EventTrigger>(Make("Gate"));
        MemoryCacheReader cacher(buffer);
        BinaryReadTransfer transfer(0);
        transfer.GetCachedReader().InitRead(cacher, 0, buffer.Size());
        TransferScriptInstanceRead(transfer, read, UI::EventTrigger::StaticClass(), nullptr);
        EXPECT_EQ(transfer.GetCachedReader().End(), buffer.Size());
        return read;
    }

    Bell* m_Bell = nullptr;
};

TEST_F(EventTriggerTest, StoredEntriesRunTheirSavedListenersForTheirNumbersInListOrder)
{
    using VornaEngine::ListenerMode;
    UI::EventTrigger* made = Attach<UI::EventTrigger>(Make("Door"));
    EXPECT_EQ(made->get_entries(), nullptr) << "made from code: no list";
    EXPECT_TRUE(EventDispatch::Execute(made->GetGameObject(), UI::PointerEventInfo::New(nullptr), &EventDispatch::pointerClickCall))
        << "receives without effect";
    EXPECT_EQ(TakeHeard(), "");

    made->set_entries(dorvan::List<UI::TriggerEntry*>::New());
    made->get_entries()->Add(Entry(4, "Ring", ListenerMode::FromEvent));
    made->get_entries()->Add(Entry(2, "Chime", ListenerMode::FixedString, "down"));
    made->get_entries()->Add(Entry(4, "Chime", ListenerMode::FixedString, "click"));
    UI::EventTrigger* trigger = StoredAndRead(made);
    ASSERT_NE(trigger->get_entries(), nullptr);
    ASSERT_EQ(trigger->get_entries()->Count(), 3);
    UI::PointerEventInfo* data = UI::PointerEventInfo::New(nullptr);
    EventDispatch::Execute(trigger->GetGameObject(), data, &EventDispatch::pointerClickCall);
    EXPECT_EQ(TakeHeard(), "Ring pointer Chime click");
    EXPECT_FALSE(data->used()) << "the trigger never uses the data";
    EventDispatch::Execute(trigger->GetGameObject(), data, &EventDispatch::pointerDownCall);
    EXPECT_EQ(TakeHeard(), "Chime down");
    EXPECT_EQ(UI::TriggerEntry::New()->eventType, UI::TriggerEventType::PointerClick) << "a new entry listens to 4";
}

TEST_F(EventTriggerTest, NumberNIsEventKindN)
{
    using VornaEngine::ListenerMode;
    UI::EventTrigger* made = Attach<UI::EventTrigger>(Make("Door"));
    made->set_entries(dorvan::List<UI::TriggerEntry*>::New());
    for (int n = 0; n < UI::kReceiverKindCount; ++n)
        made->get_entries()->Add(Entry(n, "Chime", ListenerMode::FixedString, std::to_string(n).c_str()));
    UI::EventTrigger* trigger = StoredAndRead(made);
    UI::PointerEventInfo* pointer = UI::PointerEventInfo::New(nullptr);
    UI::AxisEventInfo* axis = UI::AxisEventInfo::New(nullptr);
    for (int kind = 0; kind < UI::kReceiverKindCount; ++kind)
    {
        UI::EventDataBase* data = kind == 14 ? static_cast<UI::EventDataBase*>(axis) : pointer;
        EXPECT_TRUE(kKindCalls[kind](trigger->GetGameObject(), data));
        EXPECT_EQ(TakeHeard(), "Chime " + std::to_string(kind)) << "kind " << kind;
    }
}

TEST_F(EventTriggerTest, AnActionThatThrowsEndsTheWalkAndTheDispatchLogsIt)
{
    using VornaEngine::ListenerMode;
    UI::EventTrigger* trigger = Attach<UI::EventTrigger>(Make("Door"));
    trigger->set_entries(dorvan::List<UI::TriggerEntry*>::New());
    trigger->get_entries()->Add(Entry(15, "Crack", ListenerMode::NoArgument));
    trigger->get_entries()->Add(Entry(15, "Chime", ListenerMode::FixedString, "after"));
    trigger->get_entries()->Add(nullptr);
    EXPECT_TRUE(EventDispatch::Execute(trigger->GetGameObject(), UI::EventDataBase::New(nullptr), &EventDispatch::submitCall));
    EXPECT_EQ(TakeHeard(), "");
    EXPECT_EQ(Reports().LinesContaining("cracked"), 1) << Reports().Text();
}
}  // namespace
}  // namespace uitest
