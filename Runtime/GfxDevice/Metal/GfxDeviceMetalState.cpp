// The Metal device's fixed-function state: lights, the material, fog and texture units, the key the
// generated programs are chosen by, and the values the draw writes into their constant blocks.

#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"

#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/GfxDevice/Metal/GpuProgramMetal.h"

#include "Runtime/Graphics/Device/GraphicsCaps.h"

#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Device/ChannelAssignments.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/Image/ImageSize.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Prismel/PrismelParseTree.h"
#include "Runtime/Shaders/TexEnv.h"

#include <algorithm>
#include <cstring>

namespace
{
// The bytes every level of a 2D image chain takes, for checking that the data holds them.
size_t ImageChainSize(int width, int height, uint32_t format, int mipCount)
{
    size_t total = 0;
    for (int level = 0; level < mipCount; ++level)
    {
        total += CalculateImageSize(width, height, format);
        // Halving stops at 1, so a chain's narrow side stays there while the other shrinks: 8 x 2
        // with three levels counts 8 x 2, 4 x 1 and 2 x 1.
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
    }
    return total;
}
} // namespace

// All three settings go into the key that BuildFixedFunctionKey makes, so the key held now is
// dropped. A colorMaterial other than 0, 1 or 2 is stored as it is and reported only when a key is
// built with lighting on.
void GfxDeviceMetal::SetFixedFunctionLighting(bool lighting, bool separateSpecular, int colorMaterial)
{
    m_KeyValid = false;
    m_Lighting = lighting;
    m_Specular = separateSpecular;
    m_ColorMaterial = colorMaterial;
}

// The key stays valid here: material values are constants that WriteFixedFunctionBlocks copies at
// the draw, and they never choose a different program.
void GfxDeviceMetal::SetMaterial(const float* ambient, const float* diffuse, const float* specular,
                                 const float* emissive, float shininess)
{
    for (int i = 0; i < 3; ++i)
    {
        m_MaterialAmbient[i] = ambient[i];
        m_MaterialSpecular[i] = specular[i];
        m_MaterialEmission[i] = emissive[i];
    }
    // Only the diffuse colour keeps the alpha it was given; the other three are fixed at 1.
    m_MaterialAmbient[3] = m_MaterialSpecular[3] = m_MaterialEmission[3] = 1.0f;
    std::copy(diffuse, diffuse + 4, m_MaterialDiffuse);
    shininess = std::min(shininess, 1.0f);
    // The 0 to 1 input becomes an exponent of 0 to 128: 0.5 gives 64, 2 is first cut to 1 and
    // gives 128, and a negative value gives 0.
    m_Shininess = shininess < 0.0f ? 0.0f : shininess * 128.0f;
}

// The index of the first light to turn off is also the number of lights left on, so this call sets
// the light count that the key uses.
void GfxDeviceMetal::DisableLights(int firstLight)
{
    m_KeyValid = false;
    m_LightCount = std::clamp(firstLight, 0, 8);
    BuiltinShaderParamValues& values = GetBuiltinParamValues();
    for (int light = m_LightCount; light < 8; ++light)
    {
        // The unused slots turn black with a direction along z, so a program that reads all eight
        // lights gets no light from them. With firstLight 3, slots 3 to 7 are reset.
        values.SetVectorParam(kBuiltinVectorLightColor0 + light, Vector4f(0, 0, 0, 0));
        values.SetVectorParam(kBuiltinVectorLightPosition0 + light, Vector4f(0, 0, 1, 0));
    }
}

// Setting a light does not raise m_LightCount here. The key takes only the types below that count,
// so the light also needs DisableLights called with a higher index.
void GfxDeviceMetal::SetLight(int light, const GfxVertexLight& data)
{
    m_KeyValid = false;
    if (light < 0 || light >= 8)
        return;
    m_LightTypes[light] = uint8_t(data.type);
    SetupLightInViewSpace(light, data);
}

// The ambient colour goes to the shared built-in values and is no part of the key, so the key
// stays valid.
void GfxDeviceMetal::SetAmbient(const float* ambient)
{
    GetBuiltinParamValues().SetVectorParam(kBuiltinVectorLightModelAmbient,
                                           Vector4f(ambient[0], ambient[1], ambient[2], ambient[3]));
}

