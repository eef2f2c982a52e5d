// Faces of dynamic fonts and the rendering of one glyph with FreeType, fed through the engine's memory
// manager: the font's own embedded faces, the installed system fonts, the chain of places searched for a
// face with a given character, synthetic bold and italic.
#include "Runtime/Meshes/Fonts/Font.h"
#include "Runtime/Meshes/Text/TextMeshGenerator.h"

#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Core/Memory/MemoryLabels.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Meshes/Fonts/FontLookup.h"
#include "Runtime/Player/Resources/BuiltinResourceManager.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_MODULE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
struct FontFaceLocation
{
    std::string path;
    int faceIndex = 0;
    // How the face answers for its key's style when its family has several faces of that style:
    // whether it has the style's canonical name, and how far its weight and width lie from the
    // style's (INT_MAX when unknown).
    bool canonicalName = false;
    int offNormal = INT_MAX;
};

FT_Library gFreeType = nullptr;
FT_Memory gFreeTypeMemory = nullptr;
FT_Bitmap* gConversionBitmap = nullptr;
std::map<FontFaceKey, FontFaceLocation>* gSystemFonts = nullptr;

void* FreeTypeAllocate(FT_Memory, long size)
{
    return AllocateWithLabel(size_t(size), 16, kMemFont, 0, __FILE__, __LINE__);
}

void FreeTypeFree(FT_Memory, void* block)
{
    FreeWithLabel(block, kMemFont);
}

void* FreeTypeReallocate(FT_Memory, long, long newSize, void* block)
{
    return ReallocateWithLabel(block, size_t(newSize), 16, kMemFont, 0, __FILE__, __LINE__);
}

int CreateFreeTypeLibrary()
{
    FT_Memory memory = static_cast<FT_Memory>(AllocateWithLabel(sizeof(*memory), 16, kMemFont, 0, __FILE__, __LINE__));
    if (memory == nullptr)
    {
        ReportError("FT_Init_FreeType: cannot allocate memory manager", __LINE__);
        return FT_Err_Out_Of_Memory;
    }
    memory->user = nullptr;
    memory->alloc = &FreeTypeAllocate;
    memory->free = &FreeTypeFree;
    memory->realloc = &FreeTypeReallocate;
    const FT_Error error = FT_New_Library(memory, &gFreeType);
    if (error != 0)
    {
        FreeWithLabel(memory, kMemFont);
        gFreeType = nullptr;
        return error;
    }
    gFreeTypeMemory = memory;
    FT_Add_Default_Modules(gFreeType);
    return 0;
}

int StyleOfFace(FT_Face face)
{
    return ((face->style_flags & FT_STYLE_FLAG_BOLD) != 0 ? kStyleBold : 0) |
           ((face->style_flags & FT_STYLE_FLAG_ITALIC) != 0 ? kStyleItalic : 0);
}

int StyleOfFlags(int styleFlags)
{
    return ((styleFlags & FT_STYLE_FLAG_BOLD) != 0 ? kStyleBold : 0) |
           ((styleFlags & FT_STYLE_FLAG_ITALIC) != 0 ? kStyleItalic : 0);
}

const char* CanonicalStyleName(int style)
{
    static const char* const kNames[] = {"Regular", "Bold", "Italic", "Bold Italic"};
    return kNames[style & 3];
}

// How far the face's weight and width lie from a regular (or bold) face of normal width, from its OS/2
// table; INT_MAX without one. A width step counts as much as a whole weight range.
int OffNormalOf(FT_Face face, int style)
{
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 == nullptr || os2->version == 0xFFFF)
        return INT_MAX;
    const int weight = (style & kStyleBold) != 0 ? 700 : 400;
    return std::abs(int(os2->usWeightClass) - weight) + 1000 * std::abs(int(os2->usWidthClass) - 5);
}

std::string FileKeyOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.resize(dot);
    return name;
}

