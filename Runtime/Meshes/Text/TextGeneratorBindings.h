#pragma once

// The managed calls of "VornaEngine.TextGenerator". The managed object owns its native TextGenerator
// through its first field; a null object or record raises NullReferenceException "GetRef". Releasing
// clears the field, so a second release does nothing and a later call raises "GetRef".

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingApi.h"

#include <cstdint>

class TextGenerator;

void TextGenerator_CUSTOM_Init(ScriptingObjectPtr self);
void TextGenerator_CUSTOM_Dispose_cpp(ScriptingObjectPtr self);
bool TextGenerator_CUSTOM_INTERNAL_CALL_Populate_Internal_cpp(
    ScriptingObjectPtr self, ScriptingStringPtr text, ScriptingObjectPtr font, const ColorRGBAf* color,
    int32_t fontSize, float scaleFactor, float lineSpacing, int32_t fontStyle, bool richText, bool bestFit,
    int32_t minSize, int32_t maxSize, int32_t verticalOverflow, int32_t horizontalOverflow, bool updateBounds,
    int32_t anchor, float extentsX, float extentsY, float pivotX, float pivotY, bool generateOutOfBounds);
void TextGenerator_CUSTOM_INTERNAL_get_rectExtents(ScriptingObjectPtr self, Rectf* result);
int32_t TextGenerator_Get_Custom_PropVertexCount(ScriptingObjectPtr self);
int32_t TextGenerator_Get_Custom_PropCharacterCount(ScriptingObjectPtr self);
int32_t TextGenerator_Get_Custom_PropLineCount(ScriptingObjectPtr self);
void TextGenerator_CUSTOM_GetVerticesInternal(ScriptingObjectPtr self, ScriptingObjectPtr list);
void TextGenerator_CUSTOM_GetCharactersInternal(ScriptingObjectPtr self, ScriptingObjectPtr list);
void TextGenerator_CUSTOM_GetLinesInternal(ScriptingObjectPtr self, ScriptingObjectPtr list);
ScriptingArrayPtr TextGenerator_CUSTOM_GetVerticesArray(ScriptingObjectPtr self);
ScriptingArrayPtr TextGenerator_CUSTOM_GetCharactersArray(ScriptingObjectPtr self);
ScriptingArrayPtr TextGenerator_CUSTOM_GetLinesArray(ScriptingObjectPtr self);
int32_t TextGenerator_Get_Custom_PropFontSizeUsedForBestFit(ScriptingObjectPtr self);

extern const InternalCallBindings kTextGeneratorInternalCalls;
