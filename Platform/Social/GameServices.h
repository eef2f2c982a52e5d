#pragma once

// The platform's social game services besides leaderboard loads: the local player's sign-in and profile,
// friends and other players with their photos, achievements and their descriptions with pictures,
// progress and score reports, the reset of all achievements, and the platform's own achievement and
// leaderboard screens. Linux has none of them: while the services are unavailable (see
// ServicesAvailable) every request is refused at once with an error. Tests make them available for a
// scope (ScopedServicesForTesting), set the local player, and answer each pending request when and how
// they choose, with data or an error, on any thread.
//
// Every request answers through its handler, exactly once, except a sign-in that first asks for the
// platform's sign-in screen: that answer (presentScreen) leaves the request pending for its final answer.

#include "Platform/Social/SocialServices.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace social
{
// A picture the platform hands over: its size and its PNG encoding.
struct Picture
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> png;
};

struct Player
{
    std::optional<std::string> alias;     // none when the platform gives none
    std::optional<std::string> playerID;
    bool isFriend = false;
};

struct Achievement
{
    std::string identifier;
    double percentComplete = 0.0;
    bool completed = false;
    bool hidden = false;
    double lastReportedDate = 0.0;  // seconds since 1970-01-01 00:00:00 UTC
};

struct AchievementDescription
{
    std::string identifier;
    std::string title;
    std::string achievedDescription;
    std::string unachievedDescription;
    bool hidden = false;
    int32_t maximumPoints = 0;
};

struct LocalPlayer
{
    std::optional<std::string> alias;
    std::optional<std::string> playerID;
    bool underage = false;
};

enum class RequestKind
{
    kSignIn,
    kFriends,             // the local player's friends' identifiers
    kPlayers,             // players by identifier
    kPhoto,               // a player's photo (the local player's when the subject is empty)
    kAchievements,
    kDescriptions,        // achievement descriptions
    kDescriptionImage,    // one description's picture
    kReportAchievement,
    kResetAchievements,
    kReportScore,
};

// What a request is answered with; each kind reads its own members.
struct Answer
{
    std::optional<std::string> error;
    bool presentScreen = false;            // sign-in: show the platform's sign-in screen, answer again later
    std::vector<std::string> playerIDs;    // friends
    std::vector<Player> players;           // players
    std::optional<Picture> picture;        // photo, description image
    std::vector<Achievement> achievements;
    std::vector<AchievementDescription> descriptions;
};

using AnswerHandler = std::function<void(const Answer&)>;

// The signed-in local player; none while nobody is signed in.
std::optional<LocalPlayer> SignedInPlayer();

// Starts a request; `subject` says what is asked (a player's identifier, "<identifier> <percent> <banner>"
// for an achievement report, "<category> <value>" for a score). Unavailable services answer at once with
// an error, on the calling thread.
void StartRequest(RequestKind kind, std::string subject, AnswerHandler handler);

// The platform's own screens: "achievements", or "leaderboard" followed by " <category> <time scope>"
// when a category is given. Shown on top of the application until the player closes them.
void ShowScreen(std::string screen);

// Test hooks.

// Signs the local player in (or out, with none) for the services' answers that follow.
void SetSignedInPlayerForTesting(std::optional<LocalPlayer> player);

struct PendingRequest
{
    RequestKind kind;
    std::string subject;
};
// The pending requests in the order they started.
std::vector<PendingRequest> PendingRequestsForTesting();
// Answers the oldest pending request of the kind on the calling thread. False when none is pending.
bool AnswerRequestForTesting(RequestKind kind, const Answer& answer);
// The screens shown so far, in order; reading them forgets them.
std::vector<std::string> TakeShownScreensForTesting();
// Drops every pending request (their handlers never run), the signed-in player and the shown screens.
void ResetGameServicesForTesting();
}  // namespace social
