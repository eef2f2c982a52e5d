/*
 * Imitates the fixed-function pipeline with generated GLSL. BuildFixedFunctionKeyGLES reduces the
 * render state to a key, FindOrCreate looks the key up and, when it is new, has the vertex and
 * fragment text generated, compiled and linked into an FFProgramGLES, and Apply then makes that
 * program current and uploads its uniforms. The two generators must agree on the names and types
 * of what passes between the shaders. Whatever a generator reads from the key must also take part
 * in the matching key order, or different states would share one shader.
 */
#include "Runtime/GfxDevice/GLES/FixedFunctionGLES.h"
#include "Runtime/GfxDevice/GLES/ContextStateGLES.h"

#include "Runtime/Core/GfxKernels/CombinerDescriptor.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/GfxDevice/GLES/GraphicsCapsGLES.h"
#include "Runtime/Graphics/Device/GfxDevice.h"

#include <GLES2/gl2.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <tuple>

// Returns the unit to its starting values. A texGen of -1 stands for no mode set;
// BuildFixedFunctionKeyGLES turns it into 0, so such a unit and one given mode 0 lead to the same
// shader.
void TextureUnitCacheGLES::Reset()
{
    matrix.SetIdentity();
    std::fill(std::begin(envColor), std::end(envColor), -1.0f);
    bias = 1000000.0f;
    glTexture = 0xFFFFFFFFu;
    colorCombine = -1;
    alphaCombine = -1;
    dimension = 0;
    texGen = -1;
    identityMatrix = true;
    projected = false;
    texGenFromPosition = false;
    texGenFromNormal = false;
}

// The two flags are derived from the mode, so a mode has to be set through here to keep them in
// step: modes 2 and 3 start from the position, modes 1, 4 and 5 from the normal.
void TextureUnitCacheGLES::SetTexGen(int mode)
{
    texGen = mode;
    texGenFromPosition = mode == 2 || mode == 3;
    texGenFromNormal = mode == 1 || mode == 4 || mode == 5;
}

void BuildFixedFunctionKeyGLES(const FixedFunctionStateGLES& state, FixedFunctionKeyGLES& key)
{
    // Filling with 0xFF gives unused parts a fixed value, so equal states build equal keys. Fields
    // that gather bits or must start from 0 are cleared afterwards.
    std::memset(&key, 0xFF, sizeof(key));
    std::fill(std::begin(key.texGenModes), std::end(key.texGenModes), 0);
    key.texMatrixFlags = 0;
    key.cubeUnits = 0;
    key.flags = 0;
    key.lightCount = 0;
    if (state.lightingOn)
    {
        key.flags |= FixedFunctionKeyGLES::kLighting;
        // The types hold a nibble for each of at most eight lights.
        const int count = std::clamp(state.lightCount, 0, 8);
        key.lightCount = uint8_t(count);
        bool allDirectional = true;
        for (int light = 0; light < count; ++light)
        {
            const uint32_t type = uint32_t(state.lightTypes[light]) & 0xF;
            // Replaces one nibble per light and leaves the rest at 0xF: two lights of types 1 and
            // 0 give 0xFFFFFF01. The key orders compare the whole word, so the unused nibbles must
            // not vary.
            key.lightTypes = (key.lightTypes & ~(0xFu << (4 * light))) | (type << (4 * light));
            allDirectional = allDirectional && type == 1;
        }
        // With no lights this stays true and the flag is set, which changes nothing because the
        // vertex generator also asks for a light count above 0.
        if (allDirectional)
            key.flags |= FixedFunctionKeyGLES::kAllDirectional;
        if (state.specularOn)
            key.flags |= FixedFunctionKeyGLES::kSpecular;
        // A mode other than 0, 1 or 2 is reported and sets neither flag, so the shader takes its
        // colours from the material uniforms.
        if (state.colorMaterialMode == 1)
            key.flags |= FixedFunctionKeyGLES::kColorMaterialEmission;
        else if (state.colorMaterialMode == 2)
            key.flags |= FixedFunctionKeyGLES::kColorMaterialAmbientDiffuse;
        else if (state.colorMaterialMode != 0)
            ReportError("Unsupported color material mode", __LINE__);
    }
    if (!state.vertexColorsAvailable)
        key.flags |= FixedFunctionKeyGLES::kNoVertexColor;
    // The per-unit arrays hold eight units, so a larger stage count is cut to 8 and a negative one
    // to 0.
    const int units = std::clamp(state.stageCount, 0, 8);
    key.unitCount = uint8_t(units);
    for (int unit = 0; unit < units; ++unit)
    {
        const TextureUnitCacheGLES& cache = state.units[unit];
        if (cache.dimension == kTexDimCube)
            key.cubeUnits |= uint8_t(1u << unit);
        key.colorCombiners[unit] = uint32_t(cache.colorCombine);
        key.alphaCombiners[unit] = uint32_t(cache.alphaCombine);
        key.texGenModes[unit] = cache.texGen < 0 ? 0 : cache.texGen;
        // Each unit has two bits: the low one says that its matrix is used, the high one that the
        // result is divided by w. Unit 1 with both gives 4 + 8 = 12. Texgen modes 1 and 2 read the
        // matrix in the shader without testing the low bit, so a mode above 0 must set it even for
        // an identity matrix, or the name would be undeclared.
        if (cache.texGen > 0 || !cache.identityMatrix)
            key.texMatrixFlags |= 1u << (2 * unit);
        if (cache.projected)
            key.texMatrixFlags |= 2u << (2 * unit);
    }
    key.fogMode = int8_t(std::clamp(state.fogMode, 0, 3));
    int alphaFunc = state.alphaFunc;
    // These cases need no test in the shader. Folding them into 0 leaves out the discard code and
    // the reference uniform, and lets such states share a fragment shader.
    if (gGraphicsCapsGLES.hasNativeAlphaTest || alphaFunc == 0 || alphaFunc == 8 || alphaFunc < 0)
        alphaFunc = 0;
    key.alphaFunc = int8_t(alphaFunc);
    if (state.primitiveType == kPrimitivePoints)
        key.flags |= FixedFunctionKeyGLES::kPoints;
}

