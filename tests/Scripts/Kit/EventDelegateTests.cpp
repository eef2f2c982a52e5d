#include "tests/Scripts/Kit/KitTestScene.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Kit/Events/EventDelegate.h"

namespace kittest
{
namespace
{
using Kiru::EventDelegate;
using Callback = EventDelegate::Callback;

void StaticCallback()
{
    Calls().push_back("static");
}

class EventDelegateTest : public KitSceneTest
{
protected:
    void SetUp() override
    {
        KitSceneTest::SetUp();
        holder = Make("holder");
        probe = Attach<Probe>(holder);
        list = dorvan::List<EventDelegate*>::New();
        Probe::s_List = list;
    }
    EventDelegate* Named(const char* method) { return EventDelegate::New(probe, dorvan::NewStringUtf8(method)); }

    VornaEngine::GameObject* holder = nullptr;
    Probe* probe = nullptr;
    dorvan::List<EventDelegate*>* list = nullptr;
};

TEST_F(EventDelegateTest, TheListRunsEntriesThatChangeItWhileItRuns)
{
    struct Case
    {
        std::vector<const char*> entries;
        bool firstRunsOnce;
        std::vector<std::string> firstPass;
        std::vector<std::string> secondPass;
    };
    const Case cases[] = {
        // An entry that removes itself does not make the next one be skipped.
        {{"RemoveSelf", "Ping"}, false, {"RemoveSelf", "Ping"}, {"Ping"}},
        // An appended entry runs in the same pass (and is not appended twice).
        {{"Append", "Ping"}, false, {"Append", "Ping", "Pong"}, {"Append", "Ping", "Pong"}},
        // A run-once entry is removed after it ran; the one after it runs in the same pass.
        {{"Pong", "Ping"}, true, {"Pong", "Ping"}, {"Ping"}},
        // A failure is logged and the following entries still run.
        {{"Fail", "Ping"}, false, {"Fail", "Ping"}, {"Fail", "Ping"}},
    };
    for (const Case& c : cases)
    {
        list->Clear();
        for (const char* method : c.entries)
            list->Add(Named(method));
        (*list)[0]->m_RunOnce = c.firstRunsOnce;
        Calls().clear();
        Reports().Clear();
        EventDelegate::Execute(list);
        EXPECT_EQ(Calls(), c.firstPass) << c.entries[0];
        Calls().clear();
        EventDelegate::Execute(list);
        EXPECT_EQ(Calls(), c.secondPass) << c.entries[0];
    }
    EXPECT_EQ(CountContaining("the probe failed"), 2);
    EventDelegate::Execute(nullptr);
}

TEST_F(EventDelegateTest, EntriesFromCallbacksKeepTargetAndMethodName)
{
    Callback* ping = Callback::Bind<&Probe::Ping>(probe);
    EventDelegate* entry = EventDelegate::Add(list, ping);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(dorvan::ToUtf8(entry->m_MethodName), "Ping");
    EXPECT_FALSE(entry->m_IsRawDelegate);
    // The same callback again gives the entry that is there; another delegate to the same method too.
    EXPECT_EQ(EventDelegate::Add(list, ping), entry);
    EXPECT_EQ(EventDelegate::Add(list, Callback::Bind<&Probe::Ping>(probe)), entry);
    EXPECT_EQ(list->Count(), 1);
    EXPECT_TRUE(entry->Equals(Named("Ping")));
    EXPECT_FALSE(entry->Equals(nullptr));
    EXPECT_EQ(dorvan::ToUtf8(entry->ToString()), "Probe/Ping");
    // Such an entry keeps no delegate: its method is found by name when it first runs.
    EventDelegate* byName = EventDelegate::New(ping);
    EXPECT_EQ(byName->m_BoundCallback, nullptr);
    EXPECT_EQ(byName->m_Target, probe);
    EXPECT_TRUE(byName->Execute());
    EXPECT_NE(byName->m_BoundCallback, nullptr);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Ping"}));
    Calls().clear();

    // A static function has no behaviour: the entry holds the delegate itself.
    EventDelegate* raw = EventDelegate::Add(list, Callback::Bind<&StaticCallback>());
    EXPECT_TRUE(raw->m_IsRawDelegate);
    EXPECT_TRUE(raw->GetIsValid());
    EXPECT_EQ(dorvan::ToUtf8(raw->ToString()), "[delegate]");
    EventDelegate::Execute(list);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Ping", "static"}));

    EXPECT_TRUE(EventDelegate::Remove(list, ping));
    EXPECT_FALSE(EventDelegate::Remove(list, ping));
    EXPECT_EQ(list->Count(), 1);
    EXPECT_EQ(EventDelegate::Add(nullptr, ping), nullptr);
    EXPECT_EQ(CountContaining("a list that's null"), 1);
    EXPECT_EQ(entry->GetHashCode(), raw->GetHashCode());
}

TEST_F(EventDelegateTest, MethodsAreFoundByNameOnceAndReportedWhenMissing)
{
    // A method declared non-public on a base class is found.
    EXPECT_TRUE(Named("Hidden")->Execute());
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Hidden"}));

    EventDelegate* missing = Named("Nothing");
    EXPECT_FALSE(missing->Execute());
    EXPECT_FALSE(missing->Execute());
    EXPECT_TRUE(missing->GetIsValid());
    EXPECT_EQ(CountContaining("Could not find method 'Nothing'"), 1);

    // A method with a result is reported once and still called on every run.
    Calls().clear();
    EventDelegate* answer = Named("Answer");
    EXPECT_TRUE(answer->Execute());
    EXPECT_TRUE(answer->Execute());
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Answer", "Answer"}));
    EXPECT_EQ(CountContaining("must have a 'void' return type"), 1);
}

TEST_F(EventDelegateTest, ParametersReadTheirSourceAtCallTime)
{
    EventDelegate* take = Named("Take");
    dorvan::Array<EventDelegate::Parameter*>* parameters = take->GetParameters();
    ASSERT_NE(parameters, nullptr);
    ASSERT_EQ(parameters->Length(), 1u);
    EXPECT_EQ((*parameters)[0]->m_ExpectedType->m_Class, dorvan::ClassOf<int32_t>());
    (*parameters)[0]->m_Source = probe;
    (*parameters)[0]->m_MemberName = dorvan::NewStringUtf8("count");
    probe->count = 3;
    take->Execute();
    probe->count = 8;
    take->Execute();
    // A property is read the same way.
    (*parameters)[0]->m_MemberName = dorvan::NewStringUtf8("level");
    (*parameters)[0]->m_Resolved = false;
    take->Execute();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Take 3", "Take 8", "Take 80"}));

    // No fixed value and no source: an absent value.
    Calls().clear();
    EventDelegate* text = Named("TakeText");
    text->GetParameters();
    text->Execute();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"TakeText null"}));
    EXPECT_EQ(text->m_ArgumentBuffer->Data()[0], nullptr);

    // A value of the wrong type is reported with what was expected and received, and released.
    Calls().clear();
    (*take->GetParameters())[0]->SetValue(dorvan::NewStringUtf8("seven"));
    EXPECT_TRUE(take->Execute());
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(CountContaining("Expected: System.Int32"), 1);
    EXPECT_EQ(CountContaining("Received: System.String"), 1);
    EXPECT_EQ(take->m_ArgumentBuffer->Data()[0], nullptr);
}

TEST_F(EventDelegateTest, DestroyedTargets)
{
    // Resolved while alive: still called afterwards, while the entry no longer counts as valid.
    EventDelegate* resolved = Named("Ping");
    resolved->Resolve();
    auto* other = Attach<Probe>(Make("other"));
    EventDelegate* late = EventDelegate::New(other, dorvan::NewStringUtf8("Ping"));
    VornaEngine::Object::DestroyImmediate(probe);
    VornaEngine::Object::DestroyImmediate(other);
    EXPECT_TRUE(resolved->Execute());
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Ping"}));
    EXPECT_FALSE(resolved->GetIsValid());
    // Destroyed before its first use: resolves to nothing.
    EXPECT_FALSE(late->Execute());

    EXPECT_TRUE(EventDelegate::New()->Equals(nullptr));
}
}  // namespace
}  // namespace kittest
