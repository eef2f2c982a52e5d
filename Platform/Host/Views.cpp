/*
 * Keeps a tree of unowned views and finds positions and touch targets by walking it. Each link is
 * held twice, in the parent's subviews and the child's superview, so changes to the tree must keep
 * both in step. HitTest goes down to the front-most view under a point; TouchHandler climbs to one
 * that takes touches. The rest turns a window's root controller to match the process-wide device
 * orientation.
 */
#include "Platform/Host/Views.h"

#include <algorithm>

namespace host
{
View::~View()
{
    // The tree holds raw pointers, so a parent or child left linked would reach a destroyed view.
    RemoveFromSuperview();
    for (View* child : subviews)
    {
        if (child->superview == this)
            child->superview = nullptr;
    }
}

void View::AddSubview(View& view)
{
    // Refused for the view itself and for its own superviews: the link would close a loop, and the
    // walks up the tree would never end.
    if (&view == this || IsDescendantOf(view))
        return;
    view.RemoveFromSuperview();
    subviews.push_back(&view);
    view.superview = this;
}

void View::RemoveFromSuperview()
{
    if (superview == nullptr)
        return;
    std::erase(superview->subviews, this);
    superview = nullptr;
}

void View::BringSubviewToFront(View& view)
{
    const auto found = std::find(subviews.begin(), subviews.end(), &view);
    if (found == subviews.end())
        return;
    subviews.erase(found);
    subviews.push_back(&view);
}

bool View::IsDescendantOf(const View& ancestor) const
{
    for (const View* view = superview; view != nullptr; view = view->superview)
    {
        if (view == &ancestor)
            return true;
    }
    return false;
}

float View::ScreenX() const
{
    float x = 0.0f;
    for (const View* view = this; view != nullptr; view = view->superview)
        x += view->originX;
    return x;
}

float View::ScreenY() const
{
    float y = 0.0f;
    for (const View* view = this; view != nullptr; view = view->superview)
        y += view->originY;
    return y;
}

const View* View::HitTest(float x, float y) const
{
    if (hidden || x < 0.0f || y < 0.0f || x >= width || y >= height)
        return nullptr;
    // Later siblings lie in front, hence the reverse order. The point moves into the child's
    // coordinates: 50 across with a child at 30 becomes 20.
    for (auto child = subviews.rbegin(); child != subviews.rend(); ++child)
    {
        if (const View* hit = (*child)->HitTest(x - (*child)->originX, y - (*child)->originY))
            return hit;
    }
    return this;
}
} // namespace host

namespace host
{
const View* View::TouchHandler() const
{
    for (const View* view = this; view != nullptr; view = view->superview)
    {
        if (view->handlesTouches)
            return view;
    }
    return nullptr;
}

namespace
{
bool gViewAnimationsEnabled = true;
int gDeviceOrientation = 1;
int gRotationAttempts = 0;
}

void SetViewAnimationsEnabled(bool enabled)
{
    gViewAnimationsEnabled = enabled;
}

bool AreViewAnimationsEnabled()
{
    return gViewAnimationsEnabled;
}

int GetDeviceOrientation()
{
    return gDeviceOrientation;
}

void SetDeviceOrientation(int interfaceOrientation, Window& window, int applicationMask)
{
    if (interfaceOrientation < 1 || interfaceOrientation > 4)
        return;
    gDeviceOrientation = interfaceOrientation;
    RotateToDeviceOrientation(window, applicationMask);
}

bool RotateToDeviceOrientation(Window& window, int applicationMask)
{
    ++gRotationAttempts;
    ViewController* controller = window.rootViewController;
    const int orientation = gDeviceOrientation;
    if (controller == nullptr || controller->interfaceOrientation == orientation)
        return false;
    // Orientation 3 gives 1 << 3 = 8, which both masks must contain.
    const int bit = 1 << orientation;
    if ((controller->SupportedInterfaceOrientations() & applicationMask & bit) == 0)
        return false;
    if (controller->willRotate)
        controller->willRotate(orientation);
    // Changed between the two calls: willRotate still finds the old orientation on the controller,
    // didRotate the new one.
    controller->interfaceOrientation = orientation;
    if (controller->didRotate)
        controller->didRotate();
    return true;
}

int GetRotationAttemptCount()
{
    return gRotationAttempts;
}
} // namespace host
