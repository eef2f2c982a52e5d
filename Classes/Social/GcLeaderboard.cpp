/*
 * Runs one leaderboard load through the platform's services and hands the results to managed code.
 * A record must be initialised first, then given its platform leaderboard and its managed object,
 * and only then asked to load; the completion comes back through ScoresLoaded, which copies what
 * it needs out of the record and passes it to the static DeliverScores. That step turns the
 * platform's scores into managed records and calls the managed object's methods by name. The
 * helpers at the end do the same kind of call by name for static methods of the platform class.
 */
#include "Classes/Social/GcLeaderboard.h"

#include "Platform/Social/SocialServices.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Scripting/AttachedThreadTable.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Classes/Social/GameCenterDeliveries.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <ctime>
#include <optional>
#include <utility>

// Managed code shares these records by memory layout, so a changed field must stop the build. With
// 8-byte pointers the string reference after date starts at 24, because the three 32-bit fields
// end at 20 and 4 bytes of padding follow.
static_assert(sizeof(GcLeaderboard) == 16, "the record is two words: the platform leaderboard and the handle");
static_assert(sizeof(GcScoreDataRecord) == 48 && offsetof(GcScoreDataRecord, formattedValue) == 24 &&
                  offsetof(GcScoreDataRecord, rank) == 40,
              "the managed score record's layout");

GcScoreDataRecord MakeGcScoreRecord(const social::Score& score)
{
    GcScoreDataRecord record{};
    record.category = ScriptingStringNew(score.category.c_str());
    // The score goes through unsigned arithmetic so that the shift and the cut to 32 bits are
    // plain bit operations for negative scores too. A score of 4294967298 gives low 2 and high 1;
    // a score of -1 gives -1 in both halves.
    const uint64_t value = static_cast<uint64_t>(score.value);
    record.valueLow = static_cast<int32_t>(static_cast<uint32_t>(value));
    record.valueHigh = static_cast<int32_t>(static_cast<uint32_t>(value >> 32));
    record.date = GcScoreDateSeconds(score.date);
    record.formattedValue = ScriptingStringNew(score.formattedValue.c_str());
    // A score without a player keeps a null managed string, which managed code can tell from an
    // empty identifier.
    record.playerID = score.playerID ? ScriptingStringNew(score.playerID->c_str()) : nullptr;
    record.rank = score.rank;
    return record;
}

namespace
{
GcScoreDataRecord MakeScoreRecord(const social::Score& score)
{
    return MakeGcScoreRecord(score);
}

// Gives the date in UTC for the console, so 0 becomes "1970-01-01 00:00:00 +0000". The text stays
// empty when the date can't be broken into parts.
std::string DateDescription(int32_t seconds)
{
    const std::time_t time = seconds;
    std::tm parts{};
    char text[40] = "";
    if (gmtime_r(&time, &parts) != nullptr)
        std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S +0000", &parts);
    return text;
}

// Finds the method by name on the target's own class. The callback is a plain function pointer, so
// its lambdas can capture nothing and receive their value through the untyped argument instead.
void InvokeOn(ScriptingObjectPtr target, const char* methodName, void (*addArguments)(ScriptingArguments&, void*),
              void* argument)
{
    ScriptingInvocation invocation(ScriptingObjectGetClass(target), methodName);
    invocation.object = target;
    addArguments(invocation.arguments, argument);
    invocation.InvokeNoExceptionOut();
}
}  // namespace

int32_t GcScoreDateSeconds(double seconds)
{
    // This test has to be made on its own: a NaN fails both range comparisons below and would
    // reach the cast.
    if (std::isnan(seconds))
        return 0;
    // Converting a double outside the 32-bit range is undefined in C++, so both ends are cut off
    // before the cast. 3000000000.0 gives 2147483647, while 1.9 simply loses its fraction and
    // gives 1.
    if (seconds <= static_cast<double>(INT32_MIN))
        return INT32_MIN;
    if (seconds >= static_cast<double>(INT32_MAX))
        return INT32_MAX;
    return static_cast<int32_t>(seconds);
}

