#pragma once

// The Metal device's fixed-function programs: the engine still draws with fixed-function state (vertex
// lighting with up to 8 lights, a material, texture units with combiner words, texture-coordinate
// generation, texture matrices, fog and alpha test), which the device describes in a key before each
// draw without a program of its own. The key is turned into shading-language source with a vertex
// function "ffpMtlVProgMain" and a fragment function "ffpMtlFShaderMain", whose uniforms are the two
// constant blocks below; the compiled programs are cached per key for the life of the process.
//
// All of it runs on the thread that drives the Metal device; the caches have no lock.

#include <cstdint>
#include <sstream>
#include <string>

class GpuProgramMetal;
class GpuProgramParameters;
namespace Prismel
{
class PropertySheet;
struct TextureStage;
}

// Compared field by field, never as raw bytes.
struct FixedFunctionKeyMetal
{
    uint32_t colourCombiner[8];
    uint32_t alphaCombiner[8];
    uint32_t texGen[8];
    uint32_t lightTypes;        // light i in bits 4i..4i+3: 0 spot, 1 directional, else point
    uint32_t unitMatrixBits;    // bit 2i: apply the texture matrix; bit 2i+1: projected
    uint16_t flags;
    uint8_t cubeMask;
    uint8_t unitCount;          // at most 8
    uint8_t lightCount;
    int8_t fogMode;             // 0 none, 1 linear, 2 exponential, 3 exponential squared
    uint8_t alphaTestFunc;      // 0 none, 1 never, 2 less ... 7 greater-or-equal

    enum Flags : uint16_t
    {
        kLighting = 0x001,
        kSpecular = 0x002,
        kAllLightsDirectional = 0x004,
        kNoVertexColor = 0x010,
        kColorMaterialAmbientDiffuse = 0x020,
        kColorMaterialEmission = 0x040,
        kHasNormals = 0x100,
    };

    FixedFunctionKeyMetal() { Clear(); }
    void Clear();
};

// The order of the vertex-program cache: everything the vertex function depends on (not the alpha test).
struct FixedFunctionVertexKeyLess
{
    bool operator()(const FixedFunctionKeyMetal& a, const FixedFunctionKeyMetal& b) const;
};
// The order of the fragment-program cache: units, fog and alpha test (not lighting).
struct FixedFunctionFragmentKeyLess
{
    bool operator()(const FixedFunctionKeyMetal& a, const FixedFunctionKeyMetal& b) const;
};

// Sizes of the two uniform blocks and where their members sit.
constexpr int kFixedFunctionVertexBlockSize = 1424;
constexpr int kFixedFunctionFragmentBlockSize = 80;
constexpr int kFFVertexMvp = 0;
constexpr int kFFVertexModelView = 64;
constexpr int kFFVertexInverseTransposeModelView = 128;
constexpr int kFFVertexNormalMatrix = 192;
constexpr int kFFVertexTextureMatrix0 = 256;          // 64 bytes per unit
constexpr int kFFVertexFogColor = 768;
constexpr int kFFVertexFogParams = 784;
constexpr int kFFVertexLightModelAmbient = 800;
constexpr int kFFVertexColor = 816;
constexpr int kFFVertexMaterialAmbient = 832;
constexpr int kFFVertexMaterialDiffuse = 848;
constexpr int kFFVertexMaterialSpecular = 864;
constexpr int kFFVertexMaterialShininess = 880;
constexpr int kFFVertexMaterialEmission = 896;
constexpr int kFFVertexLightDiffuse0 = 912;           // 16 bytes per light
constexpr int kFFVertexLightPosition0 = 1040;
constexpr int kFFVertexLightSpotDirection0 = 1168;
constexpr int kFFVertexLightAtten0 = 1296;
constexpr int kFFFragmentTextureEnvColor0 = 0;        // units 0-3, 16 bytes each
constexpr int kFFFragmentAlphaTestReference = 64;

std::string BuildFixedFunctionProgramSource(const FixedFunctionKeyMetal& key);
std::string BuildFixedFunctionVertexSource(const FixedFunctionKeyMetal& key);
std::string BuildFixedFunctionFragmentSource(const FixedFunctionKeyMetal& key);
void WriteFixedFunctionVertexFunction(std::ostringstream& out, const FixedFunctionKeyMetal& key);
void WriteFixedFunctionFragmentFunction(std::ostringstream& out, const FixedFunctionKeyMetal& key);
bool UnitSamplesTexture(const FixedFunctionKeyMetal& key, int unit);
// mode 0: all four channels, 1: colour only, 2: alpha only.
void WriteCombinerStage(std::ostringstream& out, int unit, uint32_t combiner, int mode);
void WriteCombinerArgument(std::ostringstream& out, int unit, int mode, int modifier, int source);

// Fills the two process-wide parameter objects once; later calls change nothing.
void CreateFixedFunctionParameters(GpuProgramParameters& vertexParameters, GpuProgramParameters& fragmentParameters);
// The process-wide parameter objects, built on first use.
GpuProgramParameters& GetFixedFunctionVertexParameters();
GpuProgramParameters& GetFixedFunctionFragmentParameters();

// The programs of a key from the two caches, generated and compiled on a miss (both from one library
// when both miss). A program that failed to compile comes back null, and is asked for again next time.
void GetFixedFunctionProgramsMetal(const FixedFunctionKeyMetal& key, GpuProgramMetal*& vertex, GpuProgramMetal*& fragment);
// How many programs each cache holds (for checks).
size_t GetFixedFunctionVertexCacheSize();
size_t GetFixedFunctionFragmentCacheSize();

// One texture unit's fixed-function state, 8 of them in the device.
struct TextureUnitCacheMetal
{
    float matrix[16];
    float constantColor[4];
    int32_t colourCombiner;
    int32_t alphaCombiner;
    uint8_t dimension;
    uint8_t texGen;           // 255 = unset
    uint8_t identity;
    uint8_t projected;
    uint8_t needsPosition;    // texgen 2 or 3: coordinates from the vertex position
    uint8_t needsNormal;      // texgen 1, 4 or 5: coordinates from the normal

    static void Reset(TextureUnitCacheMetal& unit);
    static void SetTexGen(TextureUnitCacheMetal& unit, int mode);
};

// A pass's texture stages as the device keeps them between CreateTextureCombiners and
// DeleteTextureCombiners: the stages (owned by the pass) and each unit's texture dimension, 4 bits per
// unit from bit 0 (only the 8 units a word holds; 0 without a property sheet).
struct TextureCombinersMetal
{
    int count = 0;
    const Prismel::TextureStage* stages = nullptr;
    uint32_t dimensions = 0;
};
TextureCombinersMetal* CreateTextureCombinersMetal(int count, const Prismel::TextureStage* stages,
                                                   const Prismel::PropertySheet* sheet);
