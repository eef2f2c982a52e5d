#pragma once

// What the widgets that move one value along one axis of their rect (the slider, the scrollbar) do alike:
// reading and writing the axis' component, the arrows of that axis, and an orientation change carried
// into the rect's layout. Axis 0 is horizontal (x), 1 vertical (y).

#include "Scripts/Engine/Math/Vector.h"
#include "Scripts/UI/EventSystem/EventData.h"

#include <cstdint>
#include <optional>

namespace VornaEngine::UI
{
class Selectable;

inline float AlongAxis(Vector2 vector, int32_t axis)
{
    return axis == 0 ? vector.x : vector.y;
}

inline void SetAlongAxis(Vector2& vector, int32_t axis, float value)
{
    if (axis == 0)
        vector.x = value;
    else
        vector.y = value;
}

// The change an arrow makes to the value: the step, added for right and up and taken away for left and
// down (the other way round on a reversed axis), where the arrow runs along the widget's axis and the
// widget has no neighbour that way; none where the arrow is to move the selection instead.
std::optional<float> ArrowStepAlongAxis(Selectable& widget, MoveDir dir, bool horizontal, bool reversed, float step);

// After an orientation change, with the rect's layout following it: the layout's axes swapped when the
// axis changed, mirrored on the new axis when the direction did.
void CarryOrientationIntoLayout(Selectable& widget, bool axisChanged, bool reversedChanged, int32_t axis);
}  // namespace VornaEngine::UI