// The class has no constructor that sets its fields, so this must run before SetScriptingObject or
// Dispose, which read them to decide what to free.
void GcLeaderboard::Init()
{
    m_Leaderboard = nullptr;
    m_ScriptingObject = 0;
}

void GcLeaderboard::Create()
{
    // The record takes ownership as a raw pointer, which Dispose deletes. Nothing here frees an
    // earlier leaderboard, so the field must still be null.
    m_Leaderboard = social::Leaderboard::Create().release();
}

void GcLeaderboard::CreateWithUsers(std::vector<std::string> playerIDs)
{
    m_Leaderboard = social::Leaderboard::CreateWithPlayerIDs(std::move(playerIDs)).release();
}

void GcLeaderboard::SetScriptingObject(ScriptingObjectPtr object)
{
    // Frees the previous handle first, so the record holds at most one. A null object leaves it
    // with 0, which DeliverScores takes as no receiver.
    if (m_ScriptingObject != 0)
        dorvan_gc_handle_free(m_ScriptingObject);
    m_ScriptingObject =
        object != nullptr ? dorvan_gc_handle_new_weakref(ScriptingObjectToRuntimeObject(object), false) : 0;
}

void GcLeaderboard::LoadScores(const std::string& category, int32_t timeScope, int32_t playerScope, int32_t from,
                               int32_t count)
{
    if (m_Leaderboard == nullptr)
        return;
    // The whole query is set before the load starts. From 1 with count 10 asks for ranks 1 to 10.
    m_Leaderboard->SetCategory(category);
    m_Leaderboard->SetTimeScope(timeScope);
    m_Leaderboard->SetPlayerScope(playerScope);
    m_Leaderboard->SetRange(from, count);
    // The platform leaderboard belongs to this record and drops its pending load when released, so the
    // completion never outlives the record.
    m_Leaderboard->LoadScores([this](const std::vector<social::Score>& scores, const std::string* error) {
        ScoresLoaded(scores, error);
    });
}

bool GcLeaderboard::IsLoading() const
{
    return m_Leaderboard != nullptr && m_Leaderboard->IsLoading();
}

void GcLeaderboard::Dispose()
{
    // Deleting a null leaderboard is harmless, and both fields are cleared afterwards, so a
    // repeated call frees nothing twice.
    delete m_Leaderboard;
    m_Leaderboard = nullptr;
    if (m_ScriptingObject != 0)
        dorvan_gc_handle_free(m_ScriptingObject);
    m_ScriptingObject = 0;
}

// Every completion reaches managed code: the results go to the managed leaderboard at once, on the
// completion's thread, and the platform's LeaderboardCallbackWrapper follows through the queue.
void GcLeaderboard::ScoresLoaded(const std::vector<social::Score>& scores, const std::string* error)
{
    if (error != nullptr)
    {
        PrintConsole("Failed to load scores %s\n", error->c_str());
        QueueGameCenterCallback("LeaderboardCallbackWrapper", 0);
        return;
    }
    for (size_t i = 0; i < scores.size(); ++i)
        PrintConsole("Nr %d: %s - %s - %s\n", static_cast<int>(i),
                     scores[i].playerID ? scores[i].playerID->c_str() : "(null)", scores[i].formattedValue.c_str(),
                     DateDescription(GcScoreDateSeconds(scores[i].date)).c_str());
    // Copied first: the managed side may dispose of this record from inside the first entry point.
    const std::optional<social::Score> localScore = m_Leaderboard->GetLocalPlayerScore();
    const int32_t maxRange = static_cast<int32_t>(m_Leaderboard->GetMaxRange());
    const std::string title = m_Leaderboard->GetTitle();
    {
        // The inner scope ends the thread's attachment before the callback is queued.
        AttachScriptingThreadIfNotMain attach;
        if (attach.CanRunManagedCode())
            DeliverScores(m_ScriptingObject, scores, localScore, maxRange, title);
    }
    // No member may be read from here on, because managed code may have disposed of the record
    // during the delivery.
    QueueGameCenterCallback("LeaderboardCallbackWrapper", 1);
}

