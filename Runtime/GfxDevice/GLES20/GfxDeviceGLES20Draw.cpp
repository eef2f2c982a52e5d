// The draw set-up of the OpenGL ES 2.0 device (program choice and built-in uniforms before every draw),
// its immediate mode, screenshots and pixel read-back.
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/GfxDevice/GLES/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/GLES/GlslProgramGLES.h"
#include "Runtime/GfxDevice/GLES20/DynamicVBOGLES20.h"
#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/GLES20/TextureFormatsGLES20.h"
#include "Runtime/GfxDevice/GLES20/VBOGLES20.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/Image/ImageReference.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
Vector4f ToVector(const float v[4]) { return Vector4f(v[0], v[1], v[2], v[3]); }

// The 3x3 part scaled by the inverse scale when normals are rescaled.
Matrix4x4f Rescaled(const Matrix4x4f& m, int normalizationMode, float inverseScale)
{
    // Only the upper 3x3 changes; the translation in elements 12 to 14 and the fourth row are
    // copied as they are. With mode 1 and an inverse scale of 0.5, an axis of length 2 comes out
    // with length 1.
    Matrix4x4f out = m;
    if (normalizationMode == 1)
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
                out.m_Data[column * 4 + row] *= inverseScale;
    return out;
}

// A multiple of four, so 511 whole quads, or complete line pairs, fit before a flush. 2044 is not
// a multiple of three, so triangles run on to 2046 vertices.
constexpr int kImmediateFlushCount = 2044;
} // namespace

