#pragma once

// The parse tree of one Prismel text: what the grammar (PrismelGrammar.y) builds and the runtime
// shader builder converts. Plain records holding literal values or references to material properties
// (fast property name ids, -1 for none).

#include "Runtime/Graphics/Device/ChannelAssignments.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class ShaderErrors;

namespace Prismel
{
// Program kinds of a pass: 1 "vp" (vertex), 2 "fp" (fragment), 3 "gp", 4 "hp", 5 "dp"; 0 is never filled.
constexpr int kProgramKindCount = 6;

// A render-state number: a literal, or (property != -1) a reference to a material property, whose
// value is then 0. Kept trivial so that the grammar can carry it by value.
struct FloatVal
{
    float value;
    int32_t property;

    static FloatVal Literal(float value) { return FloatVal{value, -1}; }
    static FloatVal Reference(int32_t property) { return FloatVal{0.0f, property}; }
};

// A colour or vector: four components, or (vectorProperty != -1) a whole vector property, the
// components then being literal 0.
struct VectorVal
{
    FloatVal x, y, z, w;
    int32_t vectorProperty;

    static VectorVal Literal(float x, float y, float z, float w);
    static VectorVal Reference(int32_t vectorProperty);
};

// Tag name id to tag value id (GetShaderTagID).
typedef std::map<int32_t, int32_t> TagMap;

// Which vertex component feeds each program input. Targets: 1 Vertex, 2 Color, 3 Normal, 4 TexCoord,
// 5-12 TexCoord0-7, 13-28 ATTR0-15 (kVertexComp...). Sources: the ShaderChannel values, -1 unknown.
struct ParserChannels
{
    int32_t sourceForTarget[kVertexCompCount];
    uint32_t targetMask;
    uint32_t sourceMask;

    void Clear();
    // With validate, a pair that no mesh channel can feed is reported ("Invalid channel binding (%d to
    // %d)", line 0) and left out. Target 0 only marks the source as used.
    void Bind(int32_t source, int32_t target, bool validate, ShaderErrors* errors);
    static bool IsValidBinding(int32_t source, int32_t target);
    // Copies every bound target of source into destination.
    static void Merge(ParserChannels& destination, const ParserChannels& source);
};

struct StencilOps
{
    FloatVal pass, fail, zFail, compare;
};

// The render-state values of a scope, copied whole into each pass. Value codes: compare functions 0
// off, 1 Never .. 8 Always; cull 0 off, 1 front, 2 back; blend factors 0 Zero .. 10 OneMinusSrcAlpha;
// blend operations 0 Add .. 20; stencil operations 0 Keep .. 7 DecrWrap; colour mask bits A 1, B 2,
// G 4, R 8; fog mode -1 not set, 0 off, 1 linear, 2 exp, 3 exp2; colour material 0 none, 1 emission,
// 2 ambient and diffuse.
struct ParserRenderState
{
    FloatVal depthTest, depthWrite, alphaTest, alphaTestReference, shininess, cull;
    FloatVal offsetFactor, offsetUnits;
    bool lighting;
    FloatVal alphaToMask;
    FloatVal sourceBlend, destinationBlend, sourceBlendAlpha, destinationBlendAlpha;
    FloatVal blendOp, blendOpAlpha;
    FloatVal colorMask;
    VectorVal color, diffuse, ambient, specular, emission;
    bool separateSpecular;
    StencilOps stencil, stencilFront, stencilBack;
    FloatVal stencilReadMask, stencilWriteMask, stencilReference;
    FloatVal fogStart, fogEnd, fogDensity;
    VectorVal fogColor;
    int32_t fogMode;
    int32_t gpuProgramID;
    int32_t colorMaterial;
    ParserChannels channels;
};

// The render state of one scope (the root, a Category, a SubShader, a Pass, a Fog, Material or
// Stencil block) on the parser's state stack.
struct ParserState
{
    std::string name;
    ParserRenderState values;
    TagMap tags;
    int32_t lod;

