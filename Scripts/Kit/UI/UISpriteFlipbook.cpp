/*
 * Plays the sprites of an atlas as frames by setting one sprite name after another on the widget
 * of the same object. RebuildFrameList finds the widget and collects the matching names in sorted
 * order; Advance, called from Update, counts time and steps through them. Restart and Advance use
 * that cached widget and list, so they show nothing until a rebuild has filled them.
 */
#include "Scripts/Kit/UI/UISpriteFlipbook.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Application/Application.h"
#include "Scripts/Engine/Application/Time.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/Kit/KitAssembly.h"
#include "Scripts/Kit/Tools/RealTime.h"
#include "Scripts/Kit/UI/UISpriteAtlas.h"
#include "Scripts/Kit/UI/UISpriteWidget.h"

#include <algorithm>

namespace Kiru
{
namespace
{
using FlipbookObject = VornaEngine::Object;
}  // namespace

void UISpriteFlipbook::Ctor()
{
    frameRate = 30;
    m_Prefix = dorvan::NewStringUtf8("");
    loop = true;
    pixelPerfect = true;
    playing = true;
    frameNames = dorvan::List<dorvan::String*>::New();
}

void UISpriteFlipbook::SetPrefix(dorvan::String* value)
{
    if (dorvan::StringEquals(m_Prefix, value))
        return;
    // The prefix must be stored before the rebuild, which filters by m_Prefix. The frame index and
    // the playing state are left as they are.
    m_Prefix = value;
    RebuildFrameList();
}

void UISpriteFlipbook::RebuildFrameList()
{
    if (!FlipbookObject::IsAlive(m_Sprite))
        m_Sprite = GetGameObject()->GetComponent<UISpriteWidget>();
    if (frameNames == nullptr)
        frameNames = dorvan::List<dorvan::String*>::New();
    // Cleared before the checks below, so a missing widget or atlas leaves no frames, and Advance
    // then stands still.
    frameNames->Clear();
    if (!FlipbookObject::IsAlive(m_Sprite) || !FlipbookObject::IsAlive(m_Sprite->GetAtlas()))
        return;
    dorvan::List<UISpriteInfo*>* sprites = m_Sprite->GetAtlas()->GetSpriteList();
    const bool everything = dorvan::IsNullOrEmpty(m_Prefix);
    for (int32_t i = 0; i < sprites->Count(); ++i)
    {
        UISpriteInfo* sprite = sprites->Get(i);
        if (sprite == nullptr || sprite->name == nullptr)
            continue;
        // A null or empty prefix takes every named sprite of the atlas.
        if (everything || dorvan::StartsWith(sprite->name, m_Prefix))
            frameNames->Add(sprite->name);
    }
    // One ordinal order, whatever the machine's locale.
    dorvan::String** names = frameNames->m_Items != nullptr ? frameNames->m_Items->Data() : nullptr;
    // The name order is the frame order and is compared as text, so "run10" comes before "run2";
    // numbers need leading zeros to play in sequence.
    if (names != nullptr)
        std::stable_sort(names, names + frameNames->Count(),
                         [](dorvan::String* a, dorvan::String* b) { return dorvan::Compare(a, b) < 0; });
}

// Playing is switched on even when there are no frames yet; the first frame is shown at once only
// if the widget and list are ready.
void UISpriteFlipbook::Restart()
{
    playing = true;
    frameIndex = 0;
    if (FlipbookObject::IsAlive(m_Sprite) && GetFrameCount() > 0)
    {
        m_Sprite->SetSpriteName(frameNames->Get(0));
        if (pixelPerfect)
            m_Sprite->MakePixelPerfect();
    }
}

void UISpriteFlipbook::Update()
{
    Advance(RealTime::GetDeltaTime());
}

void UISpriteFlipbook::Advance(float deltaTime)
{
    // Fewer than two frames leave nothing to step through, and a rate below 1 stops the animation
    // and keeps the division below away from zero.
    if (!playing || GetFrameCount() < 2 || !VornaEngine::Application::GetIsPlaying() || frameRate < 1)
        return;
    elapsed += deltaTime;
    const float rate = 1.0f / static_cast<float>(frameRate);
    if (!(elapsed > rate))
        return;
    // Only one frame is taken per call and the rest of the time is carried over. At 30 frames a
    // second a frame lasts about 0.033 s, so 0.05 s steps once and leaves about 0.017 s.
    elapsed = rate > 0.0f ? elapsed - rate : 0.0f;
    ++frameIndex;
    if (frameIndex >= GetFrameCount())
    {
        frameIndex = 0;
        // Without looping, playing turns false here and the block below is skipped, so the last
        // frame stays on screen although frameIndex is already back at 0.
        playing = loop;
    }
    if (playing && FlipbookObject::IsAlive(m_Sprite))
    {
        m_Sprite->SetSpriteName(frameNames->Get(frameIndex));
        if (pixelPerfect)
            m_Sprite->MakePixelPerfect();
    }
}

DORVAN_DEFINE_CLASS(UISpriteFlipbook, "", "UISpriteFlipbook", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("frameRate", &UISpriteFlipbook::frameRate, dorvan::kFieldFamily).Attribute<VornaEngine::SerializeField>();
    c.Field("prefix", &UISpriteFlipbook::m_Prefix, dorvan::kFieldFamily).Attribute<VornaEngine::SerializeField>();
    c.Field("loop", &UISpriteFlipbook::loop, dorvan::kFieldFamily).Attribute<VornaEngine::SerializeField>();
    c.Field("pixelPerfect", &UISpriteFlipbook::pixelPerfect, dorvan::kFieldFamily).Attribute<VornaEngine::SerializeField>();
    // The fields from here on are run-time state and are not saved; the four above are the stored
    // settings.
    c.Field("sprite", &UISpriteFlipbook::m_Sprite, dorvan::kFieldFamily | dorvan::kFieldNotSerialized);
    c.Field("elapsed", &UISpriteFlipbook::elapsed, dorvan::kFieldFamily | dorvan::kFieldNotSerialized);
    c.Field("frameIndex", &UISpriteFlipbook::frameIndex, dorvan::kFieldFamily | dorvan::kFieldNotSerialized);
    c.Field("playing", &UISpriteFlipbook::playing, dorvan::kFieldFamily | dorvan::kFieldNotSerialized);
    c.Field("frameNames", &UISpriteFlipbook::frameNames, dorvan::kFieldFamily | dorvan::kFieldNotSerialized);
    c.Constructor<&UISpriteFlipbook::Ctor>();
    c.Method<&UISpriteFlipbook::GetFrameCount>("get_frameCount");
    c.Method<&UISpriteFlipbook::GetFrameRate>("get_frameRate");
    c.Method<&UISpriteFlipbook::SetFrameRate>("set_frameRate");
    c.Method<&UISpriteFlipbook::GetPrefix>("get_prefix");
    c.Method<&UISpriteFlipbook::SetPrefix>("set_prefix");
    c.Method<&UISpriteFlipbook::GetLoop>("get_loop");
    c.Method<&UISpriteFlipbook::SetLoop>("set_loop");
    c.Method<&UISpriteFlipbook::GetIsPlaying>("get_isPlaying");
    c.Method<&UISpriteFlipbook::Play>("Play");
    c.Method<&UISpriteFlipbook::Pause>("Pause");
    c.Method<&UISpriteFlipbook::Restart>("Restart");
    c.Method<&UISpriteFlipbook::RebuildFrameList>("RebuildFrameList");
    c.Method<&UISpriteFlipbook::Start>("Start", dorvan::kMethodPrivate);
    c.Method<&UISpriteFlipbook::Update>("Update", dorvan::kMethodPrivate);
}
}  // namespace Kiru