namespace
{
std::string Num(int value) { return std::to_string(value); }

const char* TexMatrixName(int unit)
{
    static const char* const kNames[] = {"glstate_matrix_texture0", "glstate_matrix_texture1", "glstate_matrix_texture2",
                                         "glstate_matrix_texture3", "glstate_matrix_texture4", "glstate_matrix_texture5",
                                         "glstate_matrix_texture6", "glstate_matrix_texture7"};
    return kNames[unit];
}

bool IsCube(const FixedFunctionKeyGLES& key, int unit) { return (key.cubeUnits >> unit) & 1; }
bool HasTexMatrix(const FixedFunctionKeyGLES& key, int unit) { return (key.texMatrixFlags >> (2 * unit)) & 1; }

// Builds one operand as GLSL text. Modifiers 1 and 3 take the alpha, 2 and 3 subtract from one
// first, and the target sets the width: 0 four components, 1 the colour, 2 the alpha alone. Target
// 1, modifier 3 and source 1 give "(vec4(1.0) - texture).aaa".
std::string WriteCombinerOperandGLSL(int unit, int target, int modifier, int source)
{
    std::string out = "(";
    if (modifier == 2 || modifier == 3)
        out += "vec4(1.0) - ";
    switch (source)
    {
        case 0: out += "prev"; break;
        case 1: out += "texture"; break;
        case 2: out += "_glesTextureEnvColor" + Num(unit); break;
        case 3: out += "v_color"; break;
        default:
            PrintConsole("Error: Unsupported combiner source %d\n", source);
            // A constant stands in for the unknown source, so the shader text stays valid.
            out += "vec4(1.0)";
            break;
    }
    out += ")";
    if (modifier <= 3)
    {
        const bool alpha = modifier == 1 || modifier == 3;
        if (target == 0)
            out += alpha ? ".aaaa" : ".rgba";
        else if (target == 1)
            out += alpha ? ".aaa" : ".rgb";
        else
            out += ".a";
    }
    return out;
}

// Appends one assignment for the unit, to the whole colour (target 0), its rgb (1) or its alpha
// (2). Multiplying texture by prev at target 0 with a scale of 2 gives "color = (texture).rgba *
// (prev).rgba * float(2.0);".
void WriteCombinerGLSL(std::string& out, int unit, uint32_t word, int target)
{
    static const char* const kSuffix[] = {"", ".rgb", ".a"};
    static const char* const kType[] = {"vec4", "vec3", "float"};
    UnpackedCombiner combiner = UnpackCombinerDescriptor(word, true);
    if (combiner.operation == kCombinerUnsupportedThreeArgument)
    {
        ReportError("Combiner function not supported by OpenGLES, defaulting to LERP!", __LINE__);
        combiner.operation = kCombinerLerp;
    }
    // This form of dot product writes all four components at once. The colour pass is therefore
    // widened to target 0 and the alpha pass adds nothing, since it would overwrite the result.
    // The type name is looked up further down because the target can change here.
    if ((word & 0x8000u) == 0 && (combiner.operation == kCombinerDot3 || combiner.operation == kCombinerDot3RGBA))
    {
        if (target == 2)
            return;
        target = 0;
    }
    // The width is passed separately from the line's target, because some operations need another
    // one: the dot products read rgb and the blend factor is an alpha.
    const auto argument = [&](int index, int t) {
        return WriteCombinerOperandGLSL(unit, t, combiner.operands[index], combiner.sources[index]);
    };
    const auto A = [&](int t) { return argument(0, t); };
    const auto B = [&](int t) { return argument(1, t); };
    const auto C = [&](int t) { return argument(2, t); };
    const std::string type = kType[target];
    out += std::string("        color") + kSuffix[target] + " = ";
    switch (combiner.operation)
    {
        case kCombinerReplace: out += A(target); break;
        case kCombinerMultiply: out += A(target) + " * " + B(target); break;
        // The sum stands in brackets so that a scale appended below multiplies all of it, not just
        // the last term.
        case kCombinerAdd: out += "(" + A(target) + " + " + B(target) + ")"; break;
        case kCombinerAddSigned: out += "(" + A(target) + " + " + B(target) + " - " + type + "(0.5)" + ")"; break;
        case kCombinerSubtract: out += "(" + A(target) + " - " + B(target) + ")"; break;
        // mix(x, y, a) answers y at a = 1, so B comes first: a factor of 1 gives A and a factor of
        // 0 gives B.
        case kCombinerLerp: out += "mix(" + B(target) + ", " + A(target) + ", " + C(2) + ")"; break;
        // Inputs are stored around 0.5, so 0.5 is subtracted and the factor 4 restores the range:
        // two vectors of (1, 0.5, 0.5) give 4 * 0.25 = 1. The alpha comes from A here, while the
        // RGBA form puts the dot product in every component.
        case kCombinerDot3:
            out += type + "(vec3(4.0 * dot(" + A(1) + " - vec3(0.5), " + B(1) + " - vec3(0.5))), " + A(2) + ")";
            break;
        case kCombinerDot3RGBA:
            out += type + "(4.0 * dot(" + A(1) + " - vec3(0.5), " + B(1) + " - vec3(0.5)))";
            break;
        case kCombinerMultiplyAdd: out += "(" + A(target) + " * " + C(target) + " + " + B(target) + ")"; break;
        case kCombinerMultiplySubtract: out += "(" + A(target) + " * " + C(target) + " - " + B(target) + ")"; break;
        default:
        {
            char message[64];
            snprintf(message, sizeof(message), "Error: Unsupported combiner operation %d\n", combiner.operation);
            ReportError(message, __LINE__);
            out += type + "(1.0)";
            break;
        }
    }
    if (combiner.scale != 1)
        out += " * float(" + Num(combiner.scale) + ".0)";
    out += ";\n";
}

template<class Tuple>
bool Less(const Tuple& a, const Tuple& b)
{
    return a < b;
}

// The per-unit part of every order: texgen, colour and alpha combiners of each unit in use.
bool UnitsLess(const FixedFunctionKeyGLES& a, const FixedFunctionKeyGLES& b)
{
    // Callers have already found the unit counts equal, so a's count serves for both. The first
    // unit that differs decides, and units beyond the count are ignored.
    for (int unit = 0; unit < a.unitCount && unit < 8; ++unit)
    {
        const auto left = std::make_tuple(uint32_t(a.texGenModes[unit]), a.colorCombiners[unit], a.alphaCombiners[unit]);
        const auto right = std::make_tuple(uint32_t(b.texGenModes[unit]), b.colorCombiners[unit], b.alphaCombiners[unit]);
        if (left != right)
            return left < right;
    }
    return false;
}
} // namespace

