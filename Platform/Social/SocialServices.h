#pragma once

// The platform's social services as the engine uses them: leaderboards whose scores load
// asynchronously and arrive through a completion. Linux has no such services: they report themselves
// unavailable, no leaderboard can be made and so nothing ever loads. Tests make the services
// available for a scope and finish pending loads with results of their choosing, on any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace social
{
struct Score
{
    std::string category;  // the leaderboard's identifier
    int64_t value = 0;
    double date = 0.0;  // seconds since 1970-01-01 00:00:00 UTC
    std::string formattedValue;
    std::optional<std::string> playerID;  // none when the platform gives none
    int32_t rank = 0;
};

bool ServicesAvailable();

class Leaderboard
{
public:
    // The scores in rank order, and the error's description when the load failed (then no scores).
    using Completion = std::function<void(const std::vector<Score>& scores, const std::string* error)>;

    // None while the services are unavailable.
    static std::unique_ptr<Leaderboard> Create();
    static std::unique_ptr<Leaderboard> CreateWithPlayerIDs(std::vector<std::string> playerIDs);
    // Pending loads are dropped: their completions never run.
    ~Leaderboard();
    Leaderboard(const Leaderboard&) = delete;
    Leaderboard& operator=(const Leaderboard&) = delete;

    void SetCategory(std::string category) { m_Category = std::move(category); }
    void SetTimeScope(int32_t timeScope) { m_TimeScope = timeScope; }
    void SetPlayerScope(int32_t playerScope) { m_PlayerScope = playerScope; }
    void SetRange(int32_t location, int32_t length)
    {
        m_RangeLocation = location;
        m_RangeLength = length;
    }
    const std::string& GetCategory() const { return m_Category; }
    int32_t GetTimeScope() const { return m_TimeScope; }
    int32_t GetPlayerScope() const { return m_PlayerScope; }
    int32_t GetRangeLocation() const { return m_RangeLocation; }
    int32_t GetRangeLength() const { return m_RangeLength; }
    const std::vector<std::string>& GetPlayerIDs() const { return m_PlayerIDs; }

    // Starts a load; its completion runs once, when the load finishes.
    void LoadScores(Completion completion);
    bool IsLoading() const;

    // What the last finished load set.
    const std::optional<Score>& GetLocalPlayerScore() const { return m_LocalPlayerScore; }
    uint32_t GetMaxRange() const { return m_MaxRange; }
    const std::string& GetTitle() const { return m_Title; }

private:
    Leaderboard() = default;
    friend struct LeaderboardAccess;

    std::string m_Category;
    int32_t m_TimeScope = 0;
    int32_t m_PlayerScope = 0;
    int32_t m_RangeLocation = 1;
    int32_t m_RangeLength = 25;
    std::vector<std::string> m_PlayerIDs;
    std::optional<Score> m_LocalPlayerScore;
    uint32_t m_MaxRange = 0;
    std::string m_Title;
};

// Test hooks.

// Makes the services available for its lifetime.
class ScopedServicesForTesting
{
public:
    ScopedServicesForTesting();
    ~ScopedServicesForTesting();
    ScopedServicesForTesting(const ScopedServicesForTesting&) = delete;
    ScopedServicesForTesting& operator=(const ScopedServicesForTesting&) = delete;
};

struct LoadOutcome
{
    std::vector<Score> scores;
    std::optional<Score> localPlayerScore;
    uint32_t maxRange = 0;
    std::string title;
    std::optional<std::string> error;  // a failed load: no scores reach the completion
};

// The leaderboards with a pending load, in the order their loads started.
std::vector<Leaderboard*> PendingLoadsForTesting();
// Finishes the leaderboard's oldest pending load: sets its local player score, range and title from the
// outcome, then runs the completion on the calling thread. False when no load of it is pending. The
// caller keeps the leaderboard alive until this returns.
bool FinishLoadForTesting(Leaderboard* leaderboard, const LoadOutcome& outcome);
}  // namespace social
