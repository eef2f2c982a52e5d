// The Metal device's programs of shaders: set per draw through SetShadersThreadable with their packed
// parameter values, and drawn with their own constant blocks, into which the per-draw matrices go at the
// offsets the programs' built-in slots name.

#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"

#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/GfxDevice/Metal/GpuProgramMetal.h"
#include "Runtime/Graphics/Device/BuiltinShaderParams.h"
#include "Runtime/Graphics/Device/ChannelAssignments.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Shaders/SubProgram.h"
#include "Runtime/Shaders/TexEnv.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The per-draw matrices, by their index among the built-in per-draw slots.
enum ProgramMatrixMetal
{
    kProgramMatrixMVP = 0,
    kProgramMatrixModelView = 1,
    kProgramMatrixObject2World = 2,
    kProgramMatrixWorld2Object = 3,
    kProgramMatrixTransposeModelView = 4,
    kProgramMatrixInvTransModelView = 5,
    kProgramMatrixTexture0 = 6,
    kProgramMatrixNormal = 14,
};

// Moves the cursor past a value list as GpuProgramParameters::PrepareValues packed it: 16 bytes per
// vector, a count and that many floats per matrix or array. False when the values end first.
bool SkipPackedValueList(const GpuProgramParameters::ValueParameterList& list, const uint8_t*& cursor,
                              const uint8_t* end)
{
    for (const GpuProgramParameters::ValueParameter& parameter : list)
    {
        if (parameter.rows == 1 && parameter.arraySize < 2)
        {
            if (end - cursor < 16)
                return false;
            cursor += 16;
            continue;
        }
        int32_t count = 0;
        if (end - cursor < 4)
            return false;
        std::memcpy(&count, cursor, 4);
        const size_t bytes = 4 + 4 * size_t(std::clamp(count, 0, 16));
        if (size_t(end - cursor) < bytes)
            return false;
        cursor += bytes;
    }
    return true;
}

// Whether every parameter of the first constant buffer is one the block writer reads as packed (plain
// vectors and 4x4 matrices): arrays are packed differently and are not written.
bool HasOnlyPlainConstants(const GpuProgramParameters& parameters)
{
    const auto& buffers = parameters.GetConstantBuffers();
    if (buffers.empty())
        return true;
    for (const GpuProgramParameters::ValueParameter& parameter : buffers[0].values)
        if (parameter.arraySize >= 2)
            return false;
    return true;
}

// Writes the first constant buffer's members from values packed by GpuProgramParameters::PrepareValues
// (the plain value list, then each constant buffer's) into the stage's slice at destination (null: none
// written). Returns where the texture entries begin, or null when the values end before them.
const uint8_t* WritePackedConstants(const GpuProgramParameters& parameters, const uint8_t* values, size_t size,
                                    uint8_t* destination)
{
    const uint8_t* cursor = values;
    const uint8_t* end = values + size;
    if (!SkipPackedValueList(parameters.GetValueParams(), cursor, end))
        return nullptr;
    const auto& buffers = parameters.GetConstantBuffers();
    for (size_t index = 0; index < buffers.size(); ++index)
    {
        const uint8_t* next = cursor;
        if (!SkipPackedValueList(buffers[index].values, next, end))
            return nullptr;
        if (index == 0 && destination != nullptr)
            WriteProgramConstants(parameters, destination, cursor);
        cursor = next;
    }
    return cursor;
}

// The affine inverse with the upper 3x3 first scaled; identity when it cannot be inverted.
Matrix4x4f AffineInverse(const Matrix4x4f& matrix)
{
    Matrix4x4f inverse;
    if (!Matrix4x4f::InvertAffine(matrix, inverse))
        inverse.SetIdentity();
    return inverse;
}
} // namespace

