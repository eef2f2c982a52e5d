/*
 * Creates and deletes the native generator behind a managed object, hands it the settings and
 * copies its results out. Init has to come before Populate and the getters. Results leave in two
 * ways: into a list the caller passes, filled from the vectors as they stand, or as a new array
 * sized by the matching count, which is 0 while the generator is not valid. Both ways copy raw
 * bytes, so native and managed records must agree in layout.
 */
#include "Runtime/Meshes/Text/TextGeneratorBindings.h"

#include "Runtime/Meshes/Fonts/Font.h"
#include "Runtime/Meshes/Text/TextGenerator.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/DorvanManager.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The last line dereferences the record unchecked, so the raise must not return.
TextGenerator& GeneratorOf(ScriptingObjectPtr self)
{
    if (self == nullptr || ScriptingNativeRecord<TextGenerator>(self) == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    return *ScriptingNativeRecord<TextGenerator>(self);
}

// The member pointer defers the lookup to the moment of the call; the class is null while there is
// no manager.
ScriptingClassPtr ElementClass(ScriptingClassPtr CommonScriptingClasses::*member)
{
    const DorvanManager* manager = GetDorvanManager();
    return manager != nullptr ? manager->GetCommonScriptingClasses().*member : nullptr;
}

// Fills a managed results list of value records: its items array is replaced when shorter than the
// count, the records are copied, any further elements zeroed, the size set and the version stepped.
template<class T>
void FillValueList(ScriptingObjectPtr list, ScriptingObjectPtr self, ScriptingClassPtr CommonScriptingClasses::*member,
                   const std::vector<T>& (*source)(const TextGenerator&))
{
    // Tested before the generator is resolved, so a null list raises the argument error even when
    // self is null too.
    if (list == nullptr)
        RaiseArgumentException("The results list cannot be null");
    const std::vector<T>& values = source(GeneratorOf(self));
    ScriptingFieldPtr itemsField = ScriptingGenericListItemsField(ScriptingObjectGetClass(list));
    if (itemsField == nullptr)
        RaiseArgumentException("The results list cannot be null");
    // Only the items field is looked up. Size and version are reached by position behind it, with
    // 8-byte pointers at 8 and 12 bytes from items, so the managed list must keep this field
    // order.
    char* fields = static_cast<char*>(list) + ScriptingFieldGetOffset(itemsField);
    auto& items = *reinterpret_cast<ScriptingArrayPtr*>(fields);
    auto& size = *reinterpret_cast<int32_t*>(fields + sizeof(void*));
    auto& version = *reinterpret_cast<int32_t*>(fields + sizeof(void*) + sizeof(int32_t));
    // A long enough array is reused: 10 records into 16 slots keep the array and zero slots 10 to
    // 15.
    if (items == nullptr || ScriptingArrayLength(items) < values.size())
    {
        ScriptingArrayPtr replacement = ScriptingArrayNew(ElementClass(member), sizeof(T), values.size());
        // On failure the list keeps its old array, size and version.
        if (replacement == nullptr)
            return;
        items = replacement;
    }
    const size_t length = ScriptingArrayLength(items);
    for (size_t i = 0; i < length; ++i)
    {
        void* element = ScriptingArrayElementAddress(items, i, sizeof(T));
        if (i < values.size())
            std::memcpy(element, &values[i], sizeof(T));
        else
            std::memset(element, 0, sizeof(T));
    }
    size = int32_t(values.size());
    // Managed enumerators compare the version, so one still running over the list notices the
    // change.
    ++version;
}

template<class T>
ScriptingArrayPtr NewValueArray(ScriptingClassPtr CommonScriptingClasses::*member, const std::vector<T>& values,
                                int32_t count)
{
    // Keeps the copy inside the vector whatever count is passed.
    count = std::clamp<int32_t>(count, 0, int32_t(values.size()));
    ScriptingArrayPtr array = ScriptingArrayNew(ElementClass(member), sizeof(T), size_t(count));
    for (int32_t i = 0; array != nullptr && i < count; ++i)
        std::memcpy(ScriptingArrayElementAddress(array, size_t(i), sizeof(T)), &values[size_t(i)], sizeof(T));
    return array;
}

const std::vector<UIVertex>& VerticesOf(const TextGenerator& generator)
{
    return generator.vertices;
}
const std::vector<UICharInfo>& CharactersOf(const TextGenerator& generator)
{
    return generator.characters;
}
const std::vector<UILineInfo>& LinesOf(const TextGenerator& generator)
{
    return generator.lines;
}

} // namespace

