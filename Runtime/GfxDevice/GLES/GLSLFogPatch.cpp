#include "Runtime/GfxDevice/GLES/GLSLFogPatch.h"

#include <cstdlib>
#include <cstring>

namespace
{

// Texts inserted by the patch, indexed by [variant][in/out form].
const char* const kVertexDeclarations[2][2] = {
    // light variant
    {"uniform highp vec4 _vorna_FogParams;\nvarying lowp float _vorna_FogVar;\n",
     "uniform highp vec4 _vorna_FogParams;\nout lowp float _vorna_FogVar;\n"},
    // full variant
    {"uniform highp vec4 _vorna_FogParams;\nuniform lowp vec4 _vorna_FogColor;\n"
     "varying lowp vec4 _vorna_FogColorPreMul;\nvarying lowp vec4 _vorna_FogVar;\n",
     "uniform highp vec4 _vorna_FogParams;\nuniform lowp vec4 _vorna_FogColor;\n"
     "out lowp vec4 _vorna_FogColorPreMul;\nout lowp vec4 _vorna_FogVar;\n"},
};

const char* const kFragmentDeclarations[2][2] = {
    {"uniform lowp vec4 _vorna_FogColor;\nvarying lowp float _vorna_FogVar;\n",
     "uniform lowp vec4 _vorna_FogColor;\nin lowp float _vorna_FogVar;\n"},
    {"varying lowp vec4 _vorna_FogColorPreMul;\nvarying lowp vec4 _vorna_FogVar;\n",
     "in lowp vec4 _vorna_FogColorPreMul;\nin lowp vec4 _vorna_FogVar;\n"},
};

// Per-vertex fog formula, indexed by [variant][fog mode - 1]. The depth is gl_Position.z.
const char* const kVertexFogCode[2][3] = {
    {"  _vorna_FogVar = clamp (_vorna_FogParams.z * gl_Position.z + _vorna_FogParams.w, 0.0, 1.0);\n",
     "  float _patchFog = _vorna_FogParams.y * gl_Position.z;\n"
     "  _vorna_FogVar = clamp (exp2(-_patchFog), 0.0, 1.0);\n",
     "  float _patchFog = _vorna_FogParams.x * gl_Position.z;\n"
     "  _patchFog = _patchFog * _patchFog;\n"
     "  _vorna_FogVar = clamp (exp2(-_patchFog), 0.0, 1.0);\n"},
    {"  _vorna_FogVar = vec4(clamp (_vorna_FogParams.z * gl_Position.z + _vorna_FogParams.w, 0.0, 1.0));"
     " _vorna_FogVar.a = 1.0;\n"
     "  _vorna_FogColorPreMul = _vorna_FogColor * (vec4(1.0)-_vorna_FogVar);\n",
     "  float _patchFog = _vorna_FogParams.y * gl_Position.z;\n"
     "  _vorna_FogVar = vec4(clamp (exp2(-_patchFog), 0.0, 1.0)); _vorna_FogVar.a = 1.0;\n"
     "  _vorna_FogColorPreMul = _vorna_FogColor * (vec4(1.0)-_vorna_FogVar);\n",
     "  float _patchFog = _vorna_FogParams.x * gl_Position.z;\n"
     "  _patchFog = _patchFog * _patchFog;\n"
     "  _vorna_FogVar = vec4(clamp (exp2(-_patchFog), 0.0, 1.0)); _vorna_FogVar.a = 1.0;\n"
     "  _vorna_FogColorPreMul = _vorna_FogColor * (vec4(1.0)-_vorna_FogVar);\n"},
};

// Fragment outputs in the order they are searched; the first one present is the one replaced.
const char* const kFragmentOutputs[] = {"gl_FragData[0]", "gl_FragColor", "_glesFragData[0]", "_glesFragColor"};

const char kPatchedColorDeclaration[] = "\nlowp vec4 _patchFragColor;\n";
const char kPatchedColorName[] = "_patchFragColor";

// The first version whose varyings are declared with in/out.
const int kFirstInOutVersion = 150;

bool IsGLSLSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

size_t SkipSpace(const std::string& text, size_t pos)
{
    while (pos < text.size() && IsGLSLSpace(text[pos]))
        ++pos;
    return pos;
}

// The number of a leading "#version" line, 0 when there is none.
int ReadGLSLVersion(const std::string& source)
{
    size_t pos = SkipSpace(source, 0);
    if (pos < source.size() && source[pos] == '#')
        pos = SkipSpace(source, pos + 1);
    if (source.compare(pos, 7, "version") != 0)
        return 0;
    pos = SkipSpace(source, pos + 7);
    const long version = std::strtol(source.c_str() + pos, nullptr, 10);
    return version > 0x7fffffff ? 0x7fffffff : version < 0 ? 0 : static_cast<int>(version);
}

// Declarations go after the leading whitespace and preprocessor lines (#version must stay first).
size_t FindDeclarationInsertPoint(const std::string& source)
{
    size_t pos = SkipSpace(source, 0);
    while (pos < source.size() && source[pos] == '#')
    {
        while (pos < source.size() && source[pos] != '\n' && source[pos] != '\r')
            ++pos;
        pos = SkipSpace(source, pos);
    }
    return pos;
}

// The start of the line after the statement that assigns gl_Position, or npos when there is no such
// statement or nothing follows it.
size_t FindVertexFogInsertPoint(const std::string& source)
{
    size_t pos = source.find("gl_Position");
    if (pos == std::string::npos)
        return std::string::npos;
    pos = source.find(';', pos);
    if (pos == std::string::npos)
        return std::string::npos;
    ++pos;
    while (pos < source.size() && (source[pos] == '\n' || source[pos] == '\r'))
        ++pos;
    return pos < source.size() ? pos : std::string::npos;
}

bool PatchFragmentOutput(std::string& source, bool fullVariant)
{
    const char* output = nullptr;
    for (const char* candidate : kFragmentOutputs)
    {
        if (source.find(candidate) != std::string::npos)
        {
            output = candidate;
            break;
        }
    }
    if (output == nullptr)
        return false;

    const size_t mainPos = source.find("main");
    if (mainPos == std::string::npos)
        return false;
    const size_t bodyOpen = source.find('{', mainPos);
    if (bodyOpen == std::string::npos)
        return false;

    // Inside main the output is written through a temporary, which the closing statement blends with
    // the fog and stores in the real output.
    size_t pos = bodyOpen + 1;
    source.insert(pos, kPatchedColorDeclaration);
    const size_t bodyStart = pos;
    const size_t outputLength = std::strlen(output);
    const size_t patchedLength = sizeof(kPatchedColorName) - 1;
    while ((pos = source.find(output, pos)) != std::string::npos)
    {
        source.replace(pos, outputLength, kPatchedColorName);
        pos += patchedLength;
    }

    // The blend goes one character before the last brace, normally ahead of the line break before it;
    // a last brace that does not close main's body (or stands first) leaves no place for it.
    const size_t bodyClose = source.rfind('}');
    if (bodyClose == std::string::npos || bodyClose <= bodyStart)
        return false;
    std::string closing = fullVariant
        ? std::string("\n  ") + output + " = _patchFragColor * _vorna_FogVar + _vorna_FogColorPreMul;\n"
        : std::string("\n  _patchFragColor.rgb = mix (_vorna_FogColor.rgb, _patchFragColor.rgb, _vorna_FogVar); ") +
              output + " = _patchFragColor;\n";
    source.insert(bodyClose - 1, closing);
    return true;
}

} // namespace

