#pragma once

// Orientation conversions shared by the shell's views and view controllers. Engine screen orientation
// codes and interface orientation values coincide: 1 portrait, 2 portrait upside down, 3 landscape
// left (interface: landscape right), 4 landscape right (interface: landscape left).

// The 2 x 2 part of an affine view transform: x' = a x + c y, y' = b x + d y.
struct ViewTransform
{
    float a = 1.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 1.0f;

    // This transform, then `next`.
    ViewTransform Then(const ViewTransform& next) const;
    ViewTransform Inverted() const;
};

// 1-4 as they are, anything else 1; the mask is 1, 2, 4 or 8.
int InterfaceOrientationToScreen(int interfaceOrientation, int* mask);
int ScreenOrientationToInterface(int screenOrientation);
// Identity for 1 (and unknown codes), a half turn for 2, a quarter turn for 3, minus a quarter for 4.
ViewTransform RotationForOrientation(int screenOrientation);
ViewTransform RotationBetweenOrientations(int from, int to);

// A view's transform and bounds size (points).
struct OrientedView
{
    ViewTransform transform;
    float width = 0.0f;
    float height = 0.0f;
};
// Turns the view to show the content in `screenOrientation` under a controller in
// `controllerOrientation` (taken as 1 outside 1-4); the bounds follow the turn.
void ApplyOrientationToView(int controllerOrientation, OrientedView& view, int screenOrientation);
