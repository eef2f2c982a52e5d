#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Meshes/Fonts/Font.h"
#include "Runtime/Meshes/Fonts/FontLookup.h"
#include "Runtime/PlatformDependent/SystemFontTable.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Scripts/Engine/Assets/Materials.h"
#include "Scripts/Kit/Text/UIFont.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "Scripts/Kit/Drawing/UIPanel.h"
#include "Scripts/Kit/UI/UIRootScaler.h"
#include "tests/Scripts/Kit/TextTestFixture.h"
#include "tests/support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

namespace
{
using Kiru::BufferList;
using Kiru::KiruText;
using Kiru::UILabel;
using Kiru::UIMeshGeometry;
using VornaEngine::Vector2;
using VornaEngine::Vector3;

// Labels and the text engine over engine dynamic fonts made from installed font files.
class DynamicFontTest : public kittest::TextTest
{
protected:
    void RegisterFixtureClasses() override
    {
        TextTest::RegisterFixtureClasses();
        RegisterTextureClasses();
    }
    void SetUp() override
    {
        TextTest::SetUp();
        KiruText::bitmapFont = nullptr;
    }
    // A dynamic font of the file, named after its family; null when the file cannot be read.
    VornaEngine::Font* LoadFont(const char* path, const char* family)
    {
        std::ifstream in(path, std::ios::binary);
        if (!in.good())
            return nullptr;
        ::Font* native = Produce<::Font>();
        native->ResetToDefaults();
        native->SetConvertCase(::Font::kDynamicFont);
        native->SetFontSize(16);
        native->SetFontNames({family});
        native->SetFontData(std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        native->SetTexture(PPtr<Texture>(Produce<Texture2D>()));
        native->PostLoad(3);
        lastLoaded = native;
        return dorvan::Cast<VornaEngine::Font>(static_cast<dorvan::Object*>(GetOrCreateScriptingWrapper(native)));
    }
    UILabel* Label(VornaEngine::Font* font, const char16_t* text, int32_t width, int32_t height,
                   VornaEngine::GameObject* parent = nullptr)
    {
        UILabel* label = Attach<UILabel>(Make("label", parent));
        label->set_dynamicFont(font);
        label->set_fontSize(20);
        label->m_Pivot = Kiru::Pivot::TopLeft;
        label->SetDimensions(width, height);
        label->set_text(U(text));
        label->finalAlpha = 1.0f;
        return label;
    }

    ::Font* lastLoaded = nullptr;
};

// Over DejaVu Sans (fonts-dejavu-core).
class DynamicFontLabelTest : public DynamicFontTest
{
protected:
    void SetUp() override
    {
        DynamicFontTest::SetUp();
        engineFont = LoadFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "DejaVu Sans");
        ASSERT_NE(engineFont, nullptr) << "fonts-dejavu-core is installed";
    }
    UILabel* Label(const char16_t* text, int32_t width = 200, int32_t height = 60, VornaEngine::GameObject* parent = nullptr)
    {
        return DynamicFontTest::Label(engineFont, text, width, height, parent);
    }

