/*
 * Runs the typed preference calls against a user defaults store kept in a temporary container. The
 * fixture makes the base fixture's folder the app container; tests then go through PlayerPrefs
 * alone, or plant values straight in the host's defaults to see how they read back. Setting the
 * same container again makes the store load from its file, and a container placed below a plain
 * file makes writes fail.
 */
#include "Runtime/Preferences/PlayerPrefs.h"

#include "Platform/Host/AppContainer.h"
#include "Platform/Host/UserDefaults.h"
#include "tests/Platform/Host/HostTestSupport.h"
#include "tests/support/ConsoleCapture.h"

#include <fstream>

namespace
{
class PlayerPrefsTest : public TemporaryContainerTest
{
protected:
    void SetUp() override
    {
        TemporaryContainerTest::SetUp();
        // root belongs to the base fixture, so the base SetUp has to run before this call.
        host::SetAppContainer(root);
    }
    void TearDown() override
    {
        host::ReopenStandardUserDefaults();
        TemporaryContainerTest::TearDown();
    }
};

TEST_F(PlayerPrefsTest, TypedReadsAreStrict)
{
    ASSERT_TRUE(PlayerPrefs::SetInt("coins", 7));
    ASSERT_TRUE(PlayerPrefs::SetFloat("volume", 0.25f));
    ASSERT_TRUE(PlayerPrefs::SetString("name", "Mara"));

    EXPECT_EQ(PlayerPrefs::GetInt("coins", -1), 7);
    // The stored 7 is not converted to 7.0f: among the kinds PlayerPrefs writes itself, asking for
    // another kind gives the caller's default.
    EXPECT_EQ(PlayerPrefs::GetFloat("coins", 1.5f), 1.5f);
    EXPECT_EQ(PlayerPrefs::GetString("coins", "none"), "none");

    EXPECT_EQ(PlayerPrefs::GetFloat("volume", 1.5f), 0.25f);
    EXPECT_EQ(PlayerPrefs::GetInt("volume", -1), -1);

    EXPECT_EQ(PlayerPrefs::GetString("name", "none"), "Mara");
    EXPECT_EQ(PlayerPrefs::GetInt("name", -1), -1);

    EXPECT_EQ(PlayerPrefs::GetInt("missing", 42), 42);
    EXPECT_EQ(PlayerPrefs::GetString("missing", "dflt"), "dflt");
}

TEST_F(PlayerPrefsTest, OtherStoredKindsFollowThePlatformsTypeRules)
{
    using Value = host::UserDefaults::Value;
    host::UserDefaults& defaults = host::StandardUserDefaults();
    ASSERT_TRUE(defaults.Set("wide", Value::Int64(0x100000005LL)).IsOk());
    ASSERT_TRUE(defaults.Set("flag", Value::Bool(true)).IsOk());
    ASSERT_TRUE(defaults.Set("precise", Value::Double(0.5)).IsOk());
    ASSERT_TRUE(defaults.Set("blob", Value::Data("abc")).IsOk());

    // 0x100000005 is 2^32 + 5, so its low 32 bits are 5.
    EXPECT_EQ(PlayerPrefs::GetInt("wide", 0), 5) << "truncated to 32 bits";
    EXPECT_EQ(PlayerPrefs::GetInt("flag", 0), 1);
    EXPECT_EQ(PlayerPrefs::GetFloat("precise", 0.0f), 0.5f);
    EXPECT_EQ(PlayerPrefs::GetString("blob", "dflt"), "dflt");
    // HasKey answers for the key whatever kind is stored, even where the typed read falls back to
    // its default.
    EXPECT_TRUE(PlayerPrefs::HasKey("blob"));
}

TEST_F(PlayerPrefsTest, AtSignAndUnderscoreNameTheSameKey)
{
    // The key is stored with each '@' turned into '_', so all these spellings meet in user_farm_1
    // and the later write of 4 replaces the 3.
    ASSERT_TRUE(PlayerPrefs::SetInt("user@farm@1", 3));
    EXPECT_TRUE(PlayerPrefs::HasKey("user@farm@1"));
    EXPECT_TRUE(PlayerPrefs::HasKey("user_farm_1"));
    EXPECT_TRUE(PlayerPrefs::HasKey("user@farm_1"));
    ASSERT_TRUE(PlayerPrefs::SetInt("user_farm_1", 4));
    EXPECT_EQ(PlayerPrefs::GetInt("user@farm@1", 0), 4);
    EXPECT_EQ(MakePlayerPrefsKey("@@a@"), "__a_");
}

TEST_F(PlayerPrefsTest, DeleteKeyAndNonAsciiText)
{
    PlayerPrefs::DeleteKey("never set");
    EXPECT_FALSE(PlayerPrefs::HasKey("never set"));

    // UTF-8 sequences of three, two and four bytes, so text outside the basic plane is covered
    // too.
    const std::string text = "\xE7\x95\x91 h\xC3\xA9rbe \xF0\x9F\x8C\xBD";
    ASSERT_TRUE(PlayerPrefs::SetString("crop", text));
    EXPECT_EQ(PlayerPrefs::GetString("crop"), text);
    PlayerPrefs::DeleteKey("crop");
    EXPECT_FALSE(PlayerPrefs::HasKey("crop"));
}

TEST_F(PlayerPrefsTest, ValuesSurviveReloadFromDisk)
{
    PlayerPrefs::SetInt("VornaGraphicsQuality", 2);
    PlayerPrefs::SetFloat("volume", 0.75f);
    PlayerPrefs::SetString("StatsDone", "1");
    // Set and deleted before the Sync, so the reloaded store must not bring the key back.
    PlayerPrefs::SetInt("deleted", 1);
    PlayerPrefs::DeleteKey("deleted");
    ASSERT_TRUE(PlayerPrefs::Sync());

    host::SetAppContainer(root);   // a new launch: the store is read again from the file
    EXPECT_EQ(PlayerPrefs::GetInt("VornaGraphicsQuality"), 2);
    EXPECT_EQ(PlayerPrefs::GetFloat("volume"), 0.75f);
    EXPECT_EQ(PlayerPrefs::GetInt("volume", -1), -1) << "the kind survives the file";
    EXPECT_EQ(PlayerPrefs::GetString("StatsDone"), "1");
    EXPECT_FALSE(PlayerPrefs::HasKey("deleted"));
}

TEST_F(PlayerPrefsTest, StoreThatCannotWriteReportsFailure)
{
    // A regular file stands where a parent folder would be needed, so nothing can be created below
    // it. The temporary stream closes at the end of the statement, before the container is set.
    std::ofstream(root + "/file") << "not a folder";
    host::SetAppContainer(root + "/file/container");
    ConsoleCapture console;
    EXPECT_FALSE(PlayerPrefs::SetInt("coins", 9));
    EXPECT_NE(console.Text().find("PlayerPrefs: cannot write preferences"), std::string::npos) << console.Text();
    EXPECT_EQ(PlayerPrefs::GetInt("coins"), 9) << "the value is still there for this run";
    EXPECT_FALSE(PlayerPrefs::SetFloat("f", 1.0f));
    EXPECT_FALSE(PlayerPrefs::SetString("s", "x"));
    EXPECT_FALSE(PlayerPrefs::Sync());
}
} // namespace
