/*
 * Builds the pieces of the parse tree: render states, properties, vertex channel bindings and the
 * parameters of compiled programs. A render state value is either a literal or a reference to a
 * property by id. A ParserState starts with literal zeros, SetDefaults turns it into the starting
 * state of a shader, and a ParserPass copies the state it is given. Properties and program
 * parameters are appended in call order, and for value and matrix parameters that order decides
 * which constant buffer they belong to.
 */
#include "Runtime/Shaders/Prismel/PrismelParseTree.h"

#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/Prismel/ShaderErrors.h"

#include <cstring>

namespace Prismel
{
namespace
{
int32_t PropertyID(const char* name)
{
    return FastPropertyName(name).GetId();
}
}  // namespace

VectorVal VectorVal::Literal(float x, float y, float z, float w)
{
    return VectorVal{FloatVal::Literal(x), FloatVal::Literal(y), FloatVal::Literal(z), FloatVal::Literal(w), -1};
}

VectorVal VectorVal::Reference(int32_t vectorProperty)
{
    VectorVal vector = Literal(0.0f, 0.0f, 0.0f, 0.0f);
    vector.vectorProperty = vectorProperty;
    return vector;
}

// -1 marks a target without a source; 0 would not do, since Bind accepts it as a source and gives
// it bit 0.
void ParserChannels::Clear()
{
    for (int32_t& source : sourceForTarget)
        source = -1;
    targetMask = 0;
    sourceMask = 0;
}

// Vertex, normal and color may each feed one target only, while texture coordinates and the
// tangent may feed the targets from kVertexCompSpare to 12. Targets from 13 up and kVertexCompNone
// take any source, even an unknown one, because they are accepted before the switch.
bool ParserChannels::IsValidBinding(int32_t source, int32_t target)
{
    if (target == kVertexCompNone || (target >= 13 && target < kVertexCompCount))
        return true;
    switch (source)
    {
        case kChannelVertex: return target == kVertexCompVertex;
        case kChannelNormal: return target == kVertexCompNormal;
        case kChannelColor: return target == kVertexCompColor;
        case kChannelTexCoord0:
        case kChannelTexCoord1:
        case kChannelTangent: return target >= kVertexCompSpare && target <= 12;
        default: return false;
    }
}

void ParserChannels::Bind(int32_t source, int32_t target, bool validate, ShaderErrors* errors)
{
    // Unvalidated bindings come from compiled programs; a target outside the table has no entry.
    if ((validate && !IsValidBinding(source, target)) || target < 0 || target >= kVertexCompCount)
    {
        if (errors != nullptr)
            errors->AddError(FormatToString("Invalid channel binding (%d to %d)", source, target), 0, false);
        return;
    }
    // Binding to kVertexCompNone leaves the table alone but still sets the source's bit below, so
    // sourceMask can name a channel that no target uses.
    if (target != kVertexCompNone)
    {
        sourceForTarget[target] = source;
        targetMask |= 1u << target;
    }
    // An unknown component (-1) has no bit.
    if (source >= 0 && source < 32)
        sourceMask |= 1u << source;
}

// Bindings in source win over those in destination; targets that source leaves at -1 keep what
// they had. The masks only gain bits: if a target fed by channel 0 is merged with channel 2 for
// the same target, its entry becomes 2 and sourceMask has both bits 0 and 2.
void ParserChannels::Merge(ParserChannels& destination, const ParserChannels& source)
{
    for (int target = 0; target < kVertexCompCount; ++target)
    {
        const int32_t channel = source.sourceForTarget[target];
        if (channel == -1)
            continue;
        if (target != kVertexCompNone)
        {
            destination.sourceForTarget[target] = channel;
            destination.targetMask |= 1u << target;
        }
        if (channel >= 0 && channel < 32)
            destination.sourceMask |= 1u << channel;
    }
}

ParserState::ParserState() : values(), lod(0)
{
    ParserRenderState& v = values;
    for (FloatVal* number : {&v.depthTest, &v.depthWrite, &v.alphaTest, &v.alphaTestReference, &v.shininess, &v.cull,
                             &v.offsetFactor, &v.offsetUnits, &v.alphaToMask, &v.sourceBlend, &v.destinationBlend,
                             &v.sourceBlendAlpha, &v.destinationBlendAlpha, &v.blendOp, &v.blendOpAlpha, &v.colorMask,
                             &v.stencilReadMask, &v.stencilWriteMask, &v.stencilReference, &v.fogStart, &v.fogEnd,
                             &v.fogDensity})
        *number = FloatVal::Literal(0.0f);
    for (StencilOps* ops : {&v.stencil, &v.stencilFront, &v.stencilBack})
        *ops = StencilOps{FloatVal::Literal(0.0f), FloatVal::Literal(0.0f), FloatVal::Literal(0.0f), FloatVal::Literal(0.0f)};
    for (VectorVal* vector : {&v.color, &v.diffuse, &v.ambient, &v.specular, &v.emission, &v.fogColor})
        *vector = VectorVal::Literal(0.0f, 0.0f, 0.0f, 0.0f);
    v.channels.Clear();
}

void ParserState::SetDefaults()
{
    // Everything not set here is a literal 0, off or none, as a new state has it.
    *this = ParserState();
    ParserRenderState& v = values;
    v.depthTest = FloatVal::Literal(4.0f);
    v.depthWrite = FloatVal::Literal(1.0f);
    v.cull = FloatVal::Literal(2.0f);
    v.sourceBlend = FloatVal::Literal(1.0f);
    v.sourceBlendAlpha = FloatVal::Literal(1.0f);
    v.colorMask = FloatVal::Literal(15.0f);
    // The w of these vectors goes from 0 to 1; fogColor is left out because it becomes a reference
    // below.
    for (VectorVal* vector : {&v.color, &v.diffuse, &v.ambient, &v.specular, &v.emission})
        vector->w = FloatVal::Literal(1.0f);
    for (StencilOps* ops : {&v.stencil, &v.stencilFront, &v.stencilBack})
        ops->compare = FloatVal::Literal(8.0f);
    v.stencilReadMask = FloatVal::Literal(255.0f);
    v.stencilWriteMask = FloatVal::Literal(255.0f);
    // Without a Fog block a pass takes the engine's global fog values.
    v.fogStart = FloatVal::Reference(PropertyID("vorna_FogStart"));
    v.fogEnd = FloatVal::Reference(PropertyID("vorna_FogEnd"));
    v.fogDensity = FloatVal::Reference(PropertyID("vorna_FogDensity"));
    v.fogColor = VectorVal::Reference(PropertyID("vorna_FogColor"));
    v.fogMode = -1;
    v.gpuProgramID = -1;
}

ParserProperty::ParserProperty(std::string name, std::string description, ParserPropertyType type,
                               const std::vector<std::string>& attributeTexts)
    : name(std::move(name)), description(std::move(description)), type(type)
{
    // The two known names set flags and are not kept as text; the others stay in attributes in
    // their given order. The whole text must match apart from case, so "hideininspector" sets the
    // flag while "HideInInspector()" is stored.
    for (const std::string& attribute : attributeTexts)
    {
        if (StrICmp(attribute.c_str(), "HideInInspector") == 0)
            flags |= kParserPropertyHideInInspector;
        else if (StrICmp(attribute.c_str(), "PerRendererData") == 0)
            flags |= kParserPropertyPerRendererData;
        else
            attributes.push_back(attribute);
    }
}

namespace
{
void AddProperty(ParserPropertyList& list, std::string& name, std::string& description, ParserPropertyType type,
                 const std::vector<std::string>& attributes, float x, float y = 0.0f, float z = 0.0f, float w = 0.0f)
{
    // The strings are references to the caller's by-value parameters, so moving empties only those
    // copies. The defaults pointer below leads into the element just added and must not be kept
    // past the list's next growth.
    list.emplace_back(std::move(name), std::move(description), type, attributes);
    float* defaults = list.back().defaults;
    defaults[0] = x;
    defaults[1] = y;
    defaults[2] = z;
    defaults[3] = w;
}
}  // namespace

void AddColorProperty(ParserPropertyList& list, std::string name, std::string description,
                      const std::vector<std::string>& attributes, const VectorVal& value)
{
    // Only the plain numbers are copied; a property reference in value is not carried over, since
    // defaults holds floats alone.
    AddProperty(list, name, description, kParserPropertyColor, attributes, value.x.value, value.y.value, value.z.value, value.w.value);
}

void AddVectorProperty(ParserPropertyList& list, std::string name, std::string description,
                       const std::vector<std::string>& attributes, const VectorVal& value)
{
    AddProperty(list, name, description, kParserPropertyVector, attributes, value.x.value, value.y.value, value.z.value, value.w.value);
}

void AddFloatProperty(ParserPropertyList& list, std::string name, std::string description,
                      const std::vector<std::string>& attributes, float value)
{
    AddProperty(list, name, description, kParserPropertyFloat, attributes, value);
}

void AddRangeProperty(ParserPropertyList& list, std::string name, std::string description,
                      const std::vector<std::string>& attributes, float value, float minimum, float maximum)
{
    // A range is packed into defaults as value, minimum, maximum, 0: a default of 0.5 between 0
    // and 1 is stored as 0.5, 0, 1, 0.
    AddProperty(list, name, description, kParserPropertyRange, attributes, value, minimum, maximum);
}

void AddTextureProperty(ParserPropertyList& list, std::string name, std::string description,
                        const std::vector<std::string>& attributes, const ParserTexEnv& texture)
{
    AddProperty(list, name, description, kParserPropertyTexture, attributes, 0.0f);
    list.back().texture = texture;
}

ParserSubProgram::ParserSubProgram()
{
    channels.Clear();
    valueParams.reserve(8);
    matrixParams.reserve(4);
    textureParams.reserve(4);
}

void ParserSubProgram::SetKeywords(const std::vector<std::string>& keywords)
{
    keywordMask = ShaderKeywordSet::FromNames(keywords).GetMask();
}

void ParserSubProgram::AddValueParam(ParserParamType type, int32_t index, int32_t components, const std::string& name)
{
    // Parameters added before the first AddConstantBuffer go to the program's own list, later ones
    // to the newest buffer. Adding value A, buffer B, then value C puts A in the program and C in
    // B, so a buffer must be added before its parameters.
    auto& list = constantBuffers.empty() ? valueParams : constantBuffers.back().valueParams;
    list.push_back(ParserValueParam{name, type, index, components});
}

void ParserSubProgram::AddMatrixParam(ParserParamType type, int32_t index, const std::string& name, int32_t rows)
{
    auto& list = constantBuffers.empty() ? matrixParams : constantBuffers.back().matrixParams;
    list.push_back(ParserValueParam{name, type, index, rows});
}

void ParserSubProgram::AddTextureParam(int32_t index, const std::string& name, int32_t dimension, int32_t sampler)
{
    // Texture parameters stay with the program even after a constant buffer was added. The record
    // takes sampler before dimension, the reverse of this function's arguments.
    textureParams.push_back(ParserTextureParam{name, index, sampler, dimension});
}

void ParserSubProgram::AddConstantBuffer(const std::string& name, int32_t size)
{
    constantBuffers.push_back(ParserConstantBuffer{name, {}, {}, size});
}

void ParserSubProgram::AddConstantBufferBinding(const std::string& name, int32_t index)
{
    constantBufferBindings.push_back(ParserBufferParam{name, index});
}

void ParserSubProgram::AddBufferParam(int32_t index, const std::string& name)
{
    bufferParams.push_back(ParserBufferParam{name, index});
}

// The state is copied at this moment, so it must be complete: render values changed in it
// afterwards do not reach the pass.
ParserPass::ParserPass(const ParserState& state)
    : ParserBasePass(kParserPassNormal), name(state.name), values(state.values), tags(state.tags), lod(state.lod)
{
}
}  // namespace Prismel
