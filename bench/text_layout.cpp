// Text layout against same-run baselines: a 4000-character paragraph wrapped at 400 pixels with every
// glyph already in the font texture, against a loop reading the same metrics from a flat table and writing
// four vertices each; rich-text markup with a tag about every 8 characters, against copying the text and
// finding its "<"; and 1000 cached text meshes fetched by their keys, against the same keys in a
// std::unordered_map.

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Meshes/Fonts/Font.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Text/RichText.h"
#include "Runtime/Meshes/Text/TextLayout.h"
#include "Runtime/Meshes/Text/TextMeshGenerator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
// The font is read from this path at run time. If it cannot be opened, the byte vector stays empty
// and the font gets no data.
const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Sets up the engine classes, one dynamic font and all input texts once, so that the timed loops
// only read them.
struct TextBench
{
    Font* font = nullptr;
    std::u16string paragraph;   // 4000 characters of words
    std::u16string markup;      // a tag about every 8 characters
    std::vector<std::u16string> labels;

    TextBench()
    {
        // Order matters: the registries come first, then the class registrations, then their
        // initialisation. Objects are produced only after that.
        Thread::SetMainThreadID(Thread::GetCurrentThreadID());
        CreateObjectRegistries();
        RegisterAllClasses();
        Texture2D::AddToClassRegistry();
        Font::AddToClassRegistry();
        Mesh::AddToClassRegistry();
        InitializeEngineClasses();
        Font::InitializeClass();
        // Nothing in this setup starts a graphics device, so the texture size limit is filled in
        // by hand.
        gGraphicsCaps.maxTextureSize = 4096;

        std::ifstream in(kDejaVuSans, std::ios::binary);
        // The extra parentheses around the first iterator are needed. Without them the line would
        // declare a function instead of a vector.
        std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        font = static_cast<Font*>(ProduceObject(Font::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        font->ResetToDefaults();
        font->SetConvertCase(Font::kDynamicFont);
        font->SetFontSize(16);
        font->SetLineSpacing(19.0f);
        font->SetAscent(15.0f);
        font->SetFontData(data);
        font->SetFontNames({"DejaVu Sans"});
        font->SetTexture(PPtr<Texture>(static_cast<Texture2D*>(
            ProduceObject(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault))));
        // Runs last, after the font data, size, names and texture have been set.
        font->PostLoad(3);

        const std::u16string words[] = {u"lorem", u"ipsum", u"dolor", u"sit", u"amet,", u"consectetur", u"adipiscing",
                                        u"elit", u"sed", u"do", u"eiusmod", u"tempor"};
        // One round of the twelve words with their spaces is 78 characters. After 51 rounds and
        // four more words the text is exactly 4000 long, so the resize below cuts something only
        // if the words change.
        for (size_t i = 0; paragraph.size() < 4000; ++i)
            paragraph += words[i % 12] + u" ";
        paragraph.resize(4000);
        // Each pair adds 15 characters and one opened and closed tag. The loop stops at 4005
        // characters with 534 tags, and since the text is not trimmed, the last tag stays whole.
        for (int i = 0; markup.size() < 4000; ++i)
            markup += i % 2 == 0 ? u"wxyz<b>" : u"wxyz</b>";
        for (int i = 0; i < 1000; ++i)
        {
            std::string label = "Label number " + std::to_string(i);
            // Copies byte by byte into 16-bit units, which is correct only because the labels are
            // plain ASCII. The number makes each of the 1000 labels distinct.
            labels.emplace_back(label.begin(), label.end());
        }
        // Glyphs present before any timing.
        font->RequestCharactersInTexture(reinterpret_cast<const uint16_t*>(paragraph.data()), int(paragraph.size()),
                                         0, 0);
    }
};

// Built on the first call, outside the timed loops, and shared by all the benchmarks below.
TextBench& Bench()
{
    static TextBench bench;
    return bench;
}

void BM_LayoutWrappedParagraph(benchmark::State& state)
{
    TextBench& bench = Bench();
    const UTF16String text(reinterpret_cast<const uint16_t*>(bench.paragraph.data()), int(bench.paragraph.size()));
    TextLayoutSettings settings;
    // Lines wrap at 400 pixels, while the largest float as height leaves the text without a
    // vertical limit in practice.
    settings.extents = Vector2f(400.0f, 3.4028235e38f);
    settings.pixelCorrect = true;
    std::vector<UIVertex> vertices;
    for (auto _ : state)
    {
        // A new layout is made in each iteration, so its construction is timed as well. Prepare
        // has to come before Run, and the vertex vector is kept between iterations.
        TextLayout layout(text, *bench.font, settings, vertices);
        layout.Prepare();
        benchmark::DoNotOptimize(layout.Run());
        benchmark::DoNotOptimize(vertices.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(bench.paragraph.size()));
}
BENCHMARK(BM_LayoutWrappedParagraph);

// The same metrics read from a table indexed by the character, four vertices written for each.
void BM_FlatTableFourVerticesBaseline(benchmark::State& state)
{
    TextBench& bench = Bench();
    struct Metrics
    {
        Rectf vert, uv;
        float advance;
    };
    // One entry for each possible 16-bit character, so the timed loop can index without a range
    // check.
    std::vector<Metrics> table(65536);
    // Repeated characters just fill the same entry again. The two zeros match those used when the
    // glyphs were requested, so these are the glyphs already in the texture.
    for (char16_t c : bench.paragraph)
    {
        Metrics& m = table[c];
        bool flipped = false;
        bench.font->GetCharacterInfo(c, 0, 0, m.vert, m.uv, flipped);
        m.advance = bench.font->GetCharacterAdvance(c, 0, 0);
    }
    // Four vertices per character, plus one spare quad so that the output pointer still points
    // into the vector after the last character.
    std::vector<UIVertex> vertices(bench.paragraph.size() * 4 + 4);
    for (auto _ : state)
    {
        float x = 0.0f, y = 0.0f;
        UIVertex* out = vertices.data();
        for (char16_t c : bench.paragraph)
        {
            const Metrics& m = table[c];
            // Wraps at the character that would cross the edge, not at a word: at x = 395 an
            // advance of 10 starts a new line. The 400 and the 19 below repeat the layout's width
            // and the font's line spacing.
            if (x + m.advance > 400.0f)
            {
                x = 0.0f;
                y += 19.0f;
            }
            // Corners go round the quad, with the vertical metrics subtracted from y. The first
            // two corners take the upper end of the texture rectangle, v = y + height, and the
            // last two the lower end.
            out[0].position = Vector3f(x + m.vert.x, y - m.vert.y, 0.0f);
            out[1].position = Vector3f(x + m.vert.x + m.vert.width, y - m.vert.y, 0.0f);
            out[2].position = Vector3f(x + m.vert.x + m.vert.width, y - m.vert.y - m.vert.height, 0.0f);
            out[3].position = Vector3f(x + m.vert.x, y - m.vert.y - m.vert.height, 0.0f);
            out[0].uv0 = Vector2f(m.uv.x, m.uv.y + m.uv.height);
            out[1].uv0 = Vector2f(m.uv.x + m.uv.width, m.uv.y + m.uv.height);
            out[2].uv0 = Vector2f(m.uv.x + m.uv.width, m.uv.y);
            out[3].uv0 = Vector2f(m.uv.x, m.uv.y);
            for (int v = 0; v < 4; ++v)
                out[v].color = ColorRGBA32(255, 255, 255, 255);
            out += 4;
            x += m.advance;
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(bench.paragraph.size()));
}
BENCHMARK(BM_FlatTableFourVerticesBaseline);

void BM_ParseMarkup(benchmark::State& state)
{
    TextBench& bench = Bench();
    // Kept outside the loop and handed to the parser again for each pass.
    std::vector<FormatChange> changes;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(ParseRichTextTags(reinterpret_cast<const uint16_t*>(bench.markup.data()),
                                                   int(bench.markup.size()), changes));
        benchmark::DoNotOptimize(changes.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(bench.markup.size()));
}
BENCHMARK(BM_ParseMarkup);

void BM_CopyAndFindTagsBaseline(benchmark::State& state)
{
    TextBench& bench = Bench();
    std::u16string copy;
    for (auto _ : state)
    {
        // The string lives outside the loop, so after the first pass its storage is large enough
        // and the assignment is only a copy.
        copy = bench.markup;
        int found = 0;
        // Stepping past each hit keeps the search from finding the same character again. The end
        // is tested before the step, so the iterator never moves beyond it. The markup yields 534
        // hits.
        for (auto at = copy.begin(); (at = std::find(at, copy.end(), u'<')) != copy.end(); ++at)
            ++found;
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(bench.markup.size()));
}
BENCHMARK(BM_CopyAndFindTagsBaseline);

void BM_FetchCachedGenerators(benchmark::State& state)
{
    TextBench& bench = Bench();
    std::vector<UTF16String> keys;
    for (const std::u16string& label : bench.labels)
        keys.emplace_back(reinterpret_cast<const uint16_t*>(label.data()), int(label.size()));
    // This untimed pass creates the generators, so the timed loop measures only fetching them.
    // Both calls must pass the same arguments, since a changed setting would ask for a different
    // mesh.
    for (const UTF16String& key : keys)
        TextMeshGenerator::Get(key, bench.font, 0, 0, false, true, 0xFFFFFFFFu, 0, 0.0f, 4.0f, 1.0f, 0);
    for (auto _ : state)
        for (const UTF16String& key : keys)
            benchmark::DoNotOptimize(
                TextMeshGenerator::Get(key, bench.font, 0, 0, false, true, 0xFFFFFFFFu, 0, 0.0f, 4.0f, 1.0f, 0));
    state.SetItemsProcessed(state.iterations() * int64_t(keys.size()));
}
BENCHMARK(BM_FetchCachedGenerators);

// The same keys (text and the settings) in a std::unordered_map.
void BM_UnorderedMapBaseline(benchmark::State& state)
{
    TextBench& bench = Bench();
    // Holds the text and the settings together. The defaulted comparison checks every field, and
    // the floats must match exactly.
    struct Key
    {
        std::u16string text;
        int font, anchor, alignment, size, style;
        bool richText, pixelCorrect;
        uint32_t color;
        float wrapWidth, tabSize, lineSpacing;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash
    {
        // The three float fields are left out of the hash. Keys that differ only there share a
        // hash and are told apart by the comparison; equal keys still hash alike, as the map
        // requires.
        size_t operator()(const Key& key) const
        {
            size_t hash = std::hash<std::u16string>()(key.text);
            for (size_t value : {size_t(key.font), size_t(key.anchor), size_t(key.alignment), size_t(key.size),
                                 size_t(key.style), size_t(key.color), size_t(key.richText), size_t(key.pixelCorrect)})
                hash ^= value + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2);
            return hash;
        }
    };
    std::unordered_map<Key, int, KeyHash> map;
    std::vector<Key> keys;
    // Values are given by position, so reordering the fields of Key would silently change their
    // meaning. They repeat the settings passed to the generator cache.
    for (const std::u16string& label : bench.labels)
        keys.push_back(Key{label, bench.font->GetInstanceID(), 0, 0, 0, 0, false, true, 0xFFFFFFFFu, 0.0f, 4.0f, 1.0f});
    for (size_t i = 0; i < keys.size(); ++i)
        map.emplace(keys[i], int(i));
    // Each key was inserted above, so every lookup is a hit and includes a full comparison of the
    // key.
    for (auto _ : state)
        for (const Key& key : keys)
            benchmark::DoNotOptimize(map.find(key));
    state.SetItemsProcessed(state.iterations() * int64_t(keys.size()));
}
BENCHMARK(BM_UnorderedMapBaseline);
} // namespace
