/*
 * Carries the scripts' reads and writes of the preference store to the engine, through calls bound
 * by their managed signature text. Writes have two layers: the TrySet methods report a refusal as
 * false, and SetInt, SetFloat and SetString call them and turn that false into a
 * PlayerPrefsException. Reads hand the caller's default down with the key, so the choice between
 * stored value and default is made on the engine side. The class definitions at the end register
 * the methods by name with the runtime.
 */
#include "Scripts/Engine/Prefs/PlayerPrefs.h"

#include "Platform/Dorvan/InternalCall.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"

namespace VornaEngine
{
using dorvan::InternalCall;

namespace
{
constexpr const char* kRefusedMessage = "Could not store the value in the player preferences.";

// Does not return, so the setters need no code after the call to stop a refused write from looking
// like a success.
[[noreturn]] void RaiseRefused()
{
    // Ctor is an ordinary method here, so it has to be called by hand, before the raise, for the
    // message to be set.
    PlayerPrefsException* exception = dorvan::New<PlayerPrefsException>();
    exception->Ctor(dorvan::NewStringUtf8(kRefusedMessage));
    dorvan::Raise(exception);
}
}  // namespace

void PlayerPrefsException::Ctor(dorvan::String* message)
{
    m_Message = message;
}

bool PlayerPrefs::TrySetInt(dorvan::String* key, int32_t value)
{
    // The static is built on the first call and reused afterwards. The compiler cannot check the
    // signature text against the C++ types beside it, so the two have to be changed together.
    static InternalCall<int32_t(dorvan::String*, int32_t)> s_Call(
        "VornaEngine.PlayerPrefs::TrySetInt(System.String,System.Int32)");
    return s_Call(key, value) != 0;
}

bool PlayerPrefs::TrySetFloat(dorvan::String* key, float value)
{
    static InternalCall<int32_t(dorvan::String*, float)> s_Call(
        "VornaEngine.PlayerPrefs::TrySetFloat(System.String,System.Single)");
    return s_Call(key, value) != 0;
}

bool PlayerPrefs::TrySetSetString(dorvan::String* key, dorvan::String* value)
{
    // The doubled "Set" is part of the bound name; correcting the spelling here alone would ask
    // for a different engine call.
    static InternalCall<int32_t(dorvan::String*, dorvan::String*)> s_Call(
        "VornaEngine.PlayerPrefs::TrySetSetString(System.String,System.String)");
    return s_Call(key, value) != 0;
}

void PlayerPrefs::SetInt(dorvan::String* key, int32_t value)
{
    if (!TrySetInt(key, value))
        RaiseRefused();
}

void PlayerPrefs::SetFloat(dorvan::String* key, float value)
{
    if (!TrySetFloat(key, value))
        RaiseRefused();
}

void PlayerPrefs::SetString(dorvan::String* key, dorvan::String* value)
{
    if (!TrySetSetString(key, value))
        RaiseRefused();
}

int32_t PlayerPrefs::GetInt(dorvan::String* key, int32_t defaultValue)
{
    static InternalCall<int32_t(dorvan::String*, int32_t)> s_Call(
        "VornaEngine.PlayerPrefs::GetInt(System.String,System.Int32)");
    return s_Call(key, defaultValue);
}

float PlayerPrefs::GetFloat(dorvan::String* key, float defaultValue)
{
    static InternalCall<float(dorvan::String*, float)> s_Call(
        "VornaEngine.PlayerPrefs::GetFloat(System.String,System.Single)");
    return s_Call(key, defaultValue);
}

dorvan::String* PlayerPrefs::GetString(dorvan::String* key, dorvan::String* defaultValue)
{
    static InternalCall<dorvan::String*(dorvan::String*, dorvan::String*)> s_Call(
        "VornaEngine.PlayerPrefs::GetString(System.String,System.String)");
    return s_Call(key, defaultValue);
}

dorvan::String* PlayerPrefs::GetString(dorvan::String* key)
{
    return GetString(key, dorvan::NewStringUtf8(""));
}

bool PlayerPrefs::HasKey(dorvan::String* key)
{
    static InternalCall<int32_t(dorvan::String*)> s_Call("VornaEngine.PlayerPrefs::HasKey(System.String)");
    return s_Call(key) != 0;
}

void PlayerPrefs::DeleteKey(dorvan::String* key)
{
    static InternalCall<void(dorvan::String*)> s_Call("VornaEngine.PlayerPrefs::DeleteKey(System.String)");
    s_Call(key);
}

DORVAN_DEFINE_CLASS(PlayerPrefsException, "VornaEngine", "PlayerPrefsException", kEngineAssemblyName,
                    dorvan::Exception)
{
    c.Method<&PlayerPrefsException::Ctor>(".ctor");
}

DORVAN_DEFINE_CLASS(PlayerPrefs, "VornaEngine", "PlayerPrefs", kEngineAssemblyName, dorvan::Object)
{
    c.Method<&PlayerPrefs::SetInt>("SetInt");
    c.Method<&PlayerPrefs::SetFloat>("SetFloat");
    c.Method<&PlayerPrefs::SetString>("SetString");
    c.Method<&PlayerPrefs::TrySetInt>("TrySetInt");
    c.Method<&PlayerPrefs::TrySetFloat>("TrySetFloat");
    c.Method<&PlayerPrefs::TrySetSetString>("TrySetSetString");
    // GetInt, GetFloat and GetString are overloaded, so each cast picks the one meant. Both
    // overloads share a registered name and differ only in their parameters.
    c.Method<static_cast<int32_t (*)(dorvan::String*, int32_t)>(&PlayerPrefs::GetInt)>("GetInt");
    c.Method<static_cast<int32_t (*)(dorvan::String*)>(&PlayerPrefs::GetInt)>("GetInt");
    c.Method<static_cast<float (*)(dorvan::String*, float)>(&PlayerPrefs::GetFloat)>("GetFloat");
    c.Method<static_cast<float (*)(dorvan::String*)>(&PlayerPrefs::GetFloat)>("GetFloat");
    c.Method<static_cast<dorvan::String* (*)(dorvan::String*, dorvan::String*)>(&PlayerPrefs::GetString)>(
        "GetString");
    c.Method<static_cast<dorvan::String* (*)(dorvan::String*)>(&PlayerPrefs::GetString)>("GetString");
    c.Method<&PlayerPrefs::HasKey>("HasKey");
    c.Method<&PlayerPrefs::DeleteKey>("DeleteKey");
}
}  // namespace VornaEngine