    // Every number a literal 0, every vector 0 without property, no bindings, no tags.
    ParserState();
    // The values of the root scope, which every scope inherits unless it changes them.
    void SetDefaults();
};

// Texture defaults of a texture property.
struct ParserTexEnv
{
    std::string texGenMatrixName;
    std::string defaultTextureName;
    // 2 for 2D and Rect, 3 3D, 4 Cube, 5 Any.
    int32_t dimension = 5;
    // 0 none, 1 SphereMap, 2 ObjectLinear, 3 EyeLinear, 4 CubeReflect, 5 CubeNormal.
    int32_t texGenMode = 0;
};

enum ParserPropertyType : int32_t
{
    kParserPropertyColor = 0,
    kParserPropertyVector = 1,
    kParserPropertyFloat = 2,
    kParserPropertyRange = 3,
    kParserPropertyTexture = 4,
};

enum ParserPropertyFlags : uint32_t
{
    kParserPropertyHideInInspector = 1,
    kParserPropertyPerRendererData = 2,
};

struct ParserProperty
{
    std::string name;
    std::string description;
    // The bracketed attribute texts other than the two flag attributes, in text order.
    std::vector<std::string> attributes;
    ParserPropertyType type;
    uint32_t flags = 0;
    // Color and Vector: x, y, z, w; Float: the value first; Range: default, minimum, maximum.
    float defaults[4] = {};
    ParserTexEnv texture;

    // "HideInInspector" and "PerRendererData" (ASCII case ignored) set flags; other texts are kept.
    ParserProperty(std::string name, std::string description, ParserPropertyType type,
                   const std::vector<std::string>& attributeTexts);
};
typedef std::vector<ParserProperty> ParserPropertyList;

void AddColorProperty(ParserPropertyList& list, std::string name, std::string description,
                      const std::vector<std::string>& attributes, const VectorVal& value);
void AddVectorProperty(ParserPropertyList& list, std::string name, std::string description,
                       const std::vector<std::string>& attributes, const VectorVal& value);
void AddFloatProperty(ParserPropertyList& list, std::string name, std::string description,
                      const std::vector<std::string>& attributes, float value);
void AddRangeProperty(ParserPropertyList& list, std::string name, std::string description,
                      const std::vector<std::string>& attributes, float value, float minimum, float maximum);
void AddTextureProperty(ParserPropertyList& list, std::string name, std::string description,
                        const std::vector<std::string>& attributes, const ParserTexEnv& texture);

// Texture combiner words (the graphics device's format): bits 0-7 second operand, 8-15 operation,
// 16-23 first operand, 24-31 scale. An operand is a source (0 Previous, 1 Texture, 2 Constant,
// 3 Primary) + 4 for its alpha + 8 for one minus it.
constexpr uint32_t kCombinerAlphaOperand = 4;
constexpr uint32_t kCombinerOneMinusOperand = 8;
constexpr uint32_t kDefaultColorCombiner = 0x01010000;  // replace with Texture, scale 1
constexpr uint32_t kDefaultAlphaCombiner = 0x01050004;  // the same on the alpha channels
// The word with both operand fields switched to their alpha channels.
inline uint32_t CombinerOnAlpha(uint32_t combiner)
{
    return combiner | (kCombinerAlphaOperand << 16) | kCombinerAlphaOperand;
}

// One fixed-function SetTexture stage.
struct TextureStage
{
    int32_t textureProperty = -1;
    int32_t matrixProperty = -1;
    uint32_t colorCombiner = kDefaultColorCombiner;
    uint32_t alphaCombiner = kDefaultAlphaCombiner;
    VectorVal constantColor = VectorVal::Literal(0.0f, 0.0f, 0.0f, 0.0f);
    bool hasConstantColor = false;
};
typedef std::vector<TextureStage> TextureStageList;

// Parameter types of a SubProgram.
enum ParserParamType : int32_t
{
    kParserParamFloat = 0,
    kParserParamInt = 1,
    kParserParamBool = 2,
    kParserParamHalf = 3,
    kParserParamShort = 4,
};

struct ParserValueParam
{
    std::string name;
    ParserParamType type;
    int32_t index;
    // Components of a value parameter, rows of a matrix parameter.
    int32_t size;
};

struct ParserTextureParam
{
    std::string name;
    int32_t index;
    int32_t samplerIndex;
    int32_t dimension;
};

struct ParserBufferParam
{
    std::string name;
    int32_t index;
};

struct ParserConstantBuffer
{
    std::string name;
    std::vector<ParserValueParam> matrixParams;
    std::vector<ParserValueParam> valueParams;
    int32_t size;
};

// One compiled program of a pass, with the parameters its text reads.
struct ParserSubProgram
{
    std::string text;
    ParserChannels channels;
    uint64_t keywordMask = 0;
    std::vector<ParserValueParam> valueParams;
    std::vector<ParserValueParam> matrixParams;
    std::vector<ParserTextureParam> textureParams;
    std::vector<ParserBufferParam> bufferParams;
    std::vector<ParserConstantBuffer> constantBuffers;
    std::vector<ParserBufferParam> constantBufferBindings;