// Writes the declarations first, then the lighting helpers, then main. A version below 300 gets
// the older attribute and varying keywords and no version line. The flags worked out at the top
// decide both what is declared and what main uses, so the two places have to change together.
std::string GenerateFixedFunctionVertexGLSL(const FixedFunctionKeyGLES& key, int version)
{
    const bool es3 = version >= 300;
    const std::string A = es3 ? "in " : "attribute ";
    const std::string V = es3 ? "out " : "varying ";
    const std::string MVP = "glstate_matrix_mvp", MV = "glstate_matrix_modelview0",
                      IT = "glstate_matrix_invtrans_modelview0";
    const bool lighting = key.flags & FixedFunctionKeyGLES::kLighting;
    // The eye-space position is needed by lights that are not directional and by texgen modes 1
    // and 4. Otherwise its matrix is neither declared nor multiplied.
    bool needEye = lighting && key.lightCount > 0 && !(key.flags & FixedFunctionKeyGLES::kAllDirectional);
    bool needSphere = false;
    for (int j = 0; j < key.unitCount; ++j)
    {
        needEye = needEye || key.texGenModes[j] == 1 || key.texGenModes[j] == 4;
        needSphere = needSphere || key.texGenModes[j] == 1;
    }
    const bool ubo = gGraphicsCapsGLES.useUniformBuffers && es3;
    std::string s;
    if (es3)
        s += "#version " + Num(version) + " es\n";
    // Inside a uniform block the members go without the keyword. The blocks have no instance name,
    // so main uses the same matrix names with or without them.
    const std::string P = ubo ? " " : "uniform ";
    if (ubo)
        s += "uniform _ffTransform {\n";
    s += "    " + P + "highp mat4 " + MVP + ";\n";
    if (needEye)
        s += "    " + P + "highp mat4 " + MV + ";\n";
    if (needSphere)
        s += "    " + P + "highp mat4 " + IT + ";\n";
    if (ubo)
        s += "};\n";
    s += A + "highp vec4 _glesVertex;\n";
    s += A + "mediump vec3 _glesNormal;\n";
    // Without a vertex colour stream a uniform takes its place. Main copies either one into
    // vertexColor, so the later code need not know which it was.
    if (key.flags & FixedFunctionKeyGLES::kNoVertexColor)
        s += "uniform lowp vec4 _glesFFColor;\n";
    else
        s += A + "lowp vec4 _glesColor;\n";
    s += V + "lowp vec4 v_color;\n";
    if (key.fogMode > 0)
    {
        s += "uniform highp vec4 _glesFogParams;\n";
        s += "uniform lowp vec4 _glesFogColor;\n";
        s += V + "lowp vec4 _glesFogColorPreMul;\n";
        s += V + "lowp vec4 _glesFogVar;\n";
    }
    bool anyMatrix = false;
    for (int j = 0; j < key.unitCount; ++j)
    {
        s += A + (HasTexMatrix(key, j) ? "highp" : "mediump") + " vec4 _glesMultiTexCoord" + Num(j) + ";\n";
        // The type depends on the kind of unit, and the fragment generator repeats the same
        // choice. If the two differed, the program would not link.
        if (IsCube(key, j))
            s += V + "highp vec3 v_texCoord" + Num(j) + ";\n";
        else if (key.texGenModes[j] == 2)
            s += V + "highp vec4 v_texGenObjCoord" + Num(j) + ";\n";
        else
            s += V + "mediump vec2 v_texCoord" + Num(j) + ";\n";
        anyMatrix = anyMatrix || HasTexMatrix(key, j) || IsCube(key, j);
    }
    if (anyMatrix)
    {
        // Cube units always read their matrix, so it is declared for them too.
        if (ubo)
            s += "uniform _ffUVTransform {\n";
        for (int j = 0; j < key.unitCount; ++j)
            if (HasTexMatrix(key, j) || IsCube(key, j))
                s += P + "highp mat4 " + TexMatrixName(j) + ";\n";
        if (ubo)
            s += "};\n";
    }
    // This text is used in computeLighting as well as in main, so the name vertexColor has to
    // exist in both: as a parameter there and as a local here.
    const std::string D = (key.flags & FixedFunctionKeyGLES::kColorMaterialAmbientDiffuse) ? "vertexColor"
                                                                                          : "_glesFrontMaterial.diffuse";
    if (lighting)
    {
        s += "struct LightModelParameters {\n    vec4 ambient;\n};\n";
        s += "struct MaterialParameters {\n    vec4 emission;\n    vec4 ambient;\n    vec4 diffuse;\n"
             "    vec4 specular;\n    float shininess;\n};\n";
        s += "uniform LightModelParameters _glesLightModel;\n";
        s += "uniform MaterialParameters _glesFrontMaterial;\n";
        if (key.lightCount > 0)
        {
            s += "struct LightSourceParameters {\n    vec4 diffuse;\n    vec4 position;\n    vec3 spotDirection;\n"
                 "    vec4 atten;\n};\n";
            s += "uniform vec4 glstate_lightmodel_ambient;\n";
            // Four sets are declared whatever the light count, and main stops at the fourth light
            // to match.
            for (int j = 0; j < 4; ++j)
                for (const char* name : {"vorna_LightColor", "vorna_LightPosition", "vorna_SpotDirection", "vorna_LightAtten"})
                    s += std::string("uniform vec4 ") + name + Num(j) + ";\n";
            s += "uniform mat3 _glesNormalMatrix;\n";
            // Works on homogeneous points. From (0, 0, 5, 1) to (0, 3, 5, 1) it gives (0, 3, 0),
            // and a target with w = 0 gives its own xyz times the start's w, so it acts as a
            // direction.
            s += "\nvec3 direction(vec4 from, vec4 to)\n{\n    return (to.xyz * from.w - from.xyz * to.w);\n}\n";
            s += "\nvec3 computeLighting(LightSourceParameters light, vec3 dirToLight, vec3 eyeNormal, vec4 vertexColor)\n"
                 "{\n    float NdotL = max(dot(eyeNormal, dirToLight), 0.0);\n"
                 "    vec3 color = NdotL * " + D + ".rgb * light.diffuse.rgb;\n";
            // The half vector assumes a viewer along +z in eye space instead of one per vertex.
            // The test on NdotL keeps highlights off surfaces turned away from the light.
            if (key.flags & FixedFunctionKeyGLES::kSpecular)
                s += "    if (NdotL > 0.0)\n    {\n        vec3 h = normalize(dirToLight + vec3(0.0, 0.0, 1.0));\n"
                     "\t\tfloat HdotN = max(dot(eyeNormal, h), 0.0);\n"
                     "        color += pow(HdotN, _glesFrontMaterial.shininess) * _glesFrontMaterial.specular.rgb * "
                     "light.diffuse.rgb;\n    }\n";
            s += "    return color;\n}\n";
            // The light's position is used directly as the direction towards it and is not
            // normalised here, so its length scales the result.
            s += "\nvec3 computeDirLight(LightSourceParameters light, vec3 eyeNormal, vec4 vertexColor)\n{\n"
                 "    vec3 dirToLight = light.position.xyz;\n"
                 "    return clamp(computeLighting(light, dirToLight, eyeNormal, vertexColor), 0.0, 1.0);\n}\n";
            // The squared distance has to be taken before the vector is normalised. With atten.z =
            // 0.25 and a distance of 2 the attenuation is 1 / (1 + 0.25 * 4) = 0.5.
            const std::string pointBody = "    vec3 dirToLight = direction(eyePosition, light.position);\n"
                                          "    float distSqr = dot(dirToLight, dirToLight);\n"
                                          "    float att = 1.0 / (1.0 + light.atten.z * distSqr);\n"
                                          "    dirToLight *= inversesqrt(distSqr);\n";
            s += "\nvec3 computePointLight(LightSourceParameters light, vec4 eyePosition, vec3 eyeNormal, vec4 vertexColor)\n{\n" +
                 pointBody + "    return clamp(att * computeLighting(light, dirToLight, eyeNormal, vertexColor), 0.0, 1.0);\n}\n";
            // The cone fades linearly in the cosine: with atten.x = 0.8 and atten.y = 10, a rho of
            // 0.85 gives 0.5, and full light starts at 0.9.
            s += "\nvec3 computeSpotLight(LightSourceParameters light, vec4 eyePosition, vec3 eyeNormal, vec4 vertexColor)\n{\n" +
                 pointBody +
                 "    float rho = max(dot(dirToLight, light.spotDirection), 0.0);\n"
                 "    float spotAtt = (rho - light.atten.x) * light.atten.y;\n"
                 "    spotAtt = clamp(spotAtt, 0.0, 1.0);\n"
                 "    return clamp(att * spotAtt * computeLighting(light, dirToLight, eyeNormal, vertexColor), 0.0, 1.0);\n}\n";
        }
    }
    s += "\nvoid main()\n{\n";
    s += "    gl_Position = " + MVP + " * _glesVertex;\n";
    // Points need a size from the vertex shader, since OpenGL ES leaves it undefined when none is
    // written.
    if (key.flags & FixedFunctionKeyGLES::kPoints)
        s += "    gl_PointSize = 1.0;\n";
    if (key.flags & FixedFunctionKeyGLES::kNoVertexColor)
        s += "    vec4 vertexColor = _glesFFColor;\n";
    else
        s += "    vec4 vertexColor = _glesColor;\n";
    if (needEye)
        s += "    highp vec4 eyePosition  = " + MV + " * _glesVertex;\n";
    for (int j = 0; j < key.unitCount; ++j)
    {
        const std::string n = Num(j), T = TexMatrixName(j);
        // Mode 1 is a sphere map. A surface facing the viewer reflects (0, 0, -1) into (0, 0, 1);
        // adding (0, 0, 1) gives length 2, so m is 0.25 and the coordinate is the centre, (0.5,
        // 0.5). Mode 2 passes four components on undivided, and the fragment shader divides them
        // by w per pixel.
        const int g = key.texGenModes[j];
        // A cube unit sends three components. In mode 4 the transformed coordinate serves as the
        // normal and is replaced by the reflected eye vector. The braces in the emitted text limit
        // names such as n to one unit, so several units can declare them.
        if (IsCube(key, j))
        {
            s += "    v_texCoord" + n + " = vec3(" + T + " * _glesMultiTexCoord" + n + ");\n";
            if (g == 4)
                s += "{\n    vec3 n = v_texCoord" + n + ".xyz;\n    v_texCoord" + n +
                     " = reflect(eyePosition.xyz * eyePosition.w, n);\n}\n";
        }
        else if (g == 1)
            s += "{\n    vec3 n = vec3(" + IT + " * _glesMultiTexCoord" + n + ");\n"
                 "    vec3 refl = reflect(normalize(eyePosition.xyz), normalize(n)) + vec3(0,0,1);\n"
                 "    float m = 1.0 / (2.0 * sqrt(dot(refl, refl)));\n"
                 "    vec2 texCoord = refl.xy * m + vec2(0.5, 0.5);\n"
                 "    v_texCoord" + n + " = vec2(" + T + " * vec4(texCoord, 0,0));\n}\n";
        else if (g == 2)
            s += "    v_texGenObjCoord" + n + " = (" + T + " * _glesMultiTexCoord" + n + ").xyzw;\n";
        else if (HasTexMatrix(key, j))
        {
            s += "    vec4 tmpTexCoord" + n + " = (" + T + " * _glesMultiTexCoord" + n + ").xyzw;\n";
            // Here the division by w is done per vertex. The high bit counts only on this path,
            // where the matrix bit is set as well.
            if ((key.texMatrixFlags >> (2 * j + 1)) & 1)
                s += "    v_texCoord" + n + " = tmpTexCoord" + n + ".xy / tmpTexCoord" + n + ".w;\n";
            else
                s += "    v_texCoord" + n + " = tmpTexCoord" + n + ".xy;\n";
        }
        else
            s += "    v_texCoord" + n + " = _glesMultiTexCoord" + n + ".xy;\n";
    }
    // The fog factor's alpha is forced to 1, so the premultiplied fog colour has alpha 0 and the
    // final blend leaves the fragment's alpha unchanged.
    const std::string fogCommon = "    _glesFogVar = vec4(clamp (exp2(-_patchFog), 0.0, 1.0)); _glesFogVar.a = 1.0;\n"
                                  "    _glesFogColorPreMul = _glesFogColor * (vec4(1.0)-_glesFogVar);\n";
    // Mode 3 squares the exponent and mode 2 does not: a product of 2 gives 2^-4 = 0.0625 in mode
    // 3 and 2^-2 = 0.25 in mode 2. Mode 1 is linear: with z = -0.01 and w = 1, a depth of 25 gives
    // 0.75.
    if (key.fogMode == 3)
        s += "    float _patchFog = _glesFogParams.x * gl_Position.z;\n    _patchFog = _patchFog * _patchFog;\n" + fogCommon;
    else if (key.fogMode == 2)
        s += "    float _patchFog = _glesFogParams.y * gl_Position.z;\n" + fogCommon;
    else if (key.fogMode == 1)
        s += "    _glesFogVar = vec4(clamp (_glesFogParams.z * gl_Position.z + _glesFogParams.w, 0.0, 1.0)); "
             "_glesFogVar.a = 1.0;\n"
             "    _glesFogColorPreMul = _glesFogColor * (vec4(1.0)-_glesFogVar);\n";
    if (lighting)
    {
        const std::string Em = (key.flags & FixedFunctionKeyGLES::kColorMaterialEmission) ? "vertexColor"
                                                                                         : "_glesFrontMaterial.emission";
        const std::string Am = (key.flags & FixedFunctionKeyGLES::kColorMaterialAmbientDiffuse)
                                   ? "vertexColor"
                                   : "_glesFrontMaterial.ambient";
        // The colour starts with emission and ambient, which need no light, so a lit object with a
        // light count of 0 still gets these.
        s += "    vec3 color        = " + Em + ".rgb + " + Am + ".rgb * _glesLightModel.ambient.rgb;\n";
        if (key.lightCount > 0)
        {
            s += "    vec3 eyeNormal    = normalize(_glesNormalMatrix * _glesNormal);\n";
            for (int j = 0; j < std::min<int>(key.lightCount, 4); ++j)
            {
                const std::string n = Num(j), light = "light" + n;
                s += "    LightSourceParameters " + light + ";\n";
                s += "    " + light + ".diffuse = vorna_LightColor" + n + ";\n";
                s += "    " + light + ".position = vorna_LightPosition" + n + ";\n";
                s += "    " + light + ".spotDirection = vorna_SpotDirection" + n + ".xyz;\n";
                s += "    " + light + ".atten = vorna_LightAtten" + n + ";\n";
                const uint32_t type = (key.lightTypes >> (4 * j)) & 0xF;
                // Type 1 is directional and the one kind that needs no eyePosition, which matches
                // the condition on needEye above. Type 0 is a spot light, and other values are
                // treated as point lights.
                if (type == 1)
                    s += "    color += computeDirLight(" + light + ", eyeNormal, vertexColor);\n";
                else if (type == 0)
                    s += "    color += computeSpotLight(" + light + ", eyePosition, eyeNormal, vertexColor);\n";
                else
                    s += "    color += computePointLight(" + light + ", eyePosition, eyeNormal, vertexColor);\n";
            }
        }
        // Alpha comes from the diffuse colour alone; the lights add to rgb only.
        s += "    float alpha = " + D + ".a;\n";
        s += "    v_color = vec4(color, alpha);\n";
    }
    else
        s += "    v_color = vertexColor;\n";
    s += "}\n";
    return s;
}

