#pragma once

#include "Runtime/Core/Math/Rect.h"
#include "Platform/Base/InstallSlot.h"
#include "Runtime/Meshes/Fonts/FormatChange.h"
#include "Runtime/Meshes/MeshesClassList.h"
#include "Runtime/Player/NamedObject.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class Material;
class Texture;
class Texture2D;
struct FT_FaceRec_;

// One character image of a font. Dynamically rendered characters have their uv origin at the bottom
// edge of the image with a negative height, and `vert` measured from the pen position with y going up
// from the font's ascent.
struct CharacterInfo
{
    uint32_t index = 0xFFFFFFFFu;   // code minus the font's start offset; all bits set in an empty slot
    Rectf uv;                       // in the font texture, 0..1
    Rectf vert;                     // pixels, relative to the pen position
    float width = 0.0f;             // pen advance
    int32_t size = 0;               // 0: the font's own size
    int32_t style = 0;              // 1 bold, 2 italic
    int32_t lastUsedFrame = 0;
    bool flipped = false;           // stored rotated: width and height swapped in the texture

    static const char* GetTypeString() { return "CharacterInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A kerning pair as stored: two 16-bit codes and the adjustment.
typedef std::pair<std::pair<uint16_t, uint16_t>, float> KerningPair;

// Styles of a face key and of character requests.
enum FontStyle : int32_t
{
    kStyleNormal = 0,
    kStyleBold = 1,
    kStyleItalic = 2,
    kStyleBoldAndItalic = 3,
};

// (family name, style) of a face; ordered by name bytes, then style.
typedef std::pair<std::string, int32_t> FontFaceKey;
typedef std::map<FontFaceKey, FT_FaceRec_*> FontFaceCache;   // a null face: known to be missing

// One glyph rendered for the texture: an 8-bit coverage image, top row first. The image lives in
// FreeType's glyph slot or the shared conversion bitmap and is valid until the next glyph is rendered.
struct RenderedGlyph
{
    const uint8_t* image = nullptr;   // null for a blank glyph
    int width = 0;
    int rows = 0;
    int pitch = 0;
    Rectf vert;                       // (left bearing, top bearing - ascent, width, -rows)
    int advance = 0;                  // whole pixels
};

// Where character cells go in a dynamic font's texture. The texture is tiled row by row into square
// areas of side areaSize; cells fill one area at a time, each starting at a candidate point and sliding
// left and up while it stays free (never to x or y 0: only a candidate reaches the edge).
struct DynamicFontPacking
{
    struct Point
    {
        int32_t x, y;
        // By x + y, then x.
        bool operator<(const Point& other) const
        {
            const int64_t a = int64_t(x) + y, b = int64_t(other.x) + other.y;
            return a != b ? a < b : x < other.x;
        }
    };
    struct Cell
    {
        int32_t x, y, width, height;
    };

    uint32_t areaSize = 1;
    int32_t areaIndex = 0;
    std::vector<Point> candidates;   // sorted, each point once
    size_t currentCandidate = 0;     // where the next search starts; candidates.size() for the end
    std::vector<Cell> usedCells;

    DynamicFontPacking() { Restart(); }
    DynamicFontPacking(const DynamicFontPacking&) = delete;
    DynamicFontPacking& operator=(const DynamicFontPacking&) = delete;
    // Candidates {(0, 0)}, no used cells; the area index is kept.
    void Restart();
    // The cell lies inside the area and overlaps no used cell.
    bool IsFree(const Cell& cell) const;
    // Adds a candidate at its ordered place unless it is there; the current candidate stays the same point.
    void AddCandidate(Point point);
    // Places a cell of the size in a texture of textureWidth x textureHeight: its texture position in
    // x, y. False when no area left has room.
    bool Place(int cellWidth, int cellHeight, uint32_t textureWidth, uint32_t textureHeight, int& x, int& y);

private:
    // The used cells of the area as one bit a pixel, rows of occupancyWords words, made from usedCells
    // when the area changes, so that a free test does not visit every used cell.
    void UpdateOccupancy();
    void MarkOccupied(const Cell& cell);
    bool RowRangeIsEmpty(int32_t row, int32_t x, int32_t width) const;
    std::vector<uint64_t> occupancy;
    uint32_t occupancySide = 0;
    size_t occupancyWords = 0;
};

// Rotates a glyph image of width x height (rows pitch bytes apart) into destination, a tight image of
// height columns and width rows: source pixel (x, y) goes to (height - 1 - y, width - 1 - x).
void RotateGlyphImage(const uint8_t* source, int width, int height, int pitch, uint8_t* destination);
// Stretches coverage of `levels` grey levels (0 .. levels - 1) to 0..255, truncating; fewer than two
// levels or 256 leave the bytes as they are.
void ScaleGreyLevels(uint8_t* pixels, size_t count, int levels);
// The ascent in pixels of face 0 of a font file at a pixel size (the face's ascender scaled to the size);
// false when the data is no font or the size is not one a glyph can be rendered at.
bool MeasureFontAscent(const std::vector<char>& data, int size, float& ascent);
// An advance in 26.6 fixed point to whole pixels, halves rounded up.
int RoundGlyphAdvance(long advance);

// The frame number that marks characters as used; the player loop's frame counter unless a test
// installs another source.
using FontFrameSource = int();
extern constinit InstallSlot<FontFrameSource> gFontFrameSource;

// A font: glyph geometry for text, from characters laid out when the asset was made (a bitmap font) or
// rendered on demand from the embedded font file or system fonts into the font's own Alpha8 texture (a
// dynamic font, m_ConvertCase kDynamicFont). Main thread only.
class Font : public NamedObject
{
public:
    VORNA_ENGINE_CLASS(Font)
    static constexpr int kDynamicFont = -2;
    // The device limit above which the font texture does not grow.
    static constexpr int kMaximumTextureSize = 4096;

    explicit Font(MemoryLabel label);
    ~Font() override;

    void PostLoad(int awakeMode) override;
    void ResetToDefaults() override;
    int GetClassID() const override { return kClassID; }
    size_t GetRuntimeMemorySize() const override { return sizeof(*this); }
    DECLARE_OBJECT_TRANSFER()

    static void AddToClassRegistry();
    static void RegisterClass();
    // The class hooks: FreeType and the font lookup live between them.
    static void InitializeClass();
    static void CleanupClass();

    // Character lookup. A size equal to the font's own counts as 0; a bitmap font asked for another size
    // or a style reports that and answers for size 0 and style 0.
    bool GetCharacterInfo(unsigned character, int size, int style, Rectf& vert, Rectf& uv, bool& flipped);
    // A hit marks the character as used in the current frame.
    bool HasCharacterWithStyle(unsigned character, int size, int style);
    // The same with the frame number to mark, read once by a caller that asks for many characters.
    bool HasCharacterWithStyle(unsigned character, int size, int style, int frame);
    // Dynamic fonts: every code from 32 up (rendered on demand).
    bool HasCharacter(unsigned character, int size, int style);
    float GetCharacterAdvance(unsigned character, int size, int style);
    float GetLineSpacing(int size) const;
    float GetSizeScale(float value) const;
    void AddCharacterInfo(const Rectf& uv, const Rectf& vert, unsigned character, bool flipped, int size, int style,
                          float advance);
    void RebuildCharacterTables();
    // Case conversion and offset: the index of a character's record.
    uint32_t GetCharacterIndex(unsigned character) const;

    // Dynamic texture. Characters are 16-bit code units; size 0 is the font's own size. False only
    // when the texture is missing or cannot be made big enough.
    bool RequestCharactersInTexture(const uint16_t* characters, int count, int size, int style,
                                    const FormatChange* formatChanges = nullptr, int formatChangeCount = 0);
    bool ResetDynamicTexture();
    bool AddCharacterToTexture(unsigned character, int size, int style);
    void GrowDynamicTexture(int largestSize);
    // Calls the managed Font.InvokeTextureRebuilt_Internal for this font.
    void InvokeTextureRebuilt();
    // Asks every loaded text mesh to rebuild its mesh.
    static void RefreshAllTextMeshes();

    // Faces and glyphs.
    void LoadEmbeddedFaces();
    void CloseFaces();
    // False when no face anywhere has the character.
    bool RenderGlyph(unsigned character, int size, int style, RenderedGlyph& glyph);
    static FT_FaceRec_* FindFace(FontFaceCache& cache, const std::vector<std::string>& names,
                                 const std::vector<PPtr<Font>>& fallbacks, int style, unsigned character);

    bool IsDynamic() const { return m_ConvertCase == kDynamicFont; }
    int GetFontSize() const { return m_FontSize; }
    float GetAscent() const { return m_Ascent; }
    // World units per pixel of text meshes.
    float GetPixelScale() const { return m_PixelScale; }
    PPtr<Material> GetMaterial() const { return m_DefaultMaterial; }
    PPtr<Texture> GetTexture() const { return m_Texture; }
    const std::vector<std::string>& GetFontNames() const { return m_FontNames; }
    const std::vector<CharacterInfo>& GetCharacterRects() const { return m_CharacterRects; }
    const std::vector<KerningPair>& GetKerningValues() const { return m_KerningValues; }
    // The kerning adjustment of the pair, 0 for none. Pairs are found by their full codes.
    float GetKerning(uint16_t first, uint16_t second) const;
    int GetTextureWidth() const { return int(m_TexWidth); }
    int GetTextureHeight() const { return int(m_TexHeight); }
    const DynamicFontPacking& GetPacking() const { return m_Packing; }
    FontFaceCache& GetFaceCache() { return m_FaceCache; }

    // Setters for fonts made in code (tools and tests); the font data closes and reopens the faces.
    void SetConvertCase(int value) { m_ConvertCase = value; }
    void SetAsciiStartOffset(int value) { m_AsciiStartOffset = value; }
    void SetFontSize(int value) { m_FontSize = value; }
    void SetAscent(float value) { m_Ascent = value; }
    void SetLineSpacing(float value) { m_LineSpacing = value; }
    void SetKerningFactor(float value) { m_Kerning = value; }
    void SetPixelScale(float value) { m_PixelScale = value; }
    void SetCharacterSpacing(int value) { m_CharacterSpacing = value; }
    void SetCharacterPadding(int value) { m_CharacterPadding = value; }
    void SetDefaultStyle(unsigned value) { m_DefaultStyle = value; }
    void SetFontRenderingMode(int value) { m_FontRenderingMode = value; }
    void SetMaterial(PPtr<Material> material) { m_DefaultMaterial = material; }
    void SetTexture(PPtr<Texture> texture) { m_Texture = texture; }
    void SetFontNames(std::vector<std::string> names)
    {
        m_FontNames = std::move(names);
        ForgetPrimaryFaces();
    }
    void SetFallbackFonts(std::vector<PPtr<Font>> fonts) { m_FallbackFonts = std::move(fonts); }
    void SetFontData(std::vector<char> data);
    const std::vector<char>& GetFontData() const { return m_FontData; }
    void SetCharacterRects(std::vector<CharacterInfo> rects) { m_CharacterRects = std::move(rects); }
    void SetKerningValues(std::vector<KerningPair> pairs);
    void SetTextureSize(int width, int height) { m_TexWidth = uint32_t(width); m_TexHeight = uint32_t(height); }

private:
    void NormalizeRequest(int& size, int& style) const;
    const CharacterInfo* FindSorted(uint32_t index, int size, int style) const;
    CharacterInfo* FindSorted(uint32_t index, int size, int style);
    void EnterIntoTables(const CharacterInfo& info);
    void ConvertOldLayout();
    void RebuildKerningLookup();
    void ForgetPrimaryFaces();

    int32_t m_AsciiStartOffset = 0;
    float m_Kerning = 1.0f;
    float m_LineSpacing = 0.1f;
    int32_t m_CharacterSpacing = 1;
    int32_t m_CharacterPadding = 0;
    int32_t m_ConvertCase = 0;
    PPtr<Material> m_DefaultMaterial;
    std::vector<CharacterInfo> m_CharacterRects;
    PPtr<Texture> m_Texture;
    std::vector<KerningPair> m_KerningValues;   // file order, written back as read
    std::vector<KerningPair> m_KerningLookup;   // sorted by the full codes of the pair
    float m_PixelScale = 0.1f;
    std::vector<char> m_FontData;
    int32_t m_FontSize = 0;
    float m_Ascent = 0.0f;
    uint32_t m_DefaultStyle = 0;
    std::vector<std::string> m_FontNames;
    std::vector<PPtr<Font>> m_FallbackFonts;
    int32_t m_FontRenderingMode = 0;

    std::vector<CharacterInfo> m_DirectTable;   // 256 entries: index < 256 at size 0, style 0
    std::vector<CharacterInfo> m_SortedTable;   // by (index, size, style)
    FontFaceCache m_FaceCache;
    // The face of this font's own cache under (first name, style) for styles 0-3, looked up once: the
    // search for a face starts there, so a character it has needs no further search.
    struct PrimaryFace
    {
        bool known = false;
        FT_FaceRec_* face = nullptr;
    };
    PrimaryFace m_PrimaryFaces[4];

    // Dynamic texture state.
    uint32_t m_TexWidth = 256;
    uint32_t m_TexHeight = 256;
    DynamicFontPacking m_Packing;
    std::vector<uint8_t> m_GlyphScratch;
};

// Hooks the text layout fills in when a font texture was rebuilt: flush cached layouts, rebuild every
// text mesh. Nothing happens while they are not installed.
using FontRebuildHook = void();
extern constinit InstallSlot<FontRebuildHook> gFlushTextLayoutCache;
extern constinit InstallSlot<FontRebuildHook> gRefreshAllTextMeshes;

// The smallest power of two not below value (1 for 0 and 1), without overflow: values above 2^31 give 2^32.
uint64_t NextPowerOfTwoNotBelow(uint64_t value);