std::map<FontFaceKey, FontFaceLocation>& SystemFonts()
{
    if (gSystemFonts != nullptr)
        return *gSystemFonts;
    gSystemFonts = new std::map<FontFaceKey, FontFaceLocation>();
    std::vector<std::string> files;
    FontLookup::ScanFontFiles(files);
    for (const std::string& path : files)
    {
        const std::string key = FileKeyOf(path);
        int faceCount = 1;
        for (int faceIndex = 0; faceIndex < faceCount; ++faceIndex)
        {
            FontLookup::FaceInfo info;
            int offNormal = INT_MAX;
            if (FontLookup::FindFontFile(key, faceIndex, info))
            {
                faceCount = info.faceCount;
                if (!info.faceFound || info.familyName.empty())
                    continue;
            }
            else
            {
                FT_Face face = nullptr;
                if (gFreeType == nullptr || FT_New_Face(gFreeType, path.c_str(), faceIndex, &face) != 0)
                    break;
                faceCount = int(face->num_faces);
                if (face->family_name != nullptr)
                {
                    info.familyName = face->family_name;
                    info.styleName = face->style_name != nullptr ? face->style_name : "";
                    info.styleFlags = int(face->style_flags);
                    info.faceFlags = int(face->face_flags);
                    offNormal = OffNormalOf(face, StyleOfFlags(info.styleFlags));
                }
                FT_Done_Face(face);
                if (info.familyName.empty())
                    continue;
            }
            if ((info.faceFlags & FT_FACE_FLAG_SCALABLE) == 0)
                continue;
            const FontFaceKey faceKey(info.familyName, StyleOfFlags(info.styleFlags));
            const FontFaceLocation location{path, faceIndex, info.styleName == CanonicalStyleName(faceKey.second),
                                            offNormal};
            auto [entry, added] = gSystemFonts->emplace(faceKey, location);
            if (added || (entry->second.path == path && entry->second.faceIndex == faceIndex))
                continue;
            // A face named as its style answers for it. Families that name their regular face otherwise
            // ("Book") also have light or condensed faces of the same style bits, often sorted first and
            // with fewer characters: without a canonical name the face nearest to the normal weight and
            // width answers.
            if (location.canonicalName || (!entry->second.canonicalName && location.offNormal < entry->second.offNormal))
                entry->second = location;
        }
    }
    return *gSystemFonts;
}

FT_Face FindOrOpenFace(FontFaceCache& cache, const FontFaceKey& key, const std::vector<PPtr<Font>>& fallbacks)
{
    const auto cached = cache.find(key);
    if (cached != cache.end())
        return cached->second;
    for (const PPtr<Font>& fallback : fallbacks)
    {
        Font* font = fallback;
        if (font == nullptr || &font->GetFaceCache() == &cache)
            continue;
        const auto found = font->GetFaceCache().find(key);
        if (found != font->GetFaceCache().end())
            return found->second;
    }
    const auto& system = SystemFonts();
    const auto location = system.find(key);
    if (location == system.end() || location->second.path.empty())
        return nullptr;
    FT_Face face = nullptr;
    if (gFreeType == nullptr ||
        FT_New_Face(gFreeType, location->second.path.c_str(), location->second.faceIndex, &face) != 0)
        face = nullptr;
    cache[key] = face;
    return face;
}

FT_Face FindFaceWithCharacter(FontFaceCache& cache, FontFaceKey key, const std::vector<PPtr<Font>>& fallbacks,
                              unsigned character)
{
    FT_Face face = FindOrOpenFace(cache, key, fallbacks);
    if (face != nullptr && FT_Get_Char_Index(face, character) != 0)
        return face;
    if (key.second == kStyleNormal)
        return nullptr;
    key.second = kStyleNormal;
    face = FindOrOpenFace(cache, key, fallbacks);
    return face != nullptr && FT_Get_Char_Index(face, character) != 0 ? face : nullptr;
}

// Removes the first occurrence of word from name; false when it has none.
bool RemoveWord(std::string& name, const char* word)
{
    const size_t at = name.find(word);
    if (at == std::string::npos)
        return false;
    name.erase(at, std::strlen(word));
    return true;
}

FT_Int32 LoadFlagsOfMode(int mode)
{
    switch (mode)
    {
        case 0:
        case 3: return FT_LOAD_NO_HINTING;
        case 1: return FT_LOAD_DEFAULT;
        case 2: return FT_LOAD_TARGET_MONO;
        default:
            ReportError("Unknown font rendering mode.", __LINE__);
            return FT_LOAD_NO_HINTING;
    }
}
} // namespace

void ScaleGreyLevels(uint8_t* pixels, size_t count, int levels)
{
    // A bitmap of fewer than two levels has no scale to stretch to 0..255.
    if (pixels == nullptr || levels < 2 || levels == 256)
        return;
    const float scale = 255.0f / float(levels - 1);
    // Bytes above the announced levels (a malformed embedded bitmap) saturate at full coverage.
    for (size_t i = 0; i < count; ++i)
        pixels[i] = uint8_t(std::min(float(pixels[i]) * scale, 255.0f));
}

