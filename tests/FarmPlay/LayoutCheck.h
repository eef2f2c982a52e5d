#pragma once

// The farm game's layout as a person sees it, read from the running game between frames: every visible
// widget of the interface and the field with its box on the screen (in pixels, y down), its text and
// the box of its printed text, whether it takes touches (a control: a box collider; an input or a
// button), its screen (the interface root's child it stands under, or the field) and its place in the
// drawing order; and the faults a person would see in it.

#include <string>
#include <vector>

namespace farmplay
{
struct ScreenBox
{
    double left = 0, top = 0, right = 0, bottom = 0;

    bool Overlaps(const ScreenBox& other, double margin) const;
    bool Contains(const ScreenBox& other, double margin) const;
    std::string Text() const;
};

struct WidgetBox
{
    enum class Kind
    {
        kSprite,
        kLabel,
        kTexture,
        kOther
    };
    // Names from the scene root down, '/' between them; the screen is the first name below the
    // interface root, or "Field" for the field's layer.
    std::string path;
    std::string screen;
    Kind kind = Kind::kOther;
    ScreenBox box;
    // Labels: the text and the box its printed characters take.
    std::string text;
    ScreenBox printed;
    // Sprites: the atlas sprite's name.
    std::string sprite;
    // Its own alpha after the panels' and parents', times the sprite's own opacity in the atlas.
    double opacity = 1;
    bool control = false;
    bool button = false;
    bool input = false;
    // An input's own text label.
    std::string inputLabel;
    // Drawn after every widget with a lower order (camera, render queue, depth).
    long long order = 0;
};

// The visible widgets now, in the frame of a screen of the size in pixels. Main thread, between frames.
std::vector<WidgetBox> WalkWidgets(int screenWidth, int screenHeight);

// What a person would see wrong: a control, a text or a window outside the screen; two texts or two
// controls of one screen on one another; a text outside its widget or its button; a button without a
// caption or a picture; an input without a label beside it; a screen drawn partly over another one's
// texts or controls without an opaque window between them; and anything drawn over the popup. One line
// each, naming the widgets.
std::vector<std::string> LayoutFaults(const std::vector<WidgetBox>& widgets, int screenWidth, int screenHeight);

// The frame written in the file against its reference picture, tests/FarmPlay/data/<folder>/<name>.png:
// empty when they differ visibly in at most 1% of their pixels, else what differs (this run's frame kept
// under the build folder to be looked at). With VORNA_WRITE_LAYOUT_PICTURES=1 the frame becomes the
// reference picture instead.
std::string DifferenceFromReference(const std::string& frame, const std::string& folder, const std::string& name);
// The part of the frame in the file that lies in the box, at half its size (each pixel the mean of four),
// written into the second file: a small picture of one screen for a reference. False when either file fails.
bool WriteHalfSizedPart(const std::string& frame, const ScreenBox& box, const std::string& part);
}  // namespace farmplay
