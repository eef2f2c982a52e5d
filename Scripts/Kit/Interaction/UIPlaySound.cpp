/*
 * Plays one audio clip when the object gets the notification chosen by trigger. Each handler
 * compares its event with trigger and on a match calls Play, which hands the clip to the kit's
 * sound player. The hover, press, click and select handlers also ask GetCanPlay, while enabling
 * and disabling play without it. m_IsOver keeps the last hover or press state, so a repeated
 * notification doesn't play the sound twice.
 */
#include "Scripts/Kit/Interaction/UIPlaySound.h"

#include "Scripts/Kit/Input/UICamera.h"
#include "Scripts/Kit/Interaction/UIButton.h"
#include "Scripts/Kit/KitAssembly.h"
#include "Scripts/Kit/Tools/KiruTools.h"

namespace Kiru
{
void UIPlaySound::Ctor()
{
    VornaEngine::ScriptBehaviour::Ctor();
    volume = 1.0f;
    pitch = 1.0f;
}

bool UIPlaySound::GetCanPlay()
{
    if (!GetEnabled())
        return false;
    UIButton* button = GetComponent<UIButton>();
    // Without a live button the left side is already true, so a null button is not dereferenced.
    return !VornaEngine::Object::IsAlive(button) || button->GetIsEnabled();
}

void UIPlaySound::Play()
{
    KiruTools::PlaySound(audioClip, volume, pitch);
}

void UIPlaySound::OnEnable()
{
    if (trigger == Enable)
        Play();
}

void UIPlaySound::OnDisable()
{
    if (trigger == Disable)
        Play();
}

void UIPlaySound::OnHover(bool isOver)
{
    if (trigger == HoverOver)
    {
        if (m_IsOver == isOver)
            return;
        // Stored before GetCanPlay is asked, so a hover that made no sound still counts as the
        // last state.
        m_IsOver = isOver;
    }
    if (GetCanPlay() && ((isOver && trigger == HoverOver) || (!isOver && trigger == HoverOut)))
        Play();
}

void UIPlaySound::OnPress(bool isPressed)
{
    // m_IsOver holds the press state here; trigger has one value at a time, so hover and press
    // don't both write it.
    if (trigger == Press)
    {
        if (m_IsOver == isPressed)
            return;
        m_IsOver = isPressed;
    }
    if (GetCanPlay() && ((isPressed && trigger == Press) || (!isPressed && trigger == Release)))
        Play();
}

void UIPlaySound::OnClick()
{
    if (GetCanPlay() && trigger == Click)
        Play();
}

void UIPlaySound::OnSelect(bool isSelected)
{
    // Losing the selection counts as hover out in every input scheme, gaining it counts as hover
    // only with the controller scheme.
    if (GetCanPlay() && (!isSelected || UICamera::inputScheme == UICamera::kSchemeController))
        OnHover(isSelected);
}

DORVAN_DEFINE_CLASS(UIPlaySound, "", "UIPlaySound", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("audioClip", &UIPlaySound::audioClip);
    c.Field("trigger", &UIPlaySound::trigger);
    c.Field("volume", &UIPlaySound::volume);
    c.Field("pitch", &UIPlaySound::pitch);
    c.Field("isOver", &UIPlaySound::m_IsOver, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Constructor<&UIPlaySound::Ctor>();
    c.Method<&UIPlaySound::GetCanPlay>("get_canPlay");
    c.Method<&UIPlaySound::Play>("Play");
    c.Method<&UIPlaySound::OnEnable>("OnEnable", dorvan::kMethodPrivate);
    c.Method<&UIPlaySound::OnDisable>("OnDisable", dorvan::kMethodPrivate);
    c.Method<&UIPlaySound::OnHover>("OnHoverChange", dorvan::kMethodPrivate);
    c.Method<&UIPlaySound::OnPress>("OnPressChange", dorvan::kMethodPrivate);
    c.Method<&UIPlaySound::OnClick>("OnClicked", dorvan::kMethodPrivate);
    c.Method<&UIPlaySound::OnSelect>("OnSelectChange", dorvan::kMethodPrivate);
}
}  // namespace Kiru

DORVAN_DEFINE_ENUM(Kiru::UIPlaySound::SoundTrigger, "UIPlaySound", "SoundTrigger", Kiru::kKitAssemblyName)
{
    c.Constant("Click", 0, dorvan::kFieldPublic);
    c.Constant("HoverOver", 1, dorvan::kFieldPublic);
    c.Constant("HoverOut", 2, dorvan::kFieldPublic);
    c.Constant("Press", 3, dorvan::kFieldPublic);
    c.Constant("Release", 4, dorvan::kFieldPublic);
    // No handler compares with Custom, so such a sound waits for a direct call of Play.
    c.Constant("Custom", 5, dorvan::kFieldPublic);
    c.Constant("Enable", 6, dorvan::kFieldPublic);
    c.Constant("Disable", 7, dorvan::kFieldPublic);
}
