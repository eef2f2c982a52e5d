/*
 * Small helpers that the account screens call to reach widgets, bind clicks, format text and keep
 * credentials. Widget helpers raise through NullCheck when a component is absent, so a wrong path
 * shows up at lookup and not at a later use. Credentials are looked up in the credential store
 * first and in the player preferences second.
 */
#include "Scripts/Game/Accounts/ScreenParts.h"

#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Engine/Prefs/PlayerPrefs.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Game/Screens/MessagePopup.h"
#include "Scripts/Game/Screens/ScreenLookup.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "Scripts/Kit/Tween/UITween.h"
#include "Scripts/Kit/UI/UIInput.h"

#include <cmath>
#include <regex>

namespace FarmGame
{
Kiru::UIInput* InputAt(VornaEngine::GameObject* parent, const char* path)
{
    return dorvan::NullCheck(FindChild(parent, path)->GetComponent<Kiru::UIInput>());
}

Kiru::UILabel* LabelAt(VornaEngine::GameObject* parent, const char* path)
{
    return dorvan::NullCheck(FindChild(parent, path)->GetComponent<Kiru::UILabel>());
}

std::string InputText(Kiru::UIInput* input)
{
    return dorvan::ToUtf8(dorvan::NullCheck(input)->GetValue());
}

void ClearInput(Kiru::UIInput* input)
{
    dorvan::NullCheck(input)->SetValue(dorvan::NewString(u""));
}

void SetLabelText(Kiru::UILabel* label, const std::string& text)
{
    dorvan::NullCheck(label)->set_text(dorvan::NewStringUtf8(text));
}

void ReplayTween(VornaEngine::GameObject* object)
{
    Kiru::UITween* tween = dorvan::NullCheck(dorvan::NullCheck(object)->GetComponent<Kiru::UITween>());
    // The reset comes first, because a tween that has already run to its end would have nothing
    // left to play forward.
    tween->ResetToBeginning();
    tween->PlayForward();
}

void AddClick(VornaEngine::GameObject* button, Kiru::UIEventRelay::GameObjectHandler* handler)
{
    Kiru::UIEventRelay* relay = Kiru::UIEventRelay::Get(dorvan::NullCheck(button));
    // The combined list has to be written back to onClick; without that the new handler would be
    // lost.
    relay->onClick = dorvan::Combine(relay->onClick, handler);
}

void SetClick(VornaEngine::GameObject* button, Kiru::UIEventRelay::GameObjectHandler* handler)
{
    // Calling this repeatedly leaves one handler, where AddClick would collect them.
    Kiru::UIEventRelay::Get(dorvan::NullCheck(button))->onClick = handler;
}

void ShowMessage(const char* text)
{
    dorvan::NullCheck(MessagePopup::Instance)->ShowText(dorvan::NewStringUtf8(text));
}

std::string WholeSeconds(float seconds)
{
    const double whole = std::round(static_cast<double>(seconds));
    // The number format writes no sign on a zero.
    return whole == 0.0 ? std::string("0") : std::to_string(static_cast<long long>(whole));
}

bool LongEnough(const std::string& utf8, int32_t units)
{
    // The length is taken after conversion from UTF-8: an accented letter of two bytes counts as
    // one unit, an emoji of four bytes as two.
    return dorvan::NewStringUtf8(utf8)->Length() >= units;
}

bool IsPhoneNumber(const std::string& text)
{
    static const std::regex kPattern(Literals::kPhoneNumberPattern);
    // The search accepts a match anywhere in the text, so only anchors in the pattern can demand
    // that the whole text matches.
    return std::regex_search(text, kPattern);
}

std::string RememberedCredential(const char* key)
{
    dorvan::String* name = dorvan::NewStringUtf8(key);
    if (dorvan::String* secret = Kiru::KiruCredentials::GetSecret(name))
        return dorvan::ToUtf8(secret);
    // A key found in neither place gives an empty string, which callers cannot tell from a stored
    // empty value.
    if (!VornaEngine::PlayerPrefs::HasKey(name))
        return {};
    dorvan::String* old = VornaEngine::PlayerPrefs::GetString(name);
    // The old entry is deleted only after the store has accepted the value. If that fails it stays
    // in the preferences, and the next call tries the move again.
    if (Kiru::KiruCredentials::SetSecret(name, old))
    {
        VornaEngine::PlayerPrefs::DeleteKey(name);
    }
    return dorvan::ToUtf8(old);
}

void RememberCredential(const char* key, const std::string& value)
{
    // RememberedCredential asks the store first, so a value written here takes precedence over one
    // still in the preferences.
    Kiru::KiruCredentials::SetSecret(dorvan::NewStringUtf8(key), dorvan::NewStringUtf8(value));
}
}  // namespace FarmGame
