/*
 * Builds OpenGL ES 2 programs from one combined shader text, finds their uniforms and sets those
 * uniforms from a value stream or built-in values. A program starts as a fog-free variant in slot
 * 0, whose split sources are kept so that fog variants can be patched from them and linked on
 * first request. Linking goes through an optional on-disk cache of program binaries, which stays
 * off until its folder has been set up. Attribute locations must be bound before linking, and
 * uniforms are discovered after it. When drawing, the program is made current before any uniform
 * is sent, and a per-program cache drops repeated vector values.
 */
#include "Runtime/GfxDevice/GLES/GlslProgramGLES.h"
#include "Runtime/GfxDevice/GLES/ContextStateGLES.h"

#include "Runtime/Core/Files/DataFolders.h"
#include "Runtime/Core/Files/File.h"
#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/GfxDevice/GLES/GLSLFogPatch.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/GfxDevice/GLES/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/GLES/UniformBuffersGLES.h"
#include "Runtime/Graphics/Device/ChannelAssignments.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Shaders/GpuProgramFactory.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/TexEnv.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace
{
// Empty means the cache is off. Otherwise it ends with a slash, because file names are appended to
// it directly.
std::string gProgramBinaryFolder;
// Cached binaries larger than this are not read.
constexpr long kMaxProgramBinaryFileSize = 64 * 1024 * 1024;

struct AttributeRow
{
    const char* name;
    int location;  // -1 none
    int channel;   // shader input
    int component; // vertex channel bound to it, -1 none
};
// Fixed attribute locations, shared by the functions that bind them. A row with location -1 is
// skipped by both binders; a row with channel -1 still gets its location, but no vertex channel is
// assigned to it.
const AttributeRow kAttributes[] = {
    {"_glesVertex", 0, kVertexCompVertex, kChannelVertex},
    {"_glesColor", 1, kVertexCompColor, kChannelColor},
    {"_glesNormal", 2, kVertexCompNormal, kChannelNormal},
    {"_gles_unused__", -1, kVertexCompSpare, -1},
    {"_glesMultiTexCoord0", 3, kVertexCompTexCoord0, kChannelTexCoord0},
    {"_glesMultiTexCoord1", 4, kVertexCompTexCoord1, kChannelTexCoord1},
    {"_glesMultiTexCoord2", 5, 7, -1},
    {"_glesMultiTexCoord3", 6, 8, -1},
    {"_glesMultiTexCoord4", 7, 9, -1},
    {"_glesMultiTexCoord5", 8, 10, -1},
    {"_glesMultiTexCoord6", 9, 11, -1},
    {"_glesMultiTexCoord7", 10, 12, -1},
};

// The format must contain exactly one %s. Text that does not fit the buffer is cut off by
// snprintf, with the terminator kept.
void ReportErrorF(const char* format, const char* argument)
{
    char message[512];
    snprintf(message, sizeof(message), format, argument);
    ReportError(message, 0);
}

// Returns the current position and moves the caller's pointer past count bytes. The stream carries
// no length, so it must hold exactly what the readers ask for, in the order of the parameter
// lists.
const uint8_t* ReadBytes(const uint8_t*& stream, size_t count)
{
    const uint8_t* at = stream;
    stream += count;
    return at;
}
} // namespace

// Built once, on the first call, and shared afterwards. It holds 17 names: the ambient colour plus
// four fields for each of four lights, so "_glesLightSource[2].diffuse" maps to
// "vorna_LightColor2".
const std::unordered_map<std::string, std::string>& GlslBuiltinNameTable()
{
    static const std::unordered_map<std::string, std::string> table = [] {
        std::unordered_map<std::string, std::string> entries{{"_glesLightModel.ambient", "glstate_lightmodel_ambient"}};
        static const char* const kLightFields[][2] = {{"diffuse", "vorna_LightColor"},
                                                       {"position", "vorna_LightPosition"},
                                                       {"spotDirection", "vorna_SpotDirection"},
                                                       {"atten", "vorna_LightAtten"}};
        for (char index = '0'; index <= '3'; ++index)
            for (const auto& row : kLightFields)
                entries.emplace(std::string("_glesLightSource[") + index + "]." + row[0], std::string(row[1]) + index);
        return entries;
    }();
    return table;
}

// The engine name of a uniform that translated shaders name differently.
std::string EngineNameForUniform(const std::string& name)
{
    const auto& table = GlslBuiltinNameTable();
    const auto found = table.find(name);
    return found != table.end() ? found->second : name;
}

