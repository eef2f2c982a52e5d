/*
 * Loads scores from a platform leaderboard and hands them to the managed leaderboard object. A
 * load gives its record a new serial and starts the platform request; the completion copies the
 * result and queues one delivery, which the main thread runs later. The delivery compares its
 * serial with the record's current one, so after a dispose or a later load it does nothing. The
 * managed object is held through a weak handle, so a record does not keep it alive. Results end in
 * a call by name on the managed GameCenter platform class.
 */
#include "Runtime/Scripting/GcLeaderboard.h"

#include "Platform/Social/SocialServices.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/GameCenterDeliveries.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <ctime>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

static_assert(sizeof(GcLeaderboard) == 16, "the record is two words: the platform leaderboard and the handle");
// DeliverScores writes this struct straight into the elements of a managed array, so the offsets
// must match the managed record. The size is compared again at run time, the offsets only here.
static_assert(sizeof(GcScoreDataRecord) == 48 && offsetof(GcScoreDataRecord, formattedValue) == 24 &&
                  offsetof(GcScoreDataRecord, rank) == 40,
              "the managed score record's layout");

GcScoreDataRecord MakeGcScoreRecord(const social::Score& score)
{
    GcScoreDataRecord record{};
    record.category = ScriptingStringNew(score.category.c_str());
    // The value crosses as two 32-bit halves, and the unsigned cast keeps the bits of a negative
    // score. 4294967301 (2^32 + 5) gives low 5 and high 1; -1 gives -1 in both halves.
    const uint64_t value = static_cast<uint64_t>(score.value);
    record.valueLow = static_cast<int32_t>(static_cast<uint32_t>(value));
    record.valueHigh = static_cast<int32_t>(static_cast<uint32_t>(value >> 32));
    record.date = GcScoreDateSeconds(score.date);
    record.formattedValue = ScriptingStringNew(score.formattedValue.c_str());
    // A score without a player ID gets a null managed string, which keeps it distinct from an
    // empty ID.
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

// Formats the seconds as UTC, so 0 gives "1970-01-01 00:00:00 +0000"; that is 25 characters and
// fits the buffer. A failed conversion gives an empty string. The re-entrant gmtime_r is needed
// because a platform completion may format dates on any thread.
std::string DateDescription(int32_t seconds)
{
    const std::time_t time = seconds;
    std::tm parts{};
    char text[40] = "";
    if (gmtime_r(&time, &parts) != nullptr)
        std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S +0000", &parts);
    return text;
}

// Looks the method up on the target's own class. The argument travels as a plain pointer so that a
// lambda without captures can add it; it must stay alive until the call returns, since a value
// type is passed by address.
void InvokeOn(ScriptingObjectPtr target, const char* methodName, void (*addArguments)(ScriptingArguments&, void*),
              void* argument)
{
    ScriptingInvocation invocation(ScriptingObjectGetClass(target), methodName);
    invocation.object = target;
    addArguments(invocation.arguments, argument);
    invocation.InvokeNoExceptionOut();
}
}  // namespace

// The live records, each with the serial of its last load, kept and read on the main thread only: a
// queued delivery runs only while its record still exists and has started no later load.
std::unordered_map<const GcLeaderboard*, uint64_t>& GcLeaderboard::LoadSerials()
{
    static std::unordered_map<const GcLeaderboard*, uint64_t> serials;
    return serials;
}

uint64_t GcLeaderboard::NextLoadSerial(const GcLeaderboard* record)
{
    // One counter serves all records and its first serial is 1. A new record that happens to get a
    // disposed record's address therefore never matches a delivery queued for the old one.
    static uint64_t last = 0;
    return LoadSerials()[record] = ++last;
}

uint64_t GcLeaderboard::LoadSerial(const GcLeaderboard* record)
{
    auto it = LoadSerials().find(record);
    // 0 is never given to a load, so a record that is gone matches no delivery.
    return it != LoadSerials().end() ? it->second : 0;
}

