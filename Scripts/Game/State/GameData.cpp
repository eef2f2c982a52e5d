/*
 * Holds the game's shared state in static fields, along with the tick arithmetic that turns a text
 * of Unix seconds into a local date-time. StaticCtor gives the fields their first values and
 * EnsureStatics runs it on first need; until then the collections are null. SetRate and the inline
 * accessors do not trigger it, so EnsureStatics has to run before they write a value that must
 * last. FormatTimestamp also leaves a day count in the item list panel, which must exist by then.
 */
#include "Scripts/Game/State/GameData.h"

#include "Platform/Dorvan/CoreLibrary/Numbers.h"
#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Game/Screens/ItemListPanel.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace FarmGame
{
using dorvan::String;

dorvan::Dictionary<int32_t, String*>* GameData::slotTexts = nullptr;
dorvan::List<dorvan::Object*>* GameData::sharedList = nullptr;
dorvan::Dictionary<String*, dorvan::Object*>* GameData::sharedTableA = nullptr;
dorvan::Dictionary<String*, dorvan::Object*>* GameData::sharedTableB = nullptr;
int32_t GameData::counter = 0;
float GameData::rate = 0.0f;
bool GameData::requestBlocked = false;
String* GameData::selectedId = nullptr;
int32_t GameData::mode = 0;
dorvan::List<int32_t>* GameData::numberList = nullptr;
int32_t GameData::statusCount1 = 0;
int32_t GameData::statusCount2 = 0;
int32_t GameData::statusCount3 = 0;
int32_t GameData::statusCount4 = 0;
String* GameData::textLog = nullptr;

namespace
{
// 1970-01-01 00:00 as ticks since 0001-01-01.
constexpr int64_t kUnixEpochTicks = 621355968000000000;
}  // namespace

// Offsets east of UTC are positive: a zone two hours ahead gives 7200. The moment matters because
// a zone's offset can change with the date, as with summer time. If the host cannot convert the
// moment, the result is 0, the same as for UTC.
int64_t LocalUtcOffsetSeconds(int64_t unixSeconds)
{
    const std::time_t moment = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    if (localtime_r(&moment, &local) == nullptr)
        return 0;
    return local.tm_gmtoff;
}

int64_t UtcNowTicks()
{
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    // A tick is 100 nanoseconds, hence the division by 100. The epoch constant is 719162 days of
    // 864000000000 ticks each.
    return kUnixEpochTicks + std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count() / 100;
}

bool GameData::s_Initialised = false;

void GameData::EnsureStatics()
{
    if (!s_Initialised)
        StaticCtor();
}

void GameData::StaticCtor()
{
    // Set before the allocations, so that a nested EnsureStatics would not start the set-up again.
    s_Initialised = true;
    slotTexts = dorvan::Dictionary<int32_t, String*>::New();
    sharedList = dorvan::List<dorvan::Object*>::New();
    sharedTableA = dorvan::Dictionary<String*, dorvan::Object*>::New();
    sharedTableB = dorvan::Dictionary<String*, dorvan::Object*>::New();
    counter = 0;
    rate = 0.0f;
    requestBlocked = false;
    selectedId = dorvan::NewStringUtf8("");
    mode = kModeIdle;
    numberList = dorvan::List<int32_t>::New();
    statusCount1 = statusCount2 = statusCount3 = statusCount4 = 0;
    textLog = dorvan::NewStringUtf8(Literals::kZeroText);
}

void GameData::AppendText(String* text)
{
    // Before the set-up textLog is null, and a set-up after the append would overwrite the text.
    EnsureStatics();
    textLog = dorvan::Concat(textLog, text);
}

void GameData::SetRate(float value)
{
    rate = value;
    VornaEngine::Debug::Log(dorvan::Concat(dorvan::NewStringUtf8(Literals::kRateLogPrefix),
                                           dorvan::ToString(value)));
}

dorvan::DateTime GameData::FormatTimestamp(String* seconds)
{
    EnsureStatics();
    // The local time of 1970-01-01 00:00 UTC in the current zone.
    const int64_t localEpochTicks = kUnixEpochTicks + LocalUtcOffsetSeconds(0) * dorvan::DateTime::kTicksPerSecond;
    // The suffix scales seconds to ticks within the text, so the parse checks both the digits and
    // the 64-bit range.
    const int64_t span = dorvan::ParseInt64(dorvan::Concat(seconds, dorvan::NewStringUtf8(Literals::kSecondsToTicksSuffix)));
    const int64_t elapsed = UtcNowTicks() - kUnixEpochTicks;
    // Both lie within 64 bits; their difference is taken in floating point, where it cannot overflow.
    const double days = (static_cast<double>(span) - static_cast<double>(elapsed)) /
                        static_cast<double>(dorvan::DateTime::kTicksPerDay);
    // The epoch is about 6.2e17 ticks, so adding a span near the 64-bit limit of 9.2e18 would
    // overflow; the builtin reports that and the call raises.
    int64_t resultTicks = 0;
    if (__builtin_add_overflow(localEpochTicks, span, &resultTicks))
        dorvan::Raise<dorvan::ArgumentOutOfRangeException>("The moment lies outside the calendar.");
    // For the day count, a moment 36 hours ahead gives 1.5 and is stored as 1, and one 36 hours
    // past gives -1.5 and is stored as -1. Ticks in 64 bits reach about 10.7 million days either
    // way, so the count fits in 32 bits.
    const dorvan::DateTime result = dorvan::DateTime::FromTicks(resultTicks, dorvan::DateTimeKind::kLocal);
    // The day count is stored, in the item list panel, once the moment is known to lie in the calendar.
    dorvan::NullCheck(ItemListPanel::Instance)->dayCount = static_cast<int32_t>(std::trunc(days));
    return result;
}

// Empties the collections in place instead of replacing them, so code that holds a reference to
// one sees it empty too.
void GameData::Leave()
{
    EnsureStatics();
    dorvan::NullCheck(slotTexts)->Clear();
    dorvan::NullCheck(sharedTableA)->Clear();
    dorvan::NullCheck(sharedTableB)->Clear();
    dorvan::NullCheck(sharedList)->Clear();
}

// The counter and rate fields are registered as private, with registered methods to read and set
// them.
DORVAN_DEFINE_CLASS(GameData, "", "GameData", kGameAssemblyName, dorvan::Object)
{
    c.Constructor<&GameData::Ctor>();
    c.StaticField("slotTexts", &GameData::slotTexts);
    c.StaticField("sharedList", &GameData::sharedList);
    c.StaticField("sharedTableA", &GameData::sharedTableA);
    c.StaticField("sharedTableB", &GameData::sharedTableB);
    c.StaticField("counter", &GameData::counter, dorvan::kFieldPrivate);
    c.StaticField("rate", &GameData::rate, dorvan::kFieldPrivate);
    c.StaticField("requestBlocked", &GameData::requestBlocked);
    c.StaticField("selectedId", &GameData::selectedId);
    c.StaticField("mode", &GameData::mode);
    c.StaticField("numberList", &GameData::numberList);
    c.StaticField("statusCount1", &GameData::statusCount1);
    c.StaticField("statusCount2", &GameData::statusCount2);
    c.StaticField("statusCount3", &GameData::statusCount3);
    c.StaticField("statusCount4", &GameData::statusCount4);
    c.StaticField("textLog", &GameData::textLog);
    c.Method<&GameData::AppendText>("AppendText");
    c.Method<&GameData::SetRate>("SetRate");
    c.Method<&GameData::GetRate>("GetRate");
    c.Method<&GameData::GetCounter>("GetCounter");
    c.Method<&GameData::SetCounter>("SetCounter");
    c.Method<&GameData::ResetCounter>("ResetCounter");
}
}  // namespace FarmGame
