/*
 * Holds a font's character records and kerning pairs and answers metric queries on them. Loading
 * fills the fields in TransferFields; PostLoad then converts an old layout, builds the lookup
 * tables and, for a dynamic font, prepares faces and texture. m_CharacterRects is the list of
 * records, and the tables hold copies of them: 256 direct slots for the default size and style, a
 * sorted vector for the rest. Queries normalize size and style before searching, so records must
 * be entered in that same form. Frame numbers and text mesh refreshes go through replaceable
 * hooks.
 */
#include "Runtime/Meshes/Fonts/Font.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Meshes/Text/TextMesh.h"
#include "Runtime/Meshes/Text/TextMeshGenerator.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"

#include <algorithm>
#include <cmath>

namespace
{
// The frame counter of the player loop; 0 before the time manager exists (tools).
int PlayerLoopFrame()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetFrameCount() : 0;
}

// Calls the installed source without a null test, so the slot must hold a real function.
int CurrentFrame()
{
    return gFontFrameSource.Get()();
}

// The order of m_SortedTable: index, then size, then style. FindSorted and EnterIntoTables both
// search by it, so these three fields of an entered record must not change in place.
bool SortedLess(const CharacterInfo& a, const CharacterInfo& b)
{
    if (a.index != b.index)
        return a.index < b.index;
    if (a.size != b.size)
        return a.size < b.size;
    return a.style < b.style;
}

// Compares the characters only, not the kerning amount, so two entries for one pair count as
// equal.
bool KerningLess(const KerningPair& a, const KerningPair& b)
{
    return a.first < b.first;
}

// The kerning table as stored: a "map" of "pair" entries, kept in memory as a vector in file order.
struct StoredKerningPairs
{
    // A reference, so reading fills the font's own vector.
    std::vector<KerningPair>& pairs;
    static const char* GetTypeString() { return "map"; }
};

// Stored font sizes are floats; one that is not a finite number within the int range reads as 0.
int32_t FontSizeFromStored(float stored)
{
    // 2^31 does not fit an int, and converting a float outside the range is undefined behaviour in
    // C++. NaN would pass both comparisons, so isfinite has to catch it.
    if (!std::isfinite(stored) || stored >= 2147483648.0f || stored <= -2147483648.0f)
        return 0;
    return static_cast<int32_t>(stored);
}
} // namespace

template<>
struct SerializeTraits<StoredKerningPairs>
{
    static const char* GetTypeString() { return "map"; }
    static constexpr bool kIsBasic = false;
    static constexpr size_t kMinimumSerializedSize = 4;
    static constexpr bool kMayHoldReferences = false;
    template<class TransferFunction>
    static void Transfer(StoredKerningPairs& data, TransferFunction& transfer) { transfer.TransferSTLStyleArray(data.pairs); }
};

// 44 bytes are 4 for index, 16 for each of the two rectangles, 4 for width and 4 for flipped with
// its padding.
template<> struct SerializeTraits<CharacterInfo> : RecordSerializeTraits<CharacterInfo, 44, false> {};

// size, style and lastUsedFrame are not transferred.
template<class TransferFunction>
void CharacterInfo::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(index, "index");
    SerializedRect uvRect{uv};
    transfer.Transfer(uvRect, "uv");
    SerializedRect vertRect{vert};
    transfer.Transfer(vertRect, "vert");
    transfer.Transfer(width, "width");
    transfer.Transfer(flipped, "flipped");
    transfer.Align();
}

// constinit gives the slots their defaults before run-time initializers run, so a hook installed
// during start-up is not overwritten.
constinit InstallSlot<FontFrameSource> gFontFrameSource(&PlayerLoopFrame);
constinit InstallSlot<FontRebuildHook> gFlushTextLayoutCache(&TextMeshGenerator::FlushAll);
constinit InstallSlot<FontRebuildHook> gRefreshAllTextMeshes(&TextMesh::RefreshAll);

// Turns 64ths into whole units, with halves going up: 96 is 1.5 and gives 2, -96 is -1.5 and gives
// -1.
int RoundGlyphAdvance(long advance)
{
    return int(std::floor(double(advance) / 64.0 + 0.5));
}

// Doubles from 1, so 0 gives 1 and 100 gives 128. The search ends at 2^32, which is also the
// result for larger values; without that bound the shift could reach 0 and the loop would not end.
uint64_t NextPowerOfTwoNotBelow(uint64_t value)
{
    uint64_t power = 1;
    while (power < value && power < (uint64_t(1) << 32))
        power <<= 1;
    return power;
}

Font::Font(MemoryLabel label) : NamedObject(label), m_DirectTable(256) {}

