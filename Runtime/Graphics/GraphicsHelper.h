#pragma once
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Utilities/InstallSlot.h"
#include "Runtime/Graphics/Device/GfxDeviceTypes.h"

#include <cstdint>

// Reads the values of a property sheet; installed by the shader library, which owns property sheets.
class ShaderPropertyLookup
{
public:
    virtual float LookupFloat(const Prismel::PropertySheet& sheet, int propertyID) const = 0;
    virtual Vector4f LookupVector(const Prismel::PropertySheet& sheet, int propertyID) const = 0;

protected:
    ~ShaderPropertyLookup() = default;
};
extern InstallSlot<ShaderPropertyLookup> gShaderPropertyLookup;

// Applies pass passIndex (0-7) of the built-in clear shader; false, having applied nothing, when there
// is no clear shader or its active subshader does not have exactly 8 passes. Installed by the shader
// library.
using ApplyClearShaderPass = bool(int passIndex);
extern InstallSlot<ApplyClearShaderPass> gApplyClearShaderPass;

// The value a reference names: its constant, or the sheet's value of its property. Without a sheet or
// an installed lookup, a property reference gives its constant.
float ResolveShaderProperty(const ShaderPropertyRef& ref, const Prismel::PropertySheet* sheet);
Vector4f ResolveShaderColor(const ShaderColorRef& ref, const Prismel::PropertySheet* sheet);

// Fixed-function settings and clears issued to the current device. While the device records a display
// list, the settings go to its Record operations with the references unresolved, so that the values are
// read again whenever the list is replayed; otherwise they are resolved now. Main thread only.
namespace GraphicsHelper
{
void SetBlendState(const DeviceBlendState* state, const ShaderPropertyRef& alphaReference,
                   const Prismel::PropertySheet* sheet);
void SetMaterial(const ShaderColorRef& ambient, const ShaderColorRef& diffuse, const ShaderColorRef& specular,
                 const ShaderColorRef& emissive, const ShaderPropertyRef& shininess, const Prismel::PropertySheet* sheet);
void SetColor(const ShaderColorRef& color, const Prismel::PropertySheet* sheet);
void EnableFog(FogMode mode, const ShaderPropertyRef& start, const ShaderPropertyRef& end,
               const ShaderPropertyRef& density, const ShaderColorRef& color, const Prismel::PropertySheet* sheet);

// Clears the current target (flags: ClearFlags) through the device, unless the device cannot clear
// part of a target (hasFullClear of gGraphicsCaps is off) and the viewport is not exactly the back
// buffer: then the viewport is covered by a quad drawn with the clear shader.
void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil);
} // namespace GraphicsHelper

// Covers the viewport with a quad of the colour, drawn with pass (clearFlags & 7) of the built-in
// clear shader, in a full-screen orthographic projection; the device's wireframe state and matrices
// are as before afterwards. Nothing is drawn without a usable clear shader.
void DrawFullscreenQuadWithMaterial(uint32_t clearFlags, const float color[4]);
