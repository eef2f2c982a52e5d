#pragma once

#include "Platform/Host/Touches.h"

#include <cstdint>
#include <set>
#include <string>

class VornaView;

// The engine key code of an SDL key code; 0 for a key that has none.
int32_t KeyCodeFromSdlKey(int32_t sdlKey);

// Where the host's input goes in the shell: touches that the main view handles to its touch callback
// (and from there to the touch table that each frame publishes), a finger staying with the main view
// from its landing to its lift even when the view it landed in leaves the tree meanwhile; keys and typed
// text to the on-screen keyboard's edit while its editor is up (Return finishes a single-line edit and
// starts a new line in a multi-line one, Escape cancels, Backspace deletes), and otherwise keys to the
// input manager's key states. A release always reaches the input manager, so a key pressed before an
// edit began does not stay held.
// Main thread.
class ShellInput : public host::InputSink
{
public:
    explicit ShellInput(VornaView& mainView) : m_MainView(mainView) {}

    void HandleTouches(std::span<const host::Touch* const> touches, std::span<const host::Touch* const> all) override;
    void HandleKey(int32_t sdlKey, bool down) override;
    void HandleText(const std::string& utf8) override;

private:
    VornaView& m_MainView;
    // The fingers down that the main view took when they landed.
    std::set<const host::Touch*> m_Taken;
};