bool MeasureFontAscent(const std::vector<char>& data, int size, float& ascent)
{
    if (gFreeType == nullptr || data.empty() || size <= 0 || size > Font::kMaximumTextureSize)
        return false;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(gFreeType, reinterpret_cast<const FT_Byte*>(data.data()), FT_Long(data.size()), 0, &face) != 0)
        return false;
    const bool sized = FT_Set_Char_Size(face, 0, FT_F26Dot6(size) * 64, 72, 72) == 0;
    if (sized)
        ascent = float(face->size->metrics.ascender) / 64.0f;
    FT_Done_Face(face);
    return sized;
}

void Font::InitializeClass()
{
    FontLookup::Initialize();
    if (gFreeType == nullptr && CreateFreeTypeLibrary() != 0)
        ReportError("Could not initialize FreeType", __LINE__);
}

void Font::CleanupClass()
{
    // Cached text meshes hold glyphs of fonts that are going away.
    TextMeshGenerator::FlushAll();
    if (gConversionBitmap != nullptr)
    {
        if (gFreeType != nullptr)
            FT_Bitmap_Done(gFreeType, gConversionBitmap);
        delete gConversionBitmap;
        gConversionBitmap = nullptr;
    }
    if (gFreeType != nullptr)
    {
        FT_Done_Library(gFreeType);
        gFreeType = nullptr;
        FreeWithLabel(gFreeTypeMemory, kMemFont);
        gFreeTypeMemory = nullptr;
    }
    delete gSystemFonts;
    gSystemFonts = nullptr;
    FontLookup::Shutdown();
}

void Font::ForgetPrimaryFaces()
{
    for (PrimaryFace& primary : m_PrimaryFaces)
        primary = PrimaryFace();
}

void Font::CloseFaces()
{
    ForgetPrimaryFaces();
    for (auto& entry : m_FaceCache)
        if (entry.second != nullptr)
            FT_Done_Face(entry.second);
    m_FaceCache.clear();
}

void Font::LoadEmbeddedFaces()
{
    if (m_FontData.empty() || gFreeType == nullptr)
        return;
    const auto* bytes = reinterpret_cast<const FT_Byte*>(m_FontData.data());
    const FT_Long size = FT_Long(m_FontData.size());
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(gFreeType, bytes, size, 0, &face) != 0)
    {
        ReportError("Failed to load font from memory", __LINE__, GetInstanceID());
        return;
    }
    ForgetPrimaryFaces();
    const std::string family = face->family_name != nullptr ? face->family_name : "Unreadeable font name.";
    if (m_FontNames.empty() || m_FontNames.front() != family)
        m_FontNames.insert(m_FontNames.begin(), family);
    const int style = StyleOfFace(face);
    const FontFaceKey key(family, style);
    if (FT_Face& slot = m_FaceCache[key]; slot != nullptr)
        FT_Done_Face(slot), slot = face;
    else
        slot = face;
    if (style != kStyleNormal)
    {
        // Requests for the regular style find the font's own face, unstretched.
        FT_Face regular = nullptr;
        if (FT_New_Memory_Face(gFreeType, bytes, size, 0, &regular) == 0)
        {
            FT_Face& slot = m_FaceCache[FontFaceKey(family, kStyleNormal)];
            if (slot != nullptr)
                FT_Done_Face(slot);
            slot = regular;
        }
    }
}

FT_FaceRec_* Font::FindFace(FontFaceCache& cache, const std::vector<std::string>& names,
                            const std::vector<PPtr<Font>>& fallbacks, int style, unsigned character)
{
    for (const std::string& name : names)
    {
        if (FT_Face face = FindFaceWithCharacter(cache, FontFaceKey(name, style), fallbacks, character))
            return face;
        std::string reduced = name;
        int reducedStyle = style;
        if (RemoveWord(reduced, " Bold"))
            reducedStyle |= kStyleBold;
        if (RemoveWord(reduced, " Italic"))
            reducedStyle |= kStyleItalic;
        if (FT_Face face = FindFaceWithCharacter(cache, FontFaceKey(reduced, reducedStyle), fallbacks, character))
            return face;
    }
    for (const std::string& name : FontLookup::GetFallbackFontNames())
        if (FT_Face face = FindFaceWithCharacter(cache, FontFaceKey(name, style), fallbacks, character))
            return face;
    return nullptr;
}

