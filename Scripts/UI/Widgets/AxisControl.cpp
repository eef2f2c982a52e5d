/*
 * Turns an arrow key into a value step or leaves it to move the selection, and carries an
 * orientation change into the rect.
 */
#include "Scripts/UI/Widgets/AxisControl.h"

#include "Scripts/Engine/UI/RectTransform.h"
#include "Scripts/UI/Widgets/Selectable.h"

namespace VornaEngine::UI
{
std::optional<float> ArrowStepAlongAxis(Selectable& widget, MoveDir dir, bool horizontal, bool reversed, float step)
{
    switch (dir)
    {
    case MoveDir::Left:
        // On a reversed axis left adds: a step of 0.1 gives 0.1, not -0.1.
        if (horizontal && widget.NeighbourLeft() == nullptr)
            return reversed ? step : -step;
        break;
    case MoveDir::Right:
        if (horizontal && widget.NeighbourRight() == nullptr)
            return reversed ? -step : step;
        break;
    case MoveDir::Up:
        if (!horizontal && widget.NeighbourUp() == nullptr)
            return reversed ? -step : step;
        break;
    case MoveDir::Down:
        if (!horizontal && widget.NeighbourDown() == nullptr)
            return reversed ? step : -step;
        break;
    default: break;
    }
    // Reached by an arrow across the axis, or one with a neighbour to go to.
    return std::nullopt;
}

void CarryOrientationIntoLayout(Selectable& widget, bool axisChanged, bool reversedChanged, int32_t axis)
{
    auto* rect = dorvan::As<RectTransform>(widget.Component::GetTransform());
    // Swapped before mirroring, since axis is the one that holds after the change.
    if (axisChanged)
        RectTransformUtility::SwapLayoutAxes(rect, true, true);
    if (reversedChanged)
        RectTransformUtility::MirrorLayoutOnAxis(rect, axis, true, true);
}
}  // namespace VornaEngine::UI
