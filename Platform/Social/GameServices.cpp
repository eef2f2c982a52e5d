/*
 * Keeps game-service requests in a pending list until a test hook answers them, and records the
 * screens asked for until they are taken. While the services are unavailable, a request is refused
 * on the spot, a screen is ignored and no player is reported. All functions share one state behind
 * one lock.
 */
#include "Platform/Social/GameServices.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace social
{
namespace
{
struct PendingEntry
{
    RequestKind kind;
    std::string subject;
    AnswerHandler handler;
};

// Requests are started on the main thread and answered on any: one lock guards the state; handlers run
// outside it.
struct ServicesState
{
    std::mutex mutex;
    std::vector<PendingEntry> pending;
    std::optional<LocalPlayer> signedIn;
    std::vector<std::string> screens;
};

ServicesState& State()
{
    static ServicesState state;
    return state;
}
}  // namespace

// The stored player is kept while the services are unavailable and shows again once they return.
std::optional<LocalPlayer> SignedInPlayer()
{
    ServicesState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return ServicesAvailable() ? state.signedIn : std::nullopt;
}

// A request without a handler is dropped. A refusal calls the handler before this function
// returns, with no lock held.
void StartRequest(RequestKind kind, std::string subject, AnswerHandler handler)
{
    if (!handler)
        return;
    if (!ServicesAvailable())
    {
        Answer refused;
        refused.error = "The game services are not available.";
        handler(refused);
        return;
    }
    ServicesState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.pending.push_back(PendingEntry{kind, std::move(subject), std::move(handler)});
}

void ShowScreen(std::string screen)
{
    if (!ServicesAvailable())
        return;
    ServicesState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.screens.push_back(std::move(screen));
}

void SetSignedInPlayerForTesting(std::optional<LocalPlayer> player)
{
    ServicesState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.signedIn = std::move(player);
}

// Lists the requests in the order they were started and leaves them pending.
std::vector<PendingRequest> PendingRequestsForTesting()
{
    ServicesState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    std::vector<PendingRequest> requests;
    for (const PendingEntry& entry : state.pending)
        requests.push_back(PendingRequest{entry.kind, entry.subject});
    return requests;
}

// Answers the oldest request of the kind, whatever its subject; returns false if none is pending.
bool AnswerRequestForTesting(RequestKind kind, const Answer& answer)
{
    ServicesState& state = State();
    AnswerHandler handler;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        auto it = std::find_if(state.pending.begin(), state.pending.end(),
                               [kind](const PendingEntry& entry) { return entry.kind == kind; });
        if (it == state.pending.end())
            return false;
        // Copied, not moved, because the entry may stay in the list and need its handler again.
        handler = it->handler;
        // A sign-in that asks for its screen stays pending for its final answer, in its place.
        if (!(kind == RequestKind::kSignIn && answer.presentScreen && !answer.error))
            state.pending.erase(it);
    }
    // The lock is released by now, so the handler can start another request.
    handler(answer);
    return true;
}

std::vector<std::string> TakeShownScreensForTesting()
{
    ServicesState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return std::exchange(state.screens, {});
}

// Pending handlers are dropped without being called. Locals are destroyed in reverse order, so the
// lock declared after the list is released before the handlers are destroyed.
void ResetGameServicesForTesting()
{
    ServicesState& state = State();
    std::vector<PendingEntry> dropped;  // destroyed outside the lock
    std::lock_guard<std::mutex> lock(state.mutex);
    dropped.swap(state.pending);
    state.signedIn.reset();
    state.screens.clear();
}
}  // namespace social
