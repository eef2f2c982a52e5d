/*
 * On start, goes up to the parent, finds a label beneath it by a fixed name, keeps its text in
 * probedText and logs it after a prefix. The text is read once, so later changes to the label are
 * not followed.
 */
#include "Scripts/Game/Accounts/LabelProbe.h"

#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Game/Accounts/ScreenParts.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Kit/Text/UILabel.h"

#include <string>

namespace FarmGame
{
void LabelProbe::Start()
{
    // An object without a parent raises here.
    VornaEngine::Transform* parent = dorvan::NullCheck(GetTransform()->GetParent());
    probedText = LabelAt(parent->GetGameObject(), Literals::kProbeLabelName)->get_text();
    VornaEngine::Debug::Log(dorvan::NewStringUtf8(std::string(Literals::kProbeLogPrefix) + dorvan::ToUtf8(probedText)));
}

DORVAN_DEFINE_CLASS(LabelProbe, "", "LabelProbe", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&LabelProbe::Ctor>();
    c.Field("probedText", &LabelProbe::probedText);
    c.Method<&LabelProbe::Start>("Start");
}
}  // namespace FarmGame
