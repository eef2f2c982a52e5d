#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace host
{
struct DeviceProfile;
}

// One scripted tap of the headless player: a finger lands before frame `frame` (1 for the first) at
// (x, y) screen points, y from the top, and lifts `frames` frames later (before the next frame by default).
struct PlayerTap
{
    int frame = 0;
    float x = 0.0f;
    float y = 0.0f;
    int frames = 1;
    float moveX = 0.0f;  // screen points the held finger moves before each later frame
    float moveY = 0.0f;
};

// One scripted key press of the headless player: the key goes down before frame `frame` and up before
// the next. The key is one of "left", "right", "up", "down", "return" and "escape".
struct PlayerKey
{
    int frame = 0;
    std::string key;
};

// One scripted turn of the headless player's mouse wheel: the scroll delta is (0, dy) in frame `frame`
// and nothing again from the next; the pointer stays where the last touch left it.
struct PlayerWheel
{
    int frame = 0;
    float dy = 0.0f;
};

// Text typed on the headless player's keyboard before frame `frame`, as one piece of UTF-8.
struct PlayerTyping
{
    int frame = 0;
    std::string text;
};

// A frame written as a PNG file besides the last one ("--capture <frame>,<file>", repeated), so that one
// run can show several moments of a game.
struct PlayerCapture
{
    int frame = 0;
    std::string file;
};

// A wait of the headless player's script ("--wait <frame>,<text>", repeated, with --headless): scripted
// frame `frame` comes only once a log line has held `text` (at any time since the start); the frames
// played meanwhile move it and every later scripted frame (input, captures, the last frame) on.
struct PlayerWait
{
    int frame = 0;
    std::string text;
};

// One scripted turn of the headless player's device: before frame `frame` the device takes the interface
// orientation `orientation` (1 portrait, 2 portrait upside down, 3 landscape right, 4 landscape left), and
// the interface follows where the application allows it ("--rotate <frame>,<orientation>", with --headless;
// repeated, one turn each).
struct PlayerRotation
{
    int frame = 0;
    int orientation = 1;
};

// What the player's own options ask for. Unset values leave the host's defaults.
struct PlayerOptions
{
    bool help = false;
    bool headless = false;   // off-screen rendering, no window
    int frames = 0;          // the player quits after this many frames; 0 plays until it is closed
    std::optional<std::string> screenshot;   // PNG file the last of those frames is written to
    std::vector<PlayerCapture> captures;     // earlier frames written as PNG files, in command-line order
    std::vector<PlayerWait> waits;           // headless only
    std::optional<PlayerTap> tap;            // headless only
    std::optional<PlayerKey> key;            // headless only
    std::optional<PlayerWheel> wheel;        // headless only
    std::optional<PlayerTyping> typing;      // headless only
    // A repeated --tap or --type: the later taps (plain, each lifting before its next frame) and typings,
    // in command-line order, so that one run can fill a form and touch its buttons.
    std::vector<PlayerTap> laterTaps;        // headless only
    std::vector<PlayerTyping> laterTypings;  // headless only
    std::vector<PlayerRotation> rotations;   // headless only, in command-line order
    bool scriptedClock = false;  // headless only: frames one display refresh apart on a clock that never waits
    bool editInPlace = false;    // headless only: the UI library's input fields edit in place, without the on-screen keyboard
    int screenWidth = 0;         // headless only: with screenHeight, the device's screen in pixels at scale 1
    int screenHeight = 0;
    std::optional<std::string> container;
    std::optional<std::string> bundle;
    const host::DeviceProfile* device = nullptr;
    std::optional<std::string> photoLibrary;  // the picture the photo library and the camera hand over
};

// The value of an environment variable, or null when it is not set.
using EnvironmentLookup = std::function<const char*(const char* name)>;

// Reads the player's options: "--container <folder>", "--bundle <folder>", "--device <profile>",
// "--photo-library <file>",
// "--headless", "--frames <count>", "--screenshot <file>" (with --frames), "--capture <frame>,<file>" (repeated), "--wait <frame>,<text>" (repeated, with --headless), "--tap <frame>,<x>,<y>", "--hold <frames>" and "--move <dx>,<dy>" (with --headless), "--key <frame>,<key>",
// "--type <frame>,<text>" and "--wheel <frame>,<dy>" (with --headless), "--scripted-clock" and "--edit-in-place" (with --headless) and "--help"; the environment variables VORNA_CONTAINER, VORNA_BUNDLE, VORNA_DEVICE and VORNA_PHOTO_LIBRARY stand in for
// missing options. Arguments of the engine's form ("-name" and the values after it) are left to the
// engine. Answers false with a message for an unknown option, a stray argument, an option without its
// value (a value never starts with '-'), an empty folder or an unknown device profile. "--help"
// anywhere asks for the usage text and nothing else is checked.
bool ParsePlayerCommandLine(int argc, const char* const* argv, const EnvironmentLookup& environment,
                            PlayerOptions* options, std::string* error);

// The usage text for --help: the options and the device profiles.
std::string PlayerUsage();

// Makes the options current in the host (device profile, bundle, container, photo library) and makes the
// container's folders. False with a message when they cannot be made.
bool ApplyPlayerOptions(const PlayerOptions& options, std::string* error);
