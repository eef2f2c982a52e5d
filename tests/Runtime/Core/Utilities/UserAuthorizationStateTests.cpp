/*
 * Drives the process-wide authorization state through requests, dialog display and replies, with
 * an in-memory preference store and a counting dialog host installed in place of the real ones. A
 * request records its kinds and a callback, ShowDialog makes or finds the dialog, and a reply or a
 * dialog that cannot be shown closes the request and runs the callback. Since the state outlives a
 * test, the fixture resets it before and after each one.
 */
#include "Runtime/Core/Utilities/PlayerPreferenceStore.h"
#include "Runtime/Core/Utilities/UserAuthorizationState.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{
// Keeps strings in a public map, so a test can see that nothing was written. Integers are not
// stored: a read returns the caller's default.
class AuthorizationPreferences : public PlayerPreferenceStore
{
public:
    std::string GetString(const std::string& key, const std::string& defaultValue) override
    {
        const auto found = values.find(key);
        return found == values.end() ? defaultValue : found->second;
    }
    void SetString(const std::string& key, const std::string& value) override { values[key] = value; }
    int GetInt(const std::string&, int defaultValue) override { return defaultValue; }

    std::map<std::string, std::string> values;
};

// Stands in for the scripting layer: the dialog is a number, its component an address nobody reads.
class RecordingDialogHost : public UserAuthorizationDialogHost
{
public:
    int CreateDialog() override
    {
        ++created;
        // Ids start at 41 and differ for each dialog made, so a stale id is not mistaken for the
        // live one. 0 stands for no dialog.
        live = canCreate ? 40 + created : 0;
        return live;
    }
    ScriptBehaviour* FindDialog(int instanceID) override
    {
        // The extra test for 0 matters: with no dialog live, an id of 0 would otherwise match and
        // yield a pointer.
        return instanceID == live && live != 0 ? reinterpret_cast<ScriptBehaviour*>(&component) : nullptr;
    }
    void DestroyDialog(int instanceID) override
    {
        ++destroyed;
        // The call is counted even for an id that is not live, but only the live dialog is
        // cleared.
        if (instanceID == live)
            live = 0;
    }

    bool canCreate = true;
    int created = 0;
    int destroyed = 0;
    int live = 0;
    int component = 0;
};

class UserAuthorizationStateTest : public ::testing::Test
{
protected:
    void SetUp() override { State().Reset(); }
    void TearDown() override { State().Reset(); }

    // The user's answer, given while the dialog handles input.
    static void Answer(bool granted)
    {
        // A grant counts only while this switch is on, so it is opened just around the reply.
        // Without it SetResult(true) would leave the request open.
        State().SetAcceptingGrant(true);
        State().SetResult(granted);
        State().SetAcceptingGrant(false);
    }

    static UserAuthorizationState& State() { return GetUserAuthorizationState(); }
    static void CountAnswer(void* userData) { ++*static_cast<int*>(userData); }

    AuthorizationPreferences m_Preferences;
    // Members are destroyed in reverse order, so each ScopedInstall goes before the object whose
    // address it holds. Keep each object declared ahead of its installer.
    ScopedInstall<PlayerPreferenceStore> m_InstallPreferences{gPlayerPreferenceStore, &m_Preferences};
    RecordingDialogHost m_Host;
    ScopedInstall<UserAuthorizationDialogHost> m_InstallHost{gUserAuthorizationDialogHost, &m_Host};
    ConsoleCapture m_Console;
    int m_Answers = 0;
};

TEST_F(UserAuthorizationStateTest, EveryKindIsGrantedFromTheStartAndTheDialogLivesWhileARequestIsOpen)
{
    // Kinds are bits: 1 and 2 are the two kinds, and 3 is both.
    EXPECT_EQ(State().GetGrantedKinds(), 3);
    EXPECT_TRUE(State().HasAuthorization(1));
    EXPECT_TRUE(State().HasAuthorization(2));
    EXPECT_TRUE(State().HasAuthorization(3));
    EXPECT_FALSE(State().HasAuthorization(0));
    EXPECT_EQ(State().GetPendingKinds(), 0);
    EXPECT_EQ(State().ShowDialog(), nullptr);
    EXPECT_EQ(m_Host.created, 0) << "nothing pending, no dialog";

    // A request waits for the user's answer, even for kinds granted already.
    ASSERT_TRUE(State().Request(3, &CountAnswer, &m_Answers));
    EXPECT_EQ(State().GetPendingKinds(), 3);
    EXPECT_EQ(m_Answers, 0);
    ScriptBehaviour* dialog = State().ShowDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(State().ShowDialog(), dialog);  // made once, asked for on every event
    EXPECT_EQ(m_Host.created, 1);

    Answer(true);
    // The callback runs inside SetResult, so the count is already up when Answer returns.
    EXPECT_EQ(m_Answers, 1);
    EXPECT_EQ(State().GetPendingKinds(), 0);
    EXPECT_TRUE(State().HasAuthorization(3));
    EXPECT_EQ(State().ShowDialog(), nullptr);
    EXPECT_EQ(m_Host.live, 0) << "the dialog outlived its request";
}

