// The game client's routing of replies and server packages to the screens, on trees made here (the
// TCP paths are in NetClientTests): result-code tables, the entry look-up, values cut to one decimal,
// the pending command, and what a handler does with a tree that lacks a field.

#include "Scripts/Network/Client/GameSchema.h"
#include "Scripts/Network/Schema/PackageHost.h"
#include "Scripts/Network/Schema/ProtocolSchema.h"
#include "Scripts/Network/Wire/MessageNode.h"
#include "tests/Scripts/Network/NetTestSupport.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <variant>

using namespace GameNet;

namespace nettest
{
namespace
{
using Value = std::variant<int32_t, const char*, MessageNode*>;

// The variant's alternative decides the node: an integer goes through FromInt32, a C string
// through FromUtf8, and a ready node is put in as it stands, which is how a List becomes a member
// of a tree.
MessageNode* Tree(std::initializer_list<std::pair<const char*, Value>> pairs)
{
    MessageNode* tree = MessageNode::NewTable();
    for (const auto& [key, value] : pairs)
    {
        MessageNode* child = std::holds_alternative<int32_t>(value)       ? MessageNode::FromInt32(std::get<int32_t>(value))
                             : std::holds_alternative<const char*>(value) ? MessageNode::FromUtf8(std::get<const char*>(value))
                                                                          : std::get<MessageNode*>(value);
        tree->AddNew(dorvan::NewStringUtf8(key), child);
    }
    return tree;
}

// List({}) gives a table without children, which is not the same as leaving the field out: the
// farm reply is handled to its end with the first and stops early with the second.
MessageNode* List(std::initializer_list<MessageNode*> elements)
{
    MessageNode* list = MessageNode::NewTable();
    for (MessageNode* element : elements)
        list->Append(element);
    return list;
}

// One element of a slot list. The tests tell an empty slot by a count of 0, as in Slot(1, 3, 0,
// "0"), and expect it to be left out of the placed items.
MessageNode* Slot(int32_t id, int32_t kind, int32_t count, const char* text)
{
    return Tree({{"id", id}, {"kind", kind}, {"count", count}, {"text", text}});
}

// Puts a client together by hand, with its queue and package host, so that trees reach its
// handlers without a connection. Reply and Push call the handlers at once; Queue only stores a
// package, and nothing happens to it before Pump runs. What the handlers do is read from the calls
// recorded in m_Screens.
class GameNetClientTest : public NetClientTest
{
protected:
    void SetUp() override
    {
        NetClientTest::SetUp();
        m_Client = dorvan::New<GameNetClient>();
        m_ClientHandle = dorvan::Handle<GameNetClient>(m_Client);
        m_Client->m_Queue = dorvan::List<DecodedPackage*>::New();
        m_Client->m_Host = PackageHost::Create(GameSchemaText());
        // The text that created the host is attached to it too, so a single schema serves both
        // roles in these tests.
        m_Client->m_Host->Attach(GameSchemaText());
    }
    void Reply(const char* name, MessageNode* tree) { m_Client->OnResponse(dorvan::NewStringUtf8(name), tree); }
    void Push(const char* name, MessageNode* tree) { m_Client->OnRequest(dorvan::NewStringUtf8(name), tree); }
    // The protocol is looked up by name in the host's own schema, so the name has to be one that
    // the schema text declares.
    void Queue(int32_t kind, const char16_t* protocol, MessageNode* tree)
    {
        m_Client->m_Queue->Add(DecodedPackage::New(kind, 1, m_Client->m_Host->m_HostSchema->GetProtocol(protocol), tree));
    }