    VornaEngine::Font* engineFont = nullptr;
};

TEST_F(DynamicFontLabelTest, GlyphsComeFromTheEngineFontAndSitOnTheBaseline)
{
    KiruText::dynamicFont = engineFont;
    KiruText::fontSize = 20;
    KiruText::Update();
    EXPECT_EQ(KiruText::printSize, 20);
    EXPECT_GT(KiruText::baseline, 0.0f);
    // Glyph queries answer for characters requested before.
    EXPECT_EQ(KiruText::GetGlyph('W', 0), nullptr);
    KiruText::RequestCharacters(U(u"WiH"));
    EXPECT_GT(KiruText::GetGlyphWidth('W', 0), KiruText::GetGlyphWidth('i', 0));
    Kiru::KiruGlyphInfo* g = KiruText::GetGlyph('H', 0);
    ASSERT_NE(g, nullptr);
    // A capital stands between the line's top (0) and one font size below it, bottom corner first.
    EXPECT_GT(g->pos1.y, g->pos0.y + 8);
    EXPECT_LE(g->pos1.y, 0.0f);
    EXPECT_GE(g->pos0.y, -20.0f);
    EXPECT_GT(g->pos1.x, g->pos0.x);
    EXPECT_LT(g->tex0.x, g->tex1.x);
    EXPECT_EQ(KiruText::GetGlyph(0xFFFF, 0), nullptr);
}

TEST_F(DynamicFontLabelTest, ALabelDrawsInsideItsPrintedSize)
{
    UILabel* label = Label(u"Hello, world. [ff0000]Wrapped[-] into lines!");
    UIMeshGeometry* geometry = UIMeshGeometry::New();
    label->OnFill(geometry->verts, geometry->uvs, geometry->cols);
    ASSERT_GT(geometry->verts->count, 0);
    const Vector2 size = label->get_measuredSize();
    EXPECT_GT(size.x, 0.0f);
    EXPECT_LE(size.x, 200.0f);
    for (int32_t i = 0; i < geometry->verts->count; ++i)
    {
        const Vector3 v = geometry->verts->Get(i);
        EXPECT_GE(v.x, -1.0f) << i;
        EXPECT_LE(v.x, size.x + 1.0f) << i;
        EXPECT_LE(v.y, 1.0f) << i;
        EXPECT_GE(v.y, -size.y - 1.0f) << i;
    }
    EXPECT_EQ(KiruText::dynamicFont, nullptr);
}

// Kit fonts over an engine font that draws its glyph texture with a material, as stored fonts do.
class DynamicKitFontTest : public DynamicFontLabelTest
{
protected:
    void RegisterFixtureClasses() override
    {
        DynamicFontLabelTest::RegisterFixtureClasses();
        RegisterShaderClasses();
    }
    void SetUp() override
    {
        SetGfxDevice(&m_Device);
        DynamicFontLabelTest::SetUp();
        ::Font* native = lastLoaded;
        ::Shader* shader = Produce<::Shader>();
        const std::string text = "Shader \"Glyphs\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} } SubShader { Pass { } } }";
        shader->Parse(text.c_str(), text.size());
        ::Material* material = Produce<::Material>();
        material->SetShader(shader);
        native->SetMaterial(PPtr<::Material>(material));
        auto* managed = dorvan::Cast<VornaEngine::Material>(static_cast<dorvan::Object*>(GetOrCreateScriptingWrapper(material)));
        managed->SetMainTexture(
            dorvan::Cast<VornaEngine::Texture>(static_cast<dorvan::Object*>(GetOrCreateScriptingWrapper(&*native->GetTexture()))));
    }
    void TearDown() override
    {
        DynamicFontLabelTest::TearDown();
        SetGfxDevice(nullptr);
    }

private:
    RecordingGfxDevice m_Device;
};

// A kit font over an engine font answers from the engine font, through a reference to it too.
TEST_F(DynamicKitFontTest, AKitFontOverAnEngineFontDrawsItsGlyphTexture)
{
    Kiru::UIFont* font = Attach<Kiru::UIFont>(Make("kit font"));
    Kiru::UIFont* reference = Attach<Kiru::UIFont>(Make("reference"));
    reference->set_replacement(font);
    EXPECT_EQ(reference->get_dynamicTexture(), nullptr) << "a bitmap font has no glyph texture of the engine's";
    font->set_defaultSize(24);
    font->set_dynamicFont(engineFont);
    ASSERT_TRUE(reference->get_isDynamic());
    EXPECT_EQ(reference->get_defaultSize(), 24) << "a dynamic font's size is its own, not its data's";

    VornaEngine::Material* engineMaterial = engineFont->get_material();
    ASSERT_NE(engineMaterial, nullptr);
    VornaEngine::Texture* glyphs = engineMaterial->GetMainTexture();
    ASSERT_NE(glyphs, nullptr);
    EXPECT_EQ(reference->get_dynamicTexture(), glyphs);
    EXPECT_EQ(reference->get_material(), engineMaterial);

    // An override material draws the engine's current glyph texture whenever it is read.
    auto* override = dorvan::New<VornaEngine::Material>();
    override->CtorWithMaterial(engineMaterial);
    override->SetMainTexture(nullptr);
    reference->set_material(override);
    EXPECT_EQ(font->mMat, override);
    EXPECT_EQ(reference->get_material(), override);
    EXPECT_EQ(override->GetMainTexture(), glyphs);

    // Two kit fonts over engine fonts of one family are related, so a change of one redraws both.
    VornaEngine::Font* sameFamily = LoadFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "DejaVu Sans");
    ASSERT_NE(sameFamily, nullptr);
    Kiru::UIFont* other = Attach<Kiru::UIFont>(Make("other"));
    other->set_dynamicFont(sameFamily);
    EXPECT_TRUE(Kiru::UIFont::CheckIfRelated(other, reference));
    UILabel* label = Label(u"abc");
    label->set_bitmapFont(other);
    label->Start();
    label->m_NeedsReflow = false;
    reference->MarkAsChanged();
    EXPECT_TRUE(label->m_NeedsReflow) << "a label on a related font lays its text out again";
    EXPECT_EQ(label->get_bitmapFont(), other);