Font::~Font()
{
    // Members are destroyed after this body, so the faces are closed while m_FontData still
    // exists.
    CloseFaces();
}

void Font::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &Font::RegisterClass, &Font::InitializeClass, nullptr, &Font::CleanupClass);
}

void Font::RegisterClass()
{
    RegisterClassAfterBase<Font, NamedObject>(&ProduceObjectOfClass<Font>, false);
}

void Font::ResetToDefaults()
{
    NamedObject::ResetToDefaults();
    m_Kerning = 1.0f;
    m_LineSpacing = 0.1f;
    m_AsciiStartOffset = 0;
    m_ConvertCase = 0;
}

IMPLEMENT_OBJECT_TRANSFER(Font)

template<class TransferFunction>
void Font::TransferFields(TransferFunction& transfer)
{
    NamedObject::TransferFields(transfer);
    transfer.SetVersion(4);
    transfer.Transfer(m_AsciiStartOffset, "m_AsciiStartOffset");
    transfer.Transfer(m_Kerning, "m_Kerning");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_CharacterSpacing, "m_CharacterSpacing");
    transfer.Transfer(m_CharacterPadding, "m_CharacterPadding");
    transfer.Transfer(m_ConvertCase, "m_ConvertCase");
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    // Dynamic character images are made at run time and never stored.
    if (IsDynamic() && !TransferFunction::IsTypeTree() && !TransferFunction::IsRemapping())
    {
        // An empty list stands in, so the field keeps its place in the data. On reading, a stored
        // list lands here and is discarded.
        std::vector<CharacterInfo> none;
        transfer.Transfer(none, "m_CharacterRects");
    }
    else
        transfer.Transfer(m_CharacterRects, "m_CharacterRects");
    transfer.Transfer(m_Texture, "m_Texture", 1);
    StoredKerningPairs kerning{m_KerningValues};
    transfer.Transfer(kerning, "m_KerningValues", 1);
    if constexpr (TransferFunction::IsReading())
        RebuildKerningLookup();
    transfer.Transfer(m_PixelScale, "m_PixelScale", 1);
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        // FreeType reads the embedded file in place: the faces go before the bytes change.
        CloseFaces();
    }
    transfer.Transfer(m_FontData, "m_FontData", 1);
    transfer.Align();
    // The size is a float in storage and an int in memory, so it passes through a local in both
    // directions.
    float storedSize = static_cast<float>(m_FontSize);
    transfer.Transfer(storedSize, "m_FontSize", 1);
    if constexpr (TransferFunction::IsReading())
        m_FontSize = FontSizeFromStored(storedSize);
    transfer.Transfer(m_Ascent, "m_Ascent", 1);
    transfer.Transfer(m_DefaultStyle, "m_DefaultStyle", 1);
    transfer.Transfer(m_FontNames, "m_FontNames", 1);
    transfer.Transfer(m_FallbackFonts, "m_FallbackFonts", 1);
    transfer.Align();
    transfer.Transfer(m_FontRenderingMode, "m_FontRenderingMode");
}

void Font::SetFontData(std::vector<char> data)
{
    CloseFaces();
    m_FontData = std::move(data);
}

void Font::SetKerningValues(std::vector<KerningPair> pairs)
{
    m_KerningValues = std::move(pairs);
    RebuildKerningLookup();
}

void Font::RebuildKerningLookup()
{
    // Sorting a copy leaves m_KerningValues in file order, which is the order written back.
    m_KerningLookup = m_KerningValues;
    // Stable: of two entries for one pair the first in the file is found.
    std::stable_sort(m_KerningLookup.begin(), m_KerningLookup.end(), KerningLess);
}

float Font::GetKerning(uint16_t first, uint16_t second) const
{
    const KerningPair key{{first, second}, 0.0f};
    // The search finds the first entry not below the key, so equality is tested afterwards; a pair
    // without an entry gives 0.
    const auto found = std::lower_bound(m_KerningLookup.begin(), m_KerningLookup.end(), key, KerningLess);
    return found != m_KerningLookup.end() && found->first == key.first ? found->second : 0.0f;
}

// Conversion has to come before the table build, because the tables copy the records. Bit 0 of
// awakeMode selects the notification: with it a dynamic font calls InvokeTextureRebuilt and other
// fonts call nothing; without it both kinds refresh the text meshes.
void Font::PostLoad(int awakeMode)
{
    NamedObject::PostLoad(awakeMode);
    if (m_PixelScale < 0.0f)
        ConvertOldLayout();
    RebuildCharacterTables();
    if (IsDynamic())
    {
        if (m_FontNames.empty())
        {
            ReportError("Font does not contain font names!", __LINE__, GetInstanceID());
            m_FontNames.emplace_back("Arial");
        }
        if (m_FaceCache.empty())
            LoadEmbeddedFaces();
        ResetDynamicTexture();
        if ((awakeMode & 1) != 0)
            InvokeTextureRebuilt();
        else
            RefreshAllTextMeshes();
    }
    else if ((awakeMode & 1) == 0)
        RefreshAllTextMeshes();
}