void GfxDeviceMetal::EnableFog(const GfxFogParams& fog)
{
    m_KeyValid = false;
    m_FogParams = fog;
    float scale = 0.0f;
    float offset = 0.0f;
    // Linear fog is written as depth * scale + offset, which equals (end - depth) / (end - start).
    // With start 10 and end 110 the scale is -0.01 and the offset 1.1, giving 1 at depth 10 and 0
    // at 110. Other modes, and a range too short to divide by, leave both at 0.
    if (fog.mode == 1 && std::abs(fog.end - fog.start) > 0.0001f)
    {
        scale = -1.0f / (fog.end - fog.start);
        offset = fog.end / (fog.end - fog.start);
    }
    // Elements 0-3 hold the colour and 4-7 the parameters. WriteFixedFunctionBlocks copies all
    // eight in one go, so this order has to match the vertex block's.
    std::copy(fog.color, fog.color + 4, m_FogVectors);
    m_FogVectors[4] = fog.density * 1.2011224f;
    m_FogVectors[5] = fog.density * 1.442695f;
    m_FogVectors[6] = scale;
    m_FogVectors[7] = offset;
    // Unchanged fog keeps using the record at m_FogOffset. Without a buffer the cache is left as
    // it was, so the same values still count as new once there is one.
    if (std::memcmp(m_FogCached, m_FogVectors, sizeof(m_FogCached)) == 0 || m_FogBuffer == nullptr)
        return;
    std::memcpy(m_FogCached, m_FogVectors, sizeof(m_FogCached));
    // Changed fog takes the next 32 bytes instead of overwriting the last record, because draws
    // already encoded read the buffer at their own offset when the GPU runs them. In a 96-byte
    // buffer the offsets go 0, 32, 64 and back to 0.
    m_FogOffset += 32;
    if (m_FogOffset + 32 > m_FogBuffer->GetLength())
        m_FogOffset = 0;
    uint8_t* record = static_cast<uint8_t*>(m_FogBuffer->Contents()) + m_FogOffset;
    // The record is 16 bytes of parameters, then the colour as four halves in 8 bytes.
    // PrepareProgramDraw binds the two parts separately, at m_FogOffset and m_FogOffset + 16, so a
    // change of layout has to be made there too.
    std::memcpy(record, m_FogVectors + 4, 16);
    uint16_t color[4];
    FloatsToHalves(m_FogVectors, color, 4);
    std::memcpy(record + 16, color, sizeof(color));
}

// The last record and its cached copy stay, so enabling the same fog again writes nothing new.
void GfxDeviceMetal::DisableFog()
{
    m_KeyValid = false;
    m_FogParams.mode = kFogDisabled;
    m_FogParams.density = 0.0f;
}

// The handle is a TextureCombinersMetal under an opaque type. The caller owns it and gives it back
// through DeleteTextureCombiners. No stages at all is allowed when count is 0.
DeviceTextureCombiners* GfxDeviceMetal::CreateTextureCombiners(int count, const Prismel::TextureStage* stages,
                                                               const Prismel::PropertySheet* sheet, bool, bool)
{
    if (count < 0 || (count > 0 && stages == nullptr))
        return nullptr;
    return reinterpret_cast<DeviceTextureCombiners*>(CreateTextureCombinersMetal(count, stages, sheet));
}

void GfxDeviceMetal::DeleteTextureCombiners(DeviceTextureCombiners*& combiners)
{
    // The cast back to the real type is what makes delete run the right destructor; a null handle
    // is harmless to delete.
    delete reinterpret_cast<TextureCombinersMetal*>(combiners);
    combiners = nullptr;
}

void GfxDeviceMetal::SetTextureCombiners(DeviceTextureCombiners* handle, const Prismel::PropertySheet* sheet)
{
    m_KeyValid = false;
    if (handle == nullptr)
        return;
    const TextureCombinersMetal& combiners = *reinterpret_cast<const TextureCombinersMetal*>(handle);
    Prismel::TextureBinding bindings[kUnitsMetal];
    Vector4f colors[kUnitsMetal];
    // The property sheet is resolved into plain bindings and colours here, so the threadable
    // version below needs no sheet. The count is clamped to the size of the two local arrays.
    Prismel::PrepareStageBindings(combiners.stages, std::clamp(combiners.count, 0, kUnitsMetal), sheet, bindings,
                                  colors);
    SetTextureCombinersThreadable(handle, bindings, colors);
}

