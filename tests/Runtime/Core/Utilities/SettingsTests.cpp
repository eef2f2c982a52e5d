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
        return found == values.end() ? defaultValue : found->second;
    }
    void SetString(const std::string& key, const std::string& value) override { values[key] = value; }

    std::map<std::string, std::string> values;
};

class BoolSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override { SetPlayerPreferenceStore(&m_Preferences); }
    void TearDown() override { SetPlayerPreferenceStore(nullptr); }
    MemoryPreferences m_Preferences;
};

TEST_F(BoolSettingsTest, OnlyExactYesAndNoAreRead)
{
    const struct
    {
        const char* stored;
        bool defaultValue;
        bool expected;
    } cases[] = {
        { "yes", false, true }, { "no", true, false }, { "Yes", false, false }, { "Yes", true, true },
        { "NO", true, true },   { "", false, false },  { "1", true, true },
    };
    for (const auto& c : cases)
    {
        m_Preferences.values["key"] = c.stored;
        EXPECT_EQ(GetBoolSetting("key", c.defaultValue), c.expected) << '"' << c.stored << '"';
    }
    EXPECT_TRUE(GetBoolSetting("missing", true));
}

TEST_F(BoolSettingsTest, WritesYesOrNo)
{
    SetBoolSetting("a", true);
    SetBoolSetting("b", false);
    EXPECT_EQ(m_Preferences.values["a"], "yes");
    EXPECT_EQ(m_Preferences.values["b"], "no");
    EXPECT_FALSE(GetBoolSetting("b", true));
}

TEST(BoolSettings, WithoutAStoreReadsGiveTheDefault)
{
    SetBoolSetting("a", true);
    EXPECT_FALSE(GetBoolSetting("a", false));
}

TEST(Clipboard, HoldsTheLastText)
{
    EXPECT_EQ(GetClipboardText(), "");
    SetClipboardText("copied");
    EXPECT_EQ(GetClipboardText(), "copied");
    SetClipboardText("");
    EXPECT_EQ(GetClipboardText(), "");
}
}