// Resets the result, then fills one group of fields: dimension for vectors and scalars, rows and
// columns for matrices, or textureDimension for samplers. Callers tell the kinds apart by which
// group is non-zero. Types not listed, such as GL_FLOAT_MAT2, return false and the uniform is
// skipped.
bool ClassifyGlslUniformType(uint32_t type, GlslUniformTypeGLES& out)
{
    out = GlslUniformTypeGLES();
    switch (type)
    {
        case GL_FLOAT: out.dimension = 1; break;
        case GL_FLOAT_VEC2: out.dimension = 2; break;
        case GL_FLOAT_VEC3: out.dimension = 3; break;
        case GL_FLOAT_VEC4: out.dimension = 4; break;
        case GL_INT: out.dimension = 1, out.baseType = 1; break;
        case GL_INT_VEC2: out.dimension = 2, out.baseType = 1; break;
        case GL_INT_VEC3: out.dimension = 3, out.baseType = 1; break;
        case GL_INT_VEC4: out.dimension = 4, out.baseType = 1; break;
        case GL_BOOL: out.dimension = 1, out.baseType = 2; break;
        case GL_BOOL_VEC2: out.dimension = 2, out.baseType = 2; break;
        case GL_BOOL_VEC3: out.dimension = 3, out.baseType = 2; break;
        case GL_BOOL_VEC4: out.dimension = 4, out.baseType = 2; break;
        case GL_FLOAT_MAT3: out.rows = out.columns = 3; break;
        case GL_FLOAT_MAT4: out.rows = out.columns = 4; break;
        case GL_SAMPLER_2D:
        case GL_SAMPLER_2D_SHADOW_EXT: out.textureDimension = 2; break;
        case GL_SAMPLER_3D_OES: out.textureDimension = 3; break;
        case GL_SAMPLER_CUBE:
        case 0x8DC5 /* GL_SAMPLER_CUBE_SHADOW */: out.textureDimension = 4; break;
        default: return false;
    }
    return true;
}

// Returns the text between the first "#ifdef name" and its matching "#endif", counting nested
// conditionals on the way. A missing marker or an unclosed block gives an empty string and leaves
// rest untouched. From "A\n#ifdef VERTEX\nV\n#endif\nB" the section is "\nV\n" and rest becomes
// "A\nB".
std::string ExtractShaderSection(const char* name, const std::string& text, std::string* rest)
{
    const std::string marker = std::string("#ifdef ") + name;
    const size_t start = text.find(marker);
    if (start == std::string::npos)
        return std::string();
    const size_t bodyStart = start + marker.size();
    size_t position = bodyStart;
    int depth = 1;
    size_t endif = std::string::npos;
    while (depth > 0)
    {
        endif = text.find("#endif", position);
        if (endif == std::string::npos)
            return std::string();
        // Searching for "#if" also finds "#ifdef" and "#ifndef", so each of these forms raises the
        // depth and needs its own "#endif".
        const size_t nestedIf = text.find("#if", position);
        if (nestedIf != std::string::npos && nestedIf < endif)
        {
            ++depth;
            // One character further is enough to keep the same directive from being found again.
            position = nestedIf + 1;
            continue;
        }
        --depth;
        position = endif + 1;
    }
    std::string section = text.substr(bodyStart, endif - bodyStart);
    if (rest != nullptr)
    {
        // Six characters for "#endif" and one for the line break after it. At the end of the text
        // this lies at or past its size, and then nothing is appended.
        const size_t after = endif + 6 + 1;
        // Assembled in a separate string because Create passes the same string as both text and
        // rest.
        std::string remaining = text.substr(0, start);
        if (after < text.size())
            remaining += text.substr(after);
        *rest = remaining;
    }
    return section;
}

// Adds a default float precision, which GLSL ES does not supply for fragment shaders. It goes
// after the leading blank space and preprocessor lines, since #version and #extension must come
// before other code. For "#extension X : enable\nvoid main()" the statement lands just before
// "void main()".
std::string InsertFragmentPrecision(const std::string& text, bool highp)
{
    size_t position = 0;
    while (position < text.size())
    {
        const char c = text[position];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            ++position;
        else if (c == '#')
        {
            const size_t end = text.find('\n', position);
            position = end == std::string::npos ? text.size() : end + 1;
        }
        else
            break;
    }
    return text.substr(0, position) + (highp ? "precision highp float;\n" : "precision mediump float;\n") +
           text.substr(position);
}

// The kind selects the query: 0 is a vertex shader, 1 a fragment shader and 2 a program; other
// values print nothing. An empty log is also silent, and the source is printed only when text is
// given.
void PrintGlslInfoLog(uint32_t object, int kind, const char* text)
{
    char log[4096] = {};
    if (kind == 0 || kind == 1)
        glGetShaderInfoLog(object, sizeof(log), nullptr, log);
    else if (kind == 2)
        glGetProgramInfoLog(object, sizeof(log), nullptr, log);
    else
        return;
    if (log[0] == '\0')
        return;
    if (text != nullptr)
    {
        ReportErrorF("-------- %s\n", "<generated or loaded shader>");
        ReportErrorF("-------- failed compiling %s:\n", kind == 0 ? "vertex program" : "fragment shader");
        PrintTextByLines(text);
    }
    ReportErrorF("-------- GLSL error: %s\n\n", log);
}

// GL copies the source during glShaderSource, so the pointer into text need not outlive the call.
// On failure the log and the source are printed, and the shader object stays with the caller.
bool CompileGlslShader(uint32_t shader, int kind, const std::string& text)
{
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == 0)
        PrintGlslInfoLog(shader, kind, source);
    return compiled != 0;
}

// Asks GL itself for the current program, so the destructor can put it back whatever code bound
// it. Uniform calls within the scope then reach the given program.
ScopedProgramBindingGLES::ScopedProgramBindingGLES(uint32_t program)
{
    GLint previous = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
    m_Previous = previous;
    if (GLuint(previous) != program)
        glUseProgram(program);
}

ScopedProgramBindingGLES::~ScopedProgramBindingGLES() { glUseProgram(GLuint(m_Previous)); }

