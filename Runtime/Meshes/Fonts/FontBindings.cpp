/*
 * Lets managed code query a font and ask for characters in its texture. Each call first turns the
 * managed object into a Font, which raises the managed exception for a null or destroyed one, and
 * then forwards to that Font. Both character info calls end in one shared helper, which only reads
 * characters the font already holds, so text for a dynamic font has to be requested before its
 * records can be read.
 */
#include "Runtime/Meshes/Fonts/FontBindings.h"

#include "Platform/Unicode/Unicode.h"
#include "Runtime/Meshes/Fonts/Font.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/Shaders/Material.h"

#include <string>

ScriptingObjectPtr Font_Get_Custom_PropMaterial(ScriptingObjectPtr self)
{
    Font& font = ScriptingObjectToObjectOrThrow<Font>(self);
    return GetOrCreateScriptingWrapper(static_cast<Material*>(font.GetMaterial()));
}

bool Font_CUSTOM_HasCharacter(ScriptingObjectPtr self, uint16_t character)
{
    return ScriptingObjectToObjectOrThrow<Font>(self).HasCharacter(character, 0, 0);
}

ScriptingArrayPtr Font_Get_Custom_PropFontNames(ScriptingObjectPtr self)
{
    const std::vector<std::string>& names = ScriptingObjectToObjectOrThrow<Font>(self).GetFontNames();
    ScriptingClassPtr stringClass = ScriptingClassFromName("mscorlib", "System", "String");
    if (stringClass == nullptr)
        return nullptr;
    ScriptingArrayPtr array = ScriptingArrayNew(stringClass, sizeof(void*), names.size());
    // The null test sits in the loop condition, so a failed array allocation skips the fill and
    // returns null.
    for (size_t i = 0; array != nullptr && i < names.size(); ++i)
        ScriptingArraySetObjectElement(array, i, ScriptingStringNewWithLength(names[i].data(), names[i].size()));
    return array;
}

void Font_CUSTOM_RequestCharactersInTexture(ScriptingObjectPtr self, ScriptingStringPtr characters, int32_t size,
                                            int32_t style)
{
    Font& font = ScriptingObjectToObjectOrThrow<Font>(self);
    std::u16string units;
    unicode::Utf8ToUtf16(ScriptingStringToCpp(characters), units, unicode::OnInvalid::kReplace);
    // The count is in UTF-16 units, not characters: "A" followed by U+1F600 passes 3.
    font.RequestCharactersInTexture(reinterpret_cast<const uint16_t*>(units.data()), int(units.size()), size, style);
}

namespace
{
bool FillCharacterInfo(ScriptingObjectPtr self, unsigned character, ScriptingCharacterInfo* info, int32_t size,
                       int32_t style)
{
    Font& font = ScriptingObjectToObjectOrThrow<Font>(self);
    // Tested before any write, so a miss leaves the caller's record untouched; a hit also marks
    // the character as used in this frame.
    if (!font.HasCharacterWithStyle(character, size, style))
        return false;
    Rectf vert, uv;
    bool flipped = false;
    font.GetCharacterInfo(character, size, style, vert, uv, flipped);
    // The code asked for, not the font's internal index, which has the start offset subtracted.
    // Size is likewise echoed as passed, so 0 stays 0.
    info->index = int32_t(character);
    info->vert = vert;
    info->uv = uv;
    info->width = font.GetCharacterAdvance(character, size, style);
    info->size = size;
    info->style = style;
    info->flipped = flipped;
    return true;
}
} // namespace

bool Font_CUSTOM_GetCharacterInfo(ScriptingObjectPtr self, uint16_t character, ScriptingCharacterInfo* info,
                                  int32_t size, int32_t style)
{
    return FillCharacterInfo(self, character, info, size, style);
}

bool Font_CUSTOM_GetCodePointInfo(ScriptingObjectPtr self, int32_t codePoint, ScriptingCharacterInfo* info,
                                  int32_t size, int32_t style)
{
    // A character beyond the 16-bit units, as a surrogate pair of a requested text made it.
    if (codePoint < 0 || codePoint > 0x10FFFF)
    {
        // Called only for its throw, so a dead font raises even when the code point is out of
        // range.
        ScriptingObjectToObjectOrThrow<Font>(self);
        return false;
    }
    // The range check must come first: cast to unsigned, -1 would become 0xFFFFFFFF, the value
    // that marks an empty slot.
    return FillCharacterInfo(self, unsigned(codePoint), info, size, style);
}

bool Font_Get_Custom_PropDynamic(ScriptingObjectPtr self)
{
    return ScriptingObjectToObjectOrThrow<Font>(self).IsDynamic();
}

int32_t Font_Get_Custom_PropFontSize(ScriptingObjectPtr self)
{
    return ScriptingObjectToObjectOrThrow<Font>(self).GetFontSize();
}

namespace
{
const InternalCallBinding kFontCalls[] = {
#include "Runtime/Meshes/Fonts/FontBindings.calls.inc"
};
} // namespace

constinit const InternalCallBindings kFontInternalCalls = kFontCalls;