// Saturates instead of casting directly, because converting an out-of-range double to int32_t is
// undefined. 3e9 becomes 2147483647, NaN becomes 0, and 12.9 becomes 12 since the cast cuts the
// fraction.
int32_t GcScoreDateSeconds(double seconds)
{
    if (std::isnan(seconds))
        return 0;
    if (seconds <= static_cast<double>(INT32_MIN))
        return INT32_MIN;
    if (seconds >= static_cast<double>(INT32_MAX))
        return INT32_MAX;
    return static_cast<int32_t>(seconds);
}

// Only sets the fields and releases nothing, so it is meant for a fresh record. A record in use
// has to go through Dispose, or its leaderboard and handle would be lost.
void GcLeaderboard::Init()
{
    m_Leaderboard = nullptr;
    m_ScriptingObject = 0;
}

void GcLeaderboard::Create()
{
    // The record takes ownership through a raw pointer, which Dispose deletes.
    m_Leaderboard = social::Leaderboard::Create().release();
}

void GcLeaderboard::CreateWithUsers(std::vector<std::string> playerIDs)
{
    m_Leaderboard = social::Leaderboard::CreateWithPlayerIDs(std::move(playerIDs)).release();
}

void GcLeaderboard::SetScriptingObject(ScriptingObjectPtr object)
{
    // The old handle is freed before the field is overwritten, as nothing else remembers it. A
    // null object just leaves the record without a handle.
    if (m_ScriptingObject != 0)
        dorvan_gc_handle_free(m_ScriptingObject);
    m_ScriptingObject =
        object != nullptr ? dorvan_gc_handle_new_weakref(ScriptingObjectToRuntimeObject(object), false) : 0;
}

void GcLeaderboard::LoadScores(const std::string& category, int32_t timeScope, int32_t playerScope, int32_t from,
                               int32_t count)
{
    // Before Create and after Dispose there is no platform leaderboard, and a load does nothing.
    if (m_Leaderboard == nullptr)
        return;
    m_Leaderboard->SetCategory(category);
    m_Leaderboard->SetTimeScope(timeScope);
    m_Leaderboard->SetPlayerScope(playerScope);
    m_Leaderboard->SetRange(from, count);
    // The platform leaderboard belongs to this record and drops its pending load when released, so the
    // completion never outlives the record.
    const uint64_t serial = NextLoadSerial(this);
    // The serial is taken before the request starts, so even a completion that comes at once
    // carries the right one. A second load replaces the record's serial, and the delivery of the
    // first is then dropped.
    m_Leaderboard->LoadScores([this, serial](const std::vector<social::Score>& scores, const std::string* error) {
        ScoresLoaded(scores, error, serial);
    });
}

bool GcLeaderboard::IsLoading() const
{
    return m_Leaderboard != nullptr && m_Leaderboard->IsLoading();
}

// Erasing the serial turns deliveries already queued for this record into no-ops. Both fields are
// reset, so a second call finds nothing left to release.
void GcLeaderboard::Dispose()
{
    LoadSerials().erase(this);
    delete m_Leaderboard;
    m_Leaderboard = nullptr;
    if (m_ScriptingObject != 0)
        dorvan_gc_handle_free(m_ScriptingObject);
    m_ScriptingObject = 0;
}