// Both arrays must hold an entry for each of the handle's stages, up to kUnitsMetal. A null handle
// leaves the units as they were but still drops the key.
void GfxDeviceMetal::SetTextureCombinersThreadable(DeviceTextureCombiners* handle,
                                                   const Prismel::TextureBinding* bindings, const Vector4f* colors)
{
    m_KeyValid = false;
    if (handle == nullptr)
        return;
    const TextureCombinersMetal& combiners = *reinterpret_cast<const TextureCombinersMetal*>(handle);
    const int count = std::clamp(combiners.count, 0, kUnitsMetal);
    for (int unit = 0; unit < count; ++unit)
    {
        const Prismel::TextureStage& stage = combiners.stages[unit];
        const Prismel::TextureBinding& binding = bindings[unit];
        // The flags pack the dimension in bits 0-3, the texgen mode in bits 4-7 and "matrix is
        // identity" in bit 8: 0x132 means dimension 2, mode 3, identity.
        const int texGen = (binding.flags >> 4) & 0xF;
        const TextureDimension dimension = TextureDimension(binding.flags & 0xF);
        SetTexture(kShaderFragment, unit, unit, TextureID(binding.texture), dimension, binding.mipBias);
        SetTextureTransform(unit, dimension, texGen, (binding.flags & 0x100) != 0, binding.matrix);

        TextureUnitCacheMetal& record = m_Units[unit];
        record.constantColor[0] = colors[unit].x;
        record.constantColor[1] = colors[unit].y;
        record.constantColor[2] = colors[unit].z;
        record.constantColor[3] = colors[unit].w;
        record.colourCombiner = int32_t(stage.colorCombiner);
        record.alphaCombiner = int32_t(stage.alphaCombiner);
        // SetTexture returns before it records the dimension when a bind fails, so it is stored
        // here in any case: the key's cube mask depends on it.
        record.dimension = uint8_t(dimension & 0xF);
    }
    m_UnitCount = count;
    // Units beyond the new count lose their bits, or a unit left over from a longer set would
    // still ask for positions or normals. A count of 2 keeps mask 0x3; a count of 32 is handled
    // apart because shifting a 32-bit value by 32 is undefined.
    const uint32_t kept = count >= 32 ? ~0u : (1u << count) - 1u;
    m_PositionUnits &= kept;
    m_NormalUnits &= kept;
    m_VertexDescriptors.SetTexGenMasks(m_PositionUnits, m_NormalUnits);
}

void GfxDeviceMetal::SetTexture(ShaderType stage, int unit, int samplerUnit, TextureID texture,
                                TextureDimension dimension, float)
{
    if (stage < 0 || stage >= kShaderTypeCount || unit < 0 || unit >= kStageTexturesMetal)
        return;
    // What was bound on a pass that has ended is bound nowhere now.
    const bool encoding = m_Passes.GetState() == RenderPassesMetal::kEncoding;
    // Pass 0 stands for "no open pass", so textures set between passes are tracked apart from
    // those set on an encoder.
    const uint32_t pass = encoding ? m_Passes.GetPassCount() : 0;
    if (m_StageTexturesPass != pass)
    {
        for (auto& units : m_StageTextures)
            std::fill(std::begin(units), std::end(units), TextureID(0));
        m_StageTexturesPass = pass;
    }
    // A texture already bound skips the encoder, but the unit record further down is still
    // updated: after the reset above, asking for texture 0 matches the cleared entry while
    // m_UnitTextures may still name an older one.
    if (texture != m_StageTextures[stage][unit])
    {
        // A failed bind returns before anything is recorded, so the next call with the same
        // texture tries again.
        if (!m_Textures.BindTexture(encoding ? m_Passes.GetEncoder() : nullptr, int(stage), unit, samplerUnit, texture))
            return;
        m_StageTextures[stage][unit] = texture;
        // Noting the texture object here lets BindUnitTextures skip this unit at the draw.
        if (encoding && stage == kShaderFragment && unit < kUnitsMetal)
            m_EncoderState.textures[unit] = FindMetalTextureEntry(texture)->texture.get();
    }
    // The generated programs draw with the fragment stage's first units.
    if (stage != kShaderFragment || unit >= kUnitsMetal)
        return;
    // The dimension is part of the key, through its cube mask.
    m_KeyValid = false;
    m_UnitTextures[unit] = texture;
    m_Units[unit].dimension = uint8_t(dimension & 0xF);
}

