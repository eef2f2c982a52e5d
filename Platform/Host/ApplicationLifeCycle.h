#pragma once

namespace host
{
// The application's side of the platform's life cycle: what the host tells it, main thread only.
class ApplicationDelegate
{
public:
    virtual ~ApplicationDelegate() = default;
    virtual void DidBecomeActive() = 0;
    virtual void WillResignActive() = 0;
    virtual void DidEnterBackground() = 0;
    virtual void WillEnterForeground() = 0;
    virtual void DidReceiveMemoryWarning() = 0;
    virtual void WillTerminate() = 0;
};

// Posted on the default notification center, without user info, right after the delegate has been
// told, so that other code (render plug-ins) can follow the life cycle too.
extern const char* const kApplicationDidFinishLaunchingNotification;
extern const char* const kApplicationDidBecomeActiveNotification;
extern const char* const kApplicationWillResignActiveNotification;
extern const char* const kApplicationDidEnterBackgroundNotification;
extern const char* const kApplicationWillEnterForegroundNotification;
extern const char* const kApplicationWillTerminateNotification;

// Turns what a host sees (focus, visibility, quit) into the delegate's callbacks in the platform's
// order: an application resigns active before it goes to the background and comes to the foreground
// before it becomes active again; a repeated report is not passed on. The application starts in the
// foreground, not yet active.
class ApplicationLifeCycle
{
public:
    explicit ApplicationLifeCycle(ApplicationDelegate& delegate) : m_Delegate(delegate) {}

    // After the application's own launch.
    void FinishedLaunching();

    void Activate();
    void Deactivate();
    void EnterBackground();
    void EnterForeground();
    void MemoryWarning();
    // Once; later reports are ignored.
    void Terminate();

    bool IsActive() const { return m_Active; }
    bool IsInBackground() const { return m_InBackground; }
    bool IsTerminated() const { return m_Terminated; }

private:
    // The delegate first, then everyone else.
    void Tell(void (ApplicationDelegate::*callback)(), const char* notification);

    ApplicationDelegate& m_Delegate;
    bool m_Active = false;
    bool m_InBackground = false;
    bool m_Terminated = false;
};
} // namespace host
