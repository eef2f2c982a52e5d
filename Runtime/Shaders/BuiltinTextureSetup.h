#pragma once

// The built-in textures as the shaders see them: made once after the graphics device exists (the
// cameras' start-up calls InitBuiltinTextures), installed as the default texture of each dimension, and
// bound to the device's default texture environments ("white", "bump" ...) with their texel sizes.
void InitBuiltinTextures();
// Binds each default texture environment to its built-in texture and "_TexelSize" vector.
void SetupBuiltinTextures();