bool PatchShaderFog(std::string& vertexSource, std::string& fragmentSource, int fogMode, bool fullVariant)
{
    const int variant = fullVariant ? 1 : 0;
    const int version = ReadGLSLVersion(fullVariant ? vertexSource : fragmentSource);
    const int inOut = version >= kFirstInOutVersion ? 1 : 0;

    const size_t vertexDeclarationPoint = FindDeclarationInsertPoint(vertexSource);
    const size_t fragmentDeclarationPoint = FindDeclarationInsertPoint(fragmentSource);
    vertexSource.insert(vertexDeclarationPoint, kVertexDeclarations[variant][inOut]);
    fragmentSource.insert(fragmentDeclarationPoint, kFragmentDeclarations[variant][inOut]);

    const size_t fogCodePoint = FindVertexFogInsertPoint(vertexSource);
    if (fogCodePoint == std::string::npos)
        return false;
    if (fogMode >= kGLSLFogLinear && fogMode <= kGLSLFogExp2)
        vertexSource.insert(fogCodePoint, kVertexFogCode[variant][fogMode - 1]);

    return PatchFragmentOutput(fragmentSource, fullVariant);
}

bool CanAddFogVaryings(const std::string& vertexSource, int maxVaryingVectors)
{
    int varyings = 0;
    for (size_t pos = vertexSource.find("varying "); pos != std::string::npos;
         pos = vertexSource.find("varying ", pos + 7))
        ++varyings;
    return 2 + varyings <= maxVaryingVectors;
}

bool IsUniformArray(const char* name, int length, int arraySize, bool& endsWithIndex)
{
    endsWithIndex = length >= 4 && std::strncmp(name + length - 3, "[0]", 3) == 0;
    return endsWithIndex || arraySize > 1;
}