// BeforeDrawCall must have refreshed m_WorldView first, because most matrices here derive from it.
// A negative location means the program does not use that matrix, and the work of building it is
// skipped.
void GfxDeviceGLES20::UploadMatrices(GpuProgramParameters& params, UniformCacheGLES& cache)
{
    const BuiltinParamIndices& slots = params.GetBuiltinParams();
    const auto location = [&](int entry) { return slots.matrices[entry].location; };
    // A matrix outside any uniform block goes to its uniform; one inside a block is written into the
    // block's buffer (std140: a 3x3 matrix as three vec4 columns), which goes up at Commit when changed.
    const auto send = [&](int entry, const Matrix4x4f& m) {
        const BuiltinParamIndices::MatrixSlot& slot = slots.matrices[entry];
        // Any slot that is not exactly 3x3 is sent as a full 4x4 matrix.
        const bool normal3x3 = slot.rows == 3 && slot.columns == 3;
        if (slot.constantBuffer < 0)
        {
            if (normal3x3)
            {
                // The storage is column by column with four floats each, so elements 3, 7 and 11
                // are left out to get the tight nine floats GL expects.
                const float m3[9] = {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
                glUniformMatrix3fv(slot.location, 1, GL_FALSE, m3);
            }
            else
                glUniformMatrix4fv(slot.location, 1, GL_FALSE, m.m_Data);
            return;
        }
        const auto& buffers = params.GetConstantBuffers();
        // A slot that names a block beyond the program's list is ignored and nothing is written.
        if (size_t(slot.constantBuffer) >= buffers.size())
            return;
        const GpuProgramParameters::ConstantBuffer& block = buffers[size_t(slot.constantBuffer)];
        const int index = m_UniformBuffers.Find(block.name.GetId(), block.bindPoint, block.size);
        if (index < 0)
            return; // a block the device was not told about
        // Three columns padded to four floats make 12 floats, or 48 bytes. A full matrix is read
        // straight from m_Data as 16 floats, or 64 bytes, and the size passed to Update has to
        // match the source chosen.
        float columns[12];
        if (normal3x3)
            for (int column = 0; column < 3; ++column)
                for (int row = 0; row < 4; ++row)
                    columns[column * 4 + row] = row < 3 ? m.m_Data[column * 4 + row] : 0.0f;
        m_UniformBuffers.Update(index, slot.location, normal3x3 ? columns : m.m_Data, normal3x3 ? 48 : 64);
    };
    const Matrix4x4f& worldView = m_WorldView;
    const float inverseScale = GetInverseScale().w;
    if (location(0) >= 0)
    {
        Matrix4x4f mvp;
        // The projection is the left factor, so a position goes through world-view first and
        // projection second.
        MultiplyMatrices4x4(m_Projection, worldView, mvp);
        send(0, mvp);
    }
    if (location(1) >= 0)
        send(1, worldView);
    if (location(4) >= 0)
    {
        Matrix4x4f transposed = worldView;
        transposed.Transpose();
        send(4, transposed);
    }
    if (location(5) >= 0)
    {
        Matrix4x4f inverse;
        // The transposed inverse keeps normals perpendicular to surfaces under uneven scale.
        // Rescaling comes first: for a uniform scale of 2 with inverse scale 0.5 the 3x3 part is a
        // pure rotation, whose inverse transpose is itself, so normals keep their length instead
        // of being halved.
        Matrix4x4f::InvertAffine(Rescaled(worldView, m_NormalizationMode, inverseScale), inverse);
        inverse.Transpose();
        send(5, inverse);
    }
    if (location(2) >= 0)
        send(2, m_World);
    if (location(3) >= 0)
    {
        Matrix4x4f inverse;
        Matrix4x4f::InvertAffine(Rescaled(m_World, m_NormalizationMode, inverseScale), inverse);
        // Unlike slot 5 this inverse is sent without a transpose, so it leads from world space
        // back to object space.
        send(3, inverse);
    }
    if (location(14) >= 0)
        send(14, Rescaled(worldView, m_NormalizationMode, inverseScale));
    const BuiltinParamIndices::VectorSlot& scale = slots.vectors[0];
    if (scale.location >= 0)
    {
        const Vector4f& value = GetInverseScale();
        const auto& buffers = params.GetConstantBuffers();
        if (scale.constantBuffer < 0)
            cache.SetByDimension(false, scale.location, &value.x, std::clamp<int>(scale.dimension, 1, 4));
        else if (size_t(scale.constantBuffer) < buffers.size())
        {
            const GpuProgramParameters::ConstantBuffer& block = buffers[size_t(scale.constantBuffer)];
            WriteBlockValueGLES(m_UniformBuffers, m_UniformBuffers.Find(block.name.GetId(), block.bindPoint, block.size),
                                scale.location, 0, 1, scale.dimension, &value.x, 4);
        }
    }
    // The eight texture matrices sit in slots 6 to 13. Units at or beyond m_StageCount still get
    // an identity matrix, so a program that reads them does not see one left by an earlier draw.
    for (int unit = 0; unit < 8; ++unit)
    {
        const int textureLocation = location(6 + unit);
        if (textureLocation < 0)
            continue;
        Matrix4x4f matrix;
        matrix.SetIdentity();
        if (unit < m_StageCount)
        {
            const TextureUnitCacheGLES& cache = m_Units[unit];
            switch (cache.texGen)
            {
                // The unit's matrix is applied after world-view, so object-space positions reach
                // it in eye space.
                case 3: MultiplyMatrices4x4(cache.matrix, worldView, matrix); break;
                case 4:
                case 5:
                {
                    matrix = worldView;
                    const Vector3f axis = m_World.GetAxisX();
                    // The scale is measured on the X axis alone and applied to all three axes,
                    // which presumes a uniform world scale. An axis of (0, 3, 4) has length 5 and
                    // gives a factor of 0.2; a zero axis gives 1 and avoids the division.
                    const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
                    const float scaleBy = length > 0.0f ? 1.0f / length : 1.0f;
                    for (int column = 0; column < 3; ++column)
                        for (int row = 0; row < 3; ++row)
                            matrix.m_Data[column * 4 + row] *= scaleBy;
                    // Without the translation the matrix only turns directions, and the object's
                    // position has no effect on the generated coordinates.
                    matrix.m_Data[12] = matrix.m_Data[13] = matrix.m_Data[14] = 0.0f;
                    break;
                }
                case 0:
                case 1:
                case 2:
                    // The matrix was already set to identity above, so an identity unit needs no
                    // copy.
                    if (!cache.identityMatrix)
                        matrix = cache.matrix;
                    break;
                // An unknown mode is reported, and the identity matrix is still sent below.
                default:
                {
                    char message[64];
                    snprintf(message, sizeof(message), "Unknown TexGen mode %d", cache.texGen);
                    ReportError(message, 0);
                    break;
                }
            }
        }
        send(6 + unit, matrix);
    }
}

void GfxDeviceGLES20::BindProgramBlocks(const GpuProgramParameters& params)
{
    // With no uniform buffers registered there is no binding point to manage.
    if (m_UniformBuffers.GetBufferCount() == 0)
        return;
    // Only the blocks of the program drawn now keep a binding point: a block another program had at
    // the same point would otherwise be bound over this one's.
    m_UniformBuffers.ResetBindings();
    // The returned index is not needed here; Find is called for the binding point handed to it
    // along with the block's name and size.
    for (const GpuProgramParameters::ConstantBuffer& block : params.GetConstantBuffers())
        m_UniformBuffers.Find(block.name.GetId(), block.bindPoint, block.size);
}

// Returns true as soon as a block holds a value of that name, even when the shapes do not fit and
// nothing is written. The caller then does not go on to look for a loose uniform with the same
// name.
bool GfxDeviceGLES20::WritePendingPropertyToBlock(const MaterialPropertyRecord& record, const float* value)
{
    for (const GpuProgramParameters::ConstantBuffer& block : m_ProgramParams->GetConstantBuffers())
        for (const GpuProgramParameters::ValueParameter& parameter : block.values)
        {
            if (parameter.name.GetId() != record.name)
                continue;
            // A 4x4 record can fill any parameter with more than one row. A vector record needs at
            // least as many components as the parameter: four floats can fill a three-component
            // value, two cannot.
            const bool matrix = record.rows == 4 && record.cols == 4 && parameter.rows > 1;
            const bool vector = record.rows == 1 && parameter.rows == 1 && record.cols >= parameter.columns;
            // BindProgramBlocks has already set the binding points for this draw, so the lookup
            // passes -1 in place of one. The last argument is the number of floats in one source
            // element.
            if (matrix || vector)
                WriteBlockValueGLES(m_UniformBuffers, m_UniformBuffers.Find(block.name.GetId(), -1, block.size),
                                    parameter.location, parameter.backEndValue, parameter.rows, parameter.columns,
                                    value, matrix ? 16 : record.cols);
            return true;
        }
    return false;
}

void GfxDeviceGLES20::ApplyPendingMaterialProperties(const UniformSetterGLES& setter)
{
    const std::vector<MaterialPropertyRecord>& records = GetPendingMaterialProperties();
    // Without a program or a uniform cache the queue is dropped, not kept, so its values cannot
    // turn up in a later draw with another program.
    if (records.empty() || m_ProgramParams == nullptr || setter.cache == nullptr)
    {
        ClearPendingMaterialProperties();
        return;
    }
    const float* values = GetPendingMaterialValues().data();
    for (const MaterialPropertyRecord& record : records)
    {
        // All values share one float array, and the record's offset counts floats in it.
        const float* value = values + record.offset;
        if (record.texDim != 0)
        {
            // Both name and dimension have to match, so a cube map is not bound to a 2D sampler of
            // the same name.
            for (const auto& texture : m_ProgramParams->GetTextureParams())
                if (texture.name.GetId() == record.name && texture.dimension == record.texDim)
                {
                    uint32_t id = 0;
                    // The texture ID is stored as raw bits in the float array. Copying the bytes
                    // keeps it exact, where a conversion from float to integer would change it.
                    std::memcpy(&id, value, sizeof(id));
                    setter.SetTexture(kShaderFragment, texture.location, texture.samplerIndex,
                                      TextureDimension(record.texDim), TextureID(id));
                    break;
                }
            // A texture record ends here whether or not a sampler matched, and is never treated as
            // a number.
            continue;
        }
        if (WritePendingPropertyToBlock(record, value))
            continue;
        for (const GpuProgramParameters::ValueParameter& parameter : m_ProgramParams->GetValueParams())
        {
            if (parameter.name.GetId() != record.name || parameter.location < 0)
                continue;
            // The shorter of the two arrays decides, and a size of zero counts as one element.
            // Eight queued elements for a parameter of four send four.
            const int count = std::min(std::max(record.arraySize, 1), std::max(parameter.arraySize, 1));
            if (record.rows == 4 && record.cols == 4 && parameter.rows == 4 && parameter.columns == 4)
            {
                // Single values go through the setter, while arrays are handed to GL directly.
                if (count == 1)
                    setter.SetMatrix(parameter.location, value);
                else
                    glUniformMatrix4fv(parameter.location, count, GL_FALSE, value);
            }
            else if (record.rows == 1 && parameter.rows == 1)
            {
                // The parameter's width decides how many components each element sends.
                const int width = std::clamp<int>(parameter.columns, 1, 4);
                // A record narrower than the parameter is skipped, since sending it would read
                // floats that belong to the next element or record.
                if (record.cols < width)
                    break;
                if (count == 1)
                    setter.SetVector(parameter.backEndValue == 1, parameter.location, value, width);
                else
                {
                    // GL wants the elements tightly packed. With four floats per queued element
                    // and a width of three, floats 0 to 2 and 4 to 6 land at 0 to 2 and 3 to 5.
                    std::vector<float> packed(size_t(count) * size_t(width));
                    for (int element = 0; element < count; ++element)
                        std::memcpy(&packed[size_t(element) * size_t(width)], value + size_t(element) * record.cols,
                                    size_t(width) * sizeof(float));
                    switch (width)
                    {
                        case 1: glUniform1fv(parameter.location, count, packed.data()); break;
                        case 2: glUniform2fv(parameter.location, count, packed.data()); break;
                        case 3: glUniform3fv(parameter.location, count, packed.data()); break;
                        default: glUniform4fv(parameter.location, count, packed.data()); break;
                    }
                }
            }
            // The first parameter with this name and a valid location ends the search, also when
            // its shape did not fit.
            break;
        }
    }
    // The queue serves one draw only.
    ClearPendingMaterialProperties();
}

// Gathers the state for one draw in a fixed order: render targets, world-view matrix, built-in
// vectors, program, matrices, queued properties, uniform blocks. Later steps read what earlier
// ones stored, so the order matters. When the chosen program has no GL name the function returns
// before the matrices are uploaded.
void GfxDeviceGLES20::BeforeDrawCall()
{
    // Targets come first because binding them may clear surfaces, build mipmaps and change a
    // texture binding, all of which has to be over before the state of this draw is set.
    BindPendingTargets();
    // Either of the two low bits makes the product stale. Both are cleared together, and other
    // dirty bits stay set.
    if (m_MatrixDirty & 3)
    {
        MultiplyMatrices4x4(GetViewMatrix(), m_World, m_WorldView);
        m_MatrixDirty &= ~3u;
    }
    const GLESBuiltinVectorIndices& b = GetGLESBuiltinVectorIndices();
    BuiltinShaderParamValues& values = GetBuiltinParamValues();
    if (m_LightingOn)
    {
        values.SetVectorParam(b.emission, ToVector(m_MaterialEmission));
        values.SetVectorParam(b.ambient, ToVector(m_MaterialAmbient));
        values.SetVectorParam(b.diffuse, ToVector(m_MaterialDiffuse));
        values.SetVectorParam(b.specular, ToVector(m_MaterialSpecular));
        // Scalars are repeated in all four components, so a shader may read any of them.
        values.SetVectorParam(b.shininess, Vector4f(m_Shininess, m_Shininess, m_Shininess, m_Shininess));
    }
    const int fogMode = m_FogParams.mode;
    if (fogMode > 0)
    {
        values.SetVectorParam(b.fogColor, ToVector(m_FogParams.color));
        float constants[4];
        ComputeFogParamsGLES(fogMode, m_FogParams.start, m_FogParams.end, m_FogParams.density, constants);
        values.SetVectorParam(b.fogParams, ToVector(constants));
    }
    values.SetVectorParam(b.alphaRef, Vector4f(m_AlphaRef, m_AlphaRef, m_AlphaRef, m_AlphaRef));

    GpuProgramParameters* params = nullptr;
    UniformCacheGLES* cache = nullptr;
    if (m_Program != nullptr && m_ProgramParams != nullptr)
    {
        // The binding points are settled before the parameters are applied, because
        // ApplyParameters receives the same uniform buffers.
        BindProgramBlocks(*m_ProgramParams);
        const int used =
            m_Program->ApplyParameters(m_ContextState, m_FogParams, *m_ProgramParams,
                                       m_HasProgramValues ? m_ProgramValues.data() : nullptr, &m_UniformBuffers);
        params = m_ProgramParams;
        // ApplyParameters returns the index of the program variant it used, and the uniform cache
        // has to be the one of that variant.
        cache = &m_Program->GetUniformCache(used);
        // A null here marks the shader path; the test further down uses it to decide whether
        // queued properties are applied.
        m_LastFFProgram = nullptr;
        if (m_Program->GetGLProgram(0) == 0)
        {
            // The queue is emptied on this early exit too, or the next draw would inherit the
            // properties.
            ClearPendingMaterialProperties();
            return;
        }
    }
    else
    {
        values.SetVectorParam(b.ffColor, ToVector(m_Color));
        for (int unit = 0; unit < std::min(m_StageCount, 8); ++unit)
            values.SetVectorParam(b.envColor0 + unit, ToVector(m_Units[unit].envColor));
        FixedFunctionStateGLES state;
        state.lightingOn = m_LightingOn;
        state.specularOn = m_SpecularOn;
        state.vertexColorsAvailable = m_VertexColorsAvailable;
        // The value 255 is turned into 0 before it enters the key, and a negative fog mode is
        // treated the same way below. States that mean the same thing therefore share one
        // generated program.
        state.colorMaterialMode = m_ColorMaterialMode == 255 ? 0 : m_ColorMaterialMode;
        state.lightCount = m_LightCount;
        state.lightTypes = m_LightTypes;
        state.stageCount = m_StageCount;
        state.units = m_Units;
        state.alphaFunc = m_AlphaFunc;
        state.primitiveType = m_PrimitiveType;
        state.fogMode = fogMode < 0 ? 0 : fogMode;
        // Queued material properties have no meaning for a generated program and are dropped.
        ClearPendingMaterialProperties();
        FixedFunctionKeyGLES key;
        BuildFixedFunctionKeyGLES(state, key);
        // The OpenGL ES 3.0 device generates GLSL ES 3.00.
        const bool es3 = m_Renderer == kGfxRendererOpenGLES30;
        FFProgramGLES& program = m_ContextState.FixedFunctionPrograms().FindOrCreate(key, es3 ? 300 : 200);
        BindProgramBlocks(program.GetParams());
        program.Apply(m_ContextState, values);
        // Recorded before the check for a failed program, so it names the last one chosen even
        // when nothing can be drawn with it.
        m_LastFFProgram = &program;
        if (program.GetGLProgram() == 0)
            return;
        params = &program.GetParams();
        cache = &program.GetCache();
    }
    UploadMatrices(*params, *cache);
    // Queued properties go up last: one naming a built-in's uniform overrides the built-in. The uniform
    // blocks go up after both.
    if (m_LastFFProgram == nullptr)
        ApplyPendingMaterialProperties(UniformSetterGLES{this, cache});
    if (m_UniformBuffers.GetBufferCount() > 0)
        m_UniformBuffers.Commit();
}

void GfxDeviceGLES20::ImmediateBegin(GfxPrimitiveType type)
{
    // Vertices left from an unfinished batch are dropped, but the current colour, normal and
    // texture coordinates carry over.
    m_Immediate.primitive = type;
    m_Immediate.vertices.clear();
}

void GfxDeviceGLES20::ImmediateVertex(float x, float y, float z)
{
    std::vector<ImmediateVertexGLES>& vertices = m_Immediate.vertices;
    const size_t count = vertices.size();
    // A flush may not split a primitive. Triangles need a multiple of three; a multiple of four
    // suits quads, line pairs and the even count a strip needs.
    const bool whole = m_Immediate.primitive == kPrimitiveTriangles ? count % 3 == 0 : count % 4 == 0;
    if (count >= kImmediateFlushCount && whole)
    {
        // A strip goes on from its last two vertices; the count is even here, so the winding is kept.
        std::vector<ImmediateVertexGLES> carried;
        if (m_Immediate.primitive == kPrimitiveTriangleStrip)
            carried.assign(vertices.end() - 2, vertices.end());
        const int primitive = m_Immediate.primitive;
        // ImmediateEnd empties the list, so the two strip vertices had to be copied beforehand.
        // For other primitives the carried list is empty and the new batch starts from nothing.
        ImmediateEnd();
        ImmediateBegin(GfxPrimitiveType(primitive));
        m_Immediate.vertices = carried;
    }
    ImmediateVertexGLES& current = m_Immediate.current;
    current.position[0] = x, current.position[1] = y, current.position[2] = z;
    // The vertex takes a copy of the current attributes, so colour, normal and texture coordinates
    // must be set before the position they belong to.
    m_Immediate.vertices.push_back(current);
}

void GfxDeviceGLES20::ImmediateNormal(float x, float y, float z)
{
    float* normal = m_Immediate.current.normal;
    normal[0] = x, normal[1] = y, normal[2] = z;
}

void GfxDeviceGLES20::ImmediateColor(float r, float g, float b, float a)
{
    const float components[4] = {r, g, b, a};
    // Components are clamped and then truncated, not rounded: 0.5 becomes 127, 1.0 becomes 255 and
    // negative values become 0.
    for (int i = 0; i < 4; ++i)
        m_Immediate.current.color[i] = uint8_t(std::clamp(components[i], 0.0f, 1.0f) * 255.0f);
}

void GfxDeviceGLES20::ImmediateTexCoordAll(float x, float y, float z)
{
    for (float* coordinate : m_Immediate.current.texCoords)
        coordinate[0] = x, coordinate[1] = y, coordinate[2] = z;
}

void GfxDeviceGLES20::ImmediateTexCoord(int unit, float x, float y, float z)
{
    // The vertex has room for eight texture coordinates; another index is reported and changes
    // nothing.
    if (unit < 0 || unit > 7)
    {
        ReportError("Invalid unit for texcoord", 0);
        return;
    }
    float* coordinate = m_Immediate.current.texCoords[unit];
    coordinate[0] = x, coordinate[1] = y, coordinate[2] = z;
}

// Copies the collected vertices into stream memory, points the attributes at them, and runs
// BeforeDrawCall just before drawing. The list is empty afterwards, so a second call without new
// vertices draws nothing.
void GfxDeviceGLES20::ImmediateEnd()
{
    std::vector<ImmediateVertexGLES>& vertices = m_Immediate.vertices;
    const uint32_t count = uint32_t(vertices.size());
    if (count == 0)
        return;
    m_ContextState.DisableAllVertexAttribsGLES();
    DynamicGLES2VBO& dynamic = static_cast<DynamicGLES2VBO&>(GetDynamicVBO());
    const uint32_t bytes = count * uint32_t(sizeof(ImmediateVertexGLES));
    uint8_t* memory = dynamic.AcquireGLES2StreamMemory(GL_ARRAY_BUFFER, bytes, 0);
    std::memcpy(memory, vertices.data(), bytes);
    const int primitive = m_Immediate.primitive;
    // The quad index buffer is built at the first quad batch and reused by later ones.
    if (primitive == kPrimitiveQuads && m_Immediate.quadIndexBuffer == 0)
    {
        const std::vector<uint16_t> pattern = MakeQuadIndexPatternGLES(1024);
        glGenBuffers(1, &m_Immediate.quadIndexBuffer);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_Immediate.quadIndexBuffer);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(pattern.size() * 2), pattern.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    const uint32_t buffer = dynamic.CommitGLES2StreamMemory(0, 0);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, primitive == kPrimitiveQuads ? m_Immediate.quadIndexBuffer : 0);
    // With a real buffer the attribute pointers are offsets from its start. A buffer name of 0
    // means the data stays in client memory, and the pointers must hold its address.
    PointImmediateAttributes(buffer != 0 ? nullptr : memory);
    // These two fields feed the fixed-function key, so they are set before BeforeDrawCall. Strips
    // and quads count as triangles there.
    m_VertexColorsAvailable = true;
    m_PrimitiveType = primitive == kPrimitiveLines ? kPrimitiveLines : kPrimitiveTriangles;
    BeforeDrawCall();
    DrawImmediatePrimitives(primitive, count);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    m_ContextState.DisableAllVertexAttribsGLES();
    vertices.clear();
}

