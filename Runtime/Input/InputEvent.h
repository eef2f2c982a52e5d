#pragma once

#include <cstdint>
#include <optional>
#include <string>

// One user-interface event (mouse button, move or drag, key, repaint) on its way from the platform
// layer to the GUI. Positions are GUI pixels with the origin at the top-left of the screen.
struct InputEvent
{
    enum Type : int64_t
    {
        kMouseDown = 0,
        kMouseUp = 1,
        kMouseMove = 2,
        kMouseDrag = 3,
        kRepaint = 7,
        kIgnore = 11,  // a fresh record; the GUI event queue refuses it
        kUsed = 12
    };

    int64_t type = kIgnore;
    float mousePositionX = 0.0f;
    float mousePositionY = 0.0f;
    float deltaX = 0.0f;
    float deltaY = 0.0f;
    int32_t button = 0;
    int32_t modifiers = 0;
    float pressure = 0.0f;
    int32_t clickCount = 0;
    uint16_t character = 0;  // one UTF-16 code unit
    uint16_t keyCode = 0;
    std::optional<std::string> commandName;  // each copy owns its own
};