// Binds by table alone, without looking at the source; GL accepts names that the shader does not
// declare. The bindings take effect at the next link, so call this before it.
void BindAllAttributeLocations(uint32_t program)
{
    for (const AttributeRow& row : kAttributes)
        if (row.location >= 0 && row.location < gGraphicsCapsGLES.maxVertexAttribs)
            glBindAttribLocation(program, GLuint(row.location), row.name);
}

// Binds a location for each table name that occurs in the vertex source and records the matching
// vertex channel when channels is given. It must run before the program is linked. A name whose
// location is beyond the device's limit is reported and ends the search with false.
bool BindVertexAttributesByName(const std::string& vertexText, ChannelAssignments* channels, uint32_t program)
{
    for (const AttributeRow& row : kAttributes)
    {
        if (vertexText.find(row.name) == std::string::npos || row.location < 0)
            continue;
        if (row.location >= gGraphicsCapsGLES.maxVertexAttribs)
        {
            ReportError("Shader uses too many vertex attributes for this platform", 0);
            return false;
        }
        glBindAttribLocation(program, GLuint(row.location), row.name);
        if (row.component >= 0 && channels != nullptr)
            channels->Bind(row.component, row.channel);
    }
    // One occurrence of the word is not enough: it must appear at least twice, as with a
    // declaration and a use, before a tangent channel is assigned.
    const size_t first = vertexText.find("TANGENT");
    if (first != std::string::npos && vertexText.find("TANGENT", first + 1) != std::string::npos && channels != nullptr)
    {
        // Tangents take the first free target from 7 to 11. The location is the target minus 2,
        // which agrees with the table: target 7 has location 5 and target 11 has location 9.
        for (int channel = 7; channel <= 11; ++channel)
        {
            if (channels->GetSourceForTarget(channel) != ChannelAssignments::kNoSource)
                continue;
            channels->Bind(kChannelTangent, channel);
            glBindAttribLocation(program, GLuint(channel - 2), "_glesTANGENT");
            break;
        }
    }
    return true;
}

// Sizes the cache by the highest location among vector parameters, built-in vectors and the two
// fog uniforms; pass -1 for a fog uniform that does not exist. With no locations at all the cache
// is empty. Matrices are left out because they are sent without being cached. Calling it again
// forgets the remembered values.
void UniformCacheGLES::Allocate(GpuProgramParameters& params, int fogParamsLocation, int fogColorLocation)
{
    params.EnsureReady();
    int highest = std::max({-1, fogParamsLocation, fogColorLocation});
    for (const auto& parameter : params.GetValueParams())
        if (parameter.rows == 1)
            highest = std::max(highest, int(parameter.location));
    const BuiltinParamIndices& builtins = params.GetBuiltinParams();
    for (const auto& slot : builtins.vectors)
        highest = std::max(highest, int(slot.location));
    // All bits set is a NaN pattern that ordinary values do not have, so the first value for a
    // location differs from it and is sent. Starting from zero would wrongly suppress an initial
    // value of 0.
    std::array<uint32_t, 4> unknown;
    unknown.fill(0xFFFFFFFFu);
    m_Slots.assign(size_t(highest + 1), unknown);
}

// A dimension outside 1 to 4 sends nothing.
void UniformCacheGLES::SetByDimension(bool isInt, int location, const float* values, int dimension)
{
    switch (dimension)
    {
        case 1: Set1(isInt, location, values); break;
        case 2: Set2(isInt, location, values); break;
        case 3: Set3(isInt, location, values); break;
        case 4: Set4(isInt, location, values); break;
        default: break;
    }
}

void UniformSetterGLES::SetVector(bool isInt, int location, const float* values, int dimension) const
{
    cache->SetByDimension(isInt, location, values, dimension);
}

// Matrices go straight to GL, so the program must be current and repeated values are sent again.
void UniformSetterGLES::SetMatrix(int location, const float* values) const
{
    glUniformMatrix4fv(location, 1, GL_FALSE, values);
}

void UniformSetterGLES::SetTexture(ShaderType stage, int unit, int samplerUnit, TextureDimension dimension,
                                   TextureID texture) const
{
    device->SetTexture(stage, unit, samplerUnit, texture, dimension, std::numeric_limits<float>::infinity());
}

// Sends one to four components to the current program unless the slot already holds the same bits.
// This object must therefore belong to the program that is current, as uniform values are stored
// per program. A negative location, which GL gives for a uniform that is not active, is ignored.
void UniformCacheGLES::Send(bool isInt, int location, const float* values, int count)
{
    if (location < 0 || count < 1 || count > 4)
        return;
    // Locations past the end of the cache are still valid; their values are just sent each time.
    if (size_t(location) < m_Slots.size())
    {
        std::array<uint32_t, 4>& slot = m_Slots[size_t(location)];
        // Only the components being sent are compared and stored. The comparison is by bits, so
        // 0.0 and -0.0 count as different, which costs an extra call but never loses a change.
        if (std::memcmp(slot.data(), values, sizeof(float) * size_t(count)) == 0)
            return;
        std::memcpy(slot.data(), values, sizeof(float) * size_t(count));
    }
    // Integer uniforms also arrive as floats. The conversion drops the fraction, so 2.75 is sent
    // as 2.
    if (isInt)
    {
        GLint ints[4] = {};
        for (int i = 0; i < count; ++i)
            ints[i] = GLint(values[i]);
        switch (count)
        {
            case 1: glUniform1iv(location, 1, ints); break;
            case 2: glUniform2iv(location, 1, ints); break;
            case 3: glUniform3iv(location, 1, ints); break;
            default: glUniform4iv(location, 1, ints); break;
        }
        return;
    }
    switch (count)
    {
        case 1: glUniform1fv(location, 1, values); break;
        case 2: glUniform2fv(location, 1, values); break;
        case 3: glUniform3fv(location, 1, values); break;
        default: glUniform4fv(location, 1, values); break;
    }
}