void GfxDeviceGLES20::PointImmediateAttributes(const uint8_t* base)
{
    const GLsizei stride = GLsizei(sizeof(ImmediateVertexGLES));
    uint32_t enabled = (1u << 0) | (1u << 1) | (1u << 2);
    // These offsets must follow the layout of ImmediateVertexGLES: position at 0, normal at 12,
    // four colour bytes at 24, then texture coordinates of 12 bytes each from 28. Unit 2, for
    // example, is attribute 5 at offset 52.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, VertexAttributePlace(base, 0));
    glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, stride, VertexAttributePlace(base, 12));
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, VertexAttributePlace(base, 24));
    for (int unit = 0; unit < std::min(gGraphicsCaps.maxTextureUnits, 8); ++unit)
    {
        // Texture coordinates start at attribute 3, so a limit of eight attributes leaves room for
        // units 0 to 4.
        if (3 + unit >= gGraphicsCapsGLES.maxVertexAttribs)
            break;
        glVertexAttribPointer(GLuint(3 + unit), 3, GL_FLOAT, GL_FALSE, stride, VertexAttributePlace(base, 28 + 12 * size_t(unit)));
        enabled |= 1u << (3 + unit);
    }
    m_ContextState.SetEnabledVertexAttribs(enabled);
}

