/*
 * Supplies the base behaviour of a render delegate, a delegate that forwards to others, and the
 * helpers that observe the main view's appearance. MainDisplayInited has to come first: it stores
 * the surface and registers the life-cycle observers, whose ids the destructor later uses to
 * unregister them. The array delegate runs each event through ForEach, so its delegates hear it
 * one after another on the calling thread.
 */
#include "Classes/PluginBase/RenderPluginDelegate.h"

const char* const kVornaMainViewDidDisappear = "kVornaMainViewDidDisappear";
const char* const kVornaMainViewWillDisappear = "kVornaMainViewWillDisappear";
const char* const kVornaMainViewDidAppear = "kVornaMainViewDidAppear";
const char* const kVornaMainViewWillAppear = "kVornaMainViewWillAppear";

RenderPluginDelegate::~RenderPluginDelegate()
{
    // Observers left in the center could call back into a destroyed delegate, so they go with it.
    // Before MainDisplayInited the list is empty and nothing happens.
    for (host::NotificationCenter::ObserverID observer : m_LifeCycleObservers)
        host::DefaultNotificationCenter().RemoveObserver(observer);
}

void RenderPluginDelegate::MainDisplayInited(VornaDisplaySurfaceBase* surface)
{
    m_MainDisplaySurface = surface;
    // LifeCycleCallbacks is virtual and is asked here, not in the constructor, where a derived
    // class's override would not be reached yet.
    const std::vector<host::NotificationCenter::ObserverID> observers = RegisterLifeCycleListener(LifeCycleCallbacks());
    // Appended and not assigned, so ids from an earlier call are kept for the destructor to
    // remove.
    m_LifeCycleObservers.insert(m_LifeCycleObservers.end(), observers.begin(), observers.end());
}

void RenderPluginArrayDelegate::ForEach(const std::function<void(RenderPluginDelegate&)>& call)
{
    // Each pointer is dereferenced unchecked, so the list must not hold null.
    for (const std::shared_ptr<RenderPluginDelegate>& delegate : m_Delegates)
        call(*delegate);
}

void RenderPluginArrayDelegate::MainDisplayInited(VornaDisplaySurfaceBase* surface)
{
    // The base part runs first: GetMainDisplaySurface of the array already answers when the
    // delegates are told.
    RenderPluginDelegate::MainDisplayInited(surface);
    ForEach([surface](RenderPluginDelegate& delegate) { delegate.MainDisplayInited(surface); });
}

void RenderPluginArrayDelegate::OnBeforeMainDisplaySurfaceRecreate(const RenderingSurfaceParams* params)
{
    ForEach([params](RenderPluginDelegate& delegate) { delegate.OnBeforeMainDisplaySurfaceRecreate(params); });
}

void RenderPluginArrayDelegate::OnAfterMainDisplaySurfaceRecreate()
{
    ForEach([](RenderPluginDelegate& delegate) { delegate.OnAfterMainDisplaySurfaceRecreate(); });
}

void RenderPluginArrayDelegate::OnOrientationChange(int orientation)
{
    ForEach([orientation](RenderPluginDelegate& delegate) { delegate.OnOrientationChange(orientation); });
}

void RenderPluginArrayDelegate::OnFrameResolved()
{
    ForEach([](RenderPluginDelegate& delegate) { delegate.OnFrameResolved(); });
}

void RenderPluginArrayDelegate::OnDidBecomeActive()
{
    ForEach([](RenderPluginDelegate& delegate) { delegate.OnDidBecomeActive(); });
}

void RenderPluginArrayDelegate::OnWillResignActive()
{
    ForEach([](RenderPluginDelegate& delegate) { delegate.OnWillResignActive(); });
}

void RenderPluginArrayDelegate::OnDidReceiveMemoryWarning()
{
    ForEach([](RenderPluginDelegate& delegate) { delegate.OnDidReceiveMemoryWarning(); });
}

void RenderPluginArrayDelegate::OnWillTerminate()
{
    ForEach([](RenderPluginDelegate& delegate) { delegate.OnWillTerminate(); });
}

// The ids are not remembered here. The caller keeps them, or the callbacks stay registered.
std::vector<host::NotificationCenter::ObserverID> ObserveMainViewAppearance(const MainViewAppearanceListener& listener)
{
    return ObserveNotificationCallbacks({
        {listener.viewDidDisappear, kVornaMainViewDidDisappear},
        {listener.viewWillDisappear, kVornaMainViewWillDisappear},
        {listener.viewDidAppear, kVornaMainViewDidAppear},
        {listener.viewWillAppear, kVornaMainViewWillAppear},
    });
}

void StopObservingMainViewAppearance(const std::vector<host::NotificationCenter::ObserverID>& observers)
{
    for (host::NotificationCenter::ObserverID observer : observers)
        host::DefaultNotificationCenter().RemoveObserver(observer);
}