void GpuProgramMetal::ApplyGpuProgram(const GpuProgramParameters& parameters, const uint8_t* values)
{
    GfxDevice* device = GetRealGfxDevice();
    const size_t size = size_t(std::max(0, parameters.GetValueSize()));
    if (device == nullptr || values == nullptr || size == 0)
        return;
    // The constants go into this stage's slice of the Metal device's current block.
    auto* metal = dynamic_cast<GfxDeviceMetal*>(device);
    uint8_t* destination = metal != nullptr ? metal->GetConstantRing().GetStageData(int(m_Stage)) : nullptr;
    const uint8_t* cursor = WritePackedConstants(parameters, values, size, destination);
    if (cursor == nullptr)
        return;
    // The textures follow the value lists: one binding per texture parameter, in order.
    const uint8_t* end = values + size;
    const ShaderType stage = m_Stage == kStageVertex ? kShaderVertex : kShaderFragment;
    for (const GpuProgramParameters::TextureParameter& texture : parameters.GetTextureParams())
    {
        if (size_t(end - cursor) < sizeof(Prismel::TextureBinding))
            break;
        Prismel::TextureBinding binding;
        std::memcpy(&binding, cursor, sizeof(binding));
        cursor += sizeof(binding);
        const TextureDimension dimension = TextureDimension(binding.flags & 0xF);
        device->SetTexture(stage, texture.location, texture.samplerIndex, TextureID(binding.texture), dimension,
                           stage == kShaderFragment ? binding.mipBias : 0.0f);
        if (stage == kShaderFragment && texture.location >= 0 && texture.location < 8)
            device->SetTextureTransform(texture.location, dimension, (binding.flags >> 4) & 0xF,
                                        (binding.flags & 0x100) != 0, binding.matrix);
    }
}

void GfxDeviceMetal::DestroySubProgram(Prismel::SubProgram* program)
{
    if (program == nullptr)
        return;
    if (const auto* metal = dynamic_cast<const GpuProgramMetal*>(program->GetGpuProgram()))
    {
        // Draws encoded with it run first; its pipelines go with it.
        WaitForEncodedWork();
        m_Caches.ForgetProgram(metal);
    }
    // A program being destroyed is no longer drawn with, and neither is its partner stage's alone.
    bool drawnWith = false;
    for (UserProgramMetal& user : m_UserPrograms)
        drawnWith = drawnWith || (user.program != nullptr && user.program == program->GetGpuProgram());
    if (drawnWith)
        for (UserProgramMetal& user : m_UserPrograms)
        {
            user.program = nullptr;
            user.parameters = nullptr;
        }
    delete program;
}

bool GfxDeviceMetal::IsShaderActive(ShaderType stage) const
{
    return (stage == kShaderVertex || stage == kShaderFragment) && m_UserPrograms[stage].program != nullptr;
}

void GfxDeviceMetal::SetShadersThreadable(const ChannelAssignments* channels,
                                          GpuProgram* const programs[kShaderTypeCount],
                                          GpuProgramParameters* const parameters[kShaderTypeCount],
                                          const uint8_t* const values[kShaderTypeCount])
{
    if (channels != nullptr)
        m_ProgramChannels = *channels;
    else
        m_ProgramChannels.Init();
    // The programs bind their textures on the open pass.
    EnsureMetalRenderPass();
    for (int stage : {int(kShaderVertex), int(kShaderFragment)})
    {
        UserProgramMetal& user = m_UserPrograms[stage];
        auto* program = dynamic_cast<GpuProgramMetal*>(programs[stage]);
        GpuProgramParameters* set = parameters[stage];
        const bool usable = program != nullptr && program->IsSupported() && set != nullptr &&
                            program->GetStage() == uint32_t(stage) && HasOnlyPlainConstants(*set);
        user.program = usable ? program : nullptr;
        user.parameters = usable ? set : nullptr;
        user.values.clear();
        const size_t size = size_t(std::max(0, usable ? set->GetValueSize() : 0));
        if (values[stage] != nullptr && size > 0)
            user.values.assign(values[stage], values[stage] + size);
    }
    LayOutProgramBlock();
    for (int stage : {int(kShaderVertex), int(kShaderFragment)})
        if (UserProgramMetal& user = m_UserPrograms[stage]; user.program != nullptr)
            user.program->ApplyGpuProgram(*user.parameters, values[stage]);
    // Either stage alone would mix a program with a generated function: both or neither.
    if (m_UserPrograms[kShaderVertex].program == nullptr || m_UserPrograms[kShaderFragment].program == nullptr)
        for (int stage : {int(kShaderVertex), int(kShaderFragment)})
        {
            m_UserPrograms[stage].program = nullptr;
            m_UserPrograms[stage].parameters = nullptr;
        }
}