void GfxDeviceMetal::SetTextureParams(TextureID texture, TextureDimension dimension, int filter, int wrap,
                                      int anisotropy, bool hasMipmaps, int)
{
    SetTextureSamplingParamsMetal(texture, int(dimension), filter, wrap, anisotropy, hasMipmaps);
}

void GfxDeviceMetal::SetTextureName(TextureID texture, const char* name)
{
    if (const mtl::TexturePtr found = FindMetalTextureForID(texture))
        found->SetLabel(name != nullptr ? name : "");
}

void GfxDeviceMetal::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture)
{
    auto* native = reinterpret_cast<mtl::Texture*>(nativeTexture);
    // The raw pointer is turned back into shared ownership, which works only for an object that a
    // shared pointer already owns; otherwise lock gives null, and null is what gets registered.
    RegisterNativeTextureMetal(texture, native != nullptr ? native->weak_from_this().lock() : nullptr);
}

// The pointer is borrowed: the caller gets no ownership, and an ID without a texture gives 0.
intptr_t GfxDeviceMetal::GetNativeTexturePointer(TextureID texture)
{
    return reinterpret_cast<intptr_t>(FindMetalTextureForID(texture).get());
}

void GfxDeviceMetal::SetTextureTransform(int unit, TextureDimension dimension, int texGen, bool identity,
                                         const float* matrix)
{
    m_KeyValid = false;
    if (unit < 0 || unit >= kUnitsMetal)
        return;
    TextureUnitCacheMetal& record = m_Units[unit];
    TextureUnitCacheMetal::SetTexGen(record, texGen);
    if (identity || matrix == nullptr)
    {
        Matrix4x4f unitMatrix;
        unitMatrix.SetIdentity();
        std::copy(unitMatrix.GetPtr(), unitMatrix.GetPtr() + 16, record.matrix);
    }
    else
        std::copy(matrix, matrix + 16, record.matrix);
    record.identity = identity || matrix == nullptr ? 1 : 0;
    const float* m = record.matrix;
    // Elements 3, 7, 11 and 15 are the bottom row of this column-major matrix. When they are 0, 0,
    // 0, 1 the transformed w stays 1 for such coordinates and no divide is needed; any other row
    // marks a 2D unit as projected.
    record.projected = dimension == kTexDim2D && record.identity != 1 &&
                       (m[3] != 0.0f || m[7] != 0.0f || m[11] != 0.0f || m[15] != 1.0f);
    // The unit's old bit is cleared before the new one goes in, so a unit that stops needing
    // positions loses it. For unit 2 only bit 0x4 changes.
    m_PositionUnits = (m_PositionUnits & ~(1u << unit)) | (uint32_t(record.needsPosition != 0) << unit);
    m_NormalUnits = (m_NormalUnits & ~(1u << unit)) | (uint32_t(record.needsNormal != 0) << unit);
    m_VertexDescriptors.SetTexGenMasks(m_PositionUnits, m_NormalUnits);
}

