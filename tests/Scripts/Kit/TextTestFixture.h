#pragma once

// A text-engine test: the settings back at their defaults, the block font (BlockFont.h) set as the
// bitmap font at its own size, and the settings reset again afterwards.

#include "Scripts/Kit/Text/KiruText.h"
#include "Scripts/Kit/Text/UIFont.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "tests/Scripts/Kit/BlockFont.h"
#include "tests/Scripts/Kit/KitTestScene.h"

#include <array>
#include <string>

namespace kittest
{
class TextTest : public KitSceneTest
{
protected:
    void SetUp() override
    {
        KitSceneTest::SetUp();
        ForgetLabels();
        Kiru::KiruText::ResetSettings();
        font = Attach<Kiru::UIFont>(Make("block font"));
        FillBlockFont(font->mFont);
        Kiru::KiruText::bitmapFont = font;
        Kiru::KiruText::fontSize = kBlockCharSize;
        Kiru::KiruText::Update();
    }
    void TearDown() override
    {
        Kiru::KiruText::ResetSettings();
        ForgetLabels();
        KitSceneTest::TearDown();
    }
    // The scene's teardown destroys objects without disabling them: the class-wide label lists would
    // keep labels of an earlier scene, whose instance ids the next scene hands out again.
    static void ForgetLabels()
    {
        Kiru::UILabel::EnsureLabelStatics();
        Kiru::UILabel::s_ActiveLabels->Clear();
        Kiru::UILabel::s_FontUsers->Clear();
    }

    static dorvan::String* U(std::u16string_view text) { return dorvan::NewString(text); }
    static std::u16string S(dorvan::String* text) { return std::u16string(dorvan::View(text)); }
    static std::array<int, 4> Bytes(VornaEngine::Color32 c) { return {c.r, c.g, c.b, c.a}; }
    static std::array<float, 4> Floats(VornaEngine::Color c) { return {c.r, c.g, c.b, c.a}; }

    Kiru::UIFont* font = nullptr;
};
}  // namespace kittest