    dorvan::Handle<GameNetClient> m_ClientHandle;
    GameNetClient* m_Client = nullptr;
};

TEST(GameNetClientValues, ValuesAreCutToOneDecimal)
{
    // The cut works on the text and never rounds: it keeps one character after the first dot and
    // drops the rest, so ".75" gives ".7" and not ".8". Text without a dot, or ending in one,
    // stays whole.
    const std::pair<const char*, const char*> cases[] = {
        {"12.345", "12.3"}, {"12", "12"}, {"1.2.3", "1.2"}, {"5.", "5."}, {".75", ".7"}, {"", ""}};
    for (const auto& [text, cut] : cases)
        EXPECT_EQ(GameNetClient::CutToOneDecimal(text), cut) << text;
    // The counts follow total / 20 + 1 in whole numbers: 19 gives 0 + 1 = 1, 20 gives 1 + 1 = 2
    // and 41 gives 2 + 1 = 3. A total of exactly 20 therefore already counts a second page, and -5
    // truncates to 0 and gives 1.
    const std::pair<int32_t, int32_t> pages[] = {{0, 1}, {1, 1}, {19, 1}, {20, 2}, {21, 2}, {40, 3}, {41, 3}, {-5, 1}};
    for (const auto& [total, count] : pages)
        EXPECT_EQ(GameNetClient::PageCount(total), count) << total;
}

TEST_F(GameNetClientTest, EntriesAreFoundByTheirExactName)
{
    // The three look-alikes before index 4 would match if names were compared as numbers or
    // trimmed. The second "12" at index 5 shows that the first match is the one returned.
    m_Screens.entries = {"first", "012", "12.0", "12 ", "12", "12", "-5"};
    EXPECT_EQ(GameNetClient::FindEntry("12"), 4);
    EXPECT_EQ(GameNetClient::FindEntry("13"), -1);

    // No entry is named "0", yet 0 is expected to give index 0: it stands for the first entry
    // instead of being looked up. The other numbers are looked up by their text, so -5 finds "-5"
    // at index 6 and 77 finds nothing.
    struct Case
    {
        int32_t entryNumber;
        const char* expected;  // the AddEntry call, or null for none
    } cases[] = {{12, "MainViewAddEntry(4)"}, {0, "MainViewAddEntry(0)"}, {-5, "MainViewAddEntry(6)"}, {77, nullptr}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.entryNumber);
        m_Screens.Clear();
        Reply("farm", Tree({{"flag", 1}, {"value", "3.0"}, {"name", "Bea"}, {"avatar", c.entryNumber},
                            {"list", List({Slot(1, 2, 1, "x"), Slot(2, 0, 0, "0")})}}));
        // Counting by prefix catches a call with any index, so a wrong or a second entry fails
        // here; the check below then settles which index it was.
        EXPECT_EQ(m_Screens.Count("MainViewAddEntry("), c.expected ? 1 : 0);
        if (c.expected)
        {
            EXPECT_TRUE(m_Screens.Has(c.expected));
        }
        // Without an entry the rest of the reply is handled all the same.
        EXPECT_TRUE(m_Screens.Has("GameDataSetVisit(1)"));
        EXPECT_TRUE(m_Screens.Has("MainViewShowFarm(Bea,3.0)"));
        EXPECT_TRUE(m_Screens.Has("MainViewPlaceItems(1)"));  // the empty slot is left out
        EXPECT_TRUE(m_Screens.Has("WaitingIndicatorHide()"));
    }

