// The UI kit's text engine against a plain loop in the same run: wrapping and printing a 2,000-character
// text with colour markup into a 300-pixel region, beside a loop that looks every character of the same
// text up in the same glyph table and appends one quad for it. Once in the block bitmap font of the kit
// tests and once in a dynamic font over DejaVu Sans (the baseline then asks the font for each character's
// record). Report the ratio kit / baseline per font; the bitmap ratio is to stay at most 2.

#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Meshes/Fonts/Font.h"
#include "Runtime/Meshes/Fonts/FontBindings.h"
#include "Runtime/Meshes/MeshBindings.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptComponentRules.h"
#include "Scripts/Engine/EngineClasses.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Kit/KitAssembly.h"
#include "Scripts/Kit/Text/KiruText.h"
#include "Scripts/Kit/Text/UIFont.h"
#include "tests/Scripts/Kit/BlockFont.h"
#include "tests/support/ScriptingSceneTest.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace
{
namespace VE = VornaEngine;
using Kiru::BufferList;
using Kiru::KiruText;

constexpr int kTextLength = 2000;
constexpr int kRegionWidth = 300;

// Holds both fonts, the text and the output lists for all the text benchmarks. The text engine's
// settings are static, so a benchmark that uses them must call Apply first and not rely on what
// the last one left.
class KitTextBenchScene : public ScriptingSceneTest
{
public:
    KitTextBenchScene()
    {
        VE::RegisterEngineClasses();
        Kiru::RegisterKitClasses();
        RegisterEngineInternalCalls();
        RegisterInternalCalls(kFontInternalCalls);
        dorvan_start_runtime("DORVAN Root Domain");
        SetUp();
        m_Rules.emplace(gScriptComponentRules, &GetScriptComponentRules());
        // The asset is created only if the fixture's setup hasn't already made one for this class.
        if (manager->FindScriptAssetForClass(Kiru::UIFont::StaticClass()) == nullptr)
            CreateScriptAssetForClass(Kiru::UIFont::StaticClass());
        auto* object = VE::GameObject::New(dorvan::NewStringUtf8("block font"));
        font = dorvan::Cast<Kiru::UIFont>(object->AddComponent(VE::TypeOf<Kiru::UIFont>()));
        kittest::FillBlockFont(font->mFont);
        dynamicFont = MakeDynamicFont();
        std::u16string text;
        const std::u16string words[] = {u"[ff0000]red[-] ", u"plain ", u"words ", u"[00ff00]green text[-] ", u"and "};
        // The five pieces add up to 53 characters, so 37 full turns give 1961 and a last, partial
        // turn passes 2000. The cut below then leaves the text ending in "[00ff00]gree", with its
        // colour tag still open.
        for (int i = 0; static_cast<int>(text.size()) < kTextLength; ++i)
            text += words[i % 5];
        text.resize(kTextLength);
        m_Keep.emplace(dorvan::NewArrayOf<dorvan::Object*>(6));
        dorvan::Array<dorvan::Object*>* keep = m_Keep->Get();
        keep->Data()[0] = font;
        // Written with this-> because the local string of the same name hides the member.
        keep->Data()[1] = this->text = dorvan::NewString(text);
        keep->Data()[2] = verts = BufferList<VE::Vector3>::New();
        keep->Data()[3] = uvs = BufferList<VE::Vector2>::New();
        keep->Data()[4] = cols = BufferList<VE::Color32>::New();
        keep->Data()[5] = dynamicFont;
    }
    void TestBody() override {}
    void RegisterFixtureClasses() override
    {
        Texture2D::AddToClassRegistry();
        Font::AddToClassRegistry();
    }
    std::vector<std::string> AssemblyNames() const override { return {"VornaEngine.dll", "", "Game.dll", "Kiru.dll"}; }

    // Sets up the text engine for one of the two fonts and sets the other to null, so that exactly
    // one is active. The settings are reset first, so nothing carries over, and Update comes last,
    // once all its inputs are set. The dynamic baseline reads printSize after this call.
    void Apply(bool dynamic)
    {
        KiruText::ResetSettings();
        KiruText::bitmapFont = dynamic ? nullptr : font;
        KiruText::dynamicFont = dynamic ? dynamicFont : nullptr;
        KiruText::fontSize = kittest::kBlockCharSize;
        KiruText::encoding = true;
        KiruText::regionWidth = kRegionWidth;
        KiruText::rectWidth = kRegionWidth;
        KiruText::Update();
    }

    Kiru::UIFont* font = nullptr;
    VE::Font* dynamicFont = nullptr;
    dorvan::String* text = nullptr;
    BufferList<VE::Vector3>* verts = nullptr;
    BufferList<VE::Vector2>* uvs = nullptr;
    BufferList<VE::Color32>* cols = nullptr;

private:
    VE::Font* MakeDynamicFont()
    {
        // The font file must be installed at this path. It is opened as binary so that its bytes
        // arrive unchanged, and is read whole into the font's data below.
        std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        ::Font* native = Produce<::Font>();
        native->ResetToDefaults();
        native->SetConvertCase(::Font::kDynamicFont);
        native->SetFontSize(16);
        native->SetFontNames({"DejaVu Sans"});
        native->SetFontData(std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        native->SetTexture(PPtr<Texture>(Produce<Texture2D>()));
        // Has to follow the setters above, as the font finishes loading from the data, size and
        // texture it has been given.
        native->PostLoad(3);
        return dorvan::Cast<VE::Font>(static_cast<dorvan::Object*>(GetOrCreateScriptingWrapper(native)));
    }

    std::optional<ScopedInstall<IScriptComponentRules>> m_Rules;
    std::optional<dorvan::Handle<dorvan::Array<dorvan::Object*>>> m_Keep;
};

KitTextBenchScene& Scene()
{
    static KitTextBenchScene* scene = new KitTextBenchScene();
    return *scene;
}

void ClearBuffers(KitTextBenchScene& s)
{
    s.verts->Clear();
    s.uvs->Clear();
    s.cols->Clear();
}

// One timed round is the whole path of a label's text: wrapping makes a new string with the line
// breaks, and printing turns that string into quads. The choice of font is made once, outside the
// loop.
void WrapAndPrint(benchmark::State& state, bool dynamic)
{
    KitTextBenchScene& s = Scene();
    s.Apply(dynamic);
    for (auto _ : state)
    {
        ClearBuffers(s);
        dorvan::String* wrapped = nullptr;
        KiruText::WrapText(s.text, wrapped);
        KiruText::Print(wrapped, s.verts, s.uvs, s.cols);
        benchmark::DoNotOptimize(s.verts->items);
    }
    // The lists are cleared at the start of each round, so this counts the quads of the last round
    // alone.
    state.counters["quads"] = static_cast<double>(s.verts->count / 4);
}

// Puts one quad at pen position x; the corners are relative to the pen. The uvs just repeat the
// first corner, since the loop is there for the cost of appending four entries to each list and
// its quads are never drawn.
void AppendQuad(KitTextBenchScene& s, float x, float x0, float y0, float x1, float y1)
{
    s.verts->Add(VE::Vector3(x + x0, y0, 0));
    s.verts->Add(VE::Vector3(x + x0, y1, 0));
    s.verts->Add(VE::Vector3(x + x1, y1, 0));
    s.verts->Add(VE::Vector3(x + x1, y0, 0));
    for (int k = 0; k < 4; ++k)
    {
        s.uvs->Add(VE::Vector2(x0, y0));
        s.cols->Add(VE::Color32(255, 255, 255, 255));
    }
}

void BM_KitWrapAndPrintBitmapFont(benchmark::State& state)
{
    WrapAndPrint(state, false);
}
BENCHMARK(BM_KitWrapAndPrintBitmapFont);

void BM_BaselineGlyphLoopBitmapFont(benchmark::State& state)
{
    KitTextBenchScene& s = Scene();
    // The loop reads the glyph table directly and uses none of the text engine's settings, so it
    // needs no call of Apply. It treats markup as ordinary characters and stays on one line.
    Kiru::BitmapFontData* table = s.font->mFont;
    const char16_t* chars = s.text->Chars();
    for (auto _ : state)
    {
        ClearBuffers(s);
        float x = 0;
        for (int i = 0; i < kTextLength; ++i)
        {
            // A character without a glyph adds no quad and doesn't move the pen.
            Kiru::BitmapGlyph* g = table->GetGlyph(chars[i]);
            if (g == nullptr)
                continue;
            // Offsets count downwards while y points up, so both are negated: with an offset of 2
            // and a height of 10 the quad reaches from -12 to -2.
            AppendQuad(s, x, static_cast<float>(g->offsetX), static_cast<float>(-g->offsetY - g->height),
                       static_cast<float>(g->offsetX + g->width), static_cast<float>(-g->offsetY));
            x += static_cast<float>(g->advance);
        }
        benchmark::DoNotOptimize(s.verts->items);
    }
}
BENCHMARK(BM_BaselineGlyphLoopBitmapFont);

void BM_KitWrapAndPrintDynamicFont(benchmark::State& state)
{
    WrapAndPrint(state, true);
}
BENCHMARK(BM_KitWrapAndPrintDynamicFont);

void BM_BaselineGlyphLoopDynamicFont(benchmark::State& state)
{
    KitTextBenchScene& s = Scene();
    s.Apply(true);
    VE::Font* font = s.dynamicFont;
    // The glyphs are requested once for the whole text before the loop, with the same size and
    // style the lookups use, so the timed part is left with the lookups and the quads.
    font->RequestCharactersInTexture(s.text, KiruText::printSize, VE::FontStyle::Normal);
    const char16_t* chars = s.text->Chars();
    VE::CharacterInfo info{};
    for (auto _ : state)
    {
        ClearBuffers(s);
        float x = 0;
        for (int i = 0; i < kTextLength; ++i)
        {
            if (!font->GetCharacterInfo(chars[i], &info, KiruText::printSize, VE::FontStyle::Normal))
                continue;
            // The record gives a corner and a size, while AppendQuad takes two opposite corners,
            // so width and height are added to the position.
            AppendQuad(s, x, info.vert.x, info.vert.y, info.vert.x + info.vert.width, info.vert.y + info.vert.height);
            x += info.width;
        }
        benchmark::DoNotOptimize(s.verts->items);
    }
}
BENCHMARK(BM_BaselineGlyphLoopDynamicFont);
}  // namespace