void DiscoverProgramUniforms(uint32_t program, GpuProgramParameters& params, UsedPropertySet* nameSet,
                             bool assignSamplers)
{
    // Uniform blocks first: each becomes a constant buffer, which its members below refer to.
    const int firstBuffer = gGraphicsCapsGLES.useUniformBuffers ? DiscoverProgramUniformBlocks(program, params) : 0;
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    // Texture units are handed out from the number of texture parameters already held, so an empty
    // set starts at unit 0.
    int textureCount = int(params.GetTextureParams().size());
    for (GLint index = 0; index < count; ++index)
    {
        char nameBuffer[1024] = {};
        GLsizei length = 0;
        GLint arraySize = 0;
        GLenum type = 0;
        glGetActiveUniform(program, GLuint(index), sizeof(nameBuffer) - 8, &length, &arraySize, &type, nameBuffer);
        std::string name(nameBuffer, size_t(std::max(0, int(length))));
        // The fog uniforms get no parameter. ApplyParameters sets them through their own stored
        // locations, and they take no part in the value stream.
        if (name == "_vorna_FogParams" || name == "_vorna_FogColor")
            continue;
        const std::string engineName = EngineNameForUniform(name);
        if (engineName.rfind("gl_", 0) == 0)
            continue;
        // A uniform in a block has no location: its byte offset in the block serves as one (below).
        GLint location = glGetUniformLocation(program, name.c_str());
        // Without uniform buffers, a uniform that has no location cannot be set, so it is dropped
        // here.
        if (location == -1 && !gGraphicsCapsGLES.useUniformBuffers)
            continue;

        bool endsWithIndex = false;
        const bool isArray = IsUniformArray(name.c_str(), int(name.size()), arraySize, endsWithIndex);
        size_t indexPlace = name.size();
        std::string baseName = name;
        if (isArray)
        {
            // Larger arrays are cut rather than refused: of 120 elements, 0 to 98 are registered
            // and the others get no parameter.
            if (arraySize >= 100)
            {
                ReportError("GLSL: array sizes larger than 99 not supported", 0);
                arraySize = 99;
            }
            if (endsWithIndex)
            {
                // Removes the three characters of "[0]", turning "_Weights[0]" into "_Weights", so
                // that an element number can be appended.
                baseName = name.substr(0, name.size() - 3);
                indexPlace = baseName.size();
            }
        }

        GlslUniformTypeGLES kind;
        if (!ClassifyGlslUniformType(type, kind))
            continue;
        BlockMemberGLES member;
        if (location == -1)
        {
            if (!DescribeBlockMemberGLES(program, GLuint(index), kind, firstBuffer, params, member))
                continue;
            location = member.offset;
        }
        const bool inBlock = member.constantBuffer != -1;
        const int dimension = kind.dimension, baseType = kind.baseType, rows = kind.rows, columns = kind.columns,
                  textureDimension = kind.textureDimension;
        if (textureDimension != 0)
        {
            // Without permission to assign samplers, textures are left out altogether and no unit
            // number is used up.
            if (!assignSamplers)
                continue;
            // The caller has made the program current.
            const int unit = textureCount++;
            // The sampler is pointed at its unit once, and the same number goes into the texture
            // parameter.
            glUniform1i(location, unit);
            params.AddTextureParam(unit, -1, engineName.c_str(), textureDimension, nameSet);
            continue;
        }
        const int constantBuffer = inBlock ? member.constantBuffer : GpuProgramParameters::kNoConstantBuffer;
        const auto add = [&](const std::string& registered, int elementLocation) {
            // A member's value must lie inside its block's copy.
            if (inBlock && (elementLocation < 0 || elementLocation + member.extent > member.blockSize))
                return;
            if (dimension != 0)
                params.AddVectorParam(elementLocation, baseType, dimension, registered.c_str(), constantBuffer, nameSet);
            else
                params.AddMatrixParam(elementLocation, inBlock ? member.matrixValue : 0, registered.c_str(), rows,
                                      columns, constantBuffer, nameSet);
        };
        // A plain uniform keeps its engine name. An array with a single element is still named
        // like an element, so "_Weights[0]" of size 1 is registered as "_Weights0".
        if (!isArray || arraySize < 2)
        {
            add(isArray && endsWithIndex ? baseName + "0" : engineName, location);
            continue;
        }
        // Each element becomes a parameter of its own. "_Weights[0]" with three elements gives
        // "_Weights0", "_Weights1" and "_Weights2", whose locations are looked up as "_Weights[0]"
        // and so on. In a block at offset 64 with a stride of 16, element 2 lies at 64 + 2 * 16 =
        // 96.
        for (int element = 0; element < arraySize; ++element)
        {
            const std::string digits = std::to_string(element);
            const std::string lookup = baseName.substr(0, indexPlace) + "[" + digits + "]";
            // Elements in a block have no location of their own: they follow at the array stride.
            add(baseName.substr(0, indexPlace) + digits,
                inBlock ? member.offset + element * member.arrayStride : glGetUniformLocation(program, lookup.c_str()));
        }
    }
}