// Runs the texture units in order on a running colour, then applies fog and the alpha test. The
// inputs must mirror the outputs of the vertex generator, so both are to be called with the same
// version.
std::string GenerateFixedFunctionFragmentGLSL(const FixedFunctionKeyGLES& key, int version)
{
    const bool es3 = version >= 300;
    const std::string I = es3 ? "in " : "varying ";
    const std::string O = es3 ? "_glesFragColor" : "gl_FragColor";
    std::string s;
    if (es3)
        s += "#version " + Num(version) + " es\n";
    s += I + "lowp vec4 v_color;\n";
    if (key.alphaFunc != 0)
        s += "uniform lowp float _glesAlphaTestReference;\n";
    if (key.fogMode > 0)
        s += I + "lowp vec4 _glesFogColorPreMul;\n" + I + "lowp vec4 _glesFogVar;\n";
    for (int i = 0; i < key.unitCount; ++i)
    {
        const std::string n = Num(i);
        if (IsCube(key, i))
            s += I + "highp vec3 v_texCoord" + n + ";\nuniform samplerCube u_sampler" + n + ";\n";
        else
            s += I + (key.texGenModes[i] == 2 ? "highp vec4 v_texGenObjCoord" : "mediump vec2 v_texCoord") + n +
                 ";\nuniform sampler2D u_sampler" + n + ";\n";
        s += "uniform lowp vec4 _glesTextureEnvColor" + n + ";\n";
    }
    if (es3)
        s += "out lowp vec4 _glesFragColor;\n";
    s += "\nvoid main()\n{\n    lowp vec4 color = v_color;\n";
    // The divided coordinate gets the name that other units receive from the vertex shader, so the
    // sampling code below is the same for both.
    for (int i = 0; i < key.unitCount; ++i)
        if (!IsCube(key, i) && key.texGenModes[i] == 2)
        {
            const std::string n = Num(i);
            s += "\thighp vec2 v_texCoord" + n + " = v_texGenObjCoord" + n + ".xy / v_texGenObjCoord" + n + ".w;\n";
        }
    for (int i = 0; i < key.unitCount; ++i)
    {
        const std::string n = Num(i);
        // The block is needed: the local named texture hides the built-in function of that name in
        // version 300, and closing the block makes the function callable again for the next unit.
        s += "    {\n        /* Combiner " + n + " */\n";
        s += std::string("        lowp vec4 texture = ") + (es3 ? "texture" : IsCube(key, i) ? "textureCube" : "texture2D") +
             "(u_sampler" + n + ", v_texCoord" + n + ");\n";
        // prev is a copy because colour and alpha can be written by two lines. The alpha line must
        // still see the previous unit's result, not the rgb just assigned to color.
        s += std::string("        lowp vec4 prev = ") + (i == 0 ? "v_color" : "color") + ";\n";
        // Equal words need a single four-component line. Otherwise rgb and alpha are computed
        // separately.
        if (key.colorCombiners[i] == key.alphaCombiners[i])
            WriteCombinerGLSL(s, i, key.colorCombiners[i], 0);
        else
        {
            WriteCombinerGLSL(s, i, key.colorCombiners[i], 1);
            WriteCombinerGLSL(s, i, key.alphaCombiners[i], 2);
        }
        s += "    }\n";
    }
    if (key.fogMode < 1)
        s += "    " + O + " = color;\n";
    else
        s += "    " + O + " = color * _glesFogVar + _glesFogColorPreMul;\n";
    if (key.alphaFunc != 0)
    {
        // The table holds the opposite of each passing test, since the shader discards what fails.
        // Function 5 writes "<=": with a reference of 0.5, an alpha of 0.5 is discarded and 0.6 is
        // kept. Function 1 gets no condition, so each fragment is discarded.
        static const char* const kFailing[] = {"", "", ">=", "!=", ">", "<=", "==", "<"};
        if (key.alphaFunc != 1 && key.alphaFunc >= 2 && key.alphaFunc <= 7)
            s += std::string("    if (color.a ") + kFailing[int(key.alphaFunc)] + "_glesAlphaTestReference)\n";
        s += "        discard;\n";
    }
    s += "}\n";
    return s;
}

