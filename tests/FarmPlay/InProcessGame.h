#pragma once

// The farm game's player loop in the test's own process, on the headless host: the application
// controller starts a farm bundle as the player program does, on the host's virtual clock, for one
// device profile turned to one orientation, and the test runs frames, touches, types and captures
// between them. The engine starts once in a process (its classes, managed runtime and graphics are set
// up for the process), so a process plays one game: a case that finds the engine already played runs
// itself again in a fresh process (RunAloneOrRerun).

#include "Classes/Vorna/PlayerCommandLine.h"
#include "tests/support/ConsoleCapture.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace farmplay
{
// Whether the current test may play here; otherwise it has run itself in a fresh process, checked that
// it passed there, and returns.
bool RunAloneOrRerun();

class InProcessGame
{
public:
    // The bundle played on the profile, its container in the folder; orientation 0 leaves the device
    // upright, 3 turns it to landscape before the first frame.
    InProcessGame(const std::string& bundle, const std::string& container, const std::string& profile,
                  int orientation);
    ~InProcessGame();
    InProcessGame(const InProcessGame&) = delete;
    InProcessGame& operator=(const InProcessGame&) = delete;

    // Empty when the application launched; what went wrong otherwise.
    const std::string& Failure() const { return m_Failure; }
    // The screen in pixels (after the turn).
    int Width() const { return m_Width; }
    int Height() const { return m_Height; }

    // One frame of the display link; Frames(n) runs n of them (fewer when the application ended).
    void Frame();
    void Frames(int count);
    // A finger lands at the pixel before a frame and lifts before the next.
    void TapPixel(double x, double y);
    void Type(const std::string& text);
    // A key (an SDL key code) goes down before a frame and up before the next.
    void PressKey(int32_t sdlKey);
    // Frames run until the text is in the log (the server's replies come in real time); false when it
    // did not come within a minute of real time.
    bool WaitFor(const std::string& text);
    // The same for a condition, checked between frames.
    bool WaitUntil(const std::function<bool()>& condition);
    // The frame after the request is written through the engine's capture; frames run until the writer
    // thread has made the file (at most 200), and then until it has finished writing it.
    void Capture(const std::string& file);
    bool Exited() const;
    const ConsoleCapture& Log() const;
    // The application ends as the platform ends it: the engine cleans up (captures are written by then)
    // and shuts down. The destructor does it when the test did not.
    void Terminate();

private:
    struct Parts;
    std::unique_ptr<Parts> m_Parts;
    std::string m_Failure;
    int m_Width = 0;
    int m_Height = 0;
};
}  // namespace farmplay