    // A farm without a slot list stops before placing anything, the waiting indicator staying; only a
    // list is announced in the log before its slots.
    m_Screens.Clear();
    // Capturing starts only after the loop, whose replies all carried lists, so the single line
    // counted at the end comes from the last reply alone.
    ConsoleCapture console;
    Reply("farm", Tree({{"flag", 0}, {"value", "3.0"}, {"name", "Bea"}, {"avatar", 0}}));
    EXPECT_FALSE(m_Screens.Has("WaitingIndicatorHide()"));
    EXPECT_EQ(console.LinesContaining("The farm's slots"), 0);
    Reply("farm", Tree({{"flag", 0}, {"value", "3.0"}, {"name", "Bea"}, {"avatar", 0}, {"list", List({})}}));
    EXPECT_EQ(console.LinesContaining("The farm's slots"), 1);
}

TEST_F(GameNetClientTest, ResultCodesPickTheirTexts)
{
    struct Case
    {
        const char* reply;
        int32_t code;
        // The whole record in its order; an empty one means that no screen is called at all.
        std::vector<std::string> calls;
    } cases[] = {
        {"login", 2, {"MessagePopupShowText(Wrong password.)", "WaitingIndicatorHide()"}},
        {"login", 9, {"WaitingMaskHide()", "WaitingIndicatorHide()"}},
        {"register", 1, {"MessagePopupShowText(The account exists already.)"}},
        {"register", 9, {}},  // nothing, and the waiting indicator stays
        {"profile", 4, {"MessagePopupShowText(The phone number is not valid.)", "WaitingIndicatorHide()"}},
        {"profile", 40, {"MessagePopupShowText(The profile could not be saved.)", "WaitingIndicatorHide()"}},
        {"give", 0, {"MessagePopupShowText(Gift sent.)"}},  // after asking for the details again
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.reply) + " " + std::to_string(c.code));
        m_Screens.Clear();
        Reply(c.reply, Tree({{"code", c.code}}));
        EXPECT_EQ(m_Screens.Calls(), c.calls);
    }
}

TEST_F(GameNetClientTest, CommandRepliesFollowThePendingAction)
{
    ServerApi* api = ServerApi::GetInstance();
    // ServerApi is reached through a shared instance, so these two checks need it to arrive here
    // without a request recorded on it.
    EXPECT_EQ(api->PendingAction(), "");
    EXPECT_EQ(api->LastArgument(), ServerApi::kDefaultArgument);
    api->Request01("7", "2");  // recorded before sending, even without a client
    EXPECT_EQ(api->PendingAction(), "plant");
    // Any code but 0 (the server's refusals of a planting among them) only hides the waiting indicator.
    for (const int32_t code : {1, 2, 3, 4})
    {
        m_Screens.Clear();
        Reply("command", Tree({{"code", code}}));
        EXPECT_EQ(m_Screens.Calls(), std::vector<std::string>{"WaitingIndicatorHide()"}) << code;
    }
    m_Screens.Clear();
    // The reply carries nothing but a code, so both the action and the slot 7 come from what
    // Request01 recorded. The four refusals before it did not clear that record, or no SlotPlanted
    // call would follow.
    Reply("command", Tree({{"code", 0}}));
    EXPECT_EQ(m_Screens.Calls(), (std::vector<std::string>{"SlotPlanted(7)", "WaitingIndicatorHide()"}));

    // A new request replaces the pending one: the same reply with code 0 now reports a harvest of
    // slot 4.
    api->Request02("4");
    m_Screens.Clear();
    Reply("command", Tree({{"code", 0}}));
    EXPECT_EQ(m_Screens.Calls(), (std::vector<std::string>{"SlotHarvested(4)", "WaitingIndicatorHide()"}));
}

TEST_F(GameNetClientTest, ServerPackagesReachTheScreens)
{
    m_Screens.entries = {"first", "12"};
    // Slot 1 has a count of 0 and causes no call of its own, which leaves 2 for
    // SlotFieldPlaceItems. SlotFieldUpdateSlot takes kind, text, id and count, so Slot(2, 4, 1,
    // "a") arrives as (4,a,2,1).
    Push("slots", Tree({{"list", List({Slot(1, 3, 0, "0"), Slot(2, 4, 1, "a"), Slot(3, 5, 2, "b")})}}));
    EXPECT_EQ(m_Screens.Calls(), (std::vector<std::string>{"SlotsReset()", "SlotItemAddKind(4)",
                                                           "SlotFieldUpdateSlot(4,a,2,1)", "SlotFieldUpdateSlot(5,b,3,2)",
                                                           "SlotFieldPlaceItems(2)"}));
    m_Screens.Clear();
    // The line shows the payload whole, while the rate is cut to one decimal and loses its dot:
    // 8.765 becomes 8.7 and then 87. In the same way level 2.5 becomes 25. Avatar 99 matches no
    // entry and leaves no call.
    Push("profile_update", Tree({{"action", "value"}, {"payload", "8.765"}}));
    Push("profile_update", Tree({{"action", "avatar"}, {"payload", "0"}}));
    Push("profile_update", Tree({{"action", "avatar"}, {"payload", "12"}}));
    Push("profile_update", Tree({{"action", "avatar"}, {"payload", "99"}}));
    Push("profile_update", Tree({{"action", "level"}, {"payload", "2.5"}}));
    EXPECT_EQ(m_Screens.Calls(), (std::vector<std::string>{"UserInfoSetLine(7,8.765)", "GameDataSetRate(87)",
                                                           "ProfileAddEntry(0)", "ProfileAddEntry(1)",
                                                           "StatusHolderSetValue(25)"}));
}

