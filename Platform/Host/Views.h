#pragma once

#include <functional>
#include <string>
#include <vector>

namespace host
{
struct ViewController;

// A rectangle of the window in a tree of views, back to front among siblings. The tree does not own its
// views: whoever makes a view keeps it, and a view leaves the tree when it is destroyed. Points; a
// view's origin is in its superview's coordinates, y from the top. Main thread.
struct View
{
    View() = default;
    View(float x, float y, float w, float h) : originX(x), originY(y), width(w), height(h) {}
    // A view stands at one place in one tree.
    View(const View&) = delete;
    View& operator=(const View&) = delete;
    ~View();

    float originX = 0.0f;
    float originY = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    // The 2 x 2 part of the view's transform (x' = a x + c y, y' = b x + d y): how its content turns.
    float transformA = 1.0f;
    float transformB = 0.0f;
    float transformC = 0.0f;
    float transformD = 1.0f;

    float contentScaleFactor = 1.0f;
    // Bit 2 flexible width, bit 16 flexible height (18 both): the view follows its superview's size.
    int autoresizingMask = 0;
    bool hidden = false;
    // The view takes the touches that land in it; a touch on a view that does not goes to the nearest
    // superview that does.
    bool handlesTouches = false;
    // What the view is, for logs and tests ("VornaView", "SplashScreen", ...).
    std::string kind;

    View* superview = nullptr;
    std::vector<View*> subviews;

    // Adds `view` in front of the other subviews, taking it from its old superview first.
    void AddSubview(View& view);
    void RemoveFromSuperview();
    void BringSubviewToFront(View& view);
    bool IsDescendantOf(const View& ancestor) const;

    // The view's top-left corner in screen points: its origin and those of all its superviews added up
    // (a window's origin is where it stands on the screen).
    float ScreenX() const;
    float ScreenY() const;
    // The front-most visible view under a point of this view's coordinates (this view when no subview
    // is); null when the point is outside or the view is hidden.
    const View* HitTest(float x, float y) const;
    // This view or the nearest superview that handles touches; null for none.
    const View* TouchHandler() const;
};

// The view controller a window shows: a view and the interface orientation it is laid out for (1
// portrait, 2 portrait upside down, 3 landscape right, 4 landscape left). What the platform asks of it
// when the device turns (RotateToDeviceOrientation): the orientations it supports as an interface
// mask (bit 1 << o for orientation o; portrait only when unset), and the news before and after.
struct ViewController
{
    std::string kind;
    View* view = nullptr;
    int interfaceOrientation = 1;

    std::function<int()> supportedInterfaceOrientations;
    std::function<void(int interfaceOrientation)> willRotate;
    std::function<void()> didRotate;

    int SupportedInterfaceOrientations() const
    {
        return supportedInterfaceOrientations ? supportedInterfaceOrientations() : 1 << 1;
    }
};

// The root of a tree: the window on a screen.
struct Window : View
{
    ViewController* rootViewController = nullptr;
    bool keyAndVisible = false;

    void MakeKeyAndVisible() { keyAndVisible = true; }
};
// Whether view changes animate (on for a new process). This host draws no animations; the switch is
// kept so that the shell's callers can be followed.
void SetViewAnimationsEnabled(bool enabled);
bool AreViewAnimationsEnabled();

// The device's physical orientation as an interface orientation (1-4; 1 at start). Hosts and tests
// turn the device; the window's root controller follows when both it and the application allow the new
// orientation. Main thread.
int GetDeviceOrientation();
void SetDeviceOrientation(int interfaceOrientation, Window& window, int applicationMask);
// The platform's re-evaluation: when the device orientation differs from that of the window's root
// controller and both the controller's mask and `applicationMask` contain it, the controller is told it
// will rotate, takes the orientation and is told it did. True when it rotated. Counted, for tests.
bool RotateToDeviceOrientation(Window& window, int applicationMask);
int GetRotationAttemptCount();
} // namespace host