// Leaves out alphaFunc, which the vertex text does not depend on, so states that differ only in
// the alpha test count as the same vertex shader.
bool FFVertexKeyLess::operator()(const FixedFunctionKeyGLES& a, const FixedFunctionKeyGLES& b) const
{
    const auto left = std::make_tuple(a.lightTypes, a.texMatrixFlags, a.cubeUnits, a.unitCount, a.lightCount,
                                      int(a.fogMode), a.flags);
    const auto right = std::make_tuple(b.lightTypes, b.texMatrixFlags, b.cubeUnits, b.unitCount, b.lightCount,
                                       int(b.fogMode), b.flags);
    if (left != right)
        return left < right;
    return UnitsLess(a, b);
}

// Leaves out the lights, the matrix bits and the flags, because the fragment text reads none of
// them. Turning lighting on or off therefore does not call for another fragment shader.
bool FFFragmentKeyLess::operator()(const FixedFunctionKeyGLES& a, const FixedFunctionKeyGLES& b) const
{
    const auto left = std::make_tuple(a.cubeUnits, a.unitCount, int(a.fogMode), int(a.alphaFunc));
    const auto right = std::make_tuple(b.cubeUnits, b.unitCount, int(b.fogMode), int(b.alphaFunc));
    if (left != right)
        return left < right;
    return UnitsLess(a, b);
}

