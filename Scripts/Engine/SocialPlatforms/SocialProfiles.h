/*
 * Holds social platform data as managed objects that C++ and scripts share: a player profile, the
 * local player built on it, achievement progress, achievement descriptions and a score range.
 * Objects come from the static New functions, whose parameter lists match the Ctor family. Getters
 * and setters then work on the fields directly, with no checks, copies or notifications. Strings,
 * images and arrays are held as pointers, so a getter hands out the same object that was stored.
 */
#pragma once

// The social platform's players and achievements as scripts receive them: plain data holders with getters
// for scripts, setters for the engine's managed API, and a text form for logging.

#include "Platform/Dorvan/CoreLibrary/DateTime.h"
#include "Platform/Dorvan/Runtime.h"

#include <cstdint>

namespace VornaEngine
{
// A forward declaration is enough because only pointers to the texture are kept here; code that
// looks inside one must include its full definition.
class Texture2D;
}

namespace VornaEngine::SocialPlatforms
{
class PlayerProfile : public dorvan::Object
{
    DORVAN_CLASS(PlayerProfile)
public:
    // A UTF-16 view and not a managed string, so a dorvan::String has to be made from it before it
    // can go into m_UserName.
    static constexpr std::u16string_view kDefaultUserName = u"Uninitialized";
    // The identifier of a profile nobody has filled in yet.
    static constexpr std::u16string_view kDefaultID = u"0";

    dorvan::String* m_UserName;
    dorvan::String* m_ID;
    bool m_IsFriend;
    // Like m_IsFriend, this has a getter but no setter; a value comes in through the constructor
    // arguments or by writing the public field.
    int32_t m_State;
    Texture2D* m_Image;

    // The defaults and a blank 32 x 32 image.
    static PlayerProfile* New();
    // Takes the same parameters in the same order as CtorWith, so a change to one list belongs in
    // the other as well.
    static PlayerProfile* New(dorvan::String* userName, dorvan::String* id, bool isFriend, int32_t state, Texture2D* image);
    void Ctor();
    void CtorWith(dorvan::String* userName, dorvan::String* id, bool isFriend, int32_t state, Texture2D* image);

    dorvan::String* get_userName() const { return m_UserName; }
    dorvan::String* get_id() const { return m_ID; }
    bool get_isFriend() const { return m_IsFriend; }
    int32_t get_state() const { return m_State; }
    Texture2D* get_image() const { return m_Image; }
    void SetUserName(dorvan::String* value) { m_UserName = value; }
    void SetUserID(dorvan::String* value) { m_ID = value; }
    void SetImage(Texture2D* value) { m_Image = value; }
    dorvan::String* ToString();
};

// New and Ctor here hide the base versions of the same name, so the five-argument
// PlayerProfile::New cannot be called through this class. The inherited name, identifier and image
// setters still work on it.
class LocalPlayerProfile : public PlayerProfile
{
    DORVAN_CLASS(LocalPlayerProfile)
public:
    // get_friends returns this array itself, so an element replaced by a caller is replaced for
    // the profile too.
    dorvan::Array<PlayerProfile*>* m_Friends;
    bool m_Authenticated;
    bool m_Underage;

    static LocalPlayerProfile* New();
    void Ctor();
    bool get_authenticated() const { return m_Authenticated; }
    bool get_underage() const { return m_Underage; }
    dorvan::Array<PlayerProfile*>* get_friends() const { return m_Friends; }
    void SetFriends(dorvan::Array<PlayerProfile*>* value) { m_Friends = value; }
    void SetAuthenticated(bool value) { m_Authenticated = value; }
    void SetUnderage(bool value) { m_Underage = value; }
};

class AchievementProgress : public dorvan::Object
{
    DORVAN_CLASS(AchievementProgress)
public:
    static constexpr std::u16string_view kDefaultID = u"unknown";

    bool m_Completed;
    bool m_Hidden;
    dorvan::DateTime m_LastReportedDate;
    dorvan::String* m_ID;
    double m_PercentCompleted;

    static AchievementProgress* New();
    // Matches CtorFull. CtorWith, which takes just the identifier and percentage, has no New
    // overload of its own.
    static AchievementProgress* New(dorvan::String* id, double percent, bool completed, bool hidden, dorvan::DateTime lastReported);
    void Ctor();
    void CtorWith(dorvan::String* id, double percent);
    void CtorFull(dorvan::String* id, double percent, bool completed, bool hidden, dorvan::DateTime lastReported);

    dorvan::String* get_id() const { return m_ID; }
    void set_id(dorvan::String* value) { m_ID = value; }
    double get_percentCompleted() const { return m_PercentCompleted; }
    // Stores the number without clamping it and leaves m_Completed alone: setting 100.0 on an
    // unfinished achievement still gives false from get_completed.
    void set_percentCompleted(double value) { m_PercentCompleted = value; }
    bool get_completed() const { return m_Completed; }
    bool get_hidden() const { return m_Hidden; }
    dorvan::DateTime get_lastReportedDate() const { return m_LastReportedDate; }
    dorvan::String* ToString();
};

// Has no default form: all seven values are given at construction. Afterwards the identifier and
// the image have setters, the other fields do not.
class AchievementInfo : public dorvan::Object
{
    DORVAN_CLASS(AchievementInfo)
public:
    dorvan::String* m_Title;
    Texture2D* m_Image;
    dorvan::String* m_AchievedDescription;
    dorvan::String* m_UnachievedDescription;
    bool m_Hidden;
    int32_t m_Points;
    dorvan::String* m_ID;

    static AchievementInfo* New(dorvan::String* id, dorvan::String* title, Texture2D* image, dorvan::String* achieved,
                                dorvan::String* unachieved, bool hidden, int32_t points);
    void Ctor(dorvan::String* id, dorvan::String* title, Texture2D* image, dorvan::String* achieved, dorvan::String* unachieved,
              bool hidden, int32_t points);

    dorvan::String* get_id() const { return m_ID; }
    void set_id(dorvan::String* value) { m_ID = value; }
    dorvan::String* get_title() const { return m_Title; }
    Texture2D* get_image() const { return m_Image; }
    dorvan::String* get_achievedDescription() const { return m_AchievedDescription; }
    dorvan::String* get_unachievedDescription() const { return m_UnachievedDescription; }
    bool get_hidden() const { return m_Hidden; }
    int32_t get_points() const { return m_Points; }
    void SetImage(Texture2D* value) { m_Image = value; }
    dorvan::String* ToString();
};

struct ScoreRange
{
    DORVAN_CLASS(ScoreRange)
public:
    int32_t from;
    int32_t count;
    // The second number is a count, not an end rank: Ctor(11, 10) stores from = 11 and count = 10.
    // Negative or zero values are stored as given.
    void Ctor(int32_t fromRank, int32_t valueCount)
    {
        from = fromRank;
        count = valueCount;
    }
};

// Dates of the social platform: 1970-01-01 00:00:00 plus whole seconds, of no particular time zone.
dorvan::DateTime SocialDateFromSeconds(double seconds);
// The base library's default text of a date ("MM/dd/yyyy HH:mm:ss").
dorvan::String* SocialDateText(dorvan::DateTime date);

void RegisterSocialProfileClasses();
}  // namespace VornaEngine::SocialPlatforms
