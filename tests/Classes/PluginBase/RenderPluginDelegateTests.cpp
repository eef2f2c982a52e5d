/*
 * Drives a delegate that fans events out to a list of delegates, and the observers for the main
 * view's appearance, by calling them directly and by posting to the default notification center.
 * The listeners append one string per event to a log shared by reference, so a single comparison
 * checks which events arrived, to whom and in what order. The log is declared before the listeners
 * because their callbacks write to it for as long as they live.
 */
#include "Classes/PluginBase/RenderPluginDelegate.h"

#include "Classes/Vorna/DisplaySurface.h"
#include "Platform/Host/ApplicationLifeCycle.h"
#include "Platform/Host/NotificationCenter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using Events = std::vector<std::string>;

// Implements only the frame event and follows only activation, writing what it hears to a shared log.
class FrameListener : public RenderPluginDelegate
{
public:
    FrameListener(Events& log, std::string name) : m_Log(log), m_Name(std::move(name)) {}
    void OnFrameResolved() override { m_Log.push_back(m_Name + ".OnFrameResolved"); }

protected:
    LifeCycleListener LifeCycleCallbacks() override
    {
        LifeCycleListener listener;
        // The callback holds the raw this pointer, so it must not run after the listener is
        // destroyed; the posting at the end of the first test checks that.
        listener.didBecomeActive = [this] { m_Log.push_back(m_Name + ".didBecomeActive"); };
        return listener;
    }

private:
    Events& m_Log;
    std::string m_Name;
};

// Implements the surface events only.
class SurfaceListener : public RenderPluginDelegate
{
public:
    SurfaceListener(Events& log) : m_Log(log) {}
    void OnBeforeMainDisplaySurfaceRecreate(const RenderingSurfaceParams* params) override
    {
        // The sample count goes into the entry to prove that the caller's params reach the
        // element: 4 gives "surface.OnBefore(4)".
        m_Log.push_back("surface.OnBefore(" + std::to_string(params->msaaSampleCount) + ")");
    }
    void OnAfterMainDisplaySurfaceRecreate() override { m_Log.push_back("surface.OnAfter"); }
    void OnOrientationChange(int orientation) override
    {
        m_Log.push_back("surface.OnOrientationChange(" + std::to_string(orientation) + ")");
    }

private:
    Events& m_Log;
};

TEST(RenderPluginDelegate, ArrayDelegateSendsEachElementTheEventsItImplementsInOrder)
{
    Events log;
    auto first = std::make_shared<FrameListener>(log, "first");
    auto surface = std::make_shared<SurfaceListener>(log);
    auto second = std::make_shared<FrameListener>(log, "second");
    auto owned = std::make_unique<RenderPluginArrayDelegate>(
        std::vector<std::shared_ptr<RenderPluginDelegate>>{first, surface, second});
    RenderPluginArrayDelegate& array = *owned;

    VornaDisplaySurfaceBase mainSurface;
    array.MainDisplayInited(&mainSurface);
    EXPECT_EQ(array.GetMainDisplaySurface(), &mainSurface);
    EXPECT_EQ(first->GetMainDisplaySurface(), &mainSurface);
    EXPECT_EQ(surface->GetMainDisplaySurface(), &mainSurface);

    RenderingSurfaceParams params;
    params.msaaSampleCount = 4;
    array.OnBeforeMainDisplaySurfaceRecreate(&params);
    array.OnAfterMainDisplaySurfaceRecreate();
    array.OnOrientationChange(3);
    array.OnFrameResolved();
    // Neither listener class overrides this event, so it must pass through the array without
    // adding an entry.
    array.OnDidReceiveMemoryWarning();
    host::DefaultNotificationCenter().Post(host::kApplicationDidBecomeActiveNotification);
    // The frame listeners leave the callback for this notification unset, so it adds nothing to
    // the log either.
    host::DefaultNotificationCenter().Post(host::kApplicationWillResignActiveNotification);
    EXPECT_EQ(log, (Events{"surface.OnBefore(4)", "surface.OnAfter", "surface.OnOrientationChange(3)",
                           "first.OnFrameResolved", "second.OnFrameResolved", "first.didBecomeActive",
                           "second.didBecomeActive"}));

    // A delegate that is gone hears nothing more.
    log.clear();
    // The array was built from shared pointers, so the local handles are dropped first and the
    // array after them; no owner of the two frame listeners is left when the notification is
    // posted.
    first.reset();
    second.reset();
    owned.reset();
    host::DefaultNotificationCenter().Post(host::kApplicationDidBecomeActiveNotification);
    EXPECT_TRUE(log.empty());
}

TEST(RenderPluginDelegate, MainViewAppearanceIsObservedForTheSetCallbacksUntilStopped)
{
    Events log;
    MainViewAppearanceListener listener;
    listener.viewDidAppear = [&] { log.push_back("didAppear"); };
    listener.viewWillDisappear = [&] { log.push_back("willDisappear"); };
    const auto observers = ObserveMainViewAppearance(listener);
    EXPECT_EQ(observers.size(), 2u);
    // Four notifications are posted against two set callbacks, so two leave no trace.
    for (const char* name : {kVornaMainViewWillAppear, kVornaMainViewDidAppear, kVornaMainViewWillDisappear,
                             kVornaMainViewDidDisappear})
        host::DefaultNotificationCenter().Post(name);
    EXPECT_EQ(log, (Events{"didAppear", "willDisappear"}));
    EXPECT_STREQ(kVornaMainViewDidAppear, "kVornaMainViewDidAppear");

    StopObservingMainViewAppearance(observers);
    host::DefaultNotificationCenter().Post(kVornaMainViewDidAppear);
    // The size is still 2 because the posting after the stop added no third entry.
    EXPECT_EQ(log.size(), 2u);
}
}
