/*
 * Turns a text and its settings into a laid-out mesh and caches the result, so that a later
 * request with an equal key gets the same object back. Get hashes the key and searches one bucket;
 * on a miss Build runs the layout and fills the Mesh, the vertex and index copies that DrawMesh
 * sends, the text rectangle and the cursor positions. One static index holds each finished
 * generator twice, in a list and in a hash bucket, and both must change together. The cache owns
 * what Get returns, and the frame stamps set by Get and DrawMesh decide how long it stays.
 */
#include "Runtime/Meshes/Text/TextMeshGenerator.h"

#include "Runtime/Core/GfxKernels/DynamicVBO.h"
#include "Runtime/Core/GfxKernels/VertexLayout.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Device/GfxDeviceTypes.h"
#include "Runtime/Meshes/Fonts/Font.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Text/TextLayout.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/Resources/BuiltinResourceManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace
{
// Compared with <=, so a generator last used in frame 10 survives the collection of frame 15 and
// goes in frame 16.
constexpr int kUnusedFramesKept = 5;
// Must describe the same bytes as Vertex: 12 for the position, 4 for the colour and 8 for uv0,
// since DrawMesh copies whole vertices into a chunk opened with this mask.
constexpr uint32_t kTextChannels = (1u << kChannelVertex) | (1u << kChannelColor) | (1u << kChannelTexCoord0);

// The shifts feed the running hash back into itself, so the result depends on the order in which
// values are mixed in, and equal numbers in different fields do not cancel out.
uint64_t Mix(uint64_t hash, uint64_t value)
{
    hash ^= value + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2);
    return hash;
}

uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The stamps and the age test in GarbageCollect must read this same counter, or the difference
// between them means nothing.
int CurrentFrame()
{
    return gFontFrameSource.Get()();
}

// Halves go up, also below zero: 2.5 becomes 3 and -2.5 becomes -2.
float RoundIf(bool round, float value)
{
    return round ? std::floor(value + 0.5f) : value;
}
} // namespace

// Every generator in creation order, and the same generators by the hash of their key without anchor
// and alignment (a lookup with anchor 9 accepts any); each bucket keeps creation order.
struct TextMeshGenerator::Index
{
    std::vector<TextMeshGenerator*> all;
    std::unordered_map<uint64_t, std::vector<TextMeshGenerator*>> byKey;
    uint64_t nextSerial = 0;
};

TextMeshGenerator::Index& TextMeshGenerator::GetIndex()
{
    static Index index;
    return index;
}

// Covers the fields that Get compares for every candidate. A field hashed here but not compared
// there, or one that may differ between matching candidates, would split equal requests over
// several buckets; that is why anchor and alignment stay out.
uint64_t TextMeshGenerator::KeyHash() const
{
    uint64_t hash = HashUTF16String(m_Text);
    hash = Mix(hash, uint64_t(uint32_t(m_FontID)));
    hash = Mix(hash, FloatBits(m_WrapWidth));
    hash = Mix(hash, FloatBits(m_TabSize));
    hash = Mix(hash, FloatBits(m_LineSpacing));
    hash = Mix(hash, uint64_t(uint32_t(m_FontSize)) | (uint64_t(uint32_t(m_FontStyle)) << 32));
    // The colour fills bits 0 to 31 and the two flags take bits 32 and 33, so they share one value
    // without overlapping.
    hash = Mix(hash, uint64_t(m_Color) | (uint64_t(m_RichText) << 32) | (uint64_t(m_PixelCorrect) << 33));
    return hash;
}

Font* TextMeshGenerator::GetDefaultFont()
{
    static PPtr<Font> s_Default;
    if (Font* font = s_Default)
        return font;
    const BuiltinResourceManager* builtins = GetBuiltinResourceManagerPtr();
    Object* found = builtins != nullptr ? builtins->GetResource(Font::kClassID, "Arial.ttf") : nullptr;
    // The class is checked before the cast because the lookup returns a plain Object.
    Font* font = found != nullptr && found->GetClassID() == Font::kClassID ? static_cast<Font*>(found) : nullptr;
    // A failed search stores null, so the next call searches again rather than remembering the
    // failure.
    s_Default = PPtr<Font>(font);
    return font;
}