// Compares the fields of both shader orders together, since a program is one particular pair of
// shaders.
bool FFProgramKeyLess::operator()(const FixedFunctionKeyGLES& a, const FixedFunctionKeyGLES& b) const
{
    const auto left = std::make_tuple(a.lightTypes, a.texMatrixFlags, a.cubeUnits, a.unitCount, a.lightCount,
                                      int(a.fogMode), int(a.alphaFunc), a.flags);
    const auto right = std::make_tuple(b.lightTypes, b.texMatrixFlags, b.cubeUnits, b.unitCount, b.lightCount,
                                       int(b.fogMode), int(b.alphaFunc), b.flags);
    if (left != right)
        return left < right;
    return UnitsLess(a, b);
}

FFProgramGLES::FFProgramGLES(uint32_t vertexShader, uint32_t fragmentShader)
    : m_VertexShader(vertexShader), m_FragmentShader(fragmentShader)
{
    m_Program = glCreateProgram();
    // Attribute locations take effect at linking, so they have to be bound before glLinkProgram.
    BindAllAttributeLocations(m_Program);
    glAttachShader(m_Program, vertexShader);
    glAttachShader(m_Program, fragmentShader);
    glLinkProgram(m_Program);
    GLint linked = 0;
    glGetProgramiv(m_Program, GL_LINK_STATUS, &linked);
    if (linked == 0)
    {
        PrintGlslInfoLog(m_Program, 2, nullptr);
        glDeleteProgram(m_Program);
        // A program of 0 marks the failure: the destructor then deletes nothing and Apply uploads
        // no uniforms.
        m_Program = 0;
        return;
    }
    // glUniform1i writes to the current program, so this one has to be bound while the samplers
    // are set.
    const ScopedProgramBindingGLES binding(m_Program);
    DiscoverProgramUniforms(m_Program, m_Params, nullptr, false);
    for (int unit = 0; unit < 8; ++unit)
    {
        char name[16];
        snprintf(name, sizeof(name), "u_sampler%d", unit);
        const GLint location = glGetUniformLocation(m_Program, name);
        // Sampler n reads texture unit n for the life of the program, so this is done once. Units
        // that the shader does not use have no location and are passed over.
        if (location != -1)
            glUniform1i(location, unit);
    }
    m_Cache.Allocate(m_Params, -1, -1);
}