void GcLeaderboard::ScoresLoaded(const std::vector<social::Score>& scores, const std::string* error, uint64_t serial)
{
    // Inside a delivery this pointer is at first only a key for the serial lookup; it may be
    // dereferenced only after the serial has matched, since the record can be gone by then.
    const GcLeaderboard* record = this;
    if (error != nullptr)
    {
        PrintConsole("Failed to load scores %s\n", error->c_str());
        // A failure is reported to managed code only while this load is still the record's latest.
        QueueGameCenterDelivery([record, serial] {
            if (LoadSerial(record) == serial)
                InvokeGameCenterPlatform("LeaderboardCallbackWrapper", [](ScriptingArguments& arguments) { arguments.AddBoolean(false); });
        });
        return;
    }
    for (size_t i = 0; i < scores.size(); ++i)
        PrintConsole("Nr %d: %s - %s - %s\n", static_cast<int>(i),
                     scores[i].playerID ? scores[i].playerID->c_str() : "(null)", scores[i].formattedValue.c_str(),
                     DateDescription(GcScoreDateSeconds(scores[i].date)).c_str());

    // Everything the delivery needs is taken from the record now: the managed side may dispose it before
    // the main thread gets to the delivery, which then finds the record gone and does nothing.
    struct Loaded
    {
        std::vector<social::Score> scores;
        std::optional<social::Score> localScore;
        int32_t maxRange = 0;
        std::string title;
    };
    // Shared ownership lets the delivery, a copyable std::function, be copied without copying the
    // scores.
    auto loaded = std::make_shared<Loaded>();
    loaded->scores = scores;
    loaded->localScore = m_Leaderboard->GetLocalPlayerScore();
    loaded->maxRange = static_cast<int32_t>(m_Leaderboard->GetMaxRange());
    loaded->title = m_Leaderboard->GetTitle();
    QueueGameCenterDelivery([record, serial, loaded] {
        if (LoadSerial(record) != serial)
            return;
        // The handle is read now and not when the load finished, so a managed object set in
        // between is the one that gets the scores.
        DeliverScores(record->m_ScriptingObject, loaded->scores, loaded->localScore, loaded->maxRange, loaded->title);
    });
}

void GcLeaderboard::DeliverScores(ScriptingGCHandle handle, const std::vector<social::Score>& scores,
                                  const std::optional<social::Score>& localPlayerScore, int32_t maxRange, const std::string& title)
{
    // A weak handle yields null once the managed object has been collected; the scores are then
    // dropped and no callback is sent.
    ScriptingObjectPtr target = handle != 0 ? dorvan_gc_handle_target(handle) : nullptr;
    if (target == nullptr)
        return;
    // The score records are made of the class that the managed entry point takes.
    ScriptingInvocation setScores(ScriptingObjectGetClass(target), "SetScores");
    ScriptingClassPtr scoreClass =
        setScores.method ? ScriptingTypeGetClassOrElementClass(ScriptingMethodGetParameterType(setScores.method, 0))
                         : nullptr;
    // The loop below writes whole native records into the array, so an element class of another
    // size would put them at wrong places or past the end of the array.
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
    // Stays empty when the platform gave no score for the local player, and SetLocalScore is then
    // not called.
    std::optional<GcScoreDataRecord> localScore;
    if (localPlayerScore)
        localScore = MakeScoreRecord(*localPlayerScore);

    // The scores, the local score, the range and the title go over first and the success callback
    // last, so that managed code finds the leaderboard filled when it is called back.
    setScores.object = target;
    setScores.arguments.AddObject(array);
    setScores.InvokeNoExceptionOut();
    if (localScore)
        InvokeOn(target, "SetLocalScore",
                 [](ScriptingArguments& arguments, void* value) { arguments.AddValueTypePointer(value); }, &*localScore);
    InvokeOn(target, "SetMaxRange",
             [](ScriptingArguments& arguments, void* value) { arguments.AddInt(*static_cast<int32_t*>(value)); },
             &maxRange);
    // InvokeOn takes a non-const pointer, hence the const_cast; the lambda only reads the string.
    InvokeOn(target, "SetTitle",
             [](ScriptingArguments& arguments, void* value) {
                 arguments.AddString(static_cast<const std::string*>(value)->c_str());
             },
             const_cast<std::string*>(&title));
    InvokeGameCenterPlatform("LeaderboardCallbackWrapper", [](ScriptingArguments& arguments) { arguments.AddBoolean(true); });
}

ScriptingClassPtr GameCenterPlatformClass()
{
    return ScriptingClassFromName(kEngineAssembly, "VornaEngine.SocialPlatforms.GameCenter", "GameCenterPlatform");
}

// No target object is set, so the named method has to be static. A missing class or method makes
// the call do nothing, and an empty addArguments invokes the method without arguments.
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
