#pragma once

namespace host
{
struct DeviceProfile;
}

// The root view controller around the main view, chosen by the orientation that the engine requests:
// one controller per fixed orientation, or an auto-rotating one whose answers follow the engine's
// allowed orientations. Engine orientation codes: 1 portrait, 2 portrait upside down, 3 landscape
// left, 4 landscape right, 5 auto-rotation (a request only). Main thread.

enum class RootControllerKind
{
    kNone,
    kAutorotating,
    kPortraitOnly,
    kPortraitUpsideDownOnly,
    kLandscapeLeftOnly,
    kLandscapeRightOnly
};

// The interface-orientation mask a controller supports (portrait 2, upside down 4, landscape left 8,
// landscape right 16). The auto-rotating one answers from the requested orientation and, for
// auto-rotation, the engine's allowed orientations (bits 1, 2, 4, 8 for codes 1-4).
int SupportedInterfaceOrientations(RootControllerKind kind, int requestedOrientation, int allowedMask);

// Status-bar answers from the bundle's information dictionary, read at the first question and kept:
// hidden unless "UIStatusBarHidden" says otherwise; style 1 for the two black styles, else 0.
bool PrefersStatusBarHidden();
int PreferredStatusBarStyle();

// The main view's side of a rotation, as its controllers drive it.
class ViewHierarchy
{
public:
    static constexpr const char* kViewWillRotate = "kVornaViewWillRotate";
    static constexpr const char* kViewDidRotate = "kVornaViewDidRotate";

    explicit ViewHierarchy(const host::DeviceProfile& device);

    // Below system 8.0, or for auto-rotation, the auto-rotating controller; else the orientation's own.
    RootControllerKind CreateRootController(int requestedOrientation) const;
    // The orientation's own controller; kNone (reported) for a code outside 1-4, and below system 8.0.
    RootControllerKind CreateControllerForOrientation(int orientation) const;
    void CreateViewHierarchy(int requestedOrientation);

    // At the start of every repaint: applies what scripts requested.
    void CheckOrientationRequest(int requestedOrientation);
    // Forces the content and the interface into `orientation`.
    void OrientVorna(int orientation);

    // The platform's rotation callbacks.
    void WillRotateToInterfaceOrientation(int interfaceOrientation);
    void DidRotateFromInterfaceOrientation();

    RootControllerKind GetRootController() const { return m_Root; }
    int GetContentOrientation() const { return m_ContentOrientation; }
    int GetStatusBarOrientation() const { return m_StatusBarOrientation; }
    bool IsAutorotating() const { return m_Autorotating; }
    // How many times the root controller was replaced.
    int GetTransitionCount() const { return m_Transitions; }

private:
    void TransitionTo(RootControllerKind controller);
    void WillRotateTo(int orientation);
    void DidRotate();

    bool m_SystemBelow8;
    RootControllerKind m_Root = RootControllerKind::kNone;
    int m_ContentOrientation = 1;
    int m_StatusBarOrientation = 1;
    bool m_Autorotating = false;
    int m_Transitions = 0;
};
