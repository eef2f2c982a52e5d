/*
 * Lets scripts open and poll the system keyboard by forwarding each operation to an engine
 * function found by its managed signature. The Open overloads all end in the longest one, which
 * allocates the object and runs Ctor; Ctor packs the options into a plain structure and hands it
 * to the engine. The other methods pass the object itself and keep no copy of the text or state,
 * so each read asks the engine again. The end of the code registers the classes, fields and
 * methods with the runtime.
 */
#include "Scripts/Engine/Input/TouchScreenKeyboard.h"

#include "Platform/Dorvan/InternalCall.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"

namespace VornaEngine
{
using dorvan::InternalCall;

void TouchScreenKeyboard::Ctor(dorvan::String* text, TouchScreenKeyboardType keyboardType, bool autocorrection,
                               bool multiline, bool secure, bool alert, dorvan::String* textPlaceholder)
{
    // The structure has no initialisers, so every field must be assigned here before its address
    // goes to the engine. It is a local and is valid only until Ctor returns.
    TouchScreenKeyboard_InternalConstructorHelperArguments arguments;
    arguments.keyboardType = uint32_t(keyboardType);
    // Each bool is widened to a full 32-bit 1 or 0. Open(text) alone therefore sends type 0,
    // autocorrection 1, and 0 for multiline, secure and alert.
    arguments.autocorrection = autocorrection ? 1u : 0u;
    arguments.multiline = multiline ? 1u : 0u;
    arguments.secure = secure ? 1u : 0u;
    arguments.alert = alert ? 1u : 0u;
    // The two strings travel as separate managed references beside the structure, which holds
    // numbers only.
    TouchScreenKeyboard_InternalConstructorHelper(this, &arguments, text, textPlaceholder);
}

void TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper(
    TouchScreenKeyboard* keyboard, TouchScreenKeyboard_InternalConstructorHelperArguments* arguments,
    dorvan::String* text, dorvan::String* textPlaceholder)
{
    // Built once, on the first call, and reused afterwards, as in the wrappers below. The string
    // must spell the engine's signature exactly, with managed type names and & for an argument
    // passed by address; a change to the parameters has to be made in both the template type and
    // the string.
    static InternalCall<void(TouchScreenKeyboard*, TouchScreenKeyboard_InternalConstructorHelperArguments*,
                             dorvan::String*, dorvan::String*)>
        s_Call("VornaEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper("
               "VornaEngine.TouchScreenKeyboard_InternalConstructorHelperArguments&,System.String,System.String)");
    s_Call(keyboard, arguments, text, textPlaceholder);
}

void TouchScreenKeyboard::Destroy()
{
    // Reached from Finalize when the object is collected. It passes the object rather than m_Ptr,
    // because the engine reads the request out of the object.
    static InternalCall<void(TouchScreenKeyboard*)> s_Call("VornaEngine.TouchScreenKeyboard::Destroy()");
    s_Call(this);
}

TouchScreenKeyboard* TouchScreenKeyboard::Open(dorvan::String* text)
{
    // Goes straight to the longest overload rather than through the middle ones, so a change to a
    // shared default must be made in each shorter overload.
    return Open(text, TouchScreenKeyboardType::Default, true, false, false, false, dorvan::NewStringUtf8(""));
}

TouchScreenKeyboard* TouchScreenKeyboard::Open(dorvan::String* text, TouchScreenKeyboardType keyboardType,
                                               bool autocorrection, bool multiline)
{
    return Open(text, keyboardType, autocorrection, multiline, false, false, dorvan::NewStringUtf8(""));
}

TouchScreenKeyboard* TouchScreenKeyboard::Open(dorvan::String* text, TouchScreenKeyboardType keyboardType,
                                               bool autocorrection, bool multiline, bool secure)
{
    return Open(text, keyboardType, autocorrection, multiline, secure, false, dorvan::NewStringUtf8(""));
}

TouchScreenKeyboard* TouchScreenKeyboard::Open(dorvan::String* text, TouchScreenKeyboardType keyboardType,
                                               bool autocorrection, bool multiline, bool secure, bool alert,
                                               dorvan::String* textPlaceholder)
{
    // Ctor is an ordinary method here and has to be called explicitly after New; the engine is
    // asked for a keyboard only at that point.
    TouchScreenKeyboard* keyboard = dorvan::New<TouchScreenKeyboard>();
    keyboard->Ctor(text, keyboardType, autocorrection, multiline, secure, alert, textPlaceholder);
    return keyboard;
}

dorvan::String* TouchScreenKeyboard::get_text()
{
    // An instance getter still takes one argument in the C++ type, the object, while the managed
    // signature shows empty parentheses.
    static InternalCall<dorvan::String*(TouchScreenKeyboard*)> s_Call("VornaEngine.TouchScreenKeyboard::get_text()");
    return s_Call(this);
}

void TouchScreenKeyboard::set_text(dorvan::String* text)
{
    static InternalCall<void(TouchScreenKeyboard*, dorvan::String*)> s_Call(
        "VornaEngine.TouchScreenKeyboard::set_text(System.String)");
    s_Call(this, text);
}

bool TouchScreenKeyboard::get_active()
{
    static InternalCall<bool(TouchScreenKeyboard*)> s_Call("VornaEngine.TouchScreenKeyboard::get_active()");
    return s_Call(this);
}

void TouchScreenKeyboard::set_active(bool active)
{
    // The flag is bool in the C++ type and System.Boolean in the signature; the object is again
    // left out of the string.
    static InternalCall<void(TouchScreenKeyboard*, bool)> s_Call(
        "VornaEngine.TouchScreenKeyboard::set_active(System.Boolean)");
    s_Call(this, active);
}

bool TouchScreenKeyboard::get_done()
{
    static InternalCall<bool(TouchScreenKeyboard*)> s_Call("VornaEngine.TouchScreenKeyboard::get_done()");
    return s_Call(this);
}

bool TouchScreenKeyboard::get_wasCanceled()
{
    static InternalCall<bool(TouchScreenKeyboard*)> s_Call("VornaEngine.TouchScreenKeyboard::get_wasCanceled()");
    return s_Call(this);
}

void TouchScreenKeyboard::set_hideInput(bool hide)
{
    // No object is passed, so the setting is not tied to one keyboard and can be made before any
    // is opened.
    static InternalCall<void(bool)> s_Call("VornaEngine.TouchScreenKeyboard::set_hideInput(System.Boolean)");
    s_Call(hide);
}

// Takes the platform as an argument so that get_isSupported can pass the current one and other
// values can be asked about as well. The listed cases share one answer, and a number not listed,
// negative ones included, gives false.
bool TouchScreenKeyboard::IsSupportedOn(int32_t platform)
{
    switch (platform)
    {
        case Application::kPlatformIPhonePlayer:
        case 11:
        case 21:
        case 22:
        case 23:
            return true;
        default:
            return false;
    }
}

DORVAN_DEFINE_VALUE_TYPE(TouchScreenKeyboard_InternalConstructorHelperArguments, "VornaEngine",
                         "TouchScreenKeyboard_InternalConstructorHelperArguments", kEngineAssemblyName)
{
    // The engine receives this structure by address, so the field order and 32-bit widths are part
    // of the contract with it.
    c.Field("keyboardType", &TouchScreenKeyboard_InternalConstructorHelperArguments::keyboardType);
    c.Field("autocorrection", &TouchScreenKeyboard_InternalConstructorHelperArguments::autocorrection);
    c.Field("multiline", &TouchScreenKeyboard_InternalConstructorHelperArguments::multiline);
    c.Field("secure", &TouchScreenKeyboard_InternalConstructorHelperArguments::secure);
    c.Field("alert", &TouchScreenKeyboard_InternalConstructorHelperArguments::alert);
}

DORVAN_DEFINE_CLASS(TouchScreenKeyboard, "VornaEngine", "TouchScreenKeyboard", kEngineAssemblyName, dorvan::Object)
{
    c.Field("m_Ptr", &TouchScreenKeyboard::m_Ptr, dorvan::kFieldPrivate);
    c.Method<&TouchScreenKeyboard::Ctor>(".ctor");
    // Ties the object's lifetime to the engine's request: the runtime runs Finalize, which calls
    // Destroy. Without this entry the request would not be released on collection.
    c.Finalizer<&TouchScreenKeyboard::Finalize>();
    // Open is overloaded, so its bare address is ambiguous and the cast picks one. The shortest
    // and the longest forms are registered, both under the same name and told apart by their
    // parameters.
    c.Method<static_cast<TouchScreenKeyboard* (*)(dorvan::String*)>(&TouchScreenKeyboard::Open)>("Open");
    c.Method<static_cast<TouchScreenKeyboard* (*)(dorvan::String*, TouchScreenKeyboardType, bool, bool, bool, bool,
                                                  dorvan::String*)>(&TouchScreenKeyboard::Open)>("Open");
    c.Method<&TouchScreenKeyboard::get_text>("get_text");
    c.Method<&TouchScreenKeyboard::set_text>("set_text");
    c.Method<&TouchScreenKeyboard::get_active>("get_active");
    c.Method<&TouchScreenKeyboard::set_active>("set_active");
    c.Method<&TouchScreenKeyboard::get_done>("get_done");
    c.Method<&TouchScreenKeyboard::get_wasCanceled>("get_wasCanceled");
    c.Method<&TouchScreenKeyboard::set_hideInput>("set_hideInput");
    c.Method<&TouchScreenKeyboard::get_isSupported>("get_isSupported");
}

void RegisterTouchScreenKeyboardClasses()
{
    // The enum is reached through ClassTraits because a C++ enum cannot carry a StaticClass member
    // of its own.
    dorvan::RegisterClasses({&TouchScreenKeyboard_InternalConstructorHelperArguments::StaticClass,
                             &TouchScreenKeyboard::StaticClass,
                             &dorvan::ClassTraits<TouchScreenKeyboardType>::StaticClass});
}
}  // namespace VornaEngine

// Stands outside the namespace, like the matching declaration in the header, so the names are
// written in full.
DORVAN_DEFINE_ENUM(VornaEngine::TouchScreenKeyboardType, "VornaEngine", "TouchScreenKeyboardType",
                   VornaEngine::kEngineAssemblyName)
{
    // These numbers must equal the C++ enum's values, since Ctor sends the raw value: NumberPad
    // reaches the engine as 4.
    c.Constant("Default", 0, dorvan::kFieldPublic);
    c.Constant("ASCIICapable", 1, dorvan::kFieldPublic);
    c.Constant("NumbersAndPunctuation", 2, dorvan::kFieldPublic);
    c.Constant("URL", 3, dorvan::kFieldPublic);
    c.Constant("NumberPad", 4, dorvan::kFieldPublic);
    c.Constant("PhonePad", 5, dorvan::kFieldPublic);
    c.Constant("NamePhonePad", 6, dorvan::kFieldPublic);
    c.Constant("EmailAddress", 7, dorvan::kFieldPublic);
}
