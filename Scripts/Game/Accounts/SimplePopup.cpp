/*
 * Switches a popup on and off, where hiding it also leads on to the verification screen. Start
 * finds the root object that Show and Hide use, so it has to run before either.
 */
#include "Scripts/Game/Accounts/SimplePopup.h"

#include "Scripts/Game/Accounts/ScreenParts.h"
#include "Scripts/Game/Accounts/SmsVerifyPanel.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Game/Screens/ScreenLookup.h"

namespace FarmGame
{
SimplePopup* SimplePopup::Instance = nullptr;

void SimplePopup::Start()
{
    root = FindUnderUiRoot(Literals::kSimplePopupPath);
}

void SimplePopup::Show()
{
    dorvan::NullCheck(root)->SetActive(true);
}

void SimplePopup::Hide()
{
    // The verification screen is shown first, so if its panel is missing the popup stays open.
    dorvan::NullCheck(SmsVerifyPanel::Instance)->Show();
    dorvan::NullCheck(root)->SetActive(false);
}

DORVAN_DEFINE_CLASS(SimplePopup, "", "SimplePopup", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&SimplePopup::Ctor>();
    c.StaticField("Instance", &SimplePopup::Instance);
    c.Field("root", &SimplePopup::root);
    c.Method<&SimplePopup::Awake>("Awake");
    c.Method<&SimplePopup::Start>("Start");
    c.Method<&SimplePopup::Show>("Show");
    c.Method<&SimplePopup::Hide>("Hide");
}
}  // namespace FarmGame