// The field is taken by reference so that the new pointer lands in the managed object. Deleting
// first keeps a second Init from leaking the earlier generator; on a null field the delete does
// nothing.
void TextGenerator_CUSTOM_Init(ScriptingObjectPtr self)
{
    if (self == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    TextGenerator*& record = ScriptingNativeRecord<TextGenerator>(self);
    delete record;
    record = new TextGenerator();
}

// A null object is passed over silently here, whereas Init raises.
void TextGenerator_CUSTOM_Dispose_cpp(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return;
    TextGenerator*& record = ScriptingNativeRecord<TextGenerator>(self);
    delete record;
    record = nullptr;
}

// Numbers go on unchanged, since Populate itself settles an out-of-range scale, anchor or size.
// The result is false when the font resolves to null.
bool TextGenerator_CUSTOM_INTERNAL_CALL_Populate_Internal_cpp(
    ScriptingObjectPtr self, ScriptingStringPtr text, ScriptingObjectPtr font, const ColorRGBAf* color,
    int32_t fontSize, float scaleFactor, float lineSpacing, int32_t fontStyle, bool richText, bool bestFit,
    int32_t minSize, int32_t maxSize, int32_t verticalOverflow, int32_t horizontalOverflow, bool updateBounds,
    int32_t anchor, float extentsX, float extentsY, float pivotX, float pivotY, bool generateOutOfBounds)
{
    TextGenerator& generator = GeneratorOf(self);
    // Has to outlive the Populate call, which gets only a pointer; the text therefore ends at the
    // first zero character.
    const std::string utf8 = ScriptingStringToCpp(text);
    TextGeneratorSettings settings;
    settings.color = color != nullptr ? color->ToColorRGBA32().GetUInt32() : 0xFFFFFFFFu;
    settings.fontSize = fontSize;
    settings.fontStyle = fontStyle;
    settings.richText = richText;
    settings.bestFit = bestFit;
    settings.scaleFactor = scaleFactor;
    settings.lineSpacing = lineSpacing;
    settings.minSize = minSize;
    settings.maxSize = maxSize;
    settings.verticalOverflow = verticalOverflow;
    settings.horizontalOverflow = horizontalOverflow;
    settings.updateBounds = updateBounds;
    settings.anchor = anchor;
    settings.extents = Vector2f(extentsX, extentsY);
    settings.pivot = Vector2f(pivotX, pivotY);
    settings.generateOutOfBounds = generateOutOfBounds;
    generator.Populate(utf8.c_str(), ScriptingObjectToObject<Font>(font), settings);
    return generator.valid;
}

// Does not look at valid, so after a Populate with a null font it still gives the earlier extents.
void TextGenerator_CUSTOM_INTERNAL_get_rectExtents(ScriptingObjectPtr self, Rectf* result)
{
    const TextGenerator& generator = GeneratorOf(self);
    *result = Rectf(0.0f, 0.0f, generator.extents.x, generator.extents.y);
}

// At most four per visited character; 0 while not valid, even if the vector still holds an earlier
// result.
int32_t TextGenerator_Get_Custom_PropVertexCount(ScriptingObjectPtr self)
{
    const TextGenerator& generator = GeneratorOf(self);
    return generator.valid ? generator.vertexCount : 0;
}

int32_t TextGenerator_Get_Custom_PropCharacterCount(ScriptingObjectPtr self)
{
    const TextGenerator& generator = GeneratorOf(self);
    return generator.valid ? int32_t(generator.characters.size()) : 0;
}

int32_t TextGenerator_Get_Custom_PropLineCount(ScriptingObjectPtr self)
{
    const TextGenerator& generator = GeneratorOf(self);
    return generator.valid ? int32_t(generator.lines.size()) : 0;
}

// Record type, class member and accessor must name the same record. The compiler checks the
// accessor against the type, but not the managed class.
void TextGenerator_CUSTOM_GetVerticesInternal(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    FillValueList<UIVertex>(list, self, &CommonScriptingClasses::uiVertex, &VerticesOf);
}

void TextGenerator_CUSTOM_GetCharactersInternal(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    FillValueList<UICharInfo>(list, self, &CommonScriptingClasses::uiCharInfo, &CharactersOf);
}

void TextGenerator_CUSTOM_GetLinesInternal(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    FillValueList<UILineInfo>(list, self, &CommonScriptingClasses::uiLineInfo, &LinesOf);
}

ScriptingArrayPtr TextGenerator_CUSTOM_GetVerticesArray(ScriptingObjectPtr self)
{
    return NewValueArray(&CommonScriptingClasses::uiVertex, GeneratorOf(self).vertices,
                         TextGenerator_Get_Custom_PropVertexCount(self));
}

ScriptingArrayPtr TextGenerator_CUSTOM_GetCharactersArray(ScriptingObjectPtr self)
{
    return NewValueArray(&CommonScriptingClasses::uiCharInfo, GeneratorOf(self).characters,
                         TextGenerator_Get_Custom_PropCharacterCount(self));
}

ScriptingArrayPtr TextGenerator_CUSTOM_GetLinesArray(ScriptingObjectPtr self)
{
    return NewValueArray(&CommonScriptingClasses::uiLineInfo, GeneratorOf(self).lines,
                         TextGenerator_Get_Custom_PropLineCount(self));
}

// With best fit off this is the scaled font size, so 14 at scale 2 reads 28.
int32_t TextGenerator_Get_Custom_PropFontSizeUsedForBestFit(ScriptingObjectPtr self)
{
    return GeneratorOf(self).fontSizeUsedForBestFit;
}

namespace
{
const InternalCallBinding kTextGeneratorCalls[] = {
#include "Runtime/Meshes/Text/TextGeneratorBindings.calls.inc"
};
} // namespace

// constinit has this set up before any dynamic initialiser runs, so start-up code elsewhere can
// already read it.
constinit const InternalCallBindings kTextGeneratorInternalCalls = kTextGeneratorCalls;