// Grants are kept nowhere: a grant stores nothing in the player preferences, and a new run starts as
// every run does.
TEST_F(UserAuthorizationStateTest, NoGrantIsKeptForLaterRuns)
{
    ASSERT_TRUE(State().Request(2, &CountAnswer, &m_Answers));
    Answer(true);
    EXPECT_EQ(m_Answers, 1);
    EXPECT_TRUE(m_Preferences.values.empty());
    State().Reset();
    EXPECT_EQ(State().GetGrantedKinds(), 3);
    EXPECT_EQ(State().GetPendingKinds(), 0);
    EXPECT_TRUE(m_Preferences.values.empty());
}

TEST_F(UserAuthorizationStateTest, RefusalsAndStrayRepliesChangeNothingGranted)
{
    // A request must name at least one kind and no unknown bit: 0 names none, and 4 lies outside
    // the mask 3.
    EXPECT_FALSE(State().Request(0, &CountAnswer, &m_Answers));
    EXPECT_FALSE(State().Request(4, &CountAnswer, &m_Answers));
    // A reply with nothing asked does nothing.
    Answer(true);
    Answer(false);
    EXPECT_EQ(State().GetGrantedKinds(), 3);
    EXPECT_EQ(m_Answers, 0);

    ASSERT_TRUE(State().Request(1, &CountAnswer, &m_Answers));
    int second = 0;
    EXPECT_FALSE(State().Request(2, &CountAnswer, &second)) << "a second request replaced the open one";
    EXPECT_EQ(State().GetPendingKinds(), 1);
    // A grant that is not the user's answer in the dialog (a script replying by itself) is ignored.
    State().SetResult(true);
    // The ignored grant leaves the request open, so the refusal below still has something to
    // close.
    EXPECT_EQ(State().GetPendingKinds(), 1);
    EXPECT_EQ(m_Answers, 0);
    EXPECT_EQ(m_Console.LinesContaining("the grant is ignored"), 1);
    // A refusal counts at any time; it takes nothing granted away.
    State().SetResult(false);
    EXPECT_EQ(m_Answers, 1);
    // The callback of the rejected second request was not kept; the answer goes to the first one
    // alone.
    EXPECT_EQ(second, 0);
    EXPECT_EQ(State().GetPendingKinds(), 0);
    EXPECT_EQ(State().GetGrantedKinds(), 3);
}

TEST_F(UserAuthorizationStateTest, ARequestNobodyCanBeAskedAboutIsRefused)
{
    struct Case
    {
        const char* what;
        bool canCreate;
        bool destroyBehindItsBack;
    } cases[] = {{"the dialog cannot be made", false, false}, {"the dialog was destroyed by someone else", true, true}};
    for (const Case& c : cases)
    {
        // Both rounds share one state, so the request and the dialog of the round before must be
        // gone before the next begins.
        State().Reset();
        m_Answers = 0;
        m_Host.canCreate = c.canCreate;
        ASSERT_TRUE(State().Request(1, &CountAnswer, &m_Answers));
        if (c.destroyBehindItsBack)
        {
            ASSERT_NE(State().ShowDialog(), nullptr);
            // Clears the host's id without telling the state, which still remembers the dialog.
            // FindDialog then returns null for it.
            m_Host.live = 0;
        }
        EXPECT_EQ(State().ShowDialog(), nullptr) << c.what;
        // ShowDialog itself closes the request here, so the requester gets its callback instead of
        // waiting for a dialog that will not appear.
        EXPECT_EQ(m_Answers, 1) << c.what;
        EXPECT_EQ(State().GetPendingKinds(), 0) << c.what;
        EXPECT_EQ(State().GetGrantedKinds(), 3) << c.what;
    }
    // The console capture spans both rounds, so the line appears in just one of them.
    EXPECT_EQ(m_Console.LinesContaining("could not be shown"), 1);
}
}  // namespace