// The ranking's and the records' replies count their pages alike: an empty list is one page.
TEST_F(GameNetClientTest, PageRepliesCountAnEmptyListAsOnePage)
{
    const std::pair<int32_t, int32_t> totals[] = {{0, 1}, {20, 2}, {21, 2}, {40, 3}};
    for (const auto& [total, pages] : totals)
    {
        SCOPED_TRACE(total);
        m_Screens.Clear();
        Queue(kPackageResponse, u"records", Tree({{"total", total}}));
        Queue(kPackageResponse, u"ranking", Tree({{"total", total}}));
        // One Pump handles one package, so the two queued above need two calls.
        m_Client->Pump();
        m_Client->Pump();
        EXPECT_TRUE(m_Screens.Has("RecordPanelSetCount(" + std::to_string(pages) + ")"));
        EXPECT_TRUE(m_Screens.Has("PagedListSetPageCount(" + std::to_string(pages) + ")"));
    }
}

TEST_F(GameNetClientTest, AHandlerThatLacksAFieldLosesOnlyItsPackage)
{
    ConsoleCapture console;
    // The list is there but the total is not. The empty record after the first Pump shows that the
    // handler gives up before it touches any screen.
    Queue(kPackageResponse, u"ranking", Tree({{"list", List({})}}));  // no total
    Queue(kPackageResponse, u"ranking", Tree({{"total", 40}}));
    m_Client->Pump();
    EXPECT_EQ(console.LinesContaining("Handling ranking failed"), 1);
    EXPECT_EQ(m_Screens.Calls(), std::vector<std::string>{});
    m_Client->Pump();
    // A total of 40 gives 40 / 20 + 1 = 3 pages. This package has no list, which is no failure:
    // the rows are filled with 0 entries.
    EXPECT_TRUE(m_Screens.Has("PagedListSetPageCount(3)"));
    EXPECT_TRUE(m_Screens.Has("PagedListFillRows(0)"));
}

TEST_F(GameNetClientTest, EveryHeartbeatAnswerCountsOneDown)
{
    // Starting from 1, the answer without a tree changes nothing and the other two take one each:
    // 1 - 1 - 1 = -1. The counter is not held at zero.
    m_Client->m_HeartbeatCounter = 1;
    Queue(kPackageResponse, u"heartbeat", nullptr);  // an answer without a tree is dropped
    Queue(kPackageResponse, u"heartbeat", Tree({{"tick", 0}}));
    Queue(kPackageResponse, u"heartbeat", Tree({{"tick", 0}}));
    for (int i = 0; i < 3; ++i)
        m_Client->Pump();
    EXPECT_EQ(m_Client->m_HeartbeatCounter, -1) << "each answer counts, however many came";
    // Unmatched packages and pushes without a tree are dropped.
    Queue(kPackageUnmatched, u"heartbeat", Tree({{"tick", 0}}));
    Queue(kPackageRequest, u"reserved1", nullptr);
    m_Client->Pump();
    m_Client->Pump();
    // Dropped packages still leave the queue, so they cannot hold up those behind them.
    EXPECT_EQ(m_Client->QueuedCount(), 0);
    EXPECT_EQ(m_Screens.Calls(), std::vector<std::string>{});
}
}  // namespace
}  // namespace nettest