// Sends the program's own values to GL and writes the constant buffers' values into their blocks.
// The program must be current and cache must be its own. With a stream, the values are consumed
// strictly in parameter order, so the writer has to follow the same lists; without one, they are
// looked up among the built-in values.
void ApplyUniformValues(UniformCacheGLES& cache, GpuProgramParameters& params, const BuiltinShaderParamValues& builtins,
                        const uint8_t** stream, UniformBuffersGLES* blocks)
{
    params.EnsureReady();
    // One parameter's value from the stream (which advances) or the built-in values; count is the
    // number of floats given, values null when there is none.
    float matrixCopy[16] = {};
    const auto read = [&](const GpuProgramParameters::ValueParameter& parameter, int& count) -> const float* {
        // The id of a built-in property holds its table in the masked bits and its index in the
        // others. This is used only when there is no stream.
        const uint32_t id = uint32_t(parameter.name.GetId());
        const uint32_t table = id & kBuiltinPropertyIdTableMask;
        const int builtinIndex = int(id & ~kBuiltinPropertyIdTableMask);
        if (parameter.rows == 1 && parameter.arraySize < 2)
        {
            // A vector takes 16 bytes in the stream whatever its dimension; a two-component
            // parameter uses the first two floats and the rest are passed over.
            count = 4;
            if (stream != nullptr)
                return reinterpret_cast<const float*>(ReadBytes(*stream, 16));
            if (table == kBuiltinPropertyIdVector && builtinIndex < kBuiltinVectorParamCount)
                return &builtins.GetVectorParam(builtinIndex).x;
            return nullptr;
        }
        count = 16;
        if (stream != nullptr)
        {
            // A matrix is preceded by its number of floats. With a count of 12, the reader takes 4
            // + 48 bytes and the last four floats stay zero. The result lives in the shared
            // matrixCopy, so it must be used before the next matrix is read.
            int32_t given = 0;
            std::memcpy(&given, ReadBytes(*stream, 4), 4);
            given = std::clamp(given, 0, 16);
            std::memset(matrixCopy, 0, sizeof(matrixCopy));
            std::memcpy(matrixCopy, ReadBytes(*stream, size_t(given) * 4), size_t(given) * 4);
            return matrixCopy;
        }
        if (table == kBuiltinPropertyIdMatrix && builtinIndex < kBuiltinMatrixParamCount)
            return builtins.GetMatrixParam(builtinIndex).GetPtr();
        return nullptr;
    };
    for (const GpuProgramParameters::ValueParameter& parameter : params.GetValueParams())
    {
        int count = 0;
        const float* values = read(parameter, count);
        // Without a value the uniform is left as it was.
        if (values == nullptr)
            continue;
        if (parameter.rows == 1 && parameter.arraySize < 2)
            cache.SetByDimension(parameter.backEndValue == 1, parameter.location, values, parameter.columns);
        else if (parameter.rows == 3 && parameter.columns == 3)
        {
            // Picks the upper-left 3x3 part of a column-major 4x4 matrix by skipping the fourth
            // entry of each column, at indices 3, 7 and 11.
            const float m3[9] = {values[0], values[1], values[2], values[4], values[5],
                                 values[6], values[8], values[9], values[10]};
            glUniformMatrix3fv(parameter.location, 1, GL_FALSE, m3);
        }
        else
            glUniformMatrix4fv(parameter.location, 1, GL_FALSE, values);
    }
    // The constant buffers' values follow the program's own in the stream; each goes into its block.
    for (const GpuProgramParameters::ConstantBuffer& buffer : params.GetConstantBuffers())
    {
        // An index of -1 means there is no block to write to, for instance when no blocks were
        // passed.
        const int index = blocks != nullptr ? blocks->Find(buffer.name.GetId(), -1, buffer.size) : -1;
        for (const GpuProgramParameters::ValueParameter& parameter : buffer.values)
        {
            int count = 0;
            // Read even when the block is absent. The stream must move past these bytes, or the
            // parameters and textures that follow would get the wrong values.
            const float* values = read(parameter, count);
            if (values != nullptr && index >= 0)
                WriteBlockValueGLES(*blocks, index, parameter.location, parameter.backEndValue, parameter.rows,
                                    parameter.columns, values, count);
        }
    }
}

// Prepares the constants for the fog formulas in the patched vertex source. Those use exp2, so the
// density is divided by ln 2 for exponential fog (factor 1.442695) and by its square root for
// squared fog (factor 1.2011224). This makes exp2(-out[1] * depth) equal to exp(-density * depth).
void ComputeFogParamsGLES(int fogMode, float start, float end, float density, float out[4])
{
    out[0] = density * 1.2011224f;
    out[1] = density * 1.442695f;
    out[2] = 0.0f;
    out[3] = 0.0f;
    if (fogMode == 1)
    {
        // For start 10 and end 50 the scale is 0.025, giving -0.025 and 1.25. The factor is then 1
        // at depth 10, 0.5 at depth 30 and 0 at depth 50.
        const float range = end - start;
        // A nearly empty range would divide by about zero; a scale of 0 makes the linear factor 0
        // at every depth instead.
        const float scale = std::fabs(range) > 0.0001f ? 1.0f / range : 0.0f;
        out[2] = -scale;
        out[3] = end * scale;
    }
}

