#pragma once
#include "Runtime/Graphics/GfxDeviceTypes.h"

#include <cstdint>

// The process-wide map from the engine's texture ids to GL texture names of the OpenGL ES devices
// (one GL context). 0 means none.
uint32_t GetGLTextureName(TextureID texture);
void SetGLTextureName(TextureID texture, uint32_t name);
void RemoveGLTextureName(TextureID texture);
// The GL name of the texture, generated and recorded when it has none yet.
uint32_t GetOrCreateGLTextureName(TextureID texture);
// Forgets every name without deleting it (a lost context).
void ForgetAllGLTextureNames();
