/*
 * Looks up a localisation key and writes the result to the widget on the same object. Start and
 * OnEnable both lead to OnLocalize, which fetches the string and passes it to SetLocalizedValue,
 * where the widget's type decides what changes. The started flag holds back the OnEnable that
 * comes before Start, so the first lookup happens in Start.
 */
#include "Scripts/Kit/UI/UILocalizedText.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/Kit/Elements/UIElement.h"
#include "Scripts/Kit/Events/InputFieldLink.h"
#include "Scripts/Kit/Interaction/UIButton.h"
#include "Scripts/Kit/KitAssembly.h"
#include "Scripts/Kit/Text/Localization.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "Scripts/Kit/Tools/KiruTools.h"
#include "Scripts/Kit/UI/UISpriteWidget.h"

namespace Kiru
{
void UILocalizedText::SetLocalizedValue(dorvan::String* value)
{
    if (dorvan::IsNullOrEmpty(value))
        return;
    UIElement* widget = GetGameObject()->GetComponent<UIElement>();
    if (UILabel* label = dorvan::As<UILabel>(widget); VornaEngine::Object::IsAlive(label))
    {
        // The label of an input field shows the field's placeholder; what was typed stays.
        VornaEngine::Behaviour* input = InputFieldLink::Find(label->GetGameObject(), true);
        if (input != nullptr && InputFieldLink::Label(input) == label)
            InputFieldLink::SetPlaceholder(input, value);
        else
            label->set_text(value);
        return;
    }
    if (UISpriteWidget* sprite = dorvan::As<UISpriteWidget>(widget); VornaEngine::Object::IsAlive(sprite))
    {
        // Only a button whose tweenTarget is this sprite's own object takes the new name; a sprite
        // that merely sits below a button leaves the button's normal sprite alone.
        UIButton* button = KiruTools::FindInParents<UIButton>(sprite->GetGameObject());
        if (VornaEngine::Object::IsAlive(button) && button->tweenTarget == sprite->GetGameObject())
            button->SetNormalSprite(value);
        sprite->SetSpriteName(value);
        sprite->MakePixelPerfect();
    }
}

void UILocalizedText::OnLocalize()
{
    // Without a key, the label's current text becomes the key and is kept, so a later language
    // change looks up the original key and not the text already translated.
    if (dorvan::IsNullOrEmpty(key))
    {
        UILabel* label = GetGameObject()->GetComponent<UILabel>();
        if (VornaEngine::Object::IsAlive(label))
            key = label->get_text();
    }
    if (!dorvan::IsNullOrEmpty(key))
        SetLocalizedValue(Localization::Get(key));
}

void UILocalizedText::OnEnable()
{
    // Re-enabling looks the key up again, which catches a language change made while the component
    // was off.
    if (started)
        OnLocalize();
}

void UILocalizedText::Start()
{
    started = true;
    OnLocalize();
}

DORVAN_DEFINE_CLASS(UILocalizedText, "", "UILocalizedText", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    VornaEngine::RequiresComponentAttribute::Declare(c.GetClass(), {UIElement::StaticClass()});
    c.Field("key", &UILocalizedText::key);
    c.Field("started", &UILocalizedText::started, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Constructor<&UILocalizedText::Ctor>();
    c.Method<&UILocalizedText::SetLocalizedValue>("set_localizedValue");
    c.Method<&UILocalizedText::OnLocalize>("OnLocalize");
    c.Method<&UILocalizedText::OnEnable>("OnEnable", dorvan::kMethodPrivate);
    c.Method<&UILocalizedText::Start>("Start", dorvan::kMethodPrivate);
}
}  // namespace Kiru
