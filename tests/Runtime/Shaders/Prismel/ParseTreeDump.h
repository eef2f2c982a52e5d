/*
 * Turns a parsed shader into indented text, so that a test can compare a whole tree with one
 * expected string. Dump on a ParserShader walks the subshaders and hands each pass to DumpPass,
 * which adds tags, changed state, texture stages and programs through the smaller helpers. State
 * is compared with a ParserState freshly set to its defaults, so if a default itself changes, an
 * untouched value still stays out of the text. Expected strings spell out spacing and order, so a
 * change of format here breaks them.
 */
#pragma once

// A readable dump of a parse tree for golden comparisons: each pass lists only the render-state
// values that differ from the root scope's, so a dump shows what the text changed.

#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Prismel/PrismelParse.h"
#include "Runtime/Shaders/Prismel/PrismelParseTree.h"

#include <cstdio>
#include <string>

namespace prismel_test
{
using namespace Prismel;

// With %g a float keeps six significant digits and loses trailing zeros: 1.0f prints as 1 and
// 0.078125f in full. Two floats that differ only beyond the sixth digit print alike, though
// operator== below still tells them apart.
inline std::string Number(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

// The brackets keep a property reference apart from a literal, as in [_Cutoff] against 0.5.
inline std::string Property(int32_t id)
{
    return "[" + std::string(FastPropertyName::FromId(id).GetName()) + "]";
}

// A property id of -1 marks a literal. With any other id the name is printed and the stored number
// is left out.
inline std::string Dump(const FloatVal& value)
{
    return value.property != -1 ? Property(value.property) : Number(value.value);
}

// One property can stand for the whole vector, and then the components are not printed. Otherwise
// each component goes through the FloatVal overload, so literals and property names can mix within
// one vector.
inline std::string Dump(const VectorVal& vector)
{
    if (vector.vectorProperty != -1)
        return Property(vector.vectorProperty);
    return "(" + Dump(vector.x) + "," + Dump(vector.y) + "," + Dump(vector.z) + "," + Dump(vector.w) + ")";
}

// Compares the number and the property id exactly, so a literal differs from a property reference
// even when their numbers agree.
inline bool operator==(const FloatVal& a, const FloatVal& b)
{
    return a.value == b.value && a.property == b.property;
}

inline bool operator==(const VectorVal& a, const VectorVal& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w && a.vectorProperty == b.vectorProperty;
}

// Each tag brings its own leading space, so an empty map adds nothing to the line it is appended
// to. Both halves of a pair are tag ids and are turned back into names here.
inline std::string DumpTags(const TagMap& tags)
{
    std::string text;
    for (const auto& tag : tags)
        text += std::string(" ") + GetShaderTagName(tag.first) + "=" + GetShaderTagName(tag.second);
    return text;
}

// Returns the differences as " name=value" pieces in a fixed order, whatever order the shader text
// used. With no difference the result is empty, and DumpPass then prints a line of five spaces.
inline std::string DumpChanges(const ParserRenderState& v)
{
    // The root values come from SetDefaults rather than from numbers written here, so the
    // comparison follows the parser's own starting state.
    ParserState rootState;
    rootState.SetDefaults();
    const ParserRenderState& root = rootState.values;
    std::string text;
    // The three lambdas append to the same text, so the order of the calls below is the order of
    // the output.
    const auto number = [&](const char* name, const FloatVal& value, const FloatVal& rootValue) {
        if (!(value == rootValue))
            text += std::string(" ") + name + "=" + Dump(value);
    };
    const auto vector = [&](const char* name, const VectorVal& value, const VectorVal& rootValue) {
        if (!(value == rootValue))
            text += std::string(" ") + name + "=" + Dump(value);
    };
    const auto integer = [&](const char* name, int32_t value, int32_t rootValue) {
        if (value != rootValue)
            text += std::string(" ") + name + "=" + std::to_string(value);
    };
    number("ztest", v.depthTest, root.depthTest);
    number("zwrite", v.depthWrite, root.depthWrite);
    number("alphatest", v.alphaTest, root.alphaTest);
    number("alpharef", v.alphaTestReference, root.alphaTestReference);
    number("shininess", v.shininess, root.shininess);
    number("cull", v.cull, root.cull);
    number("offsetfactor", v.offsetFactor, root.offsetFactor);
    number("offsetunits", v.offsetUnits, root.offsetUnits);
    integer("lighting", v.lighting, root.lighting);
    number("alphatomask", v.alphaToMask, root.alphaToMask);
    number("src", v.sourceBlend, root.sourceBlend);
    number("dst", v.destinationBlend, root.destinationBlend);
    number("srcalpha", v.sourceBlendAlpha, root.sourceBlendAlpha);
    number("dstalpha", v.destinationBlendAlpha, root.destinationBlendAlpha);
    number("blendop", v.blendOp, root.blendOp);
    number("blendopalpha", v.blendOpAlpha, root.blendOpAlpha);
    number("colormask", v.colorMask, root.colorMask);
    vector("color", v.color, root.color);
    vector("diffuse", v.diffuse, root.diffuse);
    vector("ambient", v.ambient, root.ambient);
    vector("specular", v.specular, root.specular);
    vector("emission", v.emission, root.emission);
    integer("separatespecular", v.separateSpecular, root.separateSpecular);
    // The three arrays run in parallel: one index picks the face, its root counterpart and its
    // printed prefix.
    const StencilOps* faces[] = {&v.stencil, &v.stencilFront, &v.stencilBack};
    const StencilOps* rootFaces[] = {&root.stencil, &root.stencilFront, &root.stencilBack};
    const char* faceNames[] = {"stencil", "stencilfront", "stencilback"};
    for (int face = 0; face < 3; ++face)
    {
        const std::string prefix = faceNames[face];
        // The joined string is a temporary that lives until the call returns, so passing its
        // c_str() is valid as long as the lambda does not keep the pointer.
        number((prefix + ".pass").c_str(), faces[face]->pass, rootFaces[face]->pass);
        number((prefix + ".fail").c_str(), faces[face]->fail, rootFaces[face]->fail);
        number((prefix + ".zfail").c_str(), faces[face]->zFail, rootFaces[face]->zFail);
        number((prefix + ".comp").c_str(), faces[face]->compare, rootFaces[face]->compare);
    }
    number("readmask", v.stencilReadMask, root.stencilReadMask);
    number("writemask", v.stencilWriteMask, root.stencilWriteMask);
    number("ref", v.stencilReference, root.stencilReference);
    number("fogstart", v.fogStart, root.fogStart);
    number("fogend", v.fogEnd, root.fogEnd);
    number("fogdensity", v.fogDensity, root.fogDensity);
    vector("fogcolor", v.fogColor, root.fogColor);
    integer("fogmode", v.fogMode, root.fogMode);
    integer("gpuprogram", v.gpuProgramID, root.gpuProgramID);
    integer("colormaterial", v.colorMaterial, root.colorMaterial);
    // Bindings are tested against -1, which marks a target without a source, and not against the
    // root. Target 0 is not listed.
    for (int target = 1; target < kVertexCompCount; ++target)
    {
        if (v.channels.sourceForTarget[target] != -1)
            text += " bind" + std::to_string(target) + "=" + std::to_string(v.channels.sourceForTarget[target]);
    }
    return text;
}

// Eight digits with leading zeros keep the combiner words aligned: 0x1010000 prints as 01010000.
// The buffer has room for the eight digits and the terminator.
inline std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%08x", value);
    return text;
}

// Groups the parameters by sort, so the dump keeps their order within a list but not how different
// sorts were interleaved in the shader text.
inline std::string DumpSubProgram(const ParserSubProgram& program)
{
    std::string text = "      subprogram \"" + program.text + "\"";
    // The mask is printed in decimal: 8193 is 8192 + 1, two keyword bits.
    if (program.keywordMask != 0)
        text += " keywords=" + std::to_string(program.keywordMask);
    for (int target = 1; target < kVertexCompCount; ++target)
    {
        if (program.channels.sourceForTarget[target] != -1)
            text += " bind" + std::to_string(target) + "=" + std::to_string(program.channels.sourceForTarget[target]);
    }
    text += "\n";
    // The indent is a parameter because the same lines appear directly under a subprogram and one
    // step deeper under a constant buffer.
    const auto params = [&](const char* kind, const std::vector<ParserValueParam>& list, const char* indent) {
        for (const ParserValueParam& param : list)
            text += std::string(indent) + kind + " " + param.name + " type=" + std::to_string(param.type) +
                    " index=" + std::to_string(param.index) + " size=" + std::to_string(param.size) + "\n";
    };
    params("value", program.valueParams, "        ");
    params("matrix", program.matrixParams, "        ");
    for (const ParserTextureParam& param : program.textureParams)
        text += "        texture " + param.name + " index=" + std::to_string(param.index) + " sampler=" +
                std::to_string(param.samplerIndex) + " dim=" + std::to_string(param.dimension) + "\n";
    for (const ParserBufferParam& param : program.bufferParams)
        text += "        buffer " + param.name + " index=" + std::to_string(param.index) + "\n";
    for (const ParserConstantBuffer& buffer : program.constantBuffers)
    {
        text += "        cbuffer " + buffer.name + " size=" + std::to_string(buffer.size) + "\n";
        params("value", buffer.valueParams, "          ");
        params("matrix", buffer.matrixParams, "          ");
    }
    for (const ParserBufferParam& binding : program.constantBufferBindings)
        text += "        bindcb " + binding.name + " index=" + std::to_string(binding.index) + "\n";
    return text;
}

// The kind decides which derived type the cast may name, so it must be tested before any cast. A
// kind that is neither use nor grab is taken to be a ParserPass.
inline std::string DumpPass(const ParserBasePass& base)
{
    if (base.kind == kParserPassUse)
        return "    usepass \"" + static_cast<const ParserUsePass&>(base).passName + "\"\n";
    if (base.kind == kParserPassGrab)
    {
        const ParserGrabPass& grab = static_cast<const ParserGrabPass&>(base);
        return "    grabpass name=\"" + grab.name + "\" texture=\"" + grab.textureName + "\"" + DumpTags(grab.tags) + "\n";
    }
    const ParserPass& pass = static_cast<const ParserPass&>(base);
    std::string text = "    pass name=\"" + pass.name + "\" lod=" + std::to_string(pass.lod) + DumpTags(pass.tags) + "\n";
    text += "     " + DumpChanges(pass.values) + "\n";
    for (const TextureStage& stage : pass.stages)
    {
        text += "      stage " + Property(stage.textureProperty) + " color=" + Hex(stage.colorCombiner) +
                " alpha=" + Hex(stage.alphaCombiner);
        // As with FloatVal, -1 means that no property was named, and it must not reach Property as
        // an id.
        if (stage.matrixProperty != -1)
            text += " matrix=" + Property(stage.matrixProperty);
        if (stage.hasConstantColor)
            text += " constant=" + Dump(stage.constantColor);
        text += "\n";
    }
    // Programs are held in one slot per kind, and the slot number is what gets printed. A slot
    // without programs is null and has to be skipped before it is dereferenced.
    for (int kind = 0; kind < kProgramKindCount; ++kind)
    {
        if (pass.programs[kind] == nullptr)
            continue;
        text += "      program " + std::to_string(kind) + "\n";
        for (const auto& program : *pass.programs[kind])
            text += DumpSubProgram(*program);
    }
    return text;
}

// Optional parts such as the fallback, the editor and the dependencies are left out when they are
// absent, so a minimal shader gives a short dump.
inline std::string Dump(const ParserShader& shader)
{
    std::string text = "shader \"" + shader.name + "\"";
    if (!shader.fallback.empty())
        text += " fallback=\"" + shader.fallback + "\"";
    // Tested apart from the fallback name, so a fallback switched off reads differently from one
    // that was never given, which prints nothing.
    if (shader.fallbackOff)
        text += " fallback=off";
    if (!shader.customEditor.empty())
        text += " editor=\"" + shader.customEditor + "\"";
    text += "\n";
    for (const auto& dependency : shader.dependencies)
        text += "  dependency \"" + dependency.first + "\"=\"" + dependency.second + "\"\n";
    for (const ParserProperty& property : shader.properties)
    {
        text += "  property " + property.name + " \"" + property.description + "\" type=" +
                std::to_string(property.type) + " flags=" + std::to_string(property.flags) + " defaults=" +
                Number(property.defaults[0]) + "," + Number(property.defaults[1]) + "," +
                Number(property.defaults[2]) + "," + Number(property.defaults[3]);
        for (const std::string& attribute : property.attributes)
            text += " [" + attribute + "]";
        // Only texture properties print these fields; the four defaults above are printed for the
        // other types and for textures alike.
        if (property.type == kParserPropertyTexture)
            text += " texture=\"" + property.texture.defaultTextureName + "\" dim=" +
                    std::to_string(property.texture.dimension) + " texgen=" + std::to_string(property.texture.texGenMode) +
                    " matrix=\"" + property.texture.texGenMatrixName + "\"";
        text += "\n";
    }
    for (const auto& subShader : shader.subShaders)
    {
        text += "  subshader lod=" + std::to_string(subShader->lod) + DumpTags(subShader->tags) + "\n";
        for (const auto& pass : subShader->passes)
            text += DumpPass(*pass);
    }
    return text;
}
}  // namespace prismel_test
