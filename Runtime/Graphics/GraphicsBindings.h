#pragma once

// The managed calls of "VornaEngine.Sprite", "VornaEngine.Sprites.DataUtility", "VornaEngine.Texture",
// "VornaEngine.Texture2D" and "VornaEngine.RenderTexture".
// Each finds the engine object behind the managed one and raises a NullReferenceException in the calling
// script when there is none. Rectangles, vectors and colours arrive and leave as the managed structs' floats.

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingApi.h"

#include <cstdint>

// A new sprite of the rectangle of the texture; null for a null texture. A rectangle reaching past the
// texture's right or top edge raises an ArgumentException.
ScriptingObjectPtr Sprite_CUSTOM_INTERNAL_CALL_Create(ScriptingObjectPtr texture, const Rectf* rect, const Vector2f* pivot,
                                                      float pixelsPerUnit, uint32_t extrude, int32_t meshType,
                                                      const Vector4f* border);
void Sprite_CUSTOM_INTERNAL_get_rect(ScriptingObjectPtr self, Rectf* rect);
float Sprite_Get_Custom_PropPixelsPerUnit(ScriptingObjectPtr self);
ScriptingObjectPtr Sprite_Get_Custom_PropTexture(ScriptingObjectPtr self);
void Sprite_CUSTOM_INTERNAL_get_textureRect(ScriptingObjectPtr self, Rectf* rect);
void Sprite_CUSTOM_Internal_GetTextureRectOffset(ScriptingObjectPtr sprite, Vector2f* offset);
void Sprite_CUSTOM_INTERNAL_get_border(ScriptingObjectPtr self, Vector4f* border);
Vector4f DataUtility_CUSTOM_GetInnerUV(ScriptingObjectPtr sprite);
Vector4f DataUtility_CUSTOM_GetOuterUV(ScriptingObjectPtr sprite);
Vector4f DataUtility_CUSTOM_GetPadding(ScriptingObjectPtr sprite);
void DataUtility_CUSTOM_Internal_GetMinSize(ScriptingObjectPtr sprite, Vector2f* size);

// The pixel calls raise a VornaException with the not-readable message for a texture that is not
// readable. GetPixels returns a VornaEngine.Color array, the encoders a System.Byte array (null after a
// failure, which the engine reports). GetPixels raises an ArgumentException, before making any array, for
// a block outside the mip level; an invalid mip level is reported and gives an empty array.
void Texture2D_CUSTOM_INTERNAL_CALL_SetPixel(ScriptingObjectPtr self, int32_t x, int32_t y, const ColorRGBAf* colour);
ColorRGBAf Texture2D_CUSTOM_GetPixelBilinear(ScriptingObjectPtr self, float u, float v);
void Texture2D_CUSTOM_SetPixels(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight,
                                ScriptingArrayPtr colours, int32_t mipLevel);
ScriptingArrayPtr Texture2D_CUSTOM_GetPixels(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t blockWidth,
                                             int32_t blockHeight, int32_t mipLevel);
void Texture2D_CUSTOM_INTERNAL_CALL_ReadPixels(ScriptingObjectPtr self, const Rectf* source, int32_t destinationX,
                                               int32_t destinationY, bool recalculateMipMaps);
ScriptingArrayPtr Texture2D_CUSTOM_EncodeToPNG(ScriptingObjectPtr self);
ScriptingArrayPtr Texture2D_CUSTOM_EncodeToJPG(ScriptingObjectPtr self, int32_t quality);
bool Texture2D_CUSTOM_LoadImage(ScriptingObjectPtr self, ScriptingArrayPtr bytes);

// The data size of any texture, and a render texture's size as stored.
int32_t Texture_CUSTOM_Internal_GetWidth(ScriptingObjectPtr texture);
int32_t Texture_CUSTOM_Internal_GetHeight(ScriptingObjectPtr texture);
int32_t RenderTexture_CUSTOM_Internal_GetWidth(ScriptingObjectPtr texture);
int32_t RenderTexture_CUSTOM_Internal_GetHeight(ScriptingObjectPtr texture);
// A new readable texture bound to the managed object self. A texture that cannot be initialised (a side
// outside 0..10000, an invalid format) is destroyed and a VornaException raised; self stays unbound.
void Texture2D_CUSTOM_Internal_Create(ScriptingObjectPtr self, int32_t width, int32_t height, int32_t format,
                                      bool mipmap, bool linear, intptr_t nativeTexture);
ScriptingObjectPtr Texture2D_Get_Custom_PropWhiteTexture();
void Texture2D_CUSTOM_Apply(ScriptingObjectPtr self, bool updateMipmaps, bool makeNoLongerReadable);
// False, the texture unchanged, for a side outside 0..10000.
bool Texture2D_CUSTOM_Internal_ResizeWH(ScriptingObjectPtr self, int32_t width, int32_t height);

// The calls above under their managed names.
extern const InternalCallBindings kGraphicsInternalCalls;

// The module at start-up: the texture classes (RegisterTextureClasses) and the managed calls above.
void InstallGraphicsModule();