TextMeshGenerator* TextMeshGenerator::Get(const UTF16String& text, Font* font, int anchor, int alignment,
                                          bool richText, bool pixelCorrect, uint32_t color, int fontSize,
                                          float wrapWidth, float tabSize, float lineSpacing, int fontStyle)
{
    if (font == nullptr)
        font = GetDefaultFont();
    if (font == nullptr)
        return nullptr;
    // Resolved before the cache is searched, so that 3 and the alignment it stands for find the
    // same generator. Anchor 5 gives 5 % 3 = 2, right; an anchor outside 0 to 8, including 9,
    // gives 0.
    if (alignment == 3)
        alignment = anchor >= 0 && anchor <= 8 ? anchor % 3 : 0;
    const bool dynamic = font->IsDynamic();

    // The probe carries the key; its text borrows the caller's units.
    TextMeshGenerator probe;
    probe.m_Text.text = text.text;
    probe.m_Text.length = text.length;
    probe.m_FontID = font->GetInstanceID();
    probe.m_WrapWidth = wrapWidth;
    probe.m_TabSize = tabSize;
    probe.m_LineSpacing = lineSpacing;
    // A font that is not dynamic ignores size and style, so both become 0 in the key and requests
    // that differ only in them share one generator.
    probe.m_FontSize = dynamic ? fontSize : 0;
    probe.m_FontStyle = dynamic ? fontStyle : 0;
    probe.m_RichText = richText;
    probe.m_PixelCorrect = pixelCorrect;
    probe.m_Color = color;
    const uint64_t hash = probe.KeyHash();
    // The hash was the only use of the borrowed text. The comparisons below read the caller's
    // string, and the probe is destroyed without a buffer or a mesh.
    probe.m_Text.text = nullptr;
    probe.m_Text.length = 0;

    Index& index = GetIndex();
    if (auto bucket = index.byKey.find(hash); bucket != index.byKey.end())
    {
        for (TextMeshGenerator* candidate : bucket->second)
        {
            // Different keys can share a hash, so each field is compared again before a candidate
            // is accepted.
            if (candidate->m_FontID != probe.m_FontID || candidate->m_WrapWidth != wrapWidth ||
                candidate->m_TabSize != tabSize || candidate->m_LineSpacing != lineSpacing ||
                candidate->m_FontSize != probe.m_FontSize || candidate->m_FontStyle != probe.m_FontStyle ||
                candidate->m_RichText != richText || candidate->m_PixelCorrect != pixelCorrect ||
                candidate->m_Color != color || !(candidate->m_Text == text))
                continue;
            if (anchor != 9 && (candidate->m_Anchor != anchor || candidate->m_Alignment != alignment))
                continue;
            // A hit counts as use, so text requested every frame stays cached even when it is not
            // drawn through DrawMesh.
            candidate->m_LastUsedFrame = CurrentFrame();
            return candidate;
        }
    }

    // Reached only on a miss, so a cached text does not repeat the warning on each request.
    if (!dynamic && (fontSize != 0 || fontStyle != 0))
        ReportWarning("Font size and style overrides are only supported for dynamic fonts.", __LINE__,
                      font->GetInstanceID());
    auto* generator = new TextMeshGenerator();
    // The assignment copies the units into an owned buffer, so the generator can outlive a managed
    // string the caller only borrowed.
    generator->m_Text = text;
    generator->m_FontID = probe.m_FontID;
    generator->m_WrapWidth = wrapWidth;
    generator->m_TabSize = tabSize;
    generator->m_LineSpacing = lineSpacing;
    generator->m_FontSize = probe.m_FontSize;
    generator->m_FontStyle = probe.m_FontStyle;
    generator->m_RichText = richText;
    generator->m_PixelCorrect = pixelCorrect;
    generator->m_Color = color;
    // A generator needs a real anchor for GetTextOffset, so a request that accepts any anchor
    // creates one with anchor 0.
    generator->m_Anchor = anchor == 9 ? 0 : anchor;
    generator->m_Alignment = alignment;
    generator->m_Hash = hash;
    // Built before it joins the list: a font texture rebuild during the build flushes the list without it.
    generator->Build(*font);
    generator->m_LastUsedFrame = CurrentFrame();
    generator->m_Serial = index.nextSerial++;
    index.all.push_back(generator);
    // The bucket is looked up afresh by hash, because a flush during Build may have removed the
    // one searched above.
    index.byKey[hash].push_back(generator);
    // From the first one on, every frame collects the generators it no longer uses.
    gPlayerLoopHooks.CollectUnusedTextMeshes.Install(&TextMeshGenerator::GarbageCollect);
    return generator;
}

