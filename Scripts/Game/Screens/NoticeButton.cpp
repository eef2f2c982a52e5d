/*
 * Passes one fixed text to MessagePopup::ShowText, so the scene needs a popup whose Awake has
 * already run; without one the null check raises.
 */
#include "Scripts/Game/Screens/NoticeButton.h"

#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Game/Screens/MessagePopup.h"

namespace FarmGame
{
void NoticeButton::ShowNotice()
{
    dorvan::NullCheck(MessagePopup::Instance)->ShowText(dorvan::NewStringUtf8(Literals::kNoticeText));
}

DORVAN_DEFINE_CLASS(NoticeButton, "", "NoticeButton", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&NoticeButton::Ctor>();
    c.Method<&NoticeButton::ShowNotice>("ShowNotice");
}
}  // namespace FarmGame
