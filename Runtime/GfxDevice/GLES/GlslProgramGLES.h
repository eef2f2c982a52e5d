#pragma once
#include "Runtime/Graphics/Device/GfxDeviceTypes.h"
#include "Runtime/Graphics/Device/GpuProgram.h"

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class BuiltinShaderParamValues;
class GfxDevice;
class ChannelAssignments;
class GpuProgramParameters;
struct GpuProgramOutput;
struct UsedPropertySet;
class UniformBuffersGLES;
class ContextStateGLES;
struct GfxFogParams;

// GLSL ES program support shared by the OpenGL ES devices: section splitting, compiling, uniform
// discovery, the per-program uniform value cache, and the program class the program factory makes.

// The section opened by "#ifdef <name>" up to its matching "#endif" (nested "#if..." blocks stay
// whole); empty when there is no such section. When rest is given and the section was found, rest
// becomes the text without the section (the character after "#endif" is dropped too).
std::string ExtractShaderSection(const char* name, const std::string& text, std::string* rest);
// The fragment text with the default precision line after its leading white space and directives.
std::string InsertFragmentPrecision(const std::string& text, bool highp);

// Compiles; on failure prints the log and the text. kind: 0 vertex, 1 fragment.
bool CompileGlslShader(uint32_t shader, int kind, const std::string& text);
// Prints an object's info log (kind 0 vertex, 1 fragment shader, 2 program) as errors.
void PrintGlslInfoLog(uint32_t object, int kind, const char* text);

// Makes a program current while it is being built (to set its sampler units), then puts back the
// program that was current before: building happens outside any device's draw, and the current-program
// cache of the context (ContextStateGLES) must stay true.
class ScopedProgramBindingGLES
{
public:
    explicit ScopedProgramBindingGLES(uint32_t program);
    ~ScopedProgramBindingGLES();
    ScopedProgramBindingGLES(const ScopedProgramBindingGLES&) = delete;
    ScopedProgramBindingGLES& operator=(const ScopedProgramBindingGLES&) = delete;

private:
    int m_Previous = 0;
};

// The engine's vertex attribute locations of the OpenGL ES devices.
enum GLESAttributeLocation
{
    kGLESAttribVertex = 0,
    kGLESAttribColor = 1,
    kGLESAttribNormal = 2,
    kGLESAttribTexCoord0 = 3, // texture coordinates 0-7 at 3-10
};
// Binds every attribute name of the engine's table to its location (those below maxVertexAttribs).
void BindAllAttributeLocations(uint32_t program);
// Binds the attribute names the vertex text uses and records the channel of each; false (reported)
// when a location is beyond the device's attributes.
bool BindVertexAttributesByName(const std::string& vertexText, ChannelAssignments* channels, uint32_t program);

// Last values sent to each uniform location of one GL program; equal values are not sent again.
class UniformCacheGLES
{
public:
    void Allocate(GpuProgramParameters& params, int fogParamsLocation, int fogColorLocation);
    void Free() { m_Slots.clear(); }
    // One to four components; isInt sends them truncated to integers.
    void Set1(bool isInt, int location, const float* values) { Send(isInt, location, values, 1); }
    void Set2(bool isInt, int location, const float* values) { Send(isInt, location, values, 2); }
    void Set3(bool isInt, int location, const float* values) { Send(isInt, location, values, 3); }
    void Set4(bool isInt, int location, const float* values) { Send(isInt, location, values, 4); }
    // Set1 to Set4 by a vector's dimension; other dimensions send nothing.
    void SetByDimension(bool isInt, int location, const float* values, int dimension);
    int GetSlotCount() const { return int(m_Slots.size()); }

private:
    void Send(bool isInt, int location, const float* values, int count);
    std::vector<std::array<uint32_t, 4>> m_Slots;
};

// What the device's parameter code sends a program's values through: the program's uniform cache for
// vectors, the GL for matrices (not cached) and the device for textures.
struct UniformSetterGLES
{
    GfxDevice* device = nullptr;
    UniformCacheGLES* cache = nullptr;

    // Dimension 1-4; other dimensions send nothing.
    void SetVector(bool isInt, int location, const float* values, int dimension) const;
    void SetMatrix(int location, const float* values) const;
    // The device's SetTexture, with a mip bias of positive infinity.
    void SetTexture(ShaderType stage, int unit, int samplerUnit, TextureDimension dimension, TextureID texture) const;
};

// Uniform names of translated shaders (the light and light-model fields) and the built-in property
// each stands for; built once.
const std::unordered_map<std::string, std::string>& GlslBuiltinNameTable();
// The table's entry for a uniform name, else the name itself.
std::string EngineNameForUniform(const std::string& name);
// What the engine makes of a GL uniform type: a vector (dimension 1-4; base type 0 float, 1 int,
// 2 bool), a matrix (rows x columns, 3x3 or 4x4) or a texture (dimension code); false for other types.
struct GlslUniformTypeGLES
{
    int dimension = 0;
    int baseType = 0;
    int rows = 0;
    int columns = 0;
    int textureDimension = 0;
};
bool ClassifyGlslUniformType(uint32_t type, GlslUniformTypeGLES& out);

// A matrix parameter inside a uniform block keeps its layout in its back-end value: the bytes between
// its columns (rows when row-major) in the low 16 bits, and this flag when it is row-major.
constexpr int kBlockMatrixRowMajorGLES = 0x10000;

