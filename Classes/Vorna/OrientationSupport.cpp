/*
 * Converts between orientation codes and works out how a view must turn and resize to match one.
 * The functions keep no state; ApplyOrientationToView changes only the view it is given, building
 * its turn from the rotation and matrix functions above it.
 */
#include "Classes/Vorna/OrientationSupport.h"

#include <cmath>
#include <numbers>

namespace
{
bool IsKnownOrientation(int orientation)
{
    return orientation >= 1 && orientation <= 4;
}

ViewTransform Rotation(double angle)
{
    const float cosine = static_cast<float>(std::cos(angle));
    const float sine = static_cast<float>(std::sin(angle));
    return {cosine, sine, -sine, cosine};
}
}

ViewTransform ViewTransform::Then(const ViewTransform& next) const
{
    return {a * next.a + b * next.c, a * next.b + b * next.d, c * next.a + d * next.c, c * next.b + d * next.d};
}

ViewTransform ViewTransform::Inverted() const
{
    const float determinant = a * d - b * c;
    // A matrix without an inverse is returned unchanged. Rotations have determinant 1 and do not
    // get here.
    if (determinant == 0.0f)
        return *this;
    return {d / determinant, -b / determinant, -c / determinant, a / determinant};
}

int InterfaceOrientationToScreen(int interfaceOrientation, int* mask)
{
    const int screen = IsKnownOrientation(interfaceOrientation) ? interfaceOrientation : 1;
    if (mask != nullptr)
        *mask = 1 << (screen - 1);
    return screen;
}

int ScreenOrientationToInterface(int screenOrientation)
{
    return IsKnownOrientation(screenOrientation) ? screenOrientation : 1;
}

ViewTransform RotationForOrientation(int screenOrientation)
{
    switch (screenOrientation)
    {
        case 2: return Rotation(std::numbers::pi);
        case 3: return Rotation(std::numbers::pi / 2);
        case 4: return Rotation(-std::numbers::pi / 2);
        default: return ViewTransform();
    }
}

ViewTransform RotationBetweenOrientations(int from, int to)
{
    // Undoes the first turn, then makes the second: from 3 to 4 is minus a quarter and minus
    // another, a half turn.
    return RotationForOrientation(from).Inverted().Then(RotationForOrientation(to));
}

void ApplyOrientationToView(int controllerOrientation, OrientedView& view, int screenOrientation)
{
    const int from = IsKnownOrientation(controllerOrientation) ? controllerOrientation : 1;
    const ViewTransform next = RotationBetweenOrientations(from, screenOrientation);
    // Only the change from the old transform resizes the view, so applying the same orientation
    // twice keeps its size.
    const ViewTransform change = view.transform.Inverted().Then(next);
    const float width = view.width;
    const float height = view.height;
    view.transform = next;
    // A quarter turn has a and d near 0, b = 1 and c = -1, so 320 x 480 becomes 480 x 320; fabs
    // removes the sign.
    view.width = std::fabs(width * change.a + height * change.c);
    view.height = std::fabs(width * change.b + height * change.d);
}
