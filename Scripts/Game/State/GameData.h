#pragma once

// The game's state for the running game: static fields that the network client's reply handlers fill
// and the screens read. Created on first use and kept for the life of the process; level loads do not
// reset them, the player's leaving empties the four shared collections (Leave).

#include "Platform/Dorvan/CoreLibrary/DateTime.h"
#include "Platform/Dorvan/CoreLibrary/Dictionary.h"
#include "Platform/Dorvan/CoreLibrary/List.h"

namespace FarmGame
{
class GameData : public dorvan::Object
{
    DORVAN_CLASS(GameData)
public:
    // Slot modes.
    static constexpr int32_t kModeIdle = 0;
    static constexpr int32_t kModeActionA = 1;
    static constexpr int32_t kModeActionB = 2;
    static constexpr int32_t kModeSecondView = 4;

    // One text per slot of the last slot package, keyed by slot index 0-19.
    static dorvan::Dictionary<int32_t, dorvan::String*>* slotTexts;
    static dorvan::List<dorvan::Object*>* sharedList;
    static dorvan::Dictionary<dorvan::String*, dorvan::Object*>* sharedTableA;
    static dorvan::Dictionary<dorvan::String*, dorvan::Object*>* sharedTableB;
    static int32_t counter;
    static float rate;
    static bool requestBlocked;
    static dorvan::String* selectedId;
    static int32_t mode;
    static dorvan::List<int32_t>* numberList;
    static int32_t statusCount1;
    static int32_t statusCount2;
    static int32_t statusCount3;
    static int32_t statusCount4;
    static dorvan::String* textLog;

    // The initial values (the class's static constructor), set on the first use of an operation or
    // of EnsureStatics, which the game's start calls.
    static void StaticCtor();
    static void EnsureStatics();
    static bool s_Initialised;
    void Ctor() {}

    static void AppendText(dorvan::String* text);
    static void SetRate(float value);
    static float GetRate() { return rate; }
    static int32_t GetCounter() { return counter; }
    static void SetCounter(int32_t value) { counter = value; }
    static void ResetCounter() { counter = 0; }

    // The local date-time of a decimal count of seconds since 1970-01-01 00:00 UTC. Stores in the item
    // list panel the days from now to that moment, truncated towards zero (negative in the past). A text
    // that is no decimal integer raises FormatException, one whose tick count passes 64 bits
    // OverflowException; a moment outside the calendar ArgumentOutOfRangeException. Nothing is stored then.
    static dorvan::DateTime FormatTimestamp(dorvan::String* seconds);

    // The player leaves: the slot texts, both shared tables and the shared list are emptied, in this
    // order; the rest stays.
    static void Leave();
};

// The UTC offset of the device's current time zone at the moment, in seconds (the host's local time).
int64_t LocalUtcOffsetSeconds(int64_t unixSeconds);
// The current UTC time as ticks since 0001-01-01.
int64_t UtcNowTicks();
}  // namespace FarmGame
