/*
 * Creates the built-in textures, installs the lookup by dimension and binds the default texture
 * environments. Creation comes first, because the binding step fetches the finished textures.
 */
#include "Runtime/Shaders/BuiltinTextureSetup.h"

#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Graphics/Device/BuiltinShaderParams.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Textures/Cubemap.h"
#include "Runtime/Graphics/Textures/Texture3D.h"
#include "Runtime/Shaders/GlobalShaderState.h"
#include "Runtime/Shaders/TexEnv.h"

void InitBuiltinTextures()
{
    CreateBuiltinTextures();
    gBuiltinTextureByDimension.Install(&GetBuiltinTextureByIndex);
    SetupBuiltinTextures();
}

void SetupBuiltinTextures()
{
    const BuiltinTextures t = GetBuiltinTextures();
    // In the order of the default texture environments.
    Texture* const textures[kBuiltinTexEnvParamCount] = {
        t.white, t.black, t.red, t.gray, t.gray, t.ramp, t.ramp, t.bump, t.black, t.black, t.black, t.black,
        t.ditherMask, t.randomRotation,
    };
    for (int index = 0; index < kBuiltinTexEnvParamCount; ++index)
    {
        // The vector's name is the parameter's name plus a suffix, so "_Example" would give
        // "_Example_TexelSize".
        const std::string texelSizeName = FormatToString("%s_TexelSize", GetBuiltinShaderParamNameC(index));
        int texelSizeIndex = -1;
        if (!GetBuiltinParamIndexByName(texelSizeName.c_str(), texelSizeIndex))
            texelSizeIndex = -1;
        Prismel::GetBuiltinTexEnv(index).SetTextureWithTexelSize(textures[index], nullptr, texelSizeIndex);
    }
}