// Lays the text out once and stores the outcome in two forms: separate arrays handed to the Mesh,
// and interleaved vertices with one index list for DrawMesh.
void TextMeshGenerator::Build(Font& font)
{
    TextLayoutSettings settings;
    settings.color = m_Color;
    settings.fontSize = m_FontSize;
    // The largest float as height means that only the wrap width limits the layout.
    settings.extents = Vector2f(m_WrapWidth, 3.4028235e38f);
    settings.richText = m_RichText;
    settings.fontStyle = m_FontStyle;
    settings.alignment = m_Alignment;
    // Converting a NaN or a huge float to int is undefined, so such values fall back to 4.
    // Ordinary ones are cut toward zero: 4.7 gives 4.
    settings.tabSize = std::isfinite(m_TabSize) && std::fabs(m_TabSize) < 1e6f ? int(m_TabSize) : 4;
    settings.lineSpacing = m_LineSpacing;
    settings.pixelCorrect = m_PixelCorrect;
    settings.generateOutOfBounds = false;

    std::vector<UIVertex> vertices;
    TextLayout layout(m_Text, font, settings, vertices);
    layout.Prepare();
    layout.Run();
    m_Rect = layout.GetTextRect();
    m_Cursor = layout.GetCursorPositions();

    m_Vertices.resize(vertices.size());
    std::vector<Vector3f> positions(vertices.size());
    std::vector<uint32_t> colors(vertices.size());
    std::vector<Vector2f> uvs(vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i)
    {
        m_Vertices[i] = Vertex{vertices[i].position, vertices[i].color.GetUInt32(), vertices[i].uv0};
        positions[i] = vertices[i].position;
        colors[i] = vertices[i].color.GetUInt32();
        uvs[i] = vertices[i].uv0;
    }

    Mesh* mesh = m_Mesh;
    if (mesh == nullptr)
    {
        mesh = static_cast<Mesh*>(ProduceObject(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        // Without a mesh the rectangle and cursor positions are still valid, but m_AllIndices
        // stays empty and DrawMesh draws nothing.
        if (mesh == nullptr)
            return;
        mesh->ResetToDefaults();
        mesh->PostLoad(4);
        mesh->SetHideFlags(kHideFlagsHideAndDontSave);
        m_Mesh = PPtr<Mesh>(mesh);
    }
    else
        mesh->Clear(false);
    mesh->SetVertices(positions.data(), uint32_t(positions.size()));
    mesh->SetColors32(colors.data(), uint32_t(colors.size()));
    mesh->SetUV(0, &uvs.data()->x, uint32_t(uvs.size()));
    // Counted ahead because the number of submeshes is set before any triangles are assigned.
    // Empty text still gets one submesh.
    int subMeshes = 0;
    for (int m = 0; m < layout.GetMaterialCount(); ++m)
        if (!layout.GetIndices(m).empty())
            ++subMeshes;
    mesh->SetSubMeshCount(uint32_t(std::max(subMeshes, 1)), false);
    m_AllIndices.clear();
    int subMesh = 0;
    for (int m = 0; m < layout.GetMaterialCount(); ++m)
    {
        // Materials without indices take no submesh, so the numbers close up: with indices in
        // materials 0 and 2 only, material 2 fills submesh 1.
        const std::vector<uint16_t>& indices = layout.GetIndices(m);
        if (indices.empty())
            continue;
        mesh->SetTriangles(indices.data(), uint32_t(indices.size()), uint32_t(subMesh++), kPrimitiveTriangles,
                           kIndices16Bit);
        // The lists can be joined without an offset because all materials index the same vertex
        // array. DrawMesh then draws them as one range, with no split by material.
        m_AllIndices.insert(m_AllIndices.end(), indices.begin(), indices.end());
    }
    // Starts as a point at the origin, so the bounds always contain it: a rectangle from x = 10 to
    // 60 gives bounds from 0 to 60.
    AABB bounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    bounds.Encapsulate(Vector3f(m_Rect.x, m_Rect.y, 0.0f));
    bounds.Encapsulate(Vector3f(m_Rect.x + m_Rect.width, m_Rect.y + m_Rect.height, 0.0f));
    mesh->SetBounds(bounds);
}

TextMeshGenerator::~TextMeshGenerator()
{
    if (Mesh* mesh = m_Mesh)
        DestroySingleObject(mesh);
}

// Walks backwards, so that erasing an entry moves only those already visited.
void TextMeshGenerator::GarbageCollect()
{
    Index& index = GetIndex();
    const int frame = CurrentFrame();
    for (size_t i = index.all.size(); i-- > 0;)
    {
        TextMeshGenerator* generator = index.all[i];
        if (frame - generator->m_LastUsedFrame <= kUnusedFramesKept)
            continue;
        index.all.erase(index.all.begin() + std::ptrdiff_t(i));
        auto bucket = index.byKey.find(generator->m_Hash);
        if (bucket != index.byKey.end())
        {
            std::vector<TextMeshGenerator*>& list = bucket->second;
            // The search has to succeed, since erasing the end iterator is undefined. Get
            // guarantees it by adding each generator to the list and to its bucket.
            list.erase(std::find(list.begin(), list.end(), generator));
            if (list.empty())
                index.byKey.erase(bucket);
        }
        delete generator;
    }
}

// Pointers handed out by Get before this call are dead afterwards; callers have to ask again.
void TextMeshGenerator::FlushAll()
{
    Index& index = GetIndex();
    // Taken out first: destroying a mesh may reach code that asks for text again.
    std::vector<TextMeshGenerator*> all;
    all.swap(index.all);
    index.byKey.clear();
    for (TextMeshGenerator* generator : all)
        delete generator;
}

Mesh* TextMeshGenerator::GetMesh() const
{
    return m_Mesh;
}

size_t TextMeshGenerator::GetGeneratorCount()
{
    return GetIndex().all.size();
}

// Only the text's height is subtracted; the column just picks the left edge, centre line or right
// edge of r. For r = (0, 0, 200, 100), a text height of 20 and anchor 4, the result is x = 100 and
// y = (0 + 100 - 20) * 0.5 = 40. Anchor 8 gives (200, 80).
Vector2f TextMeshGenerator::GetTextOffset(const Rectf& r) const
{
    if (m_Anchor < 0 || m_Anchor >= 9)
        return Vector2f(0.0f, 0.0f);
    const int column = m_Anchor % 3, row = m_Anchor / 3;
    float x = column == 0 ? r.x : (column == 1 ? r.x + r.width * 0.5f : r.x + r.width);
    float y = row == 0 ? r.y
                       : (row == 1 ? (r.y + (r.y + r.height) - m_Rect.height) * 0.5f : r.y + r.height - m_Rect.height);
    return Vector2f(RoundIf(m_PixelCorrect, x), RoundIf(m_PixelCorrect, y));
}

Vector2f TextMeshGenerator::GetCursorPosition(const Rectf& r, int index) const
{
    if (index < 0)
        index = 0;
    else
    {
        index = std::min(index, m_Text.length);
        // Four vertices per character must fit 16-bit indices. Index 16382 gives 65532 and passes;
        // 16383 gives 65536 and is replaced by the layout's limit. The product is taken in 64 bits
        // so that it cannot overflow.
        if (4 * int64_t(index) + 4 > 65535)
            index = kMaximumTextLayoutCharacters;
    }
    const Vector2f offset = GetTextOffset(r);
    if (m_Cursor.empty())
        return offset;
    // The layout may have recorded fewer positions than the text has units, so a later index gets
    // the last one.
    const Vector2f& cursor = m_Cursor[std::min<size_t>(size_t(index), m_Cursor.size() - 1)];
    return Vector2f(offset.x + cursor.x, offset.y + cursor.y);
}

// Returns without drawing or stamping the generator when there is no device, nothing to draw or no
// room for the chunk.
void TextMeshGenerator::DrawMesh(const ChannelAssignments& channels)
{
    if (!IsGfxDevicePresent() || m_Vertices.empty() || m_AllIndices.empty())
        return;
    DynamicVBO& buffer = GetGfxDevice().GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    if (!buffer.BeginChunk(kTextChannels, uint32_t(m_Vertices.size()), uint32_t(m_AllIndices.size()),
                           kPrimitiveTriangles, &vertices, &indices))
        return;
    static_assert(sizeof(Vertex) == 24, "text vertices are position, colour and uv0");
    std::memcpy(vertices, m_Vertices.data(), m_Vertices.size() * sizeof(Vertex));
    std::memcpy(indices, m_AllIndices.data(), m_AllIndices.size() * sizeof(uint16_t));
    buffer.EndChunk(uint32_t(m_Vertices.size()), uint32_t(m_AllIndices.size()));
    buffer.DrawChunk(channels);
    m_LastUsedFrame = CurrentFrame();
}