// Makes the program current while its uniforms are discovered, since glUniform1i writes sampler
// units to the current program, and then restores the previous one. A program of 0 is ignored.
void PrepareProgramUniforms(uint32_t program, GpuProgramParameters& params, UsedPropertySet* nameSet)
{
    if (program == 0)
        return;
    const ScopedProgramBindingGLES binding(program);
    DiscoverProgramUniforms(program, params, nameSet, true);
}

GlslGpuProgramGLES::GlslGpuProgramGLES(const std::string& source, GpuProgramOutput& output)
{
    m_Kind = kKindGLSL;
    output.separateParameterSets = true;
    if (source.empty())
        return;
    // Set before any step that can fail and cleared only at the end, so each early return below
    // leaves the shader marked as unsupported.
    m_NotSupported = true;
    ChannelAssignments& channels = ChannelAssignments::CreateFor(output);
    if (!Create(source, &channels))
    {
        ReportWarning("Warning: Creation of shader '<unnamed>' failed.", __LINE__);
        output.errors.push_back("GLSL program creation failed");
        return;
    }
    GpuProgramParameters& params = GpuProgramParameters::CreateFor(output);
    PrepareProgramUniforms(m_Programs[0], params, nullptr);
    // The fog-free variant has no fog uniforms, hence the two -1 locations.
    m_UniformCaches[0].Allocate(params, -1, -1);
    // Checked after discovery, because only then is the number of samplers known. The linked
    // program is kept and is deleted by the destructor.
    if (int(params.GetTextureParams().size()) > gGraphicsCaps.maxTextureUnits)
    {
        ReportWarning("Warning: Shader '<unnamed>' exceeds the number of texture image units, marking as unsupported.",
                      __LINE__);
        return;
    }
    m_NotSupported = false;
}

// A zero entry means that no such object was made; variants loaded from the binary cache, for
// example, have a program but no shaders. The GL context must be current.
GlslGpuProgramGLES::~GlslGpuProgramGLES()
{
    for (int mode = 0; mode < kFogModeCount; ++mode)
    {
        if (m_VertexShaders[mode] != 0)
            glDeleteShader(m_VertexShaders[mode]);
        if (m_FragmentShaders[mode] != 0)
            glDeleteShader(m_FragmentShaders[mode]);
        if (m_Programs[mode] != 0)
            glDeleteProgram(m_Programs[mode]);
    }
}

// Splits the combined text into two sources. What lies outside the VERTEX and FRAGMENT sections is
// shared and goes in front of both, so shared text S with sections V and F gives S + V and S + F.
bool GlslGpuProgramGLES::Create(const std::string& source, ChannelAssignments* channels)
{
    m_Programs[0] = glCreateProgram();
    std::string rest = source;
    const std::string vertexSection = ExtractShaderSection("VERTEX", rest, &rest);
    const std::string fragmentSection = ExtractShaderSection("FRAGMENT", rest, &rest);
    const std::string vertexText = rest + vertexSection;
    const std::string fragmentText = rest + fragmentSection;
    if (!CompileAndLink(0, vertexText, fragmentText, channels))
    {
        PrintGlslInfoLog(m_Programs[0], 2, nullptr);
        return false;
    }
    // Stored only after success. GetFogProgram patches copies of these texts and declines to work
    // while m_Source is empty.
    m_VertexText = vertexText;
    m_Source = fragmentText;
    return true;
}

// Fills the already created program of one variant, from the cache if possible, otherwise by
// compiling and linking. On failure the shader objects stay in their slots, to be released by
// GetFogProgram or the destructor.
bool GlslGpuProgramGLES::CompileAndLink(int fogMode, const std::string& vertexText, const std::string& fragmentText,
                                        ChannelAssignments* channels)
{
    const GLuint program = m_Programs[fogMode];
    const bool useCache = gGraphicsCapsGLES.useProgramBinaryCache && !gProgramBinaryFolder.empty();
    const std::string cachePath = useCache ? GetProgramBinaryCachePath(vertexText, fragmentText) : std::string();
    // A hit returns before any shader object is created.
    if (useCache && LoadCachedBinary(fogMode, cachePath, vertexText, channels))
        return true;
    // Found by a plain text search, so a mention in a comment or an unused function counts too.
    if (gGraphicsCapsGLES.maxVertexTextureUnits == 0 &&
        (vertexText.find("texture2D") != std::string::npos || vertexText.find("tex2D") != std::string::npos))
    {
        ReportErrorF("GLES20: %s:\n", "<unnamed>");
        ReportError("GLES20: vprog textures are used, but not supported.\n", 0);
        return false;
    }
    m_VertexShaders[fogMode] = glCreateShader(GL_VERTEX_SHADER);
    // Bindings count only at link time, so they are made before glLinkProgram. A fog variant
    // copies those of variant 0 and leaves the channel assignments as they are.
    if (fogMode == 0)
        BindVertexAttributesByName(vertexText, channels, program);
    else
        CopyAttributeBindings(program);
    if (!CompileGlslShader(m_VertexShaders[fogMode], 0, vertexText))
        return false;
    m_FragmentShaders[fogMode] = glCreateShader(GL_FRAGMENT_SHADER);
    if (!CompileGlslShader(m_FragmentShaders[fogMode], 1,
                           InsertFragmentPrecision(fragmentText, gGraphicsCapsGLES.highpFragmentDefault)))
        return false;
    glAttachShader(program, m_VertexShaders[fogMode]);
    glAttachShader(program, m_FragmentShaders[fogMode]);
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == 0)
    {
        PrintGlslInfoLog(program, 2, nullptr);
        return false;
    }
    if (useCache && gGLESFunctions.getProgramBinary != nullptr)
    {
        GLint length = 0;
        glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH_OES, &length);
        if (length > 0)
        {
            // The file begins with four bytes for the binary format, followed by the binary
            // itself.
            std::vector<uint8_t> binary(size_t(length) + 4);
            GLenum format = 0;
            GLint written = 0;
            gGLESFunctions.getProgramBinary(program, length, &written, &format, binary.data() + 4);
            const uint32_t formatValue = uint32_t(format);
            // The format is written lowest byte first, so 0x1234 is stored as 34 12 00 00.
            // LoadCachedBinary puts it together in the same order.
            for (int i = 0; i < 4; ++i)
                binary[size_t(i)] = uint8_t(formatValue >> (8 * i));
            // A length of zero or beyond the buffer means there is no usable binary, and no file
            // is written. The next run then compiles again.
            if (written > 0 && written <= length)
                WriteBytesToFile(binary.data(), int64_t(written) + 4, cachePath);
        }
    }
    return true;
}

