/*
 * Connects the managed leaderboard object to its native record, whose address is kept in a field
 * of that object. Both load calls replace any record already there, attach the new one to the
 * object and start the load; the loading query and the disposal work through the same field. A
 * null field means that there is no record, and each call accepts that state.
 */
#include "Classes/Social/GcLeaderboardInternalCalls.h"

#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Classes/Social/GcLeaderboard.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

#include <string>
#include <utility>
#include <vector>

namespace
{
// Returns a reference to the pointer stored inside the managed object, so callers can replace it
// as well as read it. A null object raises the managed exception before the field is reached.
GcLeaderboard*& RecordField(ScriptingObjectPtr self)
{
    if (self == nullptr)
        RaiseNullReferenceException(self);
    return ScriptingNativeRecord<GcLeaderboard>(self);
}

// A load on an object that still holds a record lets go of the old one instead of leaking it.
GcLeaderboard* NewRecord(ScriptingObjectPtr self)
{
    GcLeaderboard_CUSTOM_Dispose(self);
    GcLeaderboard* record = new GcLeaderboard;
    record->Init();
    RecordField(self) = record;
    return record;
}
}  // namespace

void GcLeaderboard_CUSTOM_Internal_LoadScores(ScriptingObjectPtr self, ScriptingStringPtr category, int32_t from,
                                              int32_t count, int32_t playerScope, int32_t timeScope)
{
    GcLeaderboard* record = NewRecord(self);
    record->Create();
    // The object is attached before the load starts, because a completion that finds no handle
    // drops its scores. The record's load takes its arguments in another order than the managed
    // call.
    record->SetScriptingObject(self);
    record->LoadScores(ScriptingStringToCpp(category), timeScope, playerScope, from, count);
}

void GcLeaderboard_CUSTOM_Internal_LoadScoresWithUsers(ScriptingObjectPtr self, ScriptingStringPtr category,
                                                       int32_t timeScope, ScriptingArrayPtr userIDs)
{
    // Elements that are not texts (or null) stand for no player and become empty identifiers.
    ScriptingClassPtr stringClass = ScriptingClassFromName("mscorlib", "System", "String");
    std::vector<std::string> playerIDs;
    const size_t length = ScriptingArrayLength(userIDs);
    playerIDs.reserve(length);
    // Every element keeps its place, so an array of "A", null and a number becomes "A" and two
    // empty identifiers.
    for (size_t i = 0; i < length; ++i)
    {
        ScriptingObjectPtr element = ScriptingArrayGetObjectElement(userIDs, i);
        const bool isText = element != nullptr && ScriptingObjectGetClass(element) == stringClass;
        playerIDs.push_back(isText ? ScriptingStringToCpp(static_cast<ScriptingStringPtr>(element)) : std::string());
    }
    GcLeaderboard* record = NewRecord(self);
    record->CreateWithUsers(std::move(playerIDs));
    record->SetScriptingObject(self);
    record->LoadScores(ScriptingStringToCpp(category), timeScope, 0, 1, 10);
}

bool GcLeaderboard_CUSTOM_Loading(ScriptingObjectPtr self)
{
    const GcLeaderboard* record = RecordField(self);
    return record != nullptr && record->IsLoading();
}

void GcLeaderboard_CUSTOM_Dispose(ScriptingObjectPtr self)
{
    GcLeaderboard*& field = RecordField(self);
    GcLeaderboard* record = field;
    // The field is cleared before the release, so the object never refers to a record that is
    // being destroyed, and a repeated call finds null.
    field = nullptr;
    if (record == nullptr)
        return;
    // Deleting the record alone would leave its platform leaderboard and handle behind, since it
    // has no destructor of its own that frees them.
    record->Dispose();
    delete record;
}

namespace
{
const InternalCallBinding kGcLeaderboardCalls[] = {
#include "Classes/Social/GcLeaderboardInternalCalls.calls.inc"
};
}  // namespace

// Being constinit, the table is ready before any code that runs during static initialisation can
// ask for it.
constinit const InternalCallBindings kGcLeaderboardInternalCalls = kGcLeaderboardCalls;