// Static, and given the handle by value, so that it can go on after a managed method has released
// the record that started it.
void GcLeaderboard::DeliverScores(ScriptingGCHandle handle, const std::vector<social::Score>& scores,
                                  const std::optional<social::Score>& localPlayerScore, int32_t maxRange, const std::string& title)
{
    // The weak handle gives null once the managed object has been collected, and the results then
    // have no receiver.
    ScriptingObjectPtr target = handle != 0 ? dorvan_gc_handle_target(handle) : nullptr;
    if (target == nullptr)
        return;
    // The score records are made of the class that the managed entry point takes.
    ScriptingInvocation setScores(ScriptingObjectGetClass(target), "SetScores");
    ScriptingClassPtr scoreClass =
        setScores.method ? ScriptingTypeGetClassOrElementClass(ScriptingMethodGetParameterType(setScores.method, 0))
                         : nullptr;
    // The array elements are written below as raw native records, so a class of another size would
    // have its memory overwritten wrongly. A missing SetScores method also ends here, since it
    // leaves the class null.
    if (scoreClass == nullptr || !ScriptingClassIsValueType(scoreClass) ||
        ScriptingClassGetValueSize(scoreClass) != static_cast<int32_t>(sizeof(GcScoreDataRecord)))
    {
        ReportError("The managed leaderboard takes no score records of the expected layout; the loaded scores are "
                    "dropped",
                    __LINE__);
        return;
    }
    ScriptingArrayPtr array = ScriptingArrayNew(scoreClass, sizeof(GcScoreDataRecord), scores.size());
    if (array == nullptr)
        return;
    for (size_t i = 0; i < scores.size(); ++i)
        *static_cast<GcScoreDataRecord*>(ScriptingArrayElementAddress(array, i, sizeof(GcScoreDataRecord))) =
            MakeScoreRecord(scores[i]);
    // The local score is converted before the first managed call, as the array was, so the
    // platform's scores are not read again once managed code has run.
    std::optional<GcScoreDataRecord> localScore;
    if (localPlayerScore)
        localScore = MakeScoreRecord(*localPlayerScore);

    setScores.object = target;
    setScores.arguments.AddObject(array);
    setScores.InvokeNoExceptionOut();
    // The argument is the address of the record inside the optional, which stays alive until the
    // call returns.
    if (localScore)
        InvokeOn(target, "SetLocalScore",
                 [](ScriptingArguments& arguments, void* value) { arguments.AddValueTypePointer(value); }, &*localScore);
    InvokeOn(target, "SetMaxRange",
             [](ScriptingArguments& arguments, void* value) { arguments.AddInt(*static_cast<int32_t*>(value)); },
             &maxRange);
    InvokeOn(target, "SetTitle",
             [](ScriptingArguments& arguments, void* value) {
                 arguments.AddString(static_cast<const std::string*>(value)->c_str());
             },
             const_cast<std::string*>(&title));
}

ScriptingClassPtr GameCenterPlatformClass()
{
    return ScriptingClassFromName(kEngineAssembly, "VornaEngine.SocialPlatforms.GameCenter", "GameCenterPlatform");
}

// Does nothing when the class or the method is missing, so scripts need not define every entry
// point. An empty function means a call without arguments.
void InvokeGameCenterPlatform(const char* methodName, const std::function<void(ScriptingArguments&)>& addArguments)
{
    ScriptingClassPtr klass = GameCenterPlatformClass();
    if (klass == nullptr)
        return;
    ScriptingInvocation invocation(klass, methodName);
    if (!invocation.method)
        return;
    if (addArguments)
        addArguments(invocation.arguments);
    invocation.InvokeNoExceptionOut();
}