    // Leaving the engine font drops the override that drew its glyphs.
    font->set_dynamicFont(nullptr);
    EXPECT_EQ(font->mMat, nullptr);
    EXPECT_FALSE(reference->get_isDynamic());
    EXPECT_EQ(reference->get_dynamicTexture(), nullptr);
    EXPECT_FALSE(Kiru::UIFont::CheckIfRelated(other, reference));
}

TEST_F(DynamicFontLabelTest, TwoLabelsShareOneRebuildCallbackAndBothRedraw)
{
    Kiru::UIPanel::s_PanelList = nullptr;
    Kiru::UIPanel* panel = Attach<Kiru::UIPanel>(Make("panel"));
    UILabel* a = Label(u"first", 200, 60, panel->GetGameObject());
    UILabel* b = Label(u"second", 200, 60, panel->GetGameObject());
    a->Start();
    b->Start();
    EXPECT_EQ(UILabel::s_FontUsers->Get(engineFont), 2);
    a->get_wrappedText();
    b->get_wrappedText();
    ASSERT_FALSE(a->m_NeedsReflow);
    ASSERT_FALSE(b->m_NeedsReflow);
    ASSERT_EQ(a->panel, panel);
    ASSERT_EQ(b->panel, panel);
    // Both leave their panel and join it again, so that their glyph uvs are filled anew.
    VornaEngine::Font::InvokeTextureRebuilt_Internal(engineFont);
    for (UILabel* label : {a, b})
    {
        EXPECT_EQ(label->panel, panel);
        EXPECT_EQ(label->drawCall, nullptr);
    }
    EXPECT_EQ(panel->widgets->count, 2);
    Kiru::UIPanel::s_PanelList = nullptr;
}
}  // namespace

namespace
{
TEST_F(DynamicFontLabelTest, CrispLabelsTakeTheirRootsPixelSizeFactor)
{
    CreateScreenManager();
    GetScreenManager()->SetScreenSize(1000, 1000);
    Kiru::UIRootScaler::s_RootList = nullptr;
    Kiru::UIRootScaler* root = Attach<Kiru::UIRootScaler>(Make("root"));
    root->scalingMode = Kiru::UIRootScaler::DesignSize;
    ASSERT_FLOAT_EQ(root->GetPixelSizeFactor(), 0.72f);

    UILabel* crisp = Label(u"crisp", 200, 60, root->GetGameObject());
    crisp->m_CrispMode = UILabel::CrispMode::Always;
    crisp->Reflow(false, true);
    EXPECT_FLOAT_EQ(crisp->m_PixelDensity, 0.72f);
    EXPECT_FLOAT_EQ(KiruText::pixelDensity, 0.72f);

    // Without a root a crisp label keeps its density; a label that is not crisp always lays out at 1.
    UILabel* lone = Label(u"lone");
    lone->m_CrispMode = UILabel::CrispMode::Always;
    lone->m_PixelDensity = 2.0f;
    lone->Reflow(false, true);
    EXPECT_FLOAT_EQ(lone->m_PixelDensity, 2.0f);
    UILabel* plain = Label(u"plain", 200, 60, root->GetGameObject());
    plain->m_CrispMode = UILabel::CrispMode::Never;
    plain->Reflow(false, true);
    EXPECT_FLOAT_EQ(plain->m_PixelDensity, 1.0f);
    EXPECT_FLOAT_EQ(KiruText::pixelDensity, 1.0f);

    Kiru::UIRootScaler::s_RootList = nullptr;
    ReleaseScreenManager();
}
}  // namespace

namespace
{
// Labels over a dynamic font, with the installed fonts as the system's: characters the font lacks come
// from the fallback families. The font module's faces and tables start afresh with the system's fonts.
class FallbackFontLabelTest : public DynamicFontTest
{
protected:
    void SetUp() override
    {
        DynamicFontTest::SetUp();
        m_Previous = gFontPlatform.Get();
        InstallSystemFontPlatform();
        ::Font::CleanupClass();
        ::Font::InitializeClass();
    }
    void TearDown() override
    {
        gFontPlatform.Install(m_Previous);
        DynamicFontTest::TearDown();
    }
    // The label's glyph quads, left to right, as (left x, right x).
    std::vector<std::pair<float, float>> PrintedGlyphs(VornaEngine::Font* font, const char16_t* text)
    {
        UILabel* label = Label(font, text, 400, 60);
        UIMeshGeometry* geometry = UIMeshGeometry::New();
        label->OnFill(geometry->verts, geometry->uvs, geometry->cols);
        std::vector<std::pair<float, float>> quads;
        for (int32_t q = 0; q + 3 < geometry->verts->count; q += 4)
            quads.emplace_back(geometry->verts->Get(q).x, geometry->verts->Get(q + 2).x);
        return quads;
    }