void GfxDeviceGLES20::DrawImmediatePrimitives(int primitive, uint32_t count)
{
    int primitives = 0;
    switch (primitive)
    {
        case kPrimitiveTriangleStrip:
            glDrawArrays(GL_TRIANGLE_STRIP, 0, GLsizei(count));
            primitives = count >= 2 ? int(count - 2) : 0;
            break;
        case kPrimitiveQuads:
            // The division comes first, so an incomplete last quad is left out: 7 vertices give 6
            // indices. The null pointer is an offset into the index buffer that ImmediateEnd has
            // bound.
            glDrawElements(GL_TRIANGLES, GLsizei(count / 4 * 6), GL_UNSIGNED_SHORT, nullptr);
            primitives = int(count / 2);
            break;
        case kPrimitiveLines:
            glDrawArrays(GL_LINES, 0, GLsizei(count));
            primitives = int(count / 2);
            break;
        default:
            glDrawArrays(GL_TRIANGLES, 0, GLsizei(count));
            primitives = int(count / 3);
            break;
    }
    CountDraw(primitives, int(count));
}

bool GfxDeviceGLES20::ActiveTargetIsReadable() const
{
    // The display, or a missing first colour surface, counts as readable. For other targets the
    // format code decides, and a rejected one is reported here, so callers just return false.
    const GLES2RenderSurface* color = m_ActiveSet.colors[0];
    if (color == nullptr || color->isBackBuffer)
        return true;
    switch (color->format)
    {
        case 9: // the default HDR format: 8-bit on this device, packed float on the ES 3.0 one
            if (m_Renderer != kGfxRendererOpenGLES30)
                return true;
            [[fallthrough]];
        case 1:
        case 2:
        case 3:
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
        case 17:
        case 18:
        case 19:
            ReportError("Active FBO is not compatible with screenshots", 0);
            return false;
        default: return true;
    }
}

