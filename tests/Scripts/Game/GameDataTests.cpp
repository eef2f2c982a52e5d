// The game state: the day count of a timestamp, the text log, the leave operation, and the shared
// instances of plain objects.

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Game/Screens/ItemListPanel.h"
#include "Scripts/Game/State/GameData.h"
#include "Scripts/Game/State/SharedInstance.h"
#include "tests/support/ManagedRaise.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace
{
using FarmGame::GameData;
using FarmGame::ItemListPanel;

// Whole seconds since the epoch; the fraction is cut off, so the result can lag the real clock by
// just under a second.
int64_t UnixNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

dorvan::String* Text(const std::string& text)
{
    return dorvan::NewStringUtf8(text);
}

// The item list panel that keeps the day count, as the screen singleton for the scope.
struct PanelScope
{
    // Both members are initialised before the constructor body runs, so previous still holds the
    // old singleton when the body replaces it.
    ItemListPanel* panel = dorvan::New<ItemListPanel>();
    ItemListPanel* previous = ItemListPanel::Instance;
    PanelScope() { ItemListPanel::Instance = panel; }
    // Runs however the test ends, including after a test has set Instance to null itself, so the
    // panel does not leak into the next test.
    ~PanelScope() { ItemListPanel::Instance = previous; }
};

TEST(GameData, FormatTimestampStoresWholeDaysTowardsZero)
{
    // Half-day offsets keep the second or so that passes during a call from crossing a day
    // boundary, and they tell truncation from other roundings: 36 hours is 1.5 days and must give
    // 1, not 2; -36 hours is -1.5 and must give -1, where rounding down would give -2.
    const struct
    {
        int64_t offsetHours;
        int32_t days;
    } cases[] = {{36, 1}, {-12, 0}, {-36, -1}, {12, 0}, {84, 3}, {-84, -3}};
    PanelScope scope;
    for (const auto& c : cases)
    {
        // 99 is none of the expected counts, so a call that stores nothing fails the check instead
        // of passing on the previous case's value.
        ItemListPanel::Instance->dayCount = 99;
        GameData::FormatTimestamp(Text(std::to_string(UnixNow() + c.offsetHours * 3600)));
        EXPECT_EQ(ItemListPanel::Instance->dayCount, c.days) << c.offsetHours << " hours from now";
    }
}

TEST(GameData, FormatTimestampOfNowIsTheLocalTimeNow)
{
    PanelScope scope;
    const int64_t now = UnixNow();
    const dorvan::DateTime result = GameData::FormatTimestamp(Text(std::to_string(now)));
    EXPECT_EQ(result.Kind(), dorvan::DateTimeKind::kLocal);
    // The expected time is the current UTC tick count plus the local offset, which comes in
    // seconds and is scaled to ticks before it is added.
    const int64_t expected = FarmGame::UtcNowTicks() + FarmGame::LocalUtcOffsetSeconds(0) * dorvan::DateTime::kTicksPerSecond;
    // Two seconds of tolerance cover the fraction cut from now and the time between the two clock
    // readings.
    EXPECT_NEAR(double(result.Ticks()), double(expected), 2.0 * dorvan::DateTime::kTicksPerSecond);
    EXPECT_EQ(ItemListPanel::Instance->dayCount, 0);
}

TEST(GameData, FormatTimestampOfBadTextsStoresNothing)
{
    const struct
    {
        const char* text;
        const char* exception;
    } cases[] = {
        {"12a", "FormatException"},
        {"1 2", "FormatException"},
        {"99999999999999", "OverflowException"},  // past 64 bits once counted in ticks
        {"-99999999999", "ArgumentOutOfRangeException"},  // before the calendar's first day
    };
    PanelScope scope;
    for (const auto& c : cases)
    {
        // Set again for each case: 42 surviving the call shows that the exception came before the
        // day count was written.
        ItemListPanel::Instance->dayCount = 42;
        const auto raised = RaisedManagedException([&] { GameData::FormatTimestamp(Text(c.text)); });
        EXPECT_EQ(raised.first, c.exception) << c.text;
        EXPECT_EQ(ItemListPanel::Instance->dayCount, 42) << c.text;
    }
    // Without the panel the count has nowhere to go: the runtime's null-reference error.
    ItemListPanel::Instance = nullptr;
    // The timestamp is a valid one, so parsing and range checks pass and the missing panel is the
    // only cause left for the error.
    EXPECT_EQ(RaisedManagedException([&] { GameData::FormatTimestamp(Text(std::to_string(UnixNow()))); }).first,
              "NullReferenceException");
}

TEST(GameData, AppendedTextsFollowTheZeroText)
{
    // Puts the static state back to its starting values, so text appended by an earlier test
    // cannot show up in the log.
    GameData::StaticCtor();
    GameData::AppendText(Text("ab"));
    // A null text adds nothing and does not disturb the log: "ab" and "cd" end up adjacent.
    GameData::AppendText(nullptr);
    GameData::AppendText(Text("cd"));
    EXPECT_EQ(dorvan::ToUtf8(GameData::textLog), std::string(FarmGame::Literals::kZeroText) + "abcd");
}

TEST(GameData, LeavingEmptiesTheSharedCollectionsOnly)
{
    GameData::StaticCtor();
    // Each collection gets an entry first, so a count of 0 after Leave proves it was emptied.
    GameData::slotTexts->Set(3, Text("wheat"));
    GameData::sharedList->Add(Text("x"));
    GameData::sharedTableA->Set(Text("a"), Text("1"));
    GameData::sharedTableB->Set(Text("b"), Text("2"));
    GameData::numberList->Add(7);
    GameData::mode = GameData::kModeSecondView;
    GameData::statusCount3 = 5;
    GameData::selectedId = Text("17");
    GameData::SetRate(2.5f);
    GameData::Leave();
    // The counts are read through the same static fields, so Leave must leave usable collections
    // behind, not null ones.
    EXPECT_EQ(GameData::slotTexts->Count(), 0);
    EXPECT_EQ(GameData::sharedList->Count(), 0);
    EXPECT_EQ(GameData::sharedTableA->Count(), 0);
    EXPECT_EQ(GameData::sharedTableB->Count(), 0);
    // From here on the values must survive: the number list, mode, status count, selected id and
    // rate are outside what Leave clears.
    EXPECT_EQ(GameData::numberList->Count(), 1);
    EXPECT_EQ(GameData::mode, GameData::kModeSecondView);
    EXPECT_EQ(GameData::statusCount3, 5);
    EXPECT_EQ(dorvan::ToUtf8(GameData::selectedId), "17");
    EXPECT_FLOAT_EQ(GameData::GetRate(), 2.5f);
}

// Two plain classes for the shared instances.
class Barn : public dorvan::Object
{
    DORVAN_CLASS(Barn)
public:
    // Has no initialiser; the 1 the test looks for is written by Ctor, which shows that the shared
    // instance was really constructed.
    int32_t made;
    void Ctor() { made = 1; }
};

class Silo : public dorvan::Object
{
    DORVAN_CLASS(Silo)
public:
    void Ctor() {}
};

DORVAN_DEFINE_CLASS(Barn, "GameTest", "Barn", "GameTest", dorvan::Object)
{
    c.Constructor<&Barn::Ctor>();
    c.Field("made", &Barn::made);
}

DORVAN_DEFINE_CLASS(Silo, "GameTest", "Silo", "GameTest", dorvan::Object)
{
    c.Constructor<&Silo::Ctor>();
}

TEST(SharedInstance, OneInstancePerTypeMadeByItsConstructor)
{
    // The classes are registered before the first get_Instance call, which has to create a Barn
    // through its registered constructor.
    dorvan::RegisterClasses({&Barn::StaticClass, &Silo::StaticClass});
    Barn* barn = FarmGame::SharedInstance<Barn>::get_Instance();
    ASSERT_NE(barn, nullptr);
    EXPECT_EQ(barn->made, 1);
    EXPECT_EQ(FarmGame::SharedInstance<Barn>::get_Instance(), barn);
    Silo* silo = FarmGame::SharedInstance<Silo>::get_Instance();
    ASSERT_NE(silo, nullptr);
    // Barn and Silo are unrelated types, so their pointers are compared through the common base
    // class.
    EXPECT_NE(static_cast<dorvan::Object*>(silo), static_cast<dorvan::Object*>(barn));
    EXPECT_EQ(FarmGame::SharedInstance<Silo>::get_Instance(), silo);
}
}  // namespace