// Fills params from a linked program's active uniforms. With assignSamplers each sampler gets the next
// texture unit.
void DiscoverProgramUniforms(uint32_t program, GpuProgramParameters& params, UsedPropertySet* nameSet,
                             bool assignSamplers);
// Fills params from a linked program (program 0: nothing), each sampler taking the next texture unit,
// with the program current while its uniforms are read.
void PrepareProgramUniforms(uint32_t program, GpuProgramParameters& params, UsedPropertySet* nameSet);
// OpenGL ES 3: adds each active uniform block of the program as a constant buffer (bound at its block
// index), in block order after those params already has, and announces each block to the real device.
// Answers the constant-buffer index of block 0.
int DiscoverProgramUniformBlocks(uint32_t program, GpuProgramParameters& params);
// Where a uniform that lives in a block (its location is -1) is kept: the constant buffer (block index
// + firstBuffer), its byte offset and strides, and the bytes one value covers. False for a uniform in no
// block or of a layout the block copy cannot hold.
struct BlockMemberGLES
{
    int constantBuffer = -1;
    int offset = 0;
    int arrayStride = 0;
    int matrixValue = 0;  // the matrix back-end value: stride and the row-major flag
    int extent = 0;
    int blockSize = 0;
};
bool DescribeBlockMemberGLES(uint32_t program, uint32_t uniform, const GlslUniformTypeGLES& kind, int firstBuffer,
                             const GpuProgramParameters& params, BlockMemberGLES& member);
// Writes one member's value at offset into the copy of the block at bufferIndex. A vector (rows 1)
// takes the first columns components of values, as 32-bit integers for int members (backEndValue 1,
// truncated) and bool members (2, 0 or 1); a matrix takes the upper-left rows x columns of the
// column-major 4x4 values, of which count floats are given (the rest read as 0), laid out as its
// backEndValue says.
void WriteBlockValueGLES(UniformBuffersGLES& buffers, int bufferIndex, int offset, int backEndValue, int rows,
                         int columns, const float* values, int count);
// Sends the vector and matrix values of params: from the packed value stream when stream is not null
// (it advances past them, the constant buffers' values included), else from the device's built-in
// values. Values of parameters inside uniform blocks go into the blocks' copies in blocks (skipped when
// blocks is null or does not hold the block).
void ApplyUniformValues(UniformCacheGLES& cache, GpuProgramParameters& params, const BuiltinShaderParamValues& builtins,
                        const uint8_t** stream, UniformBuffersGLES* blocks = nullptr);

// A GLSL ES program: one text holding a "VERTEX" and a "FRAGMENT" section beside common text, linked
// once per fog mode (the fog-free variant at creation, the others on first use).
class GlslGpuProgramGLES : public GpuProgramGL
{
public:
    static constexpr int kFogModeCount = 4;

    GlslGpuProgramGLES(const std::string& source, GpuProgramOutput& output);
    ~GlslGpuProgramGLES() override;

    // Builds the fog variant with its uniforms in params; the mode when it exists, else 0.
    int GetFogProgram(int fogMode, GpuProgramParameters& params, ChannelAssignments* channels);
    // Makes the variant of the device's fog mode current in the context of state and sends its uniforms,
    // textures and fog values from the packed values. Returns the fog mode used.
    // Values of uniform-block members go into the block copies of blocks.
    int ApplyParameters(ContextStateGLES& state, const GfxFogParams& fog, GpuProgramParameters& params,
                        const uint8_t* values, UniformBuffersGLES* blocks = nullptr);

    uint32_t GetGLProgram(int fogMode) const { return m_Programs[fogMode]; }
    UniformCacheGLES& GetUniformCache(int fogMode) { return m_UniformCaches[fogMode]; }
    // 0 when the variant was loaded from a cached binary (or never compiled).
    uint32_t GetVertexShader(int fogMode) const { return m_VertexShaders[fogMode]; }
    const std::string& GetVertexText() const { return m_VertexText; }

private:
    bool Create(const std::string& source, ChannelAssignments* channels);
    bool LoadCachedBinary(int fogMode, const std::string& path, const std::string& vertexText,
                          ChannelAssignments* channels);
    void CopyAttributeBindings(uint32_t target) const;
    bool CompileAndLink(int fogMode, const std::string& vertexText, const std::string& fragmentText,
                        ChannelAssignments* channels);

    uint32_t m_Programs[kFogModeCount] = {};
    UniformCacheGLES m_UniformCaches[kFogModeCount];
    std::string m_VertexText;
    uint32_t m_VertexShaders[kFogModeCount] = {};
    uint32_t m_FragmentShaders[kFogModeCount] = {};
    int m_FogColorLocations[kFogModeCount] = {-1, -1, -1, -1};
    int m_FogParamsLocations[kFogModeCount] = {-1, -1, -1, -1};
    bool m_FogFailed[kFogModeCount] = {};
};

// Decides whether linked programs are kept as driver binaries in "/VornaShaderCache/" under the
// temporary cache folder (made when missing). False for drivers whose binaries are known to be unusable,
// without the entry points or binary formats, or without a cache folder.
bool InitProgramBinaryCache(const std::string& rendererString, bool isVivante);
// The file a program variant's binary is kept in: a 32-character digest of its two texts.
std::string GetProgramBinaryCachePath(const std::string& vertexText, const std::string& fragmentText);

// Fog constants of the GLSL fog code: (density / sqrt(ln 2), density / ln 2, z, w), z and w the linear
// factor's scale and offset (0 for the other modes and for an empty range).
void ComputeFogParamsGLES(int fogMode, float start, float end, float density, float out[4]);
