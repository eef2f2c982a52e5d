#include "Platform/Host/Views.h"

#include <algorithm>

namespace host
{
View::~View()
{
    RemoveFromSuperview();
    for (View* child : subviews)
    {
        if (child->superview == this)
            child->superview = nullptr;
    }
}

void View::AddSubview(View& view)
{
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
} // namespace host