    ParserSubProgram();
    // Replaces the keyword mask by the bits of the named keywords (registering new names).
    void SetKeywords(const std::vector<std::string>& keywords);
    // Value and matrix parameters go into the last constant buffer when there is one.
    void AddValueParam(ParserParamType type, int32_t index, int32_t components, const std::string& name);
    void AddMatrixParam(ParserParamType type, int32_t index, const std::string& name, int32_t rows);
    void AddTextureParam(int32_t index, const std::string& name, int32_t dimension, int32_t sampler);
    void AddConstantBuffer(const std::string& name, int32_t size);
    void AddConstantBufferBinding(const std::string& name, int32_t index);
    void AddBufferParam(int32_t index, const std::string& name);
};
typedef std::vector<std::unique_ptr<ParserSubProgram>> SubProgramList;

enum ParserPassKind : int32_t
{
    kParserPassNormal = 0,
    kParserPassUse = 1,
    kParserPassGrab = 2,
};

struct ParserBasePass
{
    explicit ParserBasePass(ParserPassKind kind) : kind(kind) {}
    virtual ~ParserBasePass() = default;
    ParserPassKind kind;
};

struct ParserPass final : ParserBasePass
{
    // The scope's name (upper case), values, tags and LOD; no stages and no programs yet.
    explicit ParserPass(const ParserState& state);

    std::string name;
    ParserRenderState values;
    TagMap tags;
    int32_t lod;
    TextureStageList stages;
    // By program kind; null where the pass has no program of that kind.
    std::unique_ptr<SubProgramList> programs[kProgramKindCount];
};

struct ParserGrabPass final : ParserBasePass
{
    ParserGrabPass() : ParserBasePass(kParserPassGrab) {}
    std::string name;
    // Empty for the default grab texture.
    std::string textureName;
    TagMap tags;
};

struct ParserUsePass final : ParserBasePass
{
    explicit ParserUsePass(std::string passName) : ParserBasePass(kParserPassUse), passName(std::move(passName)) {}
    std::string passName;
};

typedef std::vector<std::unique_ptr<ParserBasePass>> ParserPassList;

struct ParserSubShader
{
    ParserPassList passes;
    TagMap tags;
    int32_t lod = 0;
};

// The root of the tree.
struct ParserShader
{
    ParserPropertyList properties;
    // In text order, Categories flattened.
    std::vector<std::unique_ptr<ParserSubShader>> subShaders;
    std::string name;
    std::string customEditor;
    std::string fallback;
    // (dependency name, shader name) in text order.
    std::vector<std::pair<std::string, std::string>> dependencies;
    bool fallbackOff = false;
};
}  // namespace Prismel