// Reads the active attributes of variant 0, which must be linked already, and binds them in target
// before that is linked. Vertex data set up for one variant then fits the other.
void GlslGpuProgramGLES::CopyAttributeBindings(uint32_t target) const
{
    // The same attribute locations as the fog-free variant.
    GLint attributes = 0;
    glGetProgramiv(m_Programs[0], GL_ACTIVE_ATTRIBUTES, &attributes);
    for (GLint index = 0; index < attributes; ++index)
    {
        char name[256] = {};
        GLint size = 0;
        GLenum type = 0;
        glGetActiveAttrib(m_Programs[0], GLuint(index), sizeof(name), nullptr, &size, &type, name);
        const GLint location = glGetAttribLocation(m_Programs[0], name);
        // Built-in inputs such as gl_VertexID have no location and cannot be bound.
        if (location != -1)
            glBindAttribLocation(target, GLuint(location), name);
    }
}

// Tries to fill the variant's program from a cache file. A false result is no error for the
// caller, which goes on to compile from source.
bool GlslGpuProgramGLES::LoadCachedBinary(int fogMode, const std::string& path, const std::string& vertexText,
                                          ChannelAssignments* channels)
{
    if (gGLESFunctions.programBinary == nullptr)
        return false;
    // A file shorter than its format word, implausibly large or not wholly readable counts as absent.
    const int64_t size = GetFileLength(path);
    if (size <= 4 || size > kMaxProgramBinaryFileSize)
        return false;
    std::vector<uint8_t> data(static_cast<size_t>(size));
    if (!ReadFileToBuffer(path, data.data(), size))
        return false;
    const GLuint program = m_Programs[fogMode];
    if (fogMode == 0)
    {
        // Needed on this path too: it fills the channel assignments, which the binary does not
        // contain, and CompileAndLink returns straight after a hit.
        if (!BindVertexAttributesByName(vertexText, channels, program))
            return false;
    }
    else
        CopyAttributeBindings(program);
    const uint32_t format = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
    gGLESFunctions.programBinary(program, format, data.data() + 4, int(data.size() - 4));
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    // A driver may reject a stored binary with a GL error. The pending errors are cleared so that
    // later checks do not see them; the link status alone decides.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    return linked != 0;
}

// Decides whether program binaries are stored on disk. It needs a current context and the
// extension functions already loaded. The folder is cleared first and set last, so each early
// return leaves the cache off.
bool InitProgramBinaryCache(const std::string& rendererString, bool isVivante)
{
    gProgramBinaryFolder.clear();
    if (rendererString.find("Immersion") != std::string::npos || isVivante)
        return false;
    if (gGLESFunctions.getProgramBinary == nullptr || gGLESFunctions.programBinary == nullptr)
        return false;
    GLint formats = 0;
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS_OES, &formats);
    // A driver can offer the functions and still support no binary format.
    if (formats < 1)
        return false;
    const std::string caches = GetTemporaryCachePath();
    if (caches.empty())
        return false;
    const std::string folder = caches + "/VornaShaderCache/";
    if (!IsDirectoryCreated(folder) && !CreateDirectory(folder))
        return false;
    gProgramBinaryFolder = folder;
    return true;
}

