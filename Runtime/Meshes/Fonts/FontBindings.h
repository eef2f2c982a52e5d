#pragma once

// The managed calls of "VornaEngine.Font". A null or destroyed font raises NullReferenceException.

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingApi.h"

#include <cstdint>

// The managed CharacterInfo value as the call fills it, in its field order.
struct ScriptingCharacterInfo
{
    int32_t index;
    Rectf vert;   // the record's first rectangle
    Rectf uv;     // the record's second rectangle
    float width;
    int32_t size;
    int32_t style;
    bool flipped;
};

ScriptingObjectPtr Font_Get_Custom_PropMaterial(ScriptingObjectPtr self);
bool Font_CUSTOM_HasCharacter(ScriptingObjectPtr self, uint16_t character);
ScriptingArrayPtr Font_Get_Custom_PropFontNames(ScriptingObjectPtr self);
void Font_CUSTOM_RequestCharactersInTexture(ScriptingObjectPtr self, ScriptingStringPtr characters, int32_t size,
                                            int32_t style);
// False, the record untouched, when the font lacks the character at that size and style.
bool Font_CUSTOM_GetCharacterInfo(ScriptingObjectPtr self, uint16_t character, ScriptingCharacterInfo* info,
                                  int32_t size, int32_t style);
// The same for a character by its code point (those beyond 16 bits come from surrogate pairs).
bool Font_CUSTOM_GetCodePointInfo(ScriptingObjectPtr self, int32_t codePoint, ScriptingCharacterInfo* info,
                                  int32_t size, int32_t style);
bool Font_Get_Custom_PropDynamic(ScriptingObjectPtr self);
int32_t Font_Get_Custom_PropFontSize(ScriptingObjectPtr self);

extern const InternalCallBindings kFontInternalCalls;