// Levels are skipped as asked while the next level keeps at least 8 pixels a side, then while the top level
// is larger than the device takes; a texture still too large becomes a 1 x 1 placeholder.
void GfxDeviceMetal::UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int dataSize,
                                     int width, int height, uint32_t format, int mipCount, uint32_t, int skipMips, int,
                                     int colorSpace)
{
    if (dimension != kTexDim2D || width <= 0 || height <= 0 || mipCount <= 0)
        return;
    // A negative size counts as 0; cast directly to size_t it would become huge and pass the
    // check.
    if (data == nullptr || size_t(std::max(dataSize, 0)) < ImageChainSize(width, height, format, mipCount))
    {
        ReportError("Texture upload: the data is smaller than its levels", __LINE__);
        return;
    }
    const int last = mipCount - 1;
    int skip = std::clamp(skipMips, 0, last);
    // The request is lowered until both sides keep 8 pixels: a 64 x 32 image asked to skip 3
    // levels would start at 8 x 4, so it skips 2 and starts at 16 x 8.
    while (skip >= 1 && ((width >> skip) < 8 || (height >> skip) < 8))
        --skip;
    int level = 0;
    const auto stepPastLevel = [&] {
        // The data must move on before the sides are halved, since the step is the size of the
        // level being left. The check above covered the whole chain, so the pointer stays within
        // the data.
        data += CalculateImageSize(width, height, format);
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
        ++level;
    };
    while (level < skip)
        stepPastLevel();
    const int maximum = gGraphicsCaps.maxTextureSize;
    while (level < last && (width > maximum || height > maximum))
        stepPastLevel();
    // This happens when even the last level is over the limit, as with a large image that has only
    // one level.
    if (width > maximum || height > maximum)
    {
        static const uint8_t kPlaceholder[4] = {0xFF, 0x80, 0x80, 0xFF};
        UploadTexture2DMetal(texture, kPlaceholder, 1, 1, 5, 1, colorSpace);
        return;
    }
    // Data, width and height now describe the first level kept, so the count must leave out the
    // skipped ones.
    UploadTexture2DMetal(texture, data, width, height, format, mipCount - level, colorSpace);
}

void GfxDeviceMetal::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x,
                                            int y, int width, int height, uint32_t format, int colorSpace)
{
    if (data == nullptr || width <= 0 || height <= 0 || size_t(std::max(dataSize, 0)) < CalculateImageSize(width, height, format))
        return;
    UploadTextureSubData2DMetal(texture, data, mipLevel, x, y, width, height, format, colorSpace);
}

void GfxDeviceMetal::UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size,
                                       uint32_t format, int mipCount, uint32_t, int colorSpace)
{
    // Dividing the total by 6 avoids the overflow that multiplying the face size could cause: 600
    // bytes hold six faces of 100, while 599 / 6 gives 99 and is refused. Each face must hold its
    // whole mip chain.
    if (data == nullptr || size <= 0 || mipCount <= 0 || faceDataSize <= 0 || dataSize / 6 < faceDataSize ||
        size_t(faceDataSize) < ImageChainSize(size, size, format, mipCount))
        return;
    UploadTextureCubeMetal(texture, data, size_t(faceDataSize), size, format, mipCount, colorSpace);
}

void GfxDeviceMetal::UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height,
                                     int depth, uint32_t format, int mipCount, uint32_t)
{
    if (data == nullptr || width <= 0 || height <= 0 || depth <= 0 || mipCount <= 0)
        return;
    size_t needed = 0;
    // Depth halves along with the sides: a 4 x 4 x 4 texture with three levels needs four slices
    // of 4 x 4, two of 2 x 2 and one of 1 x 1.
    for (int level = 0, w = width, h = height, d = depth; level < mipCount;
         ++level, w = std::max(w / 2, 1), h = std::max(h / 2, 1), d = std::max(d / 2, 1))
        needed += CalculateImageSize(w, h, format) * size_t(d);
    if (size_t(std::max(dataSize, 0)) < needed)
        return;
    UploadTexture3DMetal(texture, data, width, height, depth, format, mipCount);
}

void GfxDeviceMetal::DeleteTexture(TextureID texture)
{
    // Draws already encoded hold the texture: it goes once they have run.
    for (TextureID& unit : m_UnitTextures)
        if (unit == texture)
            unit = TextureID();
    // A stale ID here would make SetTexture take a later texture with the same ID for one already
    // bound and skip it.
    for (auto& stage : m_StageTextures)
        for (TextureID& unit : stage)
            if (unit == texture)
                unit = TextureID();
    // These are raw pointers, and a new texture could be created at the deleted one's address and
    // look already bound. Clearing every unit costs no more than a few repeated binds.
    std::fill(std::begin(m_EncoderState.textures), std::end(m_EncoderState.textures), nullptr);
    DeleteTextureMetal(texture);
}

