#pragma once

namespace UI
{
// The texts of "UI/Default" (canvas geometry: vertex colour times _Color times _MainTex, with the stencil
// and colour-mask properties that masks set) and "UI/Default Font" (the same with the texture's alpha
// only), for the bundle builder's always-included shaders and for a player whose bundle lacks them.
const char* GetDefaultUIShaderText();
const char* GetDefaultUIFontShaderText();
}  // namespace UI
