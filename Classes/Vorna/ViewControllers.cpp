#include "Classes/Vorna/ViewControllers.h"

#include "Classes/Vorna/Keyboard.h"
#include "Classes/Vorna/OrientationSupport.h"
#include "Platform/Host/AppContainer.h"
#include "Platform/Host/DeviceProfile.h"
#include "Platform/Host/NotificationCenter.h"
#include "Runtime/Core/Utilities/LogAssert.h"

namespace
{
const int kAutoRotation = 5;

// Interface masks of the engine codes 1-4.
int InterfaceMask(int orientation)
{
    switch (orientation)
    {
        case 2: return 4;
        case 3: return 8;
        case 4: return 16;
        default: return 2;
    }
}

struct StatusBarAnswers
{
    bool hidden = true;
    int style = 0;
};

const StatusBarAnswers& StatusBar()
{
    static const StatusBarAnswers answers = [] {
        StatusBarAnswers read;
        if (const auto hidden = host::GetInfoDictionaryString("UIStatusBarHidden"))
            read.hidden = *hidden != "NO" && *hidden != "false" && *hidden != "0";
        const auto style = host::GetInfoDictionaryString("UIStatusBarStyle");
        read.style = style == "UIStatusBarStyleBlackOpaque" || style == "UIStatusBarStyleBlackTranslucent" ? 1 : 0;
        return read;
    }();
    return answers;
}
}

int SupportedInterfaceOrientations(RootControllerKind kind, int requestedOrientation, int allowedMask)
{
    switch (kind)
    {
        case RootControllerKind::kPortraitOnly: return 2;
        case RootControllerKind::kPortraitUpsideDownOnly: return 4;
        case RootControllerKind::kLandscapeLeftOnly: return 8;
        case RootControllerKind::kLandscapeRightOnly: return 16;
        default: break;
    }
    if (requestedOrientation != kAutoRotation)
        return InterfaceMask(requestedOrientation);
    int mask = 0;
    for (int orientation = 1; orientation <= 4; ++orientation)
    {
        if ((allowedMask & (1 << (orientation - 1))) != 0)
            mask |= InterfaceMask(orientation);
    }
    return mask;
}

bool PrefersStatusBarHidden()
{
    return StatusBar().hidden;
}

int PreferredStatusBarStyle()
{
    return StatusBar().style;
}

ViewHierarchy::ViewHierarchy(const host::DeviceProfile& device)
    : m_SystemBelow8(host::CompareVersionStrings(device.systemVersion, "8.0") < 0)
{
}

RootControllerKind ViewHierarchy::CreateRootController(int requestedOrientation) const
{
    if (m_SystemBelow8 || requestedOrientation == kAutoRotation)
        return RootControllerKind::kAutorotating;
    return CreateControllerForOrientation(requestedOrientation);
}

RootControllerKind ViewHierarchy::CreateControllerForOrientation(int orientation) const
{
    if (m_SystemBelow8)
        return RootControllerKind::kNone;
    switch (orientation)
    {
        case 1: return RootControllerKind::kPortraitOnly;
        case 2: return RootControllerKind::kPortraitUpsideDownOnly;
        case 3: return RootControllerKind::kLandscapeLeftOnly;
        case 4: return RootControllerKind::kLandscapeRightOnly;
        default:
            ReportAssert("bad ScreenOrientation provided", __LINE__);
            return RootControllerKind::kNone;
    }
}

void ViewHierarchy::CreateViewHierarchy(int requestedOrientation)
{
    m_Root = CreateRootController(requestedOrientation);
}

void ViewHierarchy::TransitionTo(RootControllerKind controller)
{
    m_Root = controller;
    ++m_Transitions;
}

void ViewHierarchy::CheckOrientationRequest(int requestedOrientation)
{
    if (requestedOrientation == kAutoRotation)
    {
        if (!m_Autorotating)
            TransitionTo(CreateRootController(requestedOrientation));
        m_Autorotating = true;
        return;
    }
    if (requestedOrientation != m_ContentOrientation)
        OrientVorna(requestedOrientation);
    m_Autorotating = false;
}

void ViewHierarchy::OrientVorna(int orientation)
{
    KeyboardDelegate::StartReorientation();
    WillRotateTo(orientation);
    TransitionTo(CreateRootController(orientation));
    DidRotate();
    m_StatusBarOrientation = ScreenOrientationToInterface(orientation);
    KeyboardDelegate::FinishReorientation();
}

void ViewHierarchy::WillRotateToInterfaceOrientation(int interfaceOrientation)
{
    WillRotateTo(InterfaceOrientationToScreen(interfaceOrientation, nullptr));
    KeyboardDelegate::StartReorientation();
}

void ViewHierarchy::DidRotateFromInterfaceOrientation()
{
    DidRotate();
    KeyboardDelegate::FinishReorientation();
}

void ViewHierarchy::WillRotateTo(int orientation)
{
    m_ContentOrientation = orientation;
    host::DefaultNotificationCenter().Post(kViewWillRotate);
}

void ViewHierarchy::DidRotate()
{
    host::DefaultNotificationCenter().Post(kViewDidRotate);
}