void GfxDeviceMetal::BuildFixedFunctionKey(FixedFunctionKeyMetal& key, uint16_t inputFlags) const
{
    key.Clear();
    // Light count, types and colour material enter the key only with lighting on, so unlit states
    // that differ in nothing else share one key.
    key.flags = uint16_t(inputFlags | (m_Lighting ? FixedFunctionKeyMetal::kLighting : 0));
    if (m_Lighting)
    {
        key.lightCount = uint8_t(m_LightCount);
        bool allDirectional = true;
        for (int light = 0; light < m_LightCount; ++light)
        {
            // Each light takes four bits, so eight fill the 32-bit field: type 1 on light 2 adds
            // 0x100.
            key.lightTypes |= uint32_t(m_LightTypes[light] & 0xF) << (4 * light);
            allDirectional = allDirectional && m_LightTypes[light] == GfxVertexLight::kDirectional;
        }
        // With lighting on and no lights this flag is set as well, since the loop finds nothing to
        // rule it out.
        if (allDirectional)
            key.flags |= FixedFunctionKeyMetal::kAllLightsDirectional;
        if (m_Specular)
            key.flags |= FixedFunctionKeyMetal::kSpecular;
        if (m_ColorMaterial == 1)
            key.flags |= FixedFunctionKeyMetal::kColorMaterialEmission;
        else if (m_ColorMaterial == 2)
            key.flags |= FixedFunctionKeyMetal::kColorMaterialAmbientDiffuse;
        else if (m_ColorMaterial != 0)
            LogDiagnostic("Unsupported color material mode", 0, "", __LINE__, kLogModeError, 0, 0);
    }
    key.unitCount = uint8_t(std::min(m_UnitCount, kUnitsMetal));
    for (int unit = 0; unit < key.unitCount; ++unit)
    {
        const TextureUnitCacheMetal& record = m_Units[unit];
        if (record.dimension == kTexDimCube)
            key.cubeMask |= uint8_t(1u << unit);
        key.colourCombiner[unit] = uint32_t(record.colourCombiner);
        key.alphaCombiner[unit] = uint32_t(record.alphaCombiner);
        // A stored 255 counts as no coordinate generation, here and in TextureMatrixOfUnit; the
        // two must agree.
        key.texGen[unit] = record.texGen == 255 ? 0 : record.texGen;
        const bool transform = key.texGen[unit] != 0 || record.identity == 0;
        // Each unit has two bits, the lower for "uses a matrix" and the upper for "projected": a
        // projected unit 1 gives binary 1100. Generated coordinates need the matrix bit even when
        // the unit's own matrix is the identity.
        key.unitMatrixBits |= uint32_t(transform ? 1 : 0) << (2 * unit);
        key.unitMatrixBits |= uint32_t(record.projected ? 1 : 0) << (2 * unit + 1);
    }
    key.fogMode = int8_t(std::clamp(int(m_FogParams.mode), 0, 3));
    // The engine's comparisons run from 1 (never) to 8 (always); the key has no test for "always".
    const int alphaTest = m_Blend != nullptr ? m_Blend->sourceState.alphaTest : 0;
    key.alphaTestFunc = uint8_t(alphaTest >= 1 && alphaTest <= 7 ? alphaTest : 0);
}

// Both kinds of program take their texture matrices from here: WriteFixedFunctionBlocks for the
// active units, and WriteProgramMatrices for all eight slots, where units past the count get the
// identity.
Matrix4x4f GfxDeviceMetal::TextureMatrixOfUnit(int unit) const
{
    Matrix4x4f matrix;
    matrix.SetIdentity();
    if (unit < 0 || unit >= std::min(m_UnitCount, kUnitsMetal))
        return matrix;
    const TextureUnitCacheMetal& record = m_Units[unit];
    Matrix4x4f own;
    std::copy(record.matrix, record.matrix + 16, own.m_Data);
    const int mode = record.texGen == 255 ? 0 : record.texGen;
    // The world-view comes first and the unit's matrix second, so the unit's matrix works on
    // view-space positions.
    if (mode == 3)
        MultiplyMatrices4x4(own, m_WorldView, matrix);
    else if (mode == 4 || mode == 5)
    {
        matrix = m_WorldView;
        // Modes 4 and 5 ignore the unit's own matrix and turn directions into view space. Dividing
        // by the length of the world's X axis cancels a uniform scale: an object scaled by 2 gets
        // a factor of 0.5. A zero-length axis keeps the factor at 1.
        const float length = Magnitude(m_World.GetAxisX());
        const float scale = length > 0.0f ? 1.0f / length : 1.0f;
        for (int i = 0; i < 12; ++i)
            matrix[i] *= scale;
        // Directions must not move with the object, so the translation is dropped.
        matrix[12] = matrix[13] = matrix[14] = 0.0f;
    }
    else if (mode > 5)
        ReportError(FormatToString("Unknown TexGen mode %d", mode).c_str(), __LINE__);   // the identity then
    else if (record.identity == 0)
        matrix = own;
    return matrix;
}