bool Font::RenderGlyph(unsigned character, int size, int style, RenderedGlyph& glyph)
{
    glyph = RenderedGlyph();
    if (size == 0)
        size = m_FontSize;
    FT_Face face = nullptr;
    PrimaryFace* primary = style >= 0 && style <= kStyleBoldAndItalic && !m_FontNames.empty() ? &m_PrimaryFaces[style] : nullptr;
    if (primary != nullptr && primary->known && primary->face != nullptr && FT_Get_Char_Index(primary->face, character) != 0)
        face = primary->face;
    else
        face = FindFace(m_FaceCache, m_FontNames, m_FallbackFonts, style, character);
    if (primary != nullptr && !primary->known)
    {
        // The search above has opened the face for the first key if there is one.
        const auto found = m_FaceCache.find(FontFaceKey(m_FontNames.front(), style));
        primary->known = true;
        primary->face = found != m_FaceCache.end() ? found->second : nullptr;
    }
    if (face == nullptr)
    {
        BuiltinResourceManager* builtins = GetBuiltinResourceManagerPtr();
        auto* builtin = builtins != nullptr ? static_cast<Font*>(builtins->GetResource(kClassID, "Arial.ttf")) : nullptr;
        if (builtin != nullptr && builtin != this)
            face = FindFace(builtin->m_FaceCache, m_FontNames, builtin->m_FallbackFonts, style, character);
    }
    if (face == nullptr)
        return false;

    const int faceStyle = StyleOfFace(face);
    FT_Matrix transform;
    transform.xx = (style & kStyleBold) != 0 && (faceStyle & kStyleBold) == 0 ? 0x14000 : 0x10000;
    transform.xy = (style & kStyleItalic) != 0 && (faceStyle & kStyleItalic) == 0 ? 0x4000 : 0;
    transform.yx = 0;
    transform.yy = 0x10000;
    FT_Set_Transform(face, &transform, nullptr);
    // Sizes come from stored data and requests. A glyph larger than the largest font texture could never
    // be placed, and rendering one would take an image of up to 4 GB: such sizes render nothing.
    if (size <= 0 || size > kMaximumTextureSize)
        return false;
    const float height = float(size) * 64.0f;
    // The face keeps the last size set on it (in its client word): setting the same size again gives
    // the same metrics and would only repeat FreeType's size computations for every glyph.
    const FT_F26Dot6 charHeight = FT_F26Dot6(height);
    if (face->generic.data != reinterpret_cast<void*>(intptr_t(charHeight)))
    {
        if (FT_Set_Char_Size(face, 0, charHeight, 72, 72) != 0)
        {
            face->generic.data = nullptr;
            return false;
        }
        face->generic.data = reinterpret_cast<void*>(intptr_t(charHeight));
    }
    const FT_UInt glyphIndex = FT_Get_Char_Index(face, character);
    if (glyphIndex == 0)
        return false;
    const FT_Int32 loadFlags = LoadFlagsOfMode(m_FontRenderingMode);
    if (FT_Load_Glyph(face, glyphIndex, loadFlags) != 0)
        return false;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
        FT_Render_Glyph(slot, FT_Render_Mode(FT_LOAD_TARGET_MODE(loadFlags))) != 0)
        return false;

    const FT_Bitmap* bitmap = &slot->bitmap;
    if (bitmap->pixel_mode != FT_PIXEL_MODE_GRAY || bitmap->num_grays != 256)
    {
        if (gConversionBitmap == nullptr)
        {
            gConversionBitmap = new FT_Bitmap;
            FT_Bitmap_Init(gConversionBitmap);
        }
        if (FT_Bitmap_Convert(gFreeType, bitmap, gConversionBitmap, 4) != 0)
            return false;
        bitmap = gConversionBitmap;
        ScaleGreyLevels(gConversionBitmap->buffer,
                        size_t(gConversionBitmap->rows) * size_t(std::abs(gConversionBitmap->pitch)),
                        gConversionBitmap->num_grays);
    }
    glyph.width = int(bitmap->width);
    glyph.rows = int(bitmap->rows);
    glyph.pitch = bitmap->pitch;
    glyph.vert = Rectf(float(slot->bitmap_left), float(slot->bitmap_top) - m_Ascent, float(glyph.width), -float(glyph.rows));
    glyph.advance = RoundGlyphAdvance(long(slot->advance.x));
    if (glyph.width != 0 && glyph.rows != 0)
        glyph.image = bitmap->buffer;
    return true;
}