// The name depends on the texts alone, so an edited shader, or a fog variant with its patched
// sources, gets a file of its own.
std::string GetProgramBinaryCachePath(const std::string& vertexText, const std::string& fragmentText)
{
    // Two independent 64-bit FNV-1a hashes over both texts (with a separator), as 32 hex digits.
    uint64_t first = 14695981039346656037ull, second = 0x84222325cbf29ce4ull;
    const auto mix = [&](const std::string& text) {
        for (unsigned char c : text)
        {
            first = (first ^ c) * 1099511628211ull;
            second = (second ^ (c + 0x9Eu)) * 0x100000001B3ull + 0x7F4A7C15ull;
        }
    };
    mix(vertexText);
    // The separator keeps the border between the texts in the hash: "ab" with "c" must not give
    // the same name as "a" with "bc". The length is given explicitly because a "\0" literal would
    // make an empty string.
    mix(std::string(1, '\0'));
    mix(fragmentText);
    // Room for 32 digits and the terminator.
    char name[33];
    snprintf(name, sizeof(name), "%016llx%016llx", static_cast<unsigned long long>(first),
             static_cast<unsigned long long>(second));
    return gProgramBinaryFolder + name;
}

// Returns the variant to draw with, building it on first use; 0 stands for the fog-free one. An
// unknown mode, an earlier failure or a missing source gives 0 at once.
int GlslGpuProgramGLES::GetFogProgram(int fogMode, GpuProgramParameters& params, ChannelAssignments* channels)
{
    if (fogMode <= 0 || fogMode >= kFogModeCount || m_FogFailed[fogMode] || m_Source.empty())
        return 0;
    if (m_Programs[fogMode] != 0)
        return fogMode;
    // Copies, because the patch works in place and may leave its input half edited when it fails.
    std::string vertex = m_VertexText;
    std::string fragment = m_Source;
    if (!PatchShaderFog(vertex, fragment, fogMode, CanAddFogVaryings(vertex, gGraphicsCapsGLES.maxVaryingVectors)))
    {
        ReportError("failed to patch fog code into shader", __LINE__);
        // Remembered so that the same failure is not repeated and reported at each request.
        m_FogFailed[fogMode] = true;
        return 0;
    }
    m_Programs[fogMode] = glCreateProgram();
    if (CompileAndLink(fogMode, vertex, fragment, channels))
    {
        PrepareProgramUniforms(m_Programs[fogMode], params, nullptr);
        m_FogParamsLocations[fogMode] = glGetUniformLocation(m_Programs[fogMode], "_vorna_FogParams");
        m_FogColorLocations[fogMode] = glGetUniformLocation(m_Programs[fogMode], "_vorna_FogColor");
        // Discovery may have added parameters, so they are made ready again before Allocate goes
        // through them to size the cache.
        params.MakeReady();
        m_UniformCaches[fogMode].Allocate(params, m_FogParamsLocations[fogMode], m_FogColorLocations[fogMode]);
        return fogMode;
    }
    // The slots are zeroed after deletion so the destructor does not delete the objects a second
    // time. With m_Programs at 0, ApplyParameters falls back to the fog-free variant.
    for (uint32_t* shader : {&m_VertexShaders[fogMode], &m_FragmentShaders[fogMode]})
        if (*shader != 0)
            glDeleteShader(*shader), *shader = 0;
    glDeleteProgram(m_Programs[fogMode]);
    m_Programs[fogMode] = 0;
    m_FogFailed[fogMode] = true;
    return 0;
}

// Makes the right variant current, sends its parameters and textures, then its fog constants, and
// returns the fog mode really used. Null values skip the parameters and textures but still set the
// fog.
int GlslGpuProgramGLES::ApplyParameters(ContextStateGLES& state, const GfxFogParams& fog, GpuProgramParameters& params,
                                        const uint8_t* values, UniformBuffersGLES* blocks)
{
    if (m_Programs[0] == 0)
        return 0;
    int mode = std::clamp(int(fog.mode), 0, kFogModeCount - 1);
    // A fog variant exists only after GetFogProgram has built it; until then, or after a failure,
    // drawing goes on without fog.
    if (m_Programs[mode] == 0)
        mode = 0;
    // Comes first because the uniform calls below act on the current program.
    UseProgramGLES(state, m_Programs[mode]);
    static const BuiltinShaderParamValues kNoBuiltins;
    const uint8_t* stream = values;
    if (stream != nullptr)
    {
        ApplyUniformValues(m_UniformCaches[mode], params, kNoBuiltins, &stream, blocks);
        // The texture records follow the last parameter value, one for each texture parameter and
        // in the same order.
        for (const auto& texture : params.GetTextureParams())
        {
            Prismel::TextureBinding record;
            // Copied out because a position in the byte stream need not be aligned for the record
            // type.
            std::memcpy(&record, ReadBytes(stream, sizeof(record)), sizeof(record));
            TexEnvBinding binding;
            binding.texture = TextureID(record.texture);
            binding.flags = record.flags;
            binding.mipBias = record.mipBias;
            std::memcpy(binding.matrix.m_Data, record.matrix, sizeof(record.matrix));
            ApplyTexEnvToUnit(texture.location, texture.location, binding);
        }
    }
    if (mode == 0)
        return 0;
    // The location is -1 when the linked program has no such active uniform.
    if (m_FogColorLocations[mode] >= 0)
        m_UniformCaches[mode].Set4(false, m_FogColorLocations[mode], fog.color);
    float constants[4];
    // The mode in use is passed, so the linear terms are filled in for mode 1 and stay zero for
    // the others.
    ComputeFogParamsGLES(mode, fog.start, fog.end, fog.density, constants);
    if (m_FogParamsLocations[mode] >= 0)
        m_UniformCaches[mode].Set4(false, m_FogParamsLocations[mode], constants);
    return mode;
}