void GfxDeviceMetal::WriteFixedFunctionBlocks(uint8_t* vertexBlock, uint8_t* fragmentBlock) const
{
    // Normals go through the world-view's upper 3x3 (the generator normalises them).
    if (m_Lighting)
    {
        Matrix4x4f normal = m_WorldView;
        // The translation and the bottom row are cleared, leaving only the 3x3 that normals need.
        normal[12] = normal[13] = normal[14] = 0.0f;
        normal[3] = normal[7] = normal[11] = 0.0f;
        std::memcpy(vertexBlock + kFFVertexNormalMatrix, normal.GetPtr(), 64);
    }
    // Only the units that generate coordinates from normals read the inverse transpose.
    const int units = std::min(m_UnitCount, kUnitsMetal);
    // The mask leaves out bits of units that are not active, so they alone never cause the inverse
    // to be computed.
    const uint32_t unitMask = units >= 32 ? ~0u : (1u << units) - 1u;
    Matrix4x4f inverse;
    if ((m_NormalUnits & unitMask) != 0 && Matrix4x4f::InvertAffine(m_WorldView, inverse))
    {
        // The transposed inverse keeps normals perpendicular to their surface under uneven
        // scaling, which the plain matrix does not.
        inverse.Transpose();
        std::memcpy(vertexBlock + kFFVertexInverseTransposeModelView, inverse.GetPtr(), 64);
    }
    // The generated functions read the matrices of the active units only.
    for (int unit = 0; unit < units; ++unit)
    {
        const Matrix4x4f matrix = TextureMatrixOfUnit(unit);
        std::memcpy(vertexBlock + kFFVertexTextureMatrix0 + 64 * unit, matrix.GetPtr(), 64);
    }
    if (m_FogParams.mode > 0)
        std::memcpy(vertexBlock + kFFVertexFogColor, m_FogVectors, 32);
    if (m_Lighting)
    {
        std::memcpy(vertexBlock + kFFVertexMaterialAmbient, m_MaterialAmbient, 16);
        std::memcpy(vertexBlock + kFFVertexMaterialDiffuse, m_MaterialDiffuse, 16);
        std::memcpy(vertexBlock + kFFVertexMaterialSpecular, m_MaterialSpecular, 16);
        const float shininess[4] = {m_Shininess, m_Shininess, m_Shininess, m_Shininess};
        std::memcpy(vertexBlock + kFFVertexMaterialShininess, shininess, 16);
        std::memcpy(vertexBlock + kFFVertexMaterialEmission, m_MaterialEmission, 16);
    }
    // The fragment block holds the environment colours of units 0-3.
    for (int unit = 0; unit < std::min(m_UnitCount, 4); ++unit)
        std::memcpy(fragmentBlock + kFFFragmentTextureEnvColor0 + 16 * unit, m_Units[unit].constantColor, 16);
}

void GfxDeviceMetal::BindUnitTextures(mtl::RenderCommandEncoder* encoder)
{
    for (int unit = 0; unit < std::min(m_UnitCount, kUnitsMetal); ++unit)
    {
        const TextureEntryMetal* entry = FindMetalTextureEntry(m_UnitTextures[unit]);
        if (entry == nullptr || entry->texture == nullptr)
            continue;
        // Comparing texture objects instead of IDs also catches an ID whose entry now holds a
        // different texture.
        if (m_EncoderState.textures[unit] == entry->texture.get())
            continue;
        if (!m_Textures.BindTexture(encoder, 2, unit, unit, m_UnitTextures[unit]))
            continue;
        // Both records are updated together, and only after a successful bind: SetTexture then
        // knows what the unit holds, and a failed bind is tried again at the next draw.
        m_EncoderState.textures[unit] = entry->texture.get();
        m_StageTextures[kShaderFragment][unit] = m_UnitTextures[unit];
    }
}