void GfxDeviceMetal::LayOutProgramBlock()
{
    m_ConstRing.BeginBlock();
    for (int stage : {int(kShaderVertex), int(kShaderFragment)})
    {
        const UserProgramMetal& user = m_UserPrograms[stage];
        if (user.program == nullptr || user.parameters == nullptr)
            continue;
        const auto& buffers = user.parameters->GetConstantBuffers();
        if (!buffers.empty())
            m_ConstRing.ReserveStage(stage, buffers[0].size);
    }
    m_ConstRing.EndLayout();
    // The generated programs' draws lay out a block of their own.
    m_ConstLayoutValid = false;
    m_ProgramBlockValid = true;
}

// Built-in per-draw values at their slots in the first constant buffer: the matrices from the device's
// world, view and projection, and the scale vector.
void GfxDeviceMetal::WriteProgramMatrices(const GpuProgramParameters& parameters, uint8_t* block, size_t size) const
{
    const BuiltinParamIndices& slots = parameters.GetBuiltinParams();
    const auto write = [&](int index, const Matrix4x4f& matrix) {
        const BuiltinParamIndices::MatrixSlot& slot = slots.matrices[index];
        if (slot.location < 0 || slot.constantBuffer != 0 || size_t(slot.location) + 64 > size)
            return;
        std::memcpy(block + slot.location, matrix.GetPtr(), 64);
    };
    Matrix4x4f mvp;
    MultiplyMatrices4x4(m_DeviceProjection, m_WorldView, mvp);
    write(kProgramMatrixMVP, mvp);
    write(kProgramMatrixModelView, m_WorldView);
    write(kProgramMatrixObject2World, m_World);
    Matrix4x4f transposed = m_WorldView;
    transposed.Transpose();
    write(kProgramMatrixTransposeModelView, transposed);
    // With normalization mode 1 the normals are rescaled: the upper 3x3 is multiplied by the inverse
    // scale before the inverses are taken.
    const float inverseScale = m_NormalizationMode == 1 ? GetInverseScale().w : 1.0f;
    const auto rescaled = [inverseScale](Matrix4x4f matrix) {
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
                matrix.Get(row, column) *= inverseScale;
        return matrix;
    };
    write(kProgramMatrixWorld2Object, AffineInverse(rescaled(m_World)));
    Matrix4x4f inverseTransposed = AffineInverse(rescaled(m_WorldView));
    inverseTransposed.Transpose();
    write(kProgramMatrixInvTransModelView, inverseTransposed);
    for (int unit = 0; unit < 8; ++unit)
        write(kProgramMatrixTexture0 + unit, TextureMatrixOfUnit(unit));
    // The rescaled world-view with its fourth column (0, 0, 0, w), w the world-view's last element.
    Matrix4x4f normal = rescaled(m_WorldView);
    normal.Get(0, 3) = normal.Get(1, 3) = normal.Get(2, 3) = 0.0f;
    normal.Get(3, 3) = m_WorldView.Get(3, 3);
    write(kProgramMatrixNormal, normal);
}

namespace
{
// A property's matrix over the parameter's constant in the block: 16 values of the parameter's type.
void WriteMatrixOverrideMetal(const GpuProgramParameters::ValueParameter& parameter, uint8_t* block, size_t size,
                              const float* matrix)
{
    if (size_t(parameter.location) + 64 <= size)
        WriteConstantValue(block, parameter.backEndValue, parameter.location, matrix, 16);
}

// A property's four values over the parameter's constant in the block: as many as the parameter has
// components, of its type.
void WriteVectorOverrideMetal(const GpuProgramParameters::ValueParameter& parameter, uint8_t* block, size_t size,
                              const float* vector)
{
    const int count = std::clamp<int>(parameter.columns, 1, 4);
    if (size_t(parameter.location) + size_t(count) * 4 <= size)
        WriteConstantValue(block, parameter.backEndValue, parameter.location, vector, count);
}
} // namespace

