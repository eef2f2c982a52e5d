#include "Classes/Vorna/ShellInput.h"

#include "Classes/Vorna/Keyboard.h"
#include "Classes/Vorna/PlatformInputStores.h"
#include "Classes/Vorna/VornaView.h"

#include <SDL.h>

#include <vector>

namespace
{
bool EditorUp()
{
    return KeyboardDelegate::Exists() && KeyboardDelegate::Instance().IsEditorUp();
}

// The keys that edit; the others are typed through the text events.
void TypeKey(KeyboardDelegate& keyboard, int32_t sdlKey)
{
    switch (sdlKey)
    {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            keyboard.PressReturn();
            break;
        case SDLK_ESCAPE:
            keyboard.PressCancel();
            break;
        case SDLK_BACKSPACE:
            keyboard.DeleteBackward();
            break;
        default:
            break;
    }
}

struct KeyRange
{
    int32_t firstSdlKey;
    int32_t lastSdlKey;
    int32_t firstKeyCode;
};

// Runs of SDL keys whose engine codes follow one another.
const KeyRange kKeyRanges[] = {
    {SDLK_KP_1, SDLK_KP_9, 257},
    {SDLK_UP, SDLK_UP, 273},
    {SDLK_DOWN, SDLK_DOWN, 274},
    {SDLK_RIGHT, SDLK_RIGHT, 275},
    {SDLK_LEFT, SDLK_LEFT, 276},
    {SDLK_INSERT, SDLK_INSERT, 277},
    {SDLK_HOME, SDLK_HOME, 278},
    {SDLK_END, SDLK_END, 279},
    {SDLK_PAGEUP, SDLK_PAGEUP, 280},
    {SDLK_PAGEDOWN, SDLK_PAGEDOWN, 281},
    {SDLK_F1, SDLK_F12, 282},
    {SDLK_F13, SDLK_F15, 294},
};

struct KeyPair
{
    int32_t sdlKey;
    int32_t keyCode;
};

const KeyPair kKeyPairs[] = {
    {SDLK_CLEAR, 12},         {SDLK_PAUSE, 19},        {SDLK_KP_0, 256},         {SDLK_KP_PERIOD, 266},
    {SDLK_KP_DIVIDE, 267},    {SDLK_KP_MULTIPLY, 268}, {SDLK_KP_MINUS, 269},     {SDLK_KP_PLUS, 270},
    {SDLK_KP_ENTER, 271},     {SDLK_KP_EQUALS, 272},   {SDLK_NUMLOCKCLEAR, 300}, {SDLK_CAPSLOCK, 301},
    {SDLK_SCROLLLOCK, 302},   {SDLK_RSHIFT, 303},      {SDLK_LSHIFT, 304},       {SDLK_RCTRL, 305},
    {SDLK_LCTRL, 306},        {SDLK_RALT, 307},        {SDLK_LALT, 308},         {SDLK_RGUI, 309},
    {SDLK_LGUI, 310},         {SDLK_MODE, 313},        {SDLK_HELP, 315},         {SDLK_PRINTSCREEN, 316},
    {SDLK_SYSREQ, 317},       {SDLK_MENU, 319},        {SDLK_POWER, 320},        {SDLK_UNDO, 322},
};
}

int32_t KeyCodeFromSdlKey(int32_t sdlKey)
{
    // Backspace, tab, return, escape, the printable characters and delete share their codes; letters
    // come in lower case from SDL.
    if (sdlKey == SDLK_BACKSPACE || sdlKey == SDLK_TAB || sdlKey == SDLK_RETURN || sdlKey == SDLK_ESCAPE ||
        sdlKey == SDLK_DELETE || (sdlKey >= SDLK_SPACE && sdlKey <= SDLK_z && !(sdlKey >= 'A' && sdlKey <= 'Z')))
        return sdlKey;
    for (const KeyRange& range : kKeyRanges)
    {
        if (sdlKey >= range.firstSdlKey && sdlKey <= range.lastSdlKey)
            return range.firstKeyCode + (sdlKey - range.firstSdlKey);
    }
    for (const KeyPair& pair : kKeyPairs)
    {
        if (pair.sdlKey == sdlKey)
            return pair.keyCode;
    }
    return 0;
}

// The main view's callback hears the touches whose handler it was when they landed: those that landed
// in it or in a subview that passes its touches on. The handler is not looked up again later: a touch
// that ends the edit takes the keyboard's editing views out of the tree, and its lift must still reach
// the game, or the button under it never sees its click.
void ShellInput::HandleTouches(std::span<const host::Touch* const> touches, std::span<const host::Touch* const> all)
{
    std::vector<const host::Touch*> mine;
    for (const host::Touch* touch : touches)
    {
        if (touch->phase == host::Touch::kBegan)
        {
            m_Taken.erase(touch);
            if (touch->view != nullptr && touch->view->TouchHandler() == &m_MainView)
                m_Taken.insert(touch);
        }
        if (m_Taken.count(touch) == 0)
            continue;
        mine.push_back(touch);
        if (touch->phase == host::Touch::kEnded || touch->phase == host::Touch::kCancelled)
            m_Taken.erase(touch);
    }
    if (!mine.empty())
        m_MainView.HandleTouches(mine, all);
}

void ShellInput::HandleKey(int32_t sdlKey, bool down)
{
    if (down && EditorUp())
    {
        TypeKey(KeyboardDelegate::Instance(), sdlKey);
        return;
    }
    const int32_t keyCode = KeyCodeFromSdlKey(sdlKey);
    if (keyCode != 0)
        SetKeyState(keyCode, down);
}

void ShellInput::HandleText(const std::string& utf8)
{
    if (EditorUp())
        KeyboardDelegate::Instance().TypeText(utf8);
}
