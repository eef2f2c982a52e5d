#pragma once
#include "Runtime/GfxDevice/GLES/GlslProgramGLES.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class BuiltinShaderParamValues;
class ContextStateGLES;

// Fixed-function emulation of the OpenGL ES devices: the key that condenses the fixed-function state of
// a draw, the GLSL text generated for a key, and the linked program with its caches.

// One texture unit's fixed-function state as the devices keep it.
struct TextureUnitCacheGLES
{
    Matrix4x4f matrix;
    float envColor[4];
    float bias;
    uint32_t glTexture;
    int32_t colorCombine;
    int32_t alphaCombine;
    int32_t dimension;
    int32_t texGen;
    bool identityMatrix;
    bool projected;
    bool texGenFromPosition;
    bool texGenFromNormal;

    TextureUnitCacheGLES() { Reset(); }
    void Reset();
    void SetTexGen(int mode);
};

// What the key is built from.
struct FixedFunctionStateGLES
{
    bool lightingOn = false;
    bool specularOn = false;
    bool vertexColorsAvailable = true;
    int colorMaterialMode = 0;
    int lightCount = 0;
    const int* lightTypes = nullptr; // lightCount entries
    int stageCount = 0;
    const TextureUnitCacheGLES* units = nullptr;
    int alphaFunc = 0;
    int primitiveType = 0;
    int fogMode = 0;
};

struct FixedFunctionKeyGLES
{
    enum Flags : uint16_t
    {
        kLighting = 1 << 0,
        kSpecular = 1 << 1,
        kAllDirectional = 1 << 2,
        kPoints = 1 << 3,
        kNoVertexColor = 1 << 4,
        kColorMaterialAmbientDiffuse = 1 << 5,
        kColorMaterialEmission = 1 << 6,
    };

    uint32_t colorCombiners[8];
    uint32_t alphaCombiners[8];
    int32_t texGenModes[8];
    uint32_t lightTypes;
    uint32_t texMatrixFlags;
    uint16_t flags;
    uint8_t cubeUnits;
    uint8_t unitCount;
    uint8_t lightCount;
    int8_t fogMode;
    int8_t alphaFunc;
};

void BuildFixedFunctionKeyGLES(const FixedFunctionStateGLES& state, FixedFunctionKeyGLES& key);
// version is 200 (GLSL ES 1.00) or 300.
std::string GenerateFixedFunctionVertexGLSL(const FixedFunctionKeyGLES& key, int version);
std::string GenerateFixedFunctionFragmentGLSL(const FixedFunctionKeyGLES& key, int version);

// The cache orders: each compares only the fields its stage reads.
struct FFVertexKeyLess
{
    bool operator()(const FixedFunctionKeyGLES& a, const FixedFunctionKeyGLES& b) const;
};
struct FFFragmentKeyLess
{
    bool operator()(const FixedFunctionKeyGLES& a, const FixedFunctionKeyGLES& b) const;
};
struct FFProgramKeyLess
{
    bool operator()(const FixedFunctionKeyGLES& a, const FixedFunctionKeyGLES& b) const;
};

// A generated program linked from two cached shaders (which it does not own).
class FFProgramGLES
{
public:
    FFProgramGLES(uint32_t vertexShader, uint32_t fragmentShader);
    ~FFProgramGLES();
    FFProgramGLES(const FFProgramGLES&) = delete;
    FFProgramGLES& operator=(const FFProgramGLES&) = delete;

    // Makes the program current in the context of state and sends the built-in values it uses.
    void Apply(ContextStateGLES& state, const BuiltinShaderParamValues& builtins);
    uint32_t GetGLProgram() const { return m_Program; }
    // The context is gone: the name is dropped without a GL call.
    void ForgetGLProgram() { m_Program = 0; }
    GpuProgramParameters& GetParams() { return m_Params; }
    UniformCacheGLES& GetCache() { return m_Cache; }

private:
    UniformCacheGLES m_Cache;
    uint32_t m_Program = 0;
    uint32_t m_VertexShader = 0;
    uint32_t m_FragmentShader = 0;
    GpuProgramParameters m_Params;
};

// The generated shaders and programs of one context (held by its ContextStateGLES); the OpenGL ES 2.0
// device's generate GLSL ES 1.00, the OpenGL ES 3.0 device's GLSL ES 3.00 with the matrices in uniform
// blocks.
using FFVertexShaderCacheGLES = std::map<FixedFunctionKeyGLES, uint32_t, FFVertexKeyLess>;
using FFFragmentShaderCacheGLES = std::map<FixedFunctionKeyGLES, uint32_t, FFFragmentKeyLess>;
using FFProgramCacheGLES = std::map<FixedFunctionKeyGLES, std::unique_ptr<FFProgramGLES>, FFProgramKeyLess>;

struct FixedFunctionCachesGLES
{
    FFVertexShaderCacheGLES vertexShaders;
    FFFragmentShaderCacheGLES fragmentShaders;
    FFProgramCacheGLES programs;

    // The program of the key, generated, compiled and linked on a miss.
    FFProgramGLES& FindOrCreate(const FixedFunctionKeyGLES& key, int version);
    // Deletes every shader and program and empties the maps.
    void Clear();
    // Empties the maps without any GL call (the context is gone).
    void Forget();
};
