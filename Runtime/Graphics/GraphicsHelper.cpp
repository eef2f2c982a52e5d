/*
 * Issues fixed-function settings and clears to the current device, starting from references that
 * stand for constants or property-sheet values. Each setter has two paths: while the device
 * records, the references and the sheet are handed over as they are; otherwise they are resolved
 * here into plain floats. Resolution goes through gShaderPropertyLookup, and the quad that stands
 * in for some clears gets its pass from gApplyClearShaderPass. Either slot may be empty: values
 * then fall back to constants, and the quad is not drawn.
 */
#include "Runtime/Graphics/GraphicsHelper.h"

#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"

// Both slots are constant-initialised, so an install made by a static initialiser in another
// source file cannot be wiped by these definitions being initialised later.
constinit InstallSlot<ShaderPropertyLookup> gShaderPropertyLookup;
constinit InstallSlot<ApplyClearShaderPass> gApplyClearShaderPass;

namespace
{
// The full-screen projection's depth range.
constexpr float kFullscreenNear = -1.0f;
constexpr float kFullscreenFar = 100.0f;

// Lays a colour out as the float array that the device calls take. A temporary lasts until the end
// of the full expression, which covers the device call in SetColor but not a pointer kept after
// it.
struct ResolvedColor
{
    explicit ResolvedColor(const Vector4f& v) : values{v.x, v.y, v.z, v.w} {}
    float values[4];
};
} // namespace

float ResolveShaderProperty(const ShaderPropertyRef& ref, const Prismel::PropertySheet* sheet)
{
    const ShaderPropertyLookup* lookup = gShaderPropertyLookup.Get();
    // An id of -1 marks a plain constant. The lookup takes the sheet by reference, so a null sheet
    // has to be turned away here.
    if (ref.id == -1 || sheet == nullptr || lookup == nullptr)
        return ref.value;
    return lookup->LookupFloat(*sheet, ref.id);
}

Vector4f ResolveShaderColor(const ShaderColorRef& ref, const Prismel::PropertySheet* sheet)
{
    const ShaderPropertyLookup* lookup = gShaderPropertyLookup.Get();
    // A vector property supplies all four channels at once. Otherwise each component resolves by
    // itself, so constants and properties can mix: with component ids -1, 12, -1, -1 only y is
    // read from the sheet.
    if (ref.vectorId != -1 && sheet != nullptr && lookup != nullptr)
        return lookup->LookupVector(*sheet, ref.vectorId);
    Vector4f color;
    color.x = ResolveShaderProperty(ref.components[0], sheet);
    color.y = ResolveShaderProperty(ref.components[1], sheet);
    color.z = ResolveShaderProperty(ref.components[2], sheet);
    color.w = ResolveShaderProperty(ref.components[3], sheet);
    return color;
}

