/*
 * Draws a daily and a monthly bar chart from two comma-separated number lists that arrive in one
 * reply. Start comes first, since it finds the pages and value labels the later calls use; Show
 * then opens the panel on the daily page, and the click handlers switch pages or close it.
 * OnStateReply blanks the captions and passes the two texts to FillDaily and FillMonthly, which
 * count the leading values, draw them in reverse order and put the value labels by their bars. The
 * member-pointer tables turn the numbered fields into columns for both the drawing code and the
 * class registration.
 */
#include "Platform/Dorvan/CoreLibrary/Numbers.h"
#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Game/Screens/HubPanel.h"
#include "Scripts/Game/Screens/ScreenLookup.h"
#include "Scripts/Game/Screens/StatePanel.h"
#include "Scripts/Game/State/GameData.h"
#include "Scripts/Kit/Interaction/UIProgress.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "Scripts/Network/Wire/MessageNode.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

namespace FarmGame
{
StatePanel* StatePanel::Instance = nullptr;
int64_t (*StatePanel::s_Clock)() = nullptr;

namespace
{
using StateClick = dorvan::DelegateOf<void(GameObject*)>;
using Kiru::UILabel;
using Kiru::UIScroller;

// Position in these tables is the column number: entry 0 is the field numbered 1. The registration
// at the end of the file pairs the same tables with name lists by index, so a reordered entry
// would both draw in the wrong column and register a field under another field's name.
constexpr UIScroller* StatePanel::*kDailyBarFields[StatePanel::kDays] = {
    &StatePanel::dailyBars1, &StatePanel::dailyBars2, &StatePanel::dailyBars3, &StatePanel::dailyBars4,
    &StatePanel::dailyBars5, &StatePanel::dailyBars6, &StatePanel::dailyBars7};
constexpr UIScroller* StatePanel::*kMonthlyBarFields[StatePanel::kMonths] = {
    &StatePanel::monthlyBars1, &StatePanel::monthlyBars2,  &StatePanel::monthlyBars3,  &StatePanel::monthlyBars4,
    &StatePanel::monthlyBars5, &StatePanel::monthlyBars6,  &StatePanel::monthlyBars7,  &StatePanel::monthlyBars8,
    &StatePanel::monthlyBars9, &StatePanel::monthlyBars10, &StatePanel::monthlyBars11, &StatePanel::monthlyBars12};
constexpr UILabel* StatePanel::*kDateLabelFields[StatePanel::kDays] = {
    &StatePanel::dateLabels1, &StatePanel::dateLabels2, &StatePanel::dateLabels3, &StatePanel::dateLabels4,
    &StatePanel::dateLabels5, &StatePanel::dateLabels6, &StatePanel::dateLabels7};
constexpr UILabel* StatePanel::*kDailyValueFields[StatePanel::kDays] = {
    &StatePanel::dailyValueLabels1, &StatePanel::dailyValueLabels2, &StatePanel::dailyValueLabels3,
    &StatePanel::dailyValueLabels4, &StatePanel::dailyValueLabels5, &StatePanel::dailyValueLabels6,
    &StatePanel::dailyValueLabels7};
constexpr UILabel* StatePanel::*kMonthlyValueFields[StatePanel::kMonths] = {
    &StatePanel::monthlyValueLabels1,  &StatePanel::monthlyValueLabels2,  &StatePanel::monthlyValueLabels3,
    &StatePanel::monthlyValueLabels4,  &StatePanel::monthlyValueLabels5,  &StatePanel::monthlyValueLabels6,
    &StatePanel::monthlyValueLabels7,  &StatePanel::monthlyValueLabels8,  &StatePanel::monthlyValueLabels9,
    &StatePanel::monthlyValueLabels10, &StatePanel::monthlyValueLabels11, &StatePanel::monthlyValueLabels12};

// A set s_Clock takes precedence over the system clock. The date captions and the chart year both
// read the time here, so replacing the clock moves them together.
int64_t StateNowSeconds()
{
    if (StatePanel::s_Clock != nullptr)
        return StatePanel::s_Clock();
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The local calendar date of a moment (seconds since 1970 UTC) in the device's time zone.
std::tm StateLocalDate(int64_t unixSeconds)
{
    // gmtime_r applies no time zone, so the offset is added beforehand and the UTC fields then
    // read as local ones. With an offset of 7200 seconds, 23:00 UTC becomes 01:00 of the next day.
    const std::time_t shifted = static_cast<std::time_t>(unixSeconds + LocalUtcOffsetSeconds(unixSeconds));
    std::tm date{};
    gmtime_r(&shifted, &date);
    return date;
}

// The date caption of today plus the days, in the label format (month and day, two digits each).
dorvan::String* StateDateText(int64_t days)
{
    const std::tm today = StateLocalDate(StateNowSeconds());
    // Noon of today's local date, moved by whole days, keeps daylight-saving steps off the date line.
    std::tm noon = today;
    noon.tm_hour = 12;
    noon.tm_min = noon.tm_sec = 0;
    // timegm reads the fields as UTC, where a day is 86400 seconds long, so whole days can be
    // added or taken away directly. With days = -1, noon of 1 March becomes noon of the last day
    // of February, leap years included.
    const int64_t noonSeconds = static_cast<int64_t>(timegm(&noon)) + days * 86400;
    const std::time_t moment = static_cast<std::time_t>(noonSeconds);
    std::tm date{};
    gmtime_r(&moment, &date);
    // The label format's "yyyy", "MM" and "dd" stand for the year, the month and the day (the last two
    // with two digits); any other character stands for itself.
    const std::string format = Literals::kDateLabelFormat;
    // The format is walked from left to right, and i moves on by the length of what was matched.
    // For 5 March, a format of "MM/dd" would give "03/05".
    std::string text;
    char digits[8];
    for (size_t i = 0; i < format.size();)
    {
        // Near the end of the format, compare sees fewer than four characters and finds no match,
        // so a short tail falls through to the cases below without reading past the string.
        if (format.compare(i, 4, "yyyy") == 0)
        {
            std::snprintf(digits, sizeof digits, "%04d", date.tm_year + 1900);
            text += digits;
            i += 4;
        }
        else if (format.compare(i, 2, "MM") == 0 || format.compare(i, 2, "dd") == 0)
        {
            // tm_mon counts from 0 and needs the added 1, while tm_mday already counts from 1.
            std::snprintf(digits, sizeof digits, "%02d", format[i] == 'M' ? date.tm_mon + 1 : date.tm_mday);
            text += digits;
            i += 2;
        }
        else
            text += format[i++];
    }
    return dorvan::NewStringUtf8(text);
}

void StateSetText(UILabel* label, dorvan::String* text)
{
    dorvan::NullCheck(label)->set_text(text);
}

// Parses as double first, so that a number too large for float raises an overflow error before the
// cast: 1e38 passes, 1e39 raises.
float StateParse(dorvan::String* entry)
{
    const double value = dorvan::ParseDouble(entry);
    if (value > 3.4028234663852886e38 || value < -3.4028234663852886e38)
        dorvan::Raise<dorvan::OverflowException>("The value lies outside the single-precision range.");
    return static_cast<float>(value);
}

// Checks the index before reading the raw array data, so a list that is too short ends in an
// exception instead of a read past its end.
dorvan::String* StateEntry(dorvan::Array<dorvan::String*>* entries, int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(entries->Length()))
        dorvan::Raise<dorvan::IndexOutOfRangeException>("The value text holds too few entries.");
    return entries->Data()[index];
}

dorvan::String* StateValueText(dorvan::String* entry)
{
    return dorvan::Concat(entry, dorvan::NewStringUtf8(Literals::kValueSuffix));
}

// Puts the label at the bar's x and at the bar's y plus the offset, with z set to 0. The bar is
// used without a null check here, so callers must have checked it already.
void StateMoveLabel(UILabel* label, UIScroller* bar, float offset)
{
    const VornaEngine::Vector3 origin = bar->GetTransform()->GetPosition();
    dorvan::NullCheck(label)->GetTransform()->SetPosition(VornaEngine::Vector3{origin.x, origin.y + offset, 0.0f});
}
}  // namespace

// These accessors return references to the fields, so Start can assign through them. The index is
// not checked: it must stay below kDays for the daily and date columns and below kMonths for the
// monthly ones.
UIScroller*& StatePanel::DailyBar(int32_t i) { return this->*kDailyBarFields[i]; }
UIScroller*& StatePanel::MonthlyBar(int32_t i) { return this->*kMonthlyBarFields[i]; }
UILabel*& StatePanel::DateLabel(int32_t i) { return this->*kDateLabelFields[i]; }
UILabel*& StatePanel::DailyValueLabel(int32_t i) { return this->*kDailyValueFields[i]; }
UILabel*& StatePanel::MonthlyValueLabel(int32_t i) { return this->*kMonthlyValueFields[i]; }

// Looks up the root, buttons, pages and value labels by path. The bars, date labels and year label
// are not looked up here; they must be set by other means before a reply arrives, because the fill
// methods use them.
void StatePanel::Start()
{
    namespace L = Literals;
    root = FindUnderUiRoot(L::kStateRootPath);
    closeButton = FindChild(root, L::kStateCloseButton);
    AddClickHandler(closeButton, StateClick::Bind<&StatePanel::Close>(this));
    dailyPageButton = FindChild(root, L::kStateDailyButton);
    AddClickHandler(dailyPageButton, StateClick::Bind<&StatePanel::ShowDailyPage>(this));
    monthlyPageButton = FindChild(root, L::kStateMonthlyButton);
    AddClickHandler(monthlyPageButton, StateClick::Bind<&StatePanel::ShowMonthlyPage>(this));
    dailyPage = FindChild(root, L::kStateDailyPage);
    monthlyPage = FindChild(root, L::kStateMonthlyPage);
    // Child names count from 1 while columns count from 0, so column 0 takes the child whose name
    // ends in "1".
    for (int32_t i = 0; i < kDays; ++i)
        DailyValueLabel(i) = FindChild(dailyPage, (L::kStateDailyValuePrefix + std::to_string(i + 1)).c_str())
                                 ->GetComponent<UILabel>();
    for (int32_t i = 0; i < kMonths; ++i)
        MonthlyValueLabel(i) = FindChild(monthlyPage, (L::kStateMonthlyValuePrefix + std::to_string(i + 1)).c_str())
                                   ->GetComponent<UILabel>();
}

// Resets the page choice as well: whichever page was open when the panel closed, it reopens on the
// daily one.
void StatePanel::Show()
{
    dorvan::NullCheck(root)->SetActive(true);
    dorvan::NullCheck(dailyPage)->SetActive(true);
    dorvan::NullCheck(monthlyPage)->SetActive(false);
}

void StatePanel::Close(GameObject*)
{
    dorvan::NullCheck(root)->SetActive(false);
}

void StatePanel::ShowDailyPage(GameObject*)
{
    dorvan::NullCheck(dailyPage)->SetActive(true);
    dorvan::NullCheck(monthlyPage)->SetActive(false);
}

void StatePanel::ShowMonthlyPage(GameObject*)
{
    dorvan::NullCheck(dailyPage)->SetActive(false);
    dorvan::NullCheck(monthlyPage)->SetActive(true);
}

// Blanks the date and value captions of both charts, including columns a shorter new list will not
// reach. The year label keeps its text until FillMonthly writes it again.
void StatePanel::Clear()
{
    dorvan::String* empty = dorvan::NewStringUtf8("");
    for (int32_t i = 0; i < kDays; ++i)
        StateSetText(DateLabel(i), empty);
    for (int32_t i = 0; i < kDays; ++i)
        StateSetText(DailyValueLabel(i), empty);
    for (int32_t i = 0; i < kMonths; ++i)
        StateSetText(MonthlyValueLabel(i), empty);
}

// Clearing comes first, so a reply that fails further down leaves blank captions rather than
// values from the previous one.
void StatePanel::OnStateReply(GameNet::MessageNode* reply)
{
    Clear();
    GameNet::MessageNode* daily = dorvan::NullCheck(reply)->Get(dorvan::NewStringUtf8(Literals::kDailyValuesKey));
    GameNet::MessageNode* monthly = reply->Get(dorvan::NewStringUtf8(Literals::kMonthlyValuesKey));
    dorvan::NullCheck(daily);
    dorvan::NullCheck(monthly);
    // A node of another type becomes null here and is stopped by the NullCheck before its fill
    // method. The daily fill runs before the monthly text is checked, so a bad monthly value still
    // leaves the daily chart drawn.
    dorvan::String* dailyText = daily->IsString() ? daily->AsString() : nullptr;
    dorvan::String* monthlyText = monthly->IsString() ? monthly->AsString() : nullptr;
    VornaEngine::Debug::Log(dorvan::Concat(dorvan::NewStringUtf8(Literals::kDailyLogPrefix), dailyText));
    VornaEngine::Debug::Log(dorvan::Concat(dorvan::NewStringUtf8(Literals::kMonthlyValuesKey), monthlyText));
    FillDaily(dorvan::NullCheck(dailyText));
    FillMonthly(dorvan::NullCheck(monthlyText));
}

// Shows entry 0 as yesterday's value and later entries as earlier days, with the oldest shown day
// in column 0. For "12,8,5,0,0,0,0", three columns are filled, with 5, 8 and 12.
void StatePanel::FillDaily(dorvan::String* text)
{
    dorvan::Array<dorvan::String*>* entries = dorvan::Split(text, u",");
    // Counts the values to draw: the first zero from entry 1 on ends the series, and with no zero
    // all seven count. Entry 0 is not tested, so n is at least 1 and a zero in it is still drawn.
    // A zero in the middle hides what follows: "12,0,5" gives n = 1.
    int32_t n = kDays;
    for (int32_t i = 1; i < kDays; ++i)
        if (StateParse(StateEntry(entries, i)) == 0.0f)
        {
            n = i;
            break;
        }
    // All seven captions are written, even when fewer values exist. With n = 3 they run from three
    // days ago through yesterday in column 2, then today and the next three days; with n = 7 they
    // run from seven days ago to yesterday.
    for (int32_t j = 1; j <= kDays; ++j)
        StateSetText(DateLabel(j - 1), StateDateText(j - 1 - n));
    // Entry n - i reverses the list. With n = 3, columns 0, 1 and 2 take entries 2, 1 and 0,
    // matching the dates written above.
    for (int32_t i = 1; i <= n; ++i)
        StateSetText(DailyValueLabel(i - 1), StateValueText(StateEntry(entries, n - i)));
    for (int32_t i = 1; i <= n; ++i)
        dorvan::NullCheck(DailyBar(i - 1))->SetBarSize(StateParse(StateEntry(entries, n - i)) * Literals::kDailyScale);
    // Runs after the sizes are set, since it reads them back. A label whose bar has no positive
    // size keeps its current position, though its text was already written.
    for (int32_t i = 1; i <= n; ++i)
        if (DailyBar(i - 1)->GetBarSize() > 0.0f)
            StateMoveLabel(DailyValueLabel(i - 1), DailyBar(i - 1), Literals::kDailyLabelOffset);
}

// Follows the same count and reversal as FillDaily, but the columns may start one place later, and
// a value label gets its text only if its bar has a positive size.
void StatePanel::FillMonthly(dorvan::String* text)
{
    dorvan::Array<dorvan::String*>* entries = dorvan::Split(text, u",");
    const std::tm today = StateLocalDate(StateNowSeconds());
    StateSetText(yearLabel, dorvan::ToString(static_cast<int32_t>(today.tm_year + 1900)));
    // The year is compared as text, read back from the label just written, so the constant must
    // have the same form as the printed number.
    const bool shifted = dorvan::StringEquals(yearLabel->get_text(), dorvan::NewStringUtf8(Literals::kMonthChartShiftYear));
    int32_t n = kMonths;
    for (int32_t i = 1; i < kMonths; ++i)
        if (StateParse(StateEntry(entries, i)) == 0.0f)
        {
            n = i;
            break;
        }
    // The shifted chart has room for eleven values only: a full series leaves it as it is.
    if (shifted && n == kMonths)
        return;
    // With the shift, n is at most 11 here, so the last index is 1 + 11 - 1 = 11, still inside the
    // twelve columns. For n = 3 the values land in columns 1 to 3, or in 0 to 2 without the shift.
    const int32_t first = shifted ? 1 : 0;
    for (int32_t i = 1; i <= n; ++i)
        dorvan::NullCheck(MonthlyBar(first + i - 1))
            ->SetBarSize(StateParse(StateEntry(entries, n - i)) * Literals::kMonthlyScale);
    for (int32_t i = 1; i <= n; ++i)
    {
        UIScroller* bar = MonthlyBar(first + i - 1);
        // Skipped columns keep the blank text that Clear gave them, so a zero month shows no
        // caption.
        if (bar->GetBarSize() <= 0.0f)
            continue;
        StateMoveLabel(MonthlyValueLabel(first + i - 1), bar, Literals::kMonthlyLabelOffset);
        StateSetText(MonthlyValueLabel(first + i - 1), StateValueText(StateEntry(entries, n - i)));
    }
}

DORVAN_DEFINE_CLASS(StatePanel, "", "StatePanel", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&StatePanel::Ctor>();
    c.StaticField("Instance", &StatePanel::Instance);
    c.Field("root", &StatePanel::root);
    c.Field("closeButton", &StatePanel::closeButton);
    c.Field("dailyPage", &StatePanel::dailyPage);
    c.Field("monthlyPage", &StatePanel::monthlyPage);
    // Field names are listed in column order to match the pointer table; the two must change
    // together.
    static const char* const dailyBars[] = {"dailyBars1", "dailyBars2", "dailyBars3", "dailyBars4",
                                            "dailyBars5", "dailyBars6", "dailyBars7"};
    for (int32_t i = 0; i < kDays; ++i)
        c.Field(dailyBars[i], kDailyBarFields[i]);
    c.Field("monthlyPageButton", &StatePanel::monthlyPageButton);
    c.Field("dailyPageButton", &StatePanel::dailyPageButton);
    static const char* const monthlyBars[] = {"monthlyBars1", "monthlyBars2", "monthlyBars3",  "monthlyBars4",
                                              "monthlyBars5", "monthlyBars6", "monthlyBars7",  "monthlyBars8",
                                              "monthlyBars9", "monthlyBars10", "monthlyBars11", "monthlyBars12"};
    for (int32_t i = 0; i < kMonths; ++i)
        c.Field(monthlyBars[i], kMonthlyBarFields[i]);
    static const char* const dateLabels[] = {"dateLabels1", "dateLabels2", "dateLabels3", "dateLabels4",
                                             "dateLabels5", "dateLabels6", "dateLabels7"};
    for (int32_t i = 0; i < kDays; ++i)
        c.Field(dateLabels[i], kDateLabelFields[i]);
    c.Field("yearLabel", &StatePanel::yearLabel);
    static const char* const dailyValues[] = {"dailyValueLabels1", "dailyValueLabels2", "dailyValueLabels3",
                                              "dailyValueLabels4", "dailyValueLabels5", "dailyValueLabels6",
                                              "dailyValueLabels7"};
    for (int32_t i = 0; i < kDays; ++i)
        c.Field(dailyValues[i], kDailyValueFields[i]);
    static const char* const monthlyValues[] = {
        "monthlyValueLabels1", "monthlyValueLabels2", "monthlyValueLabels3",  "monthlyValueLabels4",
        "monthlyValueLabels5", "monthlyValueLabels6", "monthlyValueLabels7",  "monthlyValueLabels8",
        "monthlyValueLabels9", "monthlyValueLabels10", "monthlyValueLabels11", "monthlyValueLabels12"};
    for (int32_t i = 0; i < kMonths; ++i)
        c.Field(monthlyValues[i], kMonthlyValueFields[i]);
    c.Method<&StatePanel::Awake>("Awake");
    c.Method<&StatePanel::Start>("Start");
    c.Method<&StatePanel::Show>("Show");
    c.Method<&StatePanel::Close>("Close");
    c.Method<&StatePanel::ShowDailyPage>("ShowDailyPage");
    c.Method<&StatePanel::ShowMonthlyPage>("ShowMonthlyPage");
    c.Method<&StatePanel::Clear>("Clear");
    c.Method<&StatePanel::OnStateReply>("OnStateReply");
}
}  // namespace FarmGame
