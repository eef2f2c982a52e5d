/*
 * Passes SDL typing to the keyboard delegate while its editor is up, and leaves every other event
 * to the caller.
 */
#include "Classes/Vorna/SdlKeyboardInput.h"

#include "Classes/Vorna/Keyboard.h"

#include <SDL.h>

bool HandleSdlKeyboardEvent(const SDL_Event& event)
{
    if (!KeyboardDelegate::Exists() || !KeyboardDelegate::Instance().IsEditorUp())
        return false;
    KeyboardDelegate& keyboard = KeyboardDelegate::Instance();
    switch (event.type)
    {
        case SDL_TEXTINPUT:
            keyboard.TypeText(event.text.text);
            return true;
        case SDL_KEYDOWN:
            if (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER)
            {
                keyboard.PressReturn();
                return true;
            }
            if (event.key.keysym.sym == SDLK_ESCAPE)
            {
                keyboard.PressCancel();
                return true;
            }
            // Other key presses are declined here because SDL delivers the characters they produce
            // separately, as text input events.
            return false;
        default:
            return false;
    }
}
