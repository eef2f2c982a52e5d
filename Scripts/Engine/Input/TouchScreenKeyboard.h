#pragma once

// The on-screen keyboard as scripts open and poll it. Each object owns one engine keyboard request,
// made when it is opened and released when the object is finalised; scripts get no callbacks, they read
// the text and the active, done and cancelled states each frame.

#include "Platform/Dorvan/Runtime.h"
#include "Scripts/Engine/Application/Application.h"

namespace VornaEngine
{
// The kinds of system keyboard; the engine maps each value onto the platform's keyboard of that kind.
enum class TouchScreenKeyboardType : int32_t
{
    Default = 0,
    ASCIICapable = 1,
    NumbersAndPunctuation = 2,
    URL = 3,
    NumberPad = 4,
    PhonePad = 5,
    NamePhonePad = 6,
    EmailAddress = 7,
};

// The open parameters as they cross to the engine by address: the type's value and four flags, each
// 1 or 0.
struct TouchScreenKeyboard_InternalConstructorHelperArguments
{
    DORVAN_CLASS(TouchScreenKeyboard_InternalConstructorHelperArguments)
public:
    uint32_t keyboardType;
    uint32_t autocorrection;
    uint32_t multiline;
    uint32_t secure;
    uint32_t alert;
};

class TouchScreenKeyboard : public dorvan::Object
{
    DORVAN_CLASS(TouchScreenKeyboard)
public:
    // The engine's keyboard request; the engine reads it as this object's first field.
    void* m_Ptr;

    // Opens the keyboard with the text; a null text or placeholder goes to the engine as it is.
    void Ctor(dorvan::String* text, TouchScreenKeyboardType keyboardType, bool autocorrection, bool multiline,
              bool secure, bool alert, dorvan::String* textPlaceholder);
    void Finalize() { Destroy(); }

    // A default keyboard with autocorrection and no other option, no placeholder.
    static TouchScreenKeyboard* Open(dorvan::String* text);
    static TouchScreenKeyboard* Open(dorvan::String* text, TouchScreenKeyboardType keyboardType, bool autocorrection,
                                     bool multiline);
    static TouchScreenKeyboard* Open(dorvan::String* text, TouchScreenKeyboardType keyboardType, bool autocorrection,
                                     bool multiline, bool secure);
    static TouchScreenKeyboard* Open(dorvan::String* text, TouchScreenKeyboardType keyboardType, bool autocorrection,
                                     bool multiline, bool secure, bool alert, dorvan::String* textPlaceholder);

    // The engine answers an empty text and false states for an object without a request.
    dorvan::String* get_text();
    void set_text(dorvan::String* text);
    bool get_active();
    // False closes the keyboard; true opens it again with this object's options and an empty text.
    void set_active(bool active);
    bool get_done();
    bool get_wasCanceled();
    // Hides the editing field that accompanies keyboards with a return key.
    static void set_hideInput(bool hide);
    // The platforms with an on-screen keyboard; this player's platform is one of them.
    static bool get_isSupported() { return IsSupportedOn(Application::GetPlatform()); }
    static bool IsSupportedOn(int32_t platform);

    static void TouchScreenKeyboard_InternalConstructorHelper(TouchScreenKeyboard* keyboard,
                                                              TouchScreenKeyboard_InternalConstructorHelperArguments* arguments,
                                                              dorvan::String* text, dorvan::String* textPlaceholder);
    void Destroy();
};

// Lists the classes above for the engine's assembly.
void RegisterTouchScreenKeyboardClasses();
}  // namespace VornaEngine

DORVAN_DECLARE_ENUM(VornaEngine::TouchScreenKeyboardType)