bool GfxDeviceGLES20::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    // The caller's buffer must hold width * height * 4 bytes; 16 by 16 pixels need 1024.
    if (rgba32 == nullptr || width <= 0 || height <= 0 || !ActiveTargetIsReadable())
        return false;
    // Targets are bound lazily, so without this the pixels would come from the framebuffer bound
    // before the last change of target.
    BindPendingTargets();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(left, bottom, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba32);
    return true;
}

bool GfxDeviceGLES20::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                                    int destY)
{
    const uint32_t format = image.GetFormat();
    int bytesPerPixel = 0;
    // Only these image formats can be filled; others are refused before any GL call is made.
    switch (format)
    {
        case 1: bytesPerPixel = 1; break;
        case 3: bytesPerPixel = 3; break;
        case 4:
        case 5: bytesPerPixel = 4; break;
        case 7: bytesPerPixel = 2; break;
        default: return false;
    }
    if (image.IsEmpty() || width <= 0 || height <= 0 || destX < 0 || destY < 0 || destX + width > image.GetWidth() ||
        destY + height > image.GetHeight() || !ActiveTargetIsReadable())
        return false;
    BindPendingTargets();
    // A multisampled target is read from a resolved copy.
    GLint remembered = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &remembered);
    // When a copy is made its framebuffer is left bound, so the read below takes its pixels from
    // there. A null result means the active target is read directly.
    RenderSurfaceHandle resolved = ResolveActiveTargetIntoTemporary(uint32_t(remembered));
    ReadPixelsInto(image, left, bottom, width, height, destX, destY, bytesPerPixel);
    if (resolved != nullptr)
    {
        // The earlier framebuffer is bound again before the copy is destroyed. Destroying the copy
        // while its framebuffer is bound would leave the default one bound instead.
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(remembered));
        DestroyRenderSurface(resolved);
    }
    return true;
}