namespace GraphicsHelper
{
void SetBlendState(const DeviceBlendState* state, const ShaderPropertyRef& alphaReference,
                   const Prismel::PropertySheet* sheet)
{
    GfxDevice& device = GetGfxDevice();
    if (device.IsRecording())
        device.RecordSetBlendState(state, alphaReference, sheet);
    else
        device.SetBlendState(state, ResolveShaderProperty(alphaReference, sheet));
}

void SetMaterial(const ShaderColorRef& ambient, const ShaderColorRef& diffuse, const ShaderColorRef& specular,
                 const ShaderColorRef& emissive, const ShaderPropertyRef& shininess, const Prismel::PropertySheet* sheet)
{
    GfxDevice& device = GetGfxDevice();
    if (device.IsRecording())
    {
        device.RecordSetMaterial(ambient, diffuse, specular, emissive, shininess, sheet);
        return;
    }
    const ResolvedColor a(ResolveShaderColor(ambient, sheet));
    const ResolvedColor d(ResolveShaderColor(diffuse, sheet));
    const ResolvedColor s(ResolveShaderColor(specular, sheet));
    const ResolvedColor e(ResolveShaderColor(emissive, sheet));
    device.SetMaterial(a.values, d.values, s.values, e.values, ResolveShaderProperty(shininess, sheet));
}

void SetColor(const ShaderColorRef& color, const Prismel::PropertySheet* sheet)
{
    GfxDevice& device = GetGfxDevice();
    if (device.IsRecording())
        device.RecordSetColor(color, sheet);
    else
        device.SetColor(ResolvedColor(ResolveShaderColor(color, sheet)).values);
}

void EnableFog(FogMode mode, const ShaderPropertyRef& start, const ShaderPropertyRef& end,
               const ShaderPropertyRef& density, const ShaderColorRef& color, const Prismel::PropertySheet* sheet)
{
    GfxDevice& device = GetGfxDevice();
    if (device.IsRecording())
    {
        device.RecordEnableFog(mode, start, end, density, color, sheet);
        return;
    }
    GfxFogParams fog;
    fog.mode = mode;
    const Vector4f resolved = ResolveShaderColor(color, sheet);
    fog.color[0] = resolved.x;
    fog.color[1] = resolved.y;
    fog.color[2] = resolved.z;
    fog.color[3] = resolved.w;
    fog.start = ResolveShaderProperty(start, sheet);
    fog.end = ResolveShaderProperty(end, sheet);
    fog.density = ResolveShaderProperty(density, sheet);
    device.EnableFog(fog);
}

void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil)
{
    GfxDevice& device = GetGfxDevice();
    int viewport[4];
    device.GetViewport(viewport);
    // With a 1280 x 720 back buffer, only the viewport 0, 0, 1280, 720 passes; 0, 0, 640, 720
    // takes the quad path when hasFullClear is off.
    const bool wholeBackBuffer = viewport[0] == 0 && viewport[1] == 0 &&
                                 viewport[2] == device.GetBackBufferWidth() &&
                                 viewport[3] == device.GetBackBufferHeight();
    if (gGraphicsCaps.hasFullClear || wholeBackBuffer)
        device.Clear(clearFlags, color, depth, stencil);
    else
        DrawFullscreenQuadWithMaterial(clearFlags, color);
}
} // namespace GraphicsHelper

void DrawFullscreenQuadWithMaterial(uint32_t clearFlags, const float color[4])
{
    ApplyClearShaderPass* applyPass = gApplyClearShaderPass.Get();
    // The pass is applied before any saved state is changed, so returning here leaves nothing to
    // restore. The mask keeps the index within 0 to 7: flags of 9 select pass 1.
    if (applyPass == nullptr || !applyPass(static_cast<int>(clearFlags & 7)))
        return;

    GfxDevice& device = GetGfxDevice();
    const bool wireframe = device.GetWireframe();
    // In wireframe the quad would colour only its edges instead of covering the viewport.
    device.SetWireframe(false);
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedProjection = device.GetProjectionMatrix();

    Matrix4x4f matrix;
    device.SetProjectionMatrix(matrix.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, kFullscreenNear, kFullscreenFar));
    // The same variable is reused as the identity for both view and world. The view goes first
    // because setting it may reset the world matrix.
    device.SetViewMatrix(matrix.SetIdentity());
    device.SetWorldMatrix(matrix);

    device.ImmediateBegin(kPrimitiveQuads);
    device.ImmediateColor(color[0], color[1], color[2], color[3]);
    device.ImmediateVertex(0.0f, 0.0f, -kFullscreenFar);
    device.ImmediateVertex(0.0f, 1.0f, -kFullscreenFar);
    device.ImmediateVertex(1.0f, 1.0f, -kFullscreenFar);
    device.ImmediateVertex(1.0f, 0.0f, -kFullscreenFar);
    device.ImmediateEnd();

    device.SetWireframe(wireframe);
    // The view matrix first: setting it may reset the world matrix.
    device.SetProjectionMatrix(savedProjection);
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}
