/*
 * Leaderboards here never fetch anything themselves: LoadScores queues a completion in one
 * process-wide pending list, and it waits there until FinishLoadForTesting answers it or the
 * leaderboard is destroyed. Creation depends on a count of live testing scopes, so outside such a
 * scope Create gives null. One mutex guards the list, because loads may be started, finished and
 * dropped on different threads.
 */
#include "Platform/Social/SocialServices.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

namespace social
{
namespace
{
// A count instead of a flag, so scopes may nest or overlap: with two alive, ending one leaves 1
// and the services stay available.
std::atomic<int> gAvailableScopes{0};

struct PendingLoad
{
    Leaderboard* leaderboard;
    Leaderboard::Completion completion;
};

// Loads may finish on any thread, so the pending list has its own lock; completions run outside it.
std::mutex gPendingMutex;
std::vector<PendingLoad>& Pending()
{
    static std::vector<PendingLoad> pending;
    return pending;
}
}  // namespace

struct LeaderboardAccess
{
    // std::make_unique could not reach the private constructor; this struct can, as the class's
    // friend.
    static std::unique_ptr<Leaderboard> Make() { return std::unique_ptr<Leaderboard>(new Leaderboard()); }
    static void Apply(Leaderboard& leaderboard, const LoadOutcome& outcome)
    {
        leaderboard.m_LocalPlayerScore = outcome.localPlayerScore;
        leaderboard.m_MaxRange = outcome.maxRange;
        leaderboard.m_Title = outcome.title;
    }
};

bool ServicesAvailable()
{
    return gAvailableScopes.load() > 0;
}

std::unique_ptr<Leaderboard> Leaderboard::Create()
{
    if (!ServicesAvailable())
        return nullptr;
    return LeaderboardAccess::Make();
}

std::unique_ptr<Leaderboard> Leaderboard::CreateWithPlayerIDs(std::vector<std::string> playerIDs)
{
    std::unique_ptr<Leaderboard> leaderboard = Create();
    if (leaderboard)
        leaderboard->m_PlayerIDs = std::move(playerIDs);
    return leaderboard;
}

Leaderboard::~Leaderboard()
{
    // Declared before the lock, so it is destroyed after the unlock. Destroying a completion
    // destroys its captures, and one that came back here would lock the non-recursive mutex twice.
    std::vector<Completion> dropped;  // destroyed outside the lock
    std::lock_guard<std::mutex> lock(gPendingMutex);
    auto& pending = Pending();
    for (auto it = pending.begin(); it != pending.end();)
    {
        if (it->leaderboard == this)
        {
            dropped.push_back(std::move(it->completion));
            it = pending.erase(it);
        }
        else
            ++it;
    }
}

void Leaderboard::LoadScores(Completion completion)
{
    // An empty completion is ignored and nothing is queued, so IsLoading does not change.
    if (!completion)
        return;
    std::lock_guard<std::mutex> lock(gPendingMutex);
    Pending().push_back(PendingLoad{this, std::move(completion)});
}

bool Leaderboard::IsLoading() const
{
    std::lock_guard<std::mutex> lock(gPendingMutex);
    const auto& pending = Pending();
    return std::any_of(pending.begin(), pending.end(), [this](const PendingLoad& load) { return load.leaderboard == this; });
}

ScopedServicesForTesting::ScopedServicesForTesting()
{
    ++gAvailableScopes;
}

ScopedServicesForTesting::~ScopedServicesForTesting()
{
    --gAvailableScopes;
}

std::vector<Leaderboard*> PendingLoadsForTesting()
{
    std::lock_guard<std::mutex> lock(gPendingMutex);
    std::vector<Leaderboard*> leaderboards;
    for (const PendingLoad& load : Pending())
        leaderboards.push_back(load.leaderboard);
    return leaderboards;
}

bool FinishLoadForTesting(Leaderboard* leaderboard, const LoadOutcome& outcome)
{
    Leaderboard::Completion completion;
    {
        std::lock_guard<std::mutex> lock(gPendingMutex);
        auto& pending = Pending();
        // Loads are appended, so the first match is this leaderboard's oldest; each call finishes
        // one load.
        auto it = std::find_if(pending.begin(), pending.end(),
                               [leaderboard](const PendingLoad& load) { return load.leaderboard == leaderboard; });
        if (it == pending.end())
            return false;
        completion = std::move(it->completion);
        pending.erase(it);
    }
    // Applied before the completion runs, so the completion reads the new values. A failed outcome
    // overwrites them too.
    LeaderboardAccess::Apply(*leaderboard, outcome);
    static const std::vector<Score> kNoScores;
    if (outcome.error)
        completion(kNoScores, &*outcome.error);
    else
        completion(outcome.scores, nullptr);
    return true;
}
}  // namespace social
