/*
 * Checks how reports about the window turn into calls on an application delegate. The first test
 * drives host::ApplicationLifeCycle directly, the second feeds it SDL events through
 * host::DispatchSdlEvent. Both compare the full list of recorded calls, so an extra, a missing or
 * a misplaced call fails alike.
 */
#include "Platform/Host/ApplicationLifeCycle.h"

#include "Platform/Host/SdlHost.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
using Calls = std::vector<std::string>;

// Notes every callback as one word in a single list, which keeps the order between different
// callbacks.
class RecordingDelegate : public host::ApplicationDelegate
{
public:
    Calls calls;
    void DidBecomeActive() override { calls.push_back("active"); }
    void WillResignActive() override { calls.push_back("resign"); }
    void DidEnterBackground() override { calls.push_back("background"); }
    void WillEnterForeground() override { calls.push_back("foreground"); }
    void DidReceiveMemoryWarning() override { calls.push_back("memory"); }
    void WillTerminate() override { calls.push_back("terminate"); }
};

TEST(ApplicationLifeCycle, ReportsArePassedOnInThePlatformsOrderAndOnlyOnce)
{
    using Step = std::function<void(host::ApplicationLifeCycle&)>;
    const Step activate = [](host::ApplicationLifeCycle& l) { l.Activate(); };
    const Step deactivate = [](host::ApplicationLifeCycle& l) { l.Deactivate(); };
    const Step background = [](host::ApplicationLifeCycle& l) { l.EnterBackground(); };
    const Step foreground = [](host::ApplicationLifeCycle& l) { l.EnterForeground(); };
    const Step terminate = [](host::ApplicationLifeCycle& l) { l.Terminate(); };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        Calls expected;
    };
    // The life cycle fills in the steps a report leaves out: going to the background while active
    // gives "resign" first, and activating from the background gives "foreground" first.
    // Terminating while active adds no "resign".
    const Case cases[] = {
        {"repeated activation", {activate, activate, deactivate, deactivate}, {"active", "resign"}},
        {"minimised while active", {activate, background}, {"active", "resign", "background"}},
        {"focus back from the background", {activate, background, activate},
         {"active", "resign", "background", "foreground", "active"}},
        {"restored, then focused", {activate, background, foreground, foreground, activate},
         {"active", "resign", "background", "foreground", "active"}},
        {"nothing after terminate", {activate, terminate, deactivate, activate, terminate}, {"active", "terminate"}},
        {"deactivate before any activation", {deactivate, foreground}, {}},
    };
    for (const Case& c : cases)
    {
        // New objects for each case, so no state carries over. The delegate is declared first and
        // so outlives the life cycle that was given it.
        RecordingDelegate delegate;
        host::ApplicationLifeCycle lifeCycle(delegate);
        for (const Step& step : c.steps)
            step(lifeCycle);
        EXPECT_EQ(delegate.calls, c.expected) << c.name;
    }
}

TEST(SdlHost, WindowEventsBecomeTheLifeCycle)
{
    auto windowEvent = [](Uint8 which) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = which;
        return event;
    };
    auto plainEvent = [](Uint32 type) {
        SDL_Event event{};
        event.type = type;
        return event;
    };
    // The move and the key press add no call to the list, yet dispatching them still answers true.
    const SDL_Event events[] = {
        windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), windowEvent(SDL_WINDOWEVENT_MOVED),
        windowEvent(SDL_WINDOWEVENT_FOCUS_LOST),   windowEvent(SDL_WINDOWEVENT_MINIMIZED),
        plainEvent(SDL_APP_LOWMEMORY),             windowEvent(SDL_WINDOWEVENT_RESTORED),
        windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), plainEvent(SDL_KEYDOWN),
    };
    RecordingDelegate delegate;
    host::ApplicationLifeCycle lifeCycle(delegate);
    for (const SDL_Event& event : events)
        EXPECT_TRUE(host::DispatchSdlEvent(event, lifeCycle));
    // Quitting is the one event here that answers false. It also adds the final "terminate",
    // straight after "active".
    EXPECT_FALSE(host::DispatchSdlEvent(plainEvent(SDL_QUIT), lifeCycle));

    EXPECT_EQ(delegate.calls,
              (Calls{"active", "resign", "background", "memory", "foreground", "active", "terminate"}));
}
} // namespace