void Font::RefreshAllTextMeshes()
{
    if (FontRebuildHook* refresh = gRefreshAllTextMeshes.Get())
        refresh();
}

// A negative m_PixelScale marks the old layout. The new scale is positive, so a second PostLoad
// does not convert again. With -128 and a texture 256 wide the scale is 0.5: each vert becomes (0,
// 0, 2, -2), a width of 8 becomes 16 and the line spacing doubles.
void Font::ConvertOldLayout()
{
    Texture* texture = m_Texture;
    if (texture == nullptr)
    {
        static const KeptPropertyName kMainTex("_MainTex");
        if (Material* material = m_DefaultMaterial)
            texture = material->GetTexture(kMainTex);
    }
    const int textureWidth = texture != nullptr ? texture->GetDataWidth() : 0;
    // Without a texture, or with one of width 0, the stored scale cannot be related to pixels.
    float scale = textureWidth > 0 ? -m_PixelScale / float(textureWidth) : 1.0f;
    // An infinite stored scale, or a quotient that underflows to 0, would spoil the divisions
    // below.
    if (!std::isfinite(scale) || scale == 0.0f)
        scale = 1.0f;
    m_PixelScale = scale;
    for (CharacterInfo& info : m_CharacterRects)
    {
        info.vert = Rectf(0.0f, 0.0f, 1.0f / scale, -1.0f / scale);
        info.width /= scale;
    }
    m_LineSpacing /= scale;
}

// Folds case on the low byte, to lower for 2 and to upper for 1, then subtracts the offset. With
// mode 2 and offset 32, 'A' becomes 97 and gives 65. Without folding, character 5 at offset 32
// wraps to 0xFFFFFFE5, far above the direct table.
uint32_t Font::GetCharacterIndex(unsigned character) const
{
    if (m_ConvertCase == 2 || m_ConvertCase == 1)
    {
        uint8_t byte = static_cast<uint8_t>(character & 0xFF);
        if (m_ConvertCase == 2 && byte >= 'A' && byte <= 'Z')
            byte |= 0x20;
        else if (m_ConvertCase == 1 && byte >= 'a' && byte <= 'z')
            byte &= static_cast<uint8_t>(~0x20);
        // Modular, as the unconverted form below: a stored offset far from the character wraps instead of
        // overflowing, and the index is then out of range.
        return static_cast<uint32_t>(int32_t(static_cast<int8_t>(byte))) - static_cast<uint32_t>(m_AsciiStartOffset);
    }
    return static_cast<uint32_t>(character) - static_cast<uint32_t>(m_AsciiStartOffset);
}

// Size 0 stands for the font's own size: with m_FontSize 16, requests for 16 and for 0 reach the
// same record. A font that is not dynamic reports an override and continues with the default size
// and style.
void Font::NormalizeRequest(int& size, int& style) const
{
    if (size == m_FontSize)
        size = 0;
    if (!IsDynamic() && (size != 0 || style != 0))
    {
        ReportError("Font size and style overrides are only supported for dynamic fonts.", __LINE__, GetInstanceID());
        size = 0;
        style = 0;
    }
}

const CharacterInfo* Font::FindSorted(uint32_t index, int size, int style) const
{
    CharacterInfo key;
    key.index = index;
    key.size = size;
    key.style = style;
    const auto found = std::lower_bound(m_SortedTable.begin(), m_SortedTable.end(), key, SortedLess);
    // lower_bound may stop at a neighbouring record, so all three keys are compared again.
    if (found == m_SortedTable.end() || found->index != index || found->size != size || found->style != style)
        return nullptr;
    return &*found;
}

CharacterInfo* Font::FindSorted(uint32_t index, int size, int style)
{
    return const_cast<CharacterInfo*>(static_cast<const Font*>(this)->FindSorted(index, size, style));
}