FFProgramGLES::~FFProgramGLES()
{
    if (m_Program != 0)
        glDeleteProgram(m_Program);
}

void FFProgramGLES::Apply(ContextStateGLES& state, const BuiltinShaderParamValues& builtins)
{
    UseProgramGLES(state, m_Program);
    if (m_Program != 0)
        ApplyUniformValues(m_Cache, m_Params, builtins, nullptr);
}

// Looks for a finished program first and then for each shader by itself, so a new program can
// reuse a shader built for another key. The version is not part of the key, so one cache has to be
// used with one version. The answered reference holds until Clear or Forget.
FFProgramGLES& FixedFunctionCachesGLES::FindOrCreate(const FixedFunctionKeyGLES& key, int version)
{
    const auto found = programs.find(key);
    if (found != programs.end())
        return *found->second;
    auto vertex = vertexShaders.find(key);
    if (vertex == vertexShaders.end())
    {
        const GLuint shader = glCreateShader(GL_VERTEX_SHADER);
        CompileGlslShader(shader, 0, GenerateFixedFunctionVertexGLSL(key, version));
        vertex = vertexShaders.emplace(key, shader).first;
    }
    auto fragment = fragmentShaders.find(key);
    if (fragment == fragmentShaders.end())
    {
        const GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
        CompileGlslShader(shader, 1, GenerateFixedFunctionFragmentGLSL(key, version));
        fragment = fragmentShaders.emplace(key, shader).first;
    }
    // The program is stored even when linking failed, so a bad key is not compiled again on later
    // draws.
    auto program = std::make_unique<FFProgramGLES>(vertex->second, fragment->second);
    return *programs.emplace(key, std::move(program)).first->second;
}

// Needs the owning context to be current. GL keeps a deleted shader alive while a program has it
// attached, so the shaders can go before the programs, whose destructors delete their GL names in
// the last step.
void FixedFunctionCachesGLES::Clear()
{
    for (const auto& entry : vertexShaders)
        glDeleteShader(entry.second);
    for (const auto& entry : fragmentShaders)
        glDeleteShader(entry.second);
    vertexShaders.clear();
    fragmentShaders.clear();
    programs.clear();
}

void FixedFunctionCachesGLES::Forget()
{
    // This has to come before programs.clear(), which runs destructors that would delete a GL name
    // still held. The shader names are dropped without a call to glDeleteShader.
    for (auto& entry : programs)
        entry.second->ForgetGLProgram();
    vertexShaders.clear();
    fragmentShaders.clear();
    programs.clear();
}