// The draw's material property block: a texture replaces what the program's texture parameter of that name
// and dimension binds; a vector or matrix is written over the constant of that name in the block.
void GfxDeviceMetal::ApplyPropertyOverridesMetal(ShaderType stage, const GpuProgramParameters& parameters,
                                                 uint8_t* block, size_t size)
{
    const std::vector<MaterialPropertyRecord>& records = GetPendingMaterialProperties();
    const std::vector<float>& values = GetPendingMaterialValues();
    const auto& buffers = parameters.GetConstantBuffers();
    for (const MaterialPropertyRecord& record : records)
    {
        const size_t needed = record.texDim != 0 ? 1 : size_t(std::max(1, int(record.rows))) * size_t(std::max(1, int(record.cols)));
        if (record.offset < 0 || size_t(record.offset) + needed > values.size())
            continue;
        const float* value = values.data() + record.offset;
        if (record.texDim != 0)
        {
            for (const GpuProgramParameters::TextureParameter& texture : parameters.GetTextureParams())
            {
                if (texture.name.GetId() != record.name || texture.dimension != record.texDim)
                    continue;
                uint32_t id = 0;
                std::memcpy(&id, value, sizeof(id));
                SetTexture(stage, texture.location, texture.samplerIndex, TextureID(id),
                           TextureDimension(texture.dimension), 0.0f);
                break;
            }
            continue;
        }
        if (buffers.empty())
            continue;
        for (const GpuProgramParameters::ValueParameter& parameter : buffers[0].values)
        {
            if (parameter.name.GetId() != record.name || parameter.location < 0)
                continue;
            if (record.rows == 4 && record.cols == 4 && parameter.rows == 4 && parameter.columns == 4)
                WriteMatrixOverrideMetal(parameter, block, size, value);
            else if (record.rows == 1 && parameter.rows <= 1)
            {
                // A value of other than four components fills the first and leaves the rest 0.
                float vector[4] = {value[0], 0.0f, 0.0f, 0.0f};
                if (record.cols == 4)
                    std::memcpy(vector, value, sizeof(vector));
                WriteVectorOverrideMetal(parameter, block, size, vector);
            }
            break;
        }
    }
}

mtl::RenderCommandEncoder* GfxDeviceMetal::PrepareProgramDraw(const VertexDescriptorEntryMetal& entry)
{
    UserProgramMetal& vertex = m_UserPrograms[kShaderVertex];
    UserProgramMetal& fragment = m_UserPrograms[kShaderFragment];
    const int fogVariant = m_FogParams.mode > 0 ? std::min(int(m_FogParams.mode), 3) : 0;

    PipelineKeyMetal key;
    key.vertexProgram = vertex.program;
    key.fragmentProgram = fragment.program;
    key.vertexDescriptor = &entry;
    key.blendState = m_Blend;
    FillTargetFormats(key);
    key.fogVariant = fogVariant;
    const mtl::RenderPipelineStatePtr pipeline = m_Caches.GetPipelineState(key, m_Targets.colourCount);
    if (pipeline == nullptr)
    {
        ++m_SkippedDraws;
        return nullptr;
    }
    const mtl::DepthStencilStatePtr depthStencil = m_Caches.GetDepthStencilState(CurrentDepthStencilKey());

    mtl::RenderCommandEncoder* encoder = EncodeDrawState(pipeline, depthStencil);
    if (encoder == nullptr)
        return nullptr;
    // The block the programs wrote when they were set is gone when a frame started or the device drew
    // with its own programs since: a new one takes their values again.
    if (!m_ProgramBlockValid)
    {
        LayOutProgramBlock();
        for (int stage : {int(kShaderVertex), int(kShaderFragment)})
        {
            const UserProgramMetal& user = m_UserPrograms[stage];
            WritePackedConstants(*user.parameters, user.values.data(), user.values.size(),
                                 m_ConstRing.GetStageData(stage));
        }
    }
    for (int stage : {int(kShaderVertex), int(kShaderFragment)})
    {
        UserProgramMetal& user = m_UserPrograms[stage];
        const auto& buffers = user.parameters->GetConstantBuffers();
        const size_t size = buffers.empty() ? 0 : size_t(std::max(buffers[0].size, 0));
        uint8_t* block = m_ConstRing.GetStageData(stage);
        WriteProgramMatrices(*user.parameters, block, size);
        ApplyPropertyOverridesMetal(ShaderType(stage), *user.parameters, block, size);
    }
    BindAndCommitConstantBlock(*encoder);
    ClearPendingMaterialProperties();
    if (fogVariant > 0)
    {
        // The fog variants read the parameters (densities, linear scale and offset) in the vertex stage
        // and the colour, as halves, in the fragment stage: the record EnableFog wrote last.
        encoder->SetVertexBuffer(m_FogBuffer, m_FogOffset, 6);
        encoder->SetFragmentBuffer(m_FogBuffer, m_FogOffset + 16, 1);
    }
    if (entry.usesConstantStream)
    {
        static const float kOnes[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        encoder->SetVertexBytes(kOnes, sizeof(kOnes), kConstantStreamBufferIndexMetal);
    }
    return encoder;
}
