#pragma once

#include "Classes/Vorna/LifeCycleListener.h"
#include "Platform/Host/NotificationCenter.h"

#include <functional>
#include <memory>
#include <vector>

struct RenderingSurfaceParams;
struct VornaDisplaySurfaceBase;

// What a native plug-in hears of the shell's rendering. The application controller keeps at most one
// render delegate and sends it these events; every event but MainDisplayInited does nothing unless
// overridden. Main thread.
class RenderPluginDelegate
{
public:
    virtual ~RenderPluginDelegate();
    RenderPluginDelegate() = default;
    RenderPluginDelegate(const RenderPluginDelegate&) = delete;
    RenderPluginDelegate& operator=(const RenderPluginDelegate&) = delete;

    // Once, after graphics start, with the main display's surface: keeps it and starts following the
    // life cycle with the callbacks of LifeCycleCallbacks. Overrides call it.
    virtual void MainDisplayInited(VornaDisplaySurfaceBase* surface);
    // Around the main view's recreation of the main display surface, with the parameters it uses.
    virtual void OnBeforeMainDisplaySurfaceRecreate(const RenderingSurfaceParams*) {}
    virtual void OnAfterMainDisplaySurfaceRecreate() {}
    // The view's content orientation changed (orientation codes 1-4).
    virtual void OnOrientationChange(int) {}
    // At present time, once the frame is in its final colour buffer and any screenshot is taken.
    virtual void OnFrameResolved() {}
    virtual void OnDidBecomeActive() {}
    virtual void OnWillResignActive() {}
    virtual void OnDidReceiveMemoryWarning() {}
    virtual void OnWillTerminate() {}

    VornaDisplaySurfaceBase* GetMainDisplaySurface() const { return m_MainDisplaySurface; }

protected:
    // The life-cycle notifications this delegate follows once the main display exists; none here.
    virtual LifeCycleListener LifeCycleCallbacks() { return LifeCycleListener(); }

private:
    VornaDisplaySurfaceBase* m_MainDisplaySurface = nullptr;
    std::vector<host::NotificationCenter::ObserverID> m_LifeCycleObservers;
};

// Fans every event out to its delegates, in order.
class RenderPluginArrayDelegate : public RenderPluginDelegate
{
public:
    explicit RenderPluginArrayDelegate(std::vector<std::shared_ptr<RenderPluginDelegate>> delegates)
        : m_Delegates(std::move(delegates))
    {
    }

    const std::vector<std::shared_ptr<RenderPluginDelegate>>& GetDelegates() const { return m_Delegates; }

    void MainDisplayInited(VornaDisplaySurfaceBase* surface) override;
    void OnBeforeMainDisplaySurfaceRecreate(const RenderingSurfaceParams* params) override;
    void OnAfterMainDisplaySurfaceRecreate() override;
    void OnOrientationChange(int orientation) override;
    void OnFrameResolved() override;
    void OnDidBecomeActive() override;
    void OnWillResignActive() override;
    void OnDidReceiveMemoryWarning() override;
    void OnWillTerminate() override;

private:
    void ForEach(const std::function<void(RenderPluginDelegate&)>& call);

    std::vector<std::shared_ptr<RenderPluginDelegate>> m_Delegates;
};

// The main view's appearance, posted by the shell's view controllers around it.
extern const char* const kVornaMainViewDidDisappear;
extern const char* const kVornaMainViewWillDisappear;
extern const char* const kVornaMainViewDidAppear;
extern const char* const kVornaMainViewWillAppear;

// The callbacks an object wants of the main view's appearance; unset ones are not observed.
struct MainViewAppearanceListener
{
    std::function<void()> viewDidDisappear;
    std::function<void()> viewWillDisappear;
    std::function<void()> viewDidAppear;
    std::function<void()> viewWillAppear;
};

// Observes the appearance notifications on the default notification center for the set callbacks;
// answers the observers for StopObservingMainViewAppearance.
std::vector<host::NotificationCenter::ObserverID> ObserveMainViewAppearance(const MainViewAppearanceListener& listener);
void StopObservingMainViewAppearance(const std::vector<host::NotificationCenter::ObserverID>& observers);
