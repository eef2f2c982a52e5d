#pragma once

// Shows the localised text of a key on the widget of its object, and again after every language change
// ("OnLocalize", broadcast by Localization): a label's text (or the placeholder of the input field the
// label serves), or an atlas sprite's name (and the normal sprite of a button tinting that sprite).

#include "Scripts/Engine/Objects/GameObject.h"

namespace Kiru
{
class UILocalizedText : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UILocalizedText)
public:
    dorvan::String* key;
    bool started;

    void Ctor() {}

    void SetLocalizedValue(dorvan::String* value);
    void OnLocalize();
    void OnEnable();
    void Start();
};
}  // namespace Kiru
