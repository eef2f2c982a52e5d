/*
 * Checks yes/no settings kept as text in a preference store, and the clipboard text. The fixture
 * installs an in-memory store in gPlayerPreferenceStore, so the tests can plant raw strings and
 * see what was written.
 */
#include "Runtime/Core/Utilities/BoolSettings.h"
#include "Runtime/Core/Utilities/Clipboard.h"
#include "Runtime/Core/Utilities/PlayerPreferenceStore.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
class MemoryPreferences : public PlayerPreferenceStore
{
public:
    std::string GetString(const std::string& key, const std::string& defaultValue) override
    {
        const auto found = values.find(key);
        // A stored empty string is returned as it is; only a missing key gives the default.
        return found == values.end() ? defaultValue : found->second;
    }
    void SetString(const std::string& key, const std::string& value) override { values[key] = value; }

    std::map<std::string, std::string> values;
};

class BoolSettingsTest : public ::testing::Test
{
protected:
    MemoryPreferences m_Preferences;
    // Declared after the store, so it is destroyed first and the slot never points to a dead
    // store.
    ScopedInstall<PlayerPreferenceStore> m_InstallPreferences{gPlayerPreferenceStore, &m_Preferences};
};

TEST_F(BoolSettingsTest, OnlyExactYesAndNoAreRead)
{
    // Both defaults are tried, since with one alone a stored value could match it by chance.
    for (bool defaultValue : { false, true })
    {
        m_Preferences.values["key"] = "yes";
        EXPECT_TRUE(GetBoolSetting("key", defaultValue));
        m_Preferences.values["key"] = "no";
        EXPECT_FALSE(GetBoolSetting("key", defaultValue));
        // Anything else, letter-case variants included, gives the default.
        for (const char* stored : { "Yes", "NO", "", "1", "yes " })
        {
            m_Preferences.values["key"] = stored;
            EXPECT_EQ(GetBoolSetting("key", defaultValue), defaultValue) << '"' << stored << '"';
        }
        EXPECT_EQ(GetBoolSetting("missing", defaultValue), defaultValue);
    }
}

TEST_F(BoolSettingsTest, WritesYesOrNo)
{
    SetBoolSetting("a", true);
    SetBoolSetting("b", false);
    EXPECT_EQ(m_Preferences.values["a"], "yes");
    EXPECT_EQ(m_Preferences.values["b"], "no");
    EXPECT_FALSE(GetBoolSetting("b", true));
}

// Uses no fixture, so no store is installed and the written true is lost.
TEST(BoolSettings, WithoutAStoreReadsGiveTheDefault)
{
    SetBoolSetting("a", true);
    EXPECT_FALSE(GetBoolSetting("a", false));
}

// The text outlives the test, so the first check needs a clipboard nobody has set yet.
TEST(Clipboard, HoldsTheLastText)
{
    EXPECT_EQ(GetClipboardText(), "");
    SetClipboardText("copied");
    EXPECT_EQ(GetClipboardText(), "copied");
    SetClipboardText("");
    EXPECT_EQ(GetClipboardText(), "");
}
}