void GfxDeviceGLES20::ReadPixelsInto(ImageReference& image, int left, int bottom, int width, int height, int destX,
                                     int destY, int bytesPerPixel)
{
    const uint32_t format = image.GetFormat();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    uint8_t* destination = image.GetImageData() + size_t(destY) * size_t(image.GetRowBytes()) + size_t(destX) * bytesPerPixel;
    const TextureFormatGLES20* entry = GetTextureFormatGLES20(format);
    GLint readFormat = 0, readType = 0;
    // The preferred read format depends on the framebuffer bound now, so it is asked for after the
    // target, or its resolved copy, is in place.
    glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &readFormat);
    glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &readType);
    // The direct read packs rows one after another, so it is taken only when the region spans the
    // image's full width and GL's preferred format and type equal the image's.
    if (entry->glFormat != 0 && GLint(entry->glFormat) == readFormat && GLint(entry->glType) == readType &&
        image.GetWidth() == width)
    {
        glReadPixels(left, bottom, width, height, entry->glFormat, entry->glType, destination);
        return;
    }
    // The general path reads RGBA bytes and lets the blit convert them to the image's own format,
    // clipped to the destination rectangle.
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4 + 16);
    glReadPixels(left, bottom, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    const ImageReference source(4, width, height, width * 4, pixels.data());
    const ImageReference region = image.ClipRect(destX, destY, width, height);
    region.BlitImage(source, kBlitClip);
}
