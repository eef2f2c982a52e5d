// Dynamic fonts against same-run baselines: 2000 distinct glyphs at size 16 requested into a reset
// texture that is already big enough, against FreeType alone rendering the same glyphs and copying each
// image out; and a request of characters that are all present, against reading them from a flat table.

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Meshes/Fonts/Font.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// Times filling a font texture with new glyphs and asking for characters it already holds, each
// beside a minimal baseline. Bench creates the engine classes, the font and its character lists on
// first use, and the four benchmarks share them. The font's texture is shared state too, so both
// request benchmarks reset it first and do not depend on which ran before.
const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kSize = 16;
constexpr int kGlyphs = 2000;

struct FontBench
{
    Font* font = nullptr;
    // The whole font file. A FreeType memory face reads from these bytes without copying them, so
    // they must outlive the face.
    std::vector<char> data;
    std::u16string glyphs;    // kGlyphs distinct characters the font draws
    std::u16string present;   // a line of text whose characters are all in the texture

    FontBench()
    {
        Thread::SetMainThreadID(Thread::GetCurrentThreadID());
        CreateObjectRegistries();
        RegisterAllClasses();
        Texture2D::AddToClassRegistry();
        Font::AddToClassRegistry();
        InitializeEngineClasses();
        Font::InitializeClass();
        gGraphicsCaps.maxTextureSize = 4096;
        gGraphicsCaps.fontTextureKeepsCPUImage = true;

        std::ifstream in(kDejaVuSans, std::ios::binary);
        data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        font = static_cast<Font*>(ProduceObject(Font::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        font->ResetToDefaults();
        font->SetConvertCase(Font::kDynamicFont);
        font->SetFontSize(kSize);
        font->SetFontData(data);
        font->SetFontNames({"DejaVu Sans"});
        font->SetTexture(PPtr<Texture>(static_cast<Texture2D*>(
            ProduceObject(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault))));
        font->SetTextureSize(1024, 1024);
        font->PostLoad(3);
        RenderedGlyph glyph;
        // Tries codes upwards from 0x21 and keeps those that render to an image, so blank
        // characters are left out. The upper bound also keeps the 16-bit counter from wrapping to
        // 0 and looping forever.
        for (char16_t c = 0x21; int(glyphs.size()) < kGlyphs && c < 0xFFFF; ++c)
            if (font->RenderGlyph(c, 0, 0, glyph) && glyph.image != nullptr)
                glyphs.push_back(c);
        present = u"The quick brown fox jumps over the lazy dog, 0123456789 times; THE QUICK BROWN FOX!";
    }
};

FontBench& Bench()
{
    static FontBench bench;
    return bench;
}

void BM_RequestDistinctGlyphs(benchmark::State& state)
{
    FontBench& bench = Bench();
    for (auto _ : state)
    {
        // The reset is kept out of the timing but needed on each pass: without it, passes after
        // the first would find the glyphs already present.
        state.PauseTiming();
        bench.font->ResetDynamicTexture();
        state.ResumeTiming();
        const bool done = bench.font->RequestCharactersInTexture(
            reinterpret_cast<const uint16_t*>(bench.glyphs.data()), int(bench.glyphs.size()), 0, 0);
        benchmark::DoNotOptimize(done);
    }
    // Packs both sides into one number: 1024 x 1024 reads 10241024, so a texture that grew during
    // the run shows up.
    state.counters["texture"] = bench.font->GetTextureWidth() * 10000.0 + bench.font->GetTextureHeight();
    state.SetItemsProcessed(state.iterations() * kGlyphs);
}
BENCHMARK(BM_RequestDistinctGlyphs)->Unit(benchmark::kMillisecond);

// Baseline: FreeType alone, the same face, size and load flags, each image copied into a texture-sized
// buffer side by side.
void BM_FreeTypeRenderAndCopy(benchmark::State& state)
{
    FontBench& bench = Bench();
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FT_Init_FreeType(&library);
    FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bench.data.data()), FT_Long(bench.data.size()), 0,
                       &face);
    // FreeType takes sizes in 1/64 point, so 16 becomes 1024, and at 72 dpi one point is one
    // pixel. A width of 0 means the same as the height.
    FT_Set_Char_Size(face, 0, kSize * 64, 72, 72);
    std::vector<uint8_t> texture(1024 * 1024);
    for (auto _ : state)
    {
        int x = 0, y = 0, rowHeight = 0;
        for (char16_t c : bench.glyphs)
        {
            FT_Load_Glyph(face, FT_Get_Char_Index(face, c), FT_LOAD_NO_HINTING);
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
            // The bitmap belongs to the face's glyph slot and the next load replaces it, so it has
            // to be copied out within this pass.
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            // Images fill rows from left to right with a one-pixel gap. At x = 1015 a 10-wide
            // image would need 1026, so it starts a new row; if the tallest image so far was 14
            // high, y moves down by 15.
            if (x + int(bitmap.width) + 1 > 1024)
            {
                x = 0;
                y += rowHeight + 1;
                rowHeight = 0;
            }
            // Rows past the bottom of the buffer are dropped. The source advances by pitch, which
            // can differ from the width.
            for (unsigned row = 0; row < bitmap.rows && y + int(row) < 1024; ++row)
                std::memcpy(texture.data() + size_t(y + int(row)) * 1024 + size_t(x), bitmap.buffer + row * bitmap.pitch,
                            bitmap.width);
            x += int(bitmap.width) + 1;
            rowHeight = std::max(rowHeight, int(bitmap.rows));
        }
        benchmark::DoNotOptimize(texture.data());
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    state.SetItemsProcessed(state.iterations() * kGlyphs);
}
BENCHMARK(BM_FreeTypeRenderAndCopy)->Unit(benchmark::kMillisecond);

void BM_RequestPresentCharacters(benchmark::State& state)
{
    FontBench& bench = Bench();
    bench.font->ResetDynamicTexture();
    const auto* text = reinterpret_cast<const uint16_t*>(bench.present.data());
    const int count = int(bench.present.size());
    // This untimed request puts the characters into the freshly reset texture, so the timed ones
    // find them all present.
    bench.font->RequestCharactersInTexture(text, count, 0, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.font->RequestCharactersInTexture(text, count, 0, 0));
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_RequestPresentCharacters);

// Baseline: the same characters read from a flat table of records indexed by code.
void BM_FlatTableRead(benchmark::State& state)
{
    FontBench& bench = Bench();
    // One entry for each 16-bit code, so any char16_t is a valid index without a check.
    std::vector<CharacterInfo> table(0x10000);
    for (char16_t c : bench.present)
        table[c].width = 1.0f;
    for (auto _ : state)
    {
        bool all = true;
        // &= does not stop early, so each character is read whatever the earlier ones gave.
        for (char16_t c : bench.present)
            all &= table[c].width != 0.0f;
        benchmark::DoNotOptimize(all);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(bench.present.size()));
}
BENCHMARK(BM_FlatTableRead);
} // namespace