    const FontPlatform* m_Previous = nullptr;
};

TEST_F(FallbackFontLabelTest, ACharacterTheFontLacksIsDrawnFromTheFallbackFamily)
{
    // DejaVu Sans Mono has no trigram U+2630; DejaVu Sans, one of the fallback families, has.
    VornaEngine::Font* mono = LoadFont("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "DejaVu Sans Mono");
    ASSERT_NE(mono, nullptr) << "fonts-dejavu-core is installed";
    const auto quads = PrintedGlyphs(mono, u"A\u2630B");
    ASSERT_EQ(quads.size(), 3u);
    EXPECT_GT(quads[1].second - quads[1].first, 4.0f) << "the trigram has its glyph";
    EXPECT_GT(quads[2].first, quads[1].second - 1.0f) << "and its advance";
    EXPECT_GT(quads[1].first, quads[0].second - 1.0f);
}

// A character beyond the 16-bit units (a surrogate pair in the label's text) is drawn as one glyph:
// from the label's font where it has it, from the fallback family where not (DejaVu Sans has U+1F600,
// DejaVu Sans Mono lacks it), and wrapped and measured whole.
TEST_F(FallbackFontLabelTest, ACharacterBeyondTheSixteenBitUnitsIsDrawnAsOneGlyph)
{
    VornaEngine::Font* sans = LoadFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "DejaVu Sans");
    VornaEngine::Font* mono = LoadFont("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "DejaVu Sans Mono");
    ASSERT_NE(sans, nullptr) << "fonts-dejavu-core is installed";
    ASSERT_NE(mono, nullptr);
    for (VornaEngine::Font* font : {sans, mono})
    {
        SCOPED_TRACE(font == sans ? "DejaVu Sans" : "DejaVu Sans Mono");
        const auto quads = PrintedGlyphs(font, u"A\U0001F600B");
        ASSERT_EQ(quads.size(), 3u);
        EXPECT_GT(quads[1].second - quads[1].first, 10.0f) << "the face has its picture";
        EXPECT_GT(quads[1].first, quads[0].second - 1.0f);
        EXPECT_GT(quads[2].first, quads[1].second - 1.0f) << "and its advance";
    }
    // Measured and wrapped whole: in a region as wide as two faces the third goes to the next line.
    KiruText::dynamicFont = sans;
    KiruText::fontSize = 20;
    KiruText::Update();
    KiruText::RequestCharacters(U(u"\U0001F600"));
    const float face = KiruText::GetGlyphWidth(0x1F600, 0);
    ASSERT_GT(face, 10.0f);
    EXPECT_FLOAT_EQ(KiruText::CalculatePrintedSize(U(u"\U0001F600\U0001F600")).x, 2 * face + KiruText::printSpacingX);
    KiruText::regionWidth = int32_t(2 * (face + KiruText::printSpacingX)) + 1;
    KiruText::regionHeight = 1000;
    KiruText::maxLines = 0;
    KiruText::encoding = false;
    KiruText::Update();
    dorvan::String* wrapped = nullptr;
    KiruText::WrapText(U(u"\U0001F600\U0001F600\U0001F600"), wrapped, false);
    EXPECT_EQ(S(wrapped), std::u16string(u"\U0001F600\U0001F600\n\U0001F600"));
    KiruText::dynamicFont = nullptr;
}

TEST_F(FallbackFontLabelTest, CjkTextIsDrawnFromAnInstalledCjkFamily)
{
    constexpr const char* kCjkFont = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
    if (!std::filesystem::exists(kCjkFont))
        GTEST_SKIP() << "no CJK font is installed (Debian package fonts-noto-cjk)";
    VornaEngine::Font* sans = LoadFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "DejaVu Sans");
    ASSERT_NE(sans, nullptr) << "fonts-dejavu-core is installed";
    const auto quads = PrintedGlyphs(sans, u"\u4e2d\u6587");
    ASSERT_EQ(quads.size(), 2u);
    for (const auto& [left, right] : quads)
        EXPECT_GT(right - left, 8.0f) << "each ideograph has its glyph";
    EXPECT_GT(quads[1].first, quads[0].first + 8.0f);
}
}  // namespace