bool Font::GetCharacterInfo(unsigned character, int size, int style, Rectf& vert, Rectf& uv, bool& flipped)
{
    NormalizeRequest(size, style);
    const uint32_t index = GetCharacterIndex(character);
    const CharacterInfo* info = nullptr;
    // A direct index yields its slot whether or not a record was entered there; only a miss in the
    // sorted table returns false.
    if (index < 256 && size == 0 && style == 0)
        info = &m_DirectTable[index];
    else
        info = FindSorted(index, size, style);
    if (info == nullptr)
    {
        vert = Rectf();
        uv = Rectf();
        flipped = false;
        return false;
    }
    vert = info->vert;
    uv = info->uv;
    flipped = info->flipped;
    return true;
}

bool Font::HasCharacterWithStyle(unsigned character, int size, int style)
{
    return HasCharacterWithStyle(character, size, style, CurrentFrame());
}

// Stamps the record it finds with the frame, so the query changes state. A direct slot of width 0
// counts as missing, and the search after it finds nothing either, since EnterIntoTables puts such
// keys in the direct table only.
bool Font::HasCharacterWithStyle(unsigned character, int size, int style, int frame)
{
    NormalizeRequest(size, style);
    const uint32_t index = GetCharacterIndex(character);
    if (index < 256 && size == 0 && style == 0)
    {
        CharacterInfo& info = m_DirectTable[index];
        if (info.width != 0.0f)
        {
            info.lastUsedFrame = frame;
            return true;
        }
    }
    if (CharacterInfo* info = FindSorted(index, size, style))
    {
        info->lastUsedFrame = frame;
        return true;
    }
    return false;
}

bool Font::HasCharacter(unsigned character, int size, int style)
{
    // A dynamic font answers without looking for a record: characters from 32, the space, upwards
    // count as present.
    if (IsDynamic())
        return character >= 32;
    return HasCharacterWithStyle(character, size, style);
}

float Font::GetCharacterAdvance(unsigned character, int size, int style)
{
    NormalizeRequest(size, style);
    const uint32_t index = GetCharacterIndex(character);
    if (index < 256 && size == 0 && style == 0)
        return m_DirectTable[index].width * m_Kerning;
    const CharacterInfo* info = FindSorted(index, size, style);
    return info != nullptr ? info->width * m_Kerning : 0.0f;
}

float Font::GetLineSpacing(int size) const
{
    // m_LineSpacing belongs to m_FontSize and scales in proportion: spacing 20 at size 16 gives 40
    // at size 32. If either size is 0 the stored spacing is returned, which also avoids dividing
    // by 0.
    if (size != 0 && m_FontSize != 0)
        return float(size) * m_LineSpacing / float(m_FontSize);
    return m_LineSpacing;
}

// The inverse of GetLineSpacing: with size 16 and spacing 20, a value of 40 gives 32. Needs a
// nonzero m_LineSpacing.
float Font::GetSizeScale(float value) const
{
    return float(m_FontSize) * value / m_LineSpacing;
}

// Splits records by the same test the queries use. Duplicates are treated differently: a later
// record overwrites a direct slot, while the sorted table keeps the earlier one.
void Font::EnterIntoTables(const CharacterInfo& info)
{
    if (info.index < 256 && info.size == 0 && info.style == 0)
    {
        m_DirectTable[info.index] = info;
        return;
    }
    const auto place = std::lower_bound(m_SortedTable.begin(), m_SortedTable.end(), info, SortedLess);
    if (place != m_SortedTable.end() && !SortedLess(info, *place))
        return;   // the record entered first stays
    m_SortedTable.insert(place, info);
}

void Font::AddCharacterInfo(const Rectf& uv, const Rectf& vert, unsigned character, bool flipped, int size, int style,
                            float advance)
{
    CharacterInfo info;
    info.index = static_cast<uint32_t>(character) - static_cast<uint32_t>(m_AsciiStartOffset);
    info.uv = uv;
    info.vert = vert;
    info.width = advance;
    // Stored as NormalizeRequest would ask for it; otherwise a request at the font's own size
    // would miss the record.
    info.size = size == m_FontSize ? 0 : size;
    info.style = style;
    info.lastUsedFrame = CurrentFrame();
    info.flipped = flipped;
    m_CharacterRects.push_back(info);
    EnterIntoTables(info);
}

void Font::RebuildCharacterTables()
{
    // The queries index this table after checking only for index < 256, so it must have its full
    // length.
    m_DirectTable.assign(256, CharacterInfo());
    m_SortedTable.clear();
    for (size_t i = 0; i < m_CharacterRects.size(); ++i)
    {
        CharacterInfo& info = m_CharacterRects[i];
        // This index value means the position in the list: the fourth record gets 3. The number is
        // written into m_CharacterRects itself, so later rebuilds find it already set.
        if (info.index == 0xFFFFFFFFu)
            info.index = static_cast<uint32_t>(i);
        EnterIntoTables(info);
    }
}
