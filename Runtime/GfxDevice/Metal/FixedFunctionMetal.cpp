/*
 * Turns a fixed-function state key into Metal shader source, compiles it and caches the programs.
 * GetFixedFunctionProgramsMetal looks the key up in two caches, one per stage, each ordered by the
 * fields its stage's text depends on, and generates what is absent. Both stage writers go through
 * UnitSamplesTexture and WriteTexcoordMember, so the outputs of one match the inputs of the other.
 * The member tables give the uniform structs in the source as well as the parameter offsets in
 * CreateFixedFunctionParameters. The caches take no lock, so calls must come from one thread at a
 * time.
 */
#include "Runtime/GfxDevice/Metal/FixedFunctionMetal.h"

#include "Runtime/Core/GfxKernels/CombinerDescriptor.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/GfxDevice/Metal/GpuProgramMetal.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/Prismel/PrismelParseTree.h"
#include "Runtime/Shaders/PropertySheet.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <tuple>

// Zero is the neutral value of the modes: fogMode 0 writes no fog, alphaTestFunc 0 no alpha test,
// and texGen 0 passes the coordinates on unless a matrix bit is set. All eight unit slots are
// cleared, not just those below unitCount.
void FixedFunctionKeyMetal::Clear()
{
    for (int i = 0; i < 8; ++i)
    {
        colourCombiner[i] = 0;
        alphaCombiner[i] = 0;
        texGen[i] = 0;
    }
    lightTypes = 0;
    unitMatrixBits = 0;
    flags = 0;
    cubeMask = 0;
    unitCount = 0;
    lightCount = 0;
    fogMode = 0;
    alphaTestFunc = 0;
}

namespace
{
// The per-unit part of both orders: texgen, colour word, alpha word for each unit below unitCount.
int CompareUnits(const FixedFunctionKeyMetal& a, const FixedFunctionKeyMetal& b)
{
    // Both callers compare unitCount before coming here, so the counts are equal and the minimum
    // with 8 just keeps the loop inside the arrays. Slots at or above unitCount are ignored: two
    // keys that differ only there share a program.
    const int units = std::min<int>(std::min<int>(a.unitCount, 8), std::min<int>(b.unitCount, 8));
    for (int i = 0; i < units; ++i)
    {
        const auto left = std::tie(a.texGen[i], a.colourCombiner[i], a.alphaCombiner[i]);
        const auto right = std::tie(b.texGen[i], b.colourCombiner[i], b.alphaCombiner[i]);
        if (left != right)
            return left < right ? -1 : 1;
    }
    return 0;
}

// The order of this table is a memory layout. The vertex writer emits the members in this order
// and CreateFixedFunctionParameters gives entry i of the table below the offset 64 * i, so both
// tables must change together. For example, matrix_texture0 is entry 4 and lies at byte 256.
const char* const kVertexMatrixMembers[12] = {"mvp", "mv", "mv_invt", "normalMatrix", "matrix_texture0",
                                              "matrix_texture1", "matrix_texture2", "matrix_texture3",
                                              "matrix_texture4", "matrix_texture5", "matrix_texture6",
                                              "matrix_texture7"};
const char* const kVertexMatrixParams[12] = {
    "glstate_matrix_mvp", "glstate_matrix_modelview0", "glstate_matrix_invtrans_modelview0", "_glesNormalMatrix",
    "glstate_matrix_texture0", "glstate_matrix_texture1", "glstate_matrix_texture2", "glstate_matrix_texture3",
    "glstate_matrix_texture4", "glstate_matrix_texture5", "glstate_matrix_texture6", "glstate_matrix_texture7"};

// Ties a member of a generated uniform struct to the parameter name whose value is stored there.
// The position in its table decides the offset, 16 bytes for each entry.
struct VectorMember
{
    std::string member;
    std::string parameter;
};

const std::vector<VectorMember>& VertexVectorMembers()
{
    // Built once, on first use. The vectors follow the 12 matrices, so fogColor lies at byte 768
    // and light0Diffuse, the tenth entry, at 768 + 9 * 16 = 912.
    static const std::vector<VectorMember> kMembers = [] {
        std::vector<VectorMember> members = {
            {"fogColor", "_glesFogColor"},
            {"fogParams", "_glesFogParams"},
            {"lightmodel_ambient", "glstate_lightmodel_ambient"},
            {"ff_color", "_glesFFColor"},
            {"mat_ambient", "_glesFrontMaterial.ambient"},
            {"mat_diffuse", "_glesFrontMaterial.diffuse"},
            {"mat_specular", "_glesFrontMaterial.specular"},
            {"mat_shininess", "_glesFrontMaterial.shininess"},
            {"mat_emission", "_glesFrontMaterial.emission"},
        };
        const char* const kLightMembers[4][2] = {{"Diffuse", "vorna_LightColor"},
                                                 {"Position", "vorna_LightPosition"},
                                                 {"SpotDirection", "vorna_SpotDirection"},
                                                 {"Atten", "vorna_LightAtten"}};
        // The property is the outer loop, so all eight Diffuse members come before the first
        // Position. light0Position is therefore entry 17, at byte 768 + 17 * 16 = 1040, and not
        // next to light0Diffuse.
        for (const auto& light : kLightMembers)
            for (int i = 0; i < 8; ++i)
                members.push_back({"light" + std::to_string(i) + light[0], light[1] + std::to_string(i)});
        return members;
    }();
    return kMembers;
}

const VectorMember kFragmentMembers[5] = {{"textureEnvColor0", "_glesTextureEnvColor0"},
                                          {"textureEnvColor1", "_glesTextureEnvColor1"},
                                          {"textureEnvColor2", "_glesTextureEnvColor2"},
                                          {"textureEnvColor3", "_glesTextureEnvColor3"},
                                          {"alphaTestReference", "_glesAlphaTestReference"}};

// True when bit 0x001 is set and bits 0x020 and 0x040 are both clear: flags 0x001 pass, 0x021 do
// not. The vertex writer then leaves out the colour attribute and the vertexColor variable, as the
// lighting takes its colours from the material members.
bool LitWithoutColorMaterial(const FixedFunctionKeyMetal& key)
{
    return (key.flags & 0x061) == 0x001;
}

bool IsCubeUnit(const FixedFunctionKeyMetal& key, int unit)
{
    return (key.cubeMask >> unit) & 1;
}

// Used for the vertex output and the fragment input, whose members must agree in name and type for
// the stages to link. Mode 2 needs all four components, because the fragment function divides by
// w.
void WriteTexcoordMember(std::ostringstream& out, const FixedFunctionKeyMetal& key, int unit)
{
    if (key.texGen[unit] == 2)
        out << "\tfloat4 texcoord";
    else if (IsCubeUnit(key, unit))
        out << "\tfloat3 texcoord";
    else
        out << "\tfloat2 texcoord";
    out << unit << ";\n";
}

void WriteHeader(std::ostringstream& out)
{
    out << "#include <metal_stdlib>\n"
        << "using namespace metal;\n";
}

int UnitLimit(const FixedFunctionKeyMetal& key)
{
    return std::min<int>(key.unitCount, 8);
}
} // namespace

// alphaTestFunc is left out because the vertex text does not depend on it. The combiner words do
// count, though the vertex function does no combining: they decide which units sample a texture
// and so which texcoord attributes and outputs exist.
bool FixedFunctionVertexKeyLess::operator()(const FixedFunctionKeyMetal& a, const FixedFunctionKeyMetal& b) const
{
    const auto left = std::tie(a.lightTypes, a.unitMatrixBits, a.cubeMask, a.unitCount, a.lightCount, a.fogMode, a.flags);
    const auto right = std::tie(b.lightTypes, b.unitMatrixBits, b.cubeMask, b.unitCount, b.lightCount, b.fogMode, b.flags);
    if (left != right)
        return left < right;
    return CompareUnits(a, b) < 0;
}

// Lights, matrix bits and flags are left out, since the fragment writer reads none of them. Two
// keys that differ only in lighting get two vertex programs and share one fragment program. A
// field newly read by that writer must be added here, or a cached program with other text would be
// returned.
bool FixedFunctionFragmentKeyLess::operator()(const FixedFunctionKeyMetal& a, const FixedFunctionKeyMetal& b) const
{
    const auto left = std::tie(a.cubeMask, a.unitCount, a.fogMode, a.alphaTestFunc);
    const auto right = std::tie(b.cubeMask, b.unitCount, b.fogMode, b.alphaTestFunc);
    if (left != right)
        return left < right;
    return CompareUnits(a, b) < 0;
}

// Tells both writers whether a unit needs coordinates and a texture sample; they must get the same
// answer, or the stage structs would differ. A unit outside the active range gives false.
bool UnitSamplesTexture(const FixedFunctionKeyMetal& key, int unit)
{
    if (unit < 0 || unit >= UnitLimit(key))
        return false;
    for (uint32_t word : {key.colourCombiner[unit], key.alphaCombiner[unit]})
    {
        const UnpackedCombiner combiner = UnpackCombinerDescriptor(word, true);
        // Operations from 10 up are written as constant white by WriteCombinerStage and read no
        // source, so their sources do not count.
        if (combiner.operation >= 10)
            continue;
        for (int source : combiner.sources)
            if (source == kCombinerSourceTexture)
                return true;
    }
    return false;
}

// Writes one operand. mode picks the width (0 rgba, 1 rgb, 2 alpha alone) and must be 0 to 2, as
// it indexes the swizzle tables. modifier 0 takes the colour, 1 the replicated alpha, and 2 and 3
// the same two subtracted from one. For unit 1, mode 1, modifier 3 and the constant source the
// text is (float4(1.0) - mtl_u.textureEnvColor1).aaa. The parentheses make the swizzle apply to
// the whole difference.
void WriteCombinerArgument(std::ostringstream& out, int unit, int mode, int modifier, int source)
{
    out << "(";
    if (modifier == 2 || modifier == 3)
        out << "float4(1.0) - ";
    switch (source)
    {
        case kCombinerSourcePrevious: out << "prev"; break;
        case kCombinerSourceTexture: out << "texture"; break;
        case kCombinerSourceConstant:
            // The fragment block has constant colours for units 0-3 only; the others read white.
            if (unit < 4)
                out << "mtl_u.textureEnvColor" << unit;
            else
                out << "float4(1.0)";
            break;
        case kCombinerSourcePrimary: out << "mtl_i.v_color"; break;
        // White is written in place of the unknown source, so the generated expression stays
        // complete and the shader can still compile.
        default:
            PrintConsole("Error: Unsupported combiner source %d\n", int(source));
            out << "float4(1.0)";
            break;
    }
    out << ")";
    static const char* const kColour[3] = {".rgba", ".rgb", ".a"};
    static const char* const kAlpha[3] = {".aaaa", ".aaa", ".a"};
    if (modifier == 0 || modifier == 2)
        out << kColour[mode];
    else if (modifier == 1 || modifier == 3)
        out << kAlpha[mode];
}

// Writes one assignment to color. Mode 0 sets all four components from a single word; modes 1 and
// 2 set .rgb and .a, so a unit with separate words calls this twice.
void WriteCombinerStage(std::ostringstream& out, int unit, uint32_t word, int mode)
{
    const UnpackedCombiner combiner = UnpackCombinerDescriptor(word, true);
    static const char* const kTypes[3] = {"float4", "float3", "float"};
    static const char* const kSwizzles[3] = {"", ".rgb", ".a"};
    const std::string type = kTypes[mode];
    out << "        color" << kSwizzles[mode] << " = ";
    // An operand may be asked for in a width other than the stage's own: the dot products need rgb
    // even when the result is alpha, and the interpolation weight is a single alpha value.
    auto argument = [&](int index, int argumentMode) {
        std::ostringstream text;
        WriteCombinerArgument(text, unit, argumentMode, combiner.operands[index], combiner.sources[index]);
        return text.str();
    };
    // An unknown operation is logged and replaced by ones of the right width, without the scale,
    // which keeps the statement valid.
    if (combiner.operation < 0 || combiner.operation > 9)
    {
        char message[64];
        std::snprintf(message, sizeof(message), "Error: Unknown combiner operation %d\n", combiner.operation);
        LogDiagnostic(message, 0, "", 0, 1, 0, 0);
        out << type << "(1.0)";
    }
    else
    {
        switch (combiner.operation)
        {
            case 0: out << argument(0, mode); break;
            case 1: out << argument(0, mode) << " * " << argument(1, mode); break;
            case 2: out << "(" << argument(0, mode) << " + " << argument(1, mode) << ")"; break;
            case 3: out << "(" << argument(0, mode) << " + " << argument(1, mode) << " - " << type << "(0.5)" << ")"; break;
            case 4: out << "(" << argument(0, mode) << " - " << argument(1, mode) << ")"; break;
            // mix(x, y, t) returns x at t = 0, so operand 1 comes first: a weight of 1 gives
            // operand 0. With operand 0 at 1, operand 1 at 0 and a weight of 0.25 the result is
            // 0.25.
            case 5: out << "mix(" << argument(1, mode) << ", " << argument(0, mode) << ", " << argument(2, 2) << ")"; break;
            // Operands are moved from 0..1 to a range around zero, and the factor 4 restores the
            // scale: two operands of (1, 0.5, 0.5) give 4 * 0.25 = 1. For a combined word this
            // operation keeps the alpha of operand 0, while operation 7 puts the dot product into
            // alpha too.
            case 6:
                if (mode == 0)
                    out << "float4" << "(float3(4.0 * dot(" << argument(0, 1) << " - float3(0.5), " << argument(1, 1)
                        << " - float3(0.5))), " << argument(0, 2) << ")";
                else
                    out << type << "(4.0* dot(" << argument(0, 1) << " - float3(0.5), " << argument(1, 1)
                        << " - float3(0.5)))";
                break;
            case 7:
                out << type << "(4.0 * dot(" << argument(0, 1) << " - float3(0.5), " << argument(1, 1) << " - float3(0.5)))";
                break;
            case 8: out << "(" << argument(0, mode) << " * " << argument(2, mode) << " + " << argument(1, mode) << ")"; break;
            case 9: out << "(" << argument(0, mode) << " * " << argument(2, mode) << " - " << argument(1, mode) << ")"; break;
        }
        // The factor is appended to the text, which is why the sums and differences above carry
        // their own parentheses. A scale of 2 on operation 2 gives (a + b) * float(2.0), not a + b
        // * float(2.0).
        if (combiner.scale != 1)
            out << " * float(" << combiner.scale << ".0)";
    }
    out << ";\n";
}

void WriteFixedFunctionVertexFunction(std::ostringstream& out, const FixedFunctionKeyMetal& key)
{
    bool samples[8];
    for (int i = 0; i < 8; ++i)
        samples[i] = UnitSamplesTexture(key, i);
    const int units = UnitLimit(key);
    const bool lighting = (key.flags & FixedFunctionKeyMetal::kLighting) != 0;
    const bool litNoColorMaterial = LitWithoutColorMaterial(key);

    // Attribute numbers are packed without gaps in the order position, colour, normal, texcoords.
    // With no colour, a normal and units 0 and 2 sampling, the normal is 1, texcoord0 is 2 and
    // texcoord2 is 3. Whatever describes the vertex layout must number its attributes in the same
    // way.
    out << "struct ffpMtlVProgInput\n{\n\tfloat4\tpos [[attribute(" << 0 << ")]];\n";
    int attribute = 1;
    if ((key.flags & FixedFunctionKeyMetal::kNoVertexColor) == 0 && !litNoColorMaterial)
    {
        out << "\tfloat4 color [[attribute(" << 1 << ")]];\n";
        attribute = 2;
    }
    if (key.flags & FixedFunctionKeyMetal::kHasNormals)
        out << "\tfloat3 normal [[attribute(" << attribute++ << ")]];\n";
    for (int i = 0; i < units; ++i)
        if (samples[i])
            out << "\tfloat3 texcoord" << i << " [[attribute(" << attribute++ << ")]];\n";
    out << "};\n";

    out << "struct ffpMtlVProgOutput\n{\n\tfloat4\tscreen_pos [[position]];\n\tfloat4\tv_color;\n";
    for (int i = 0; i < units; ++i)
        if (samples[i])
            WriteTexcoordMember(out, key, i);
    if (key.fogMode > 0)
        out << "    float4 fogColorPreMul;\n    float4 fogVar;\n";
    out << "\tfloat\tpoint_sz [[point_size]];\n};\n\n";

    out << "struct LightSourceParameters\n{\n\tfloat4\tdiffuse;\n\tfloat4\tposition;\n\tfloat4\tatten;\n"
           "\tfloat3\tspotDirection;\n};\n"
           "struct MaterialParameters\n{\n\tfloat4\tdiffuse;\n\tfloat4\tspecular;\n\tfloat\tshininess;\n};\n\n";

    if (lighting)
    {
        out << "float3 direction(float4 from, float4 to);\n"
               "float3 computeLighting(LightSourceParameters light, float3 dirToLight, float3 eyeNormal, MaterialParameters mat);\n"
               "float3 computeDirLight(LightSourceParameters light, float3 eyeNormal, MaterialParameters mat);\n"
               "float3 computePointLight(LightSourceParameters light, float4 eyePosition, float3 eyeNormal, MaterialParameters mat);\n"
               "float3 computeSpotLight(LightSourceParameters light, float4 eyePosition, float3 eyeNormal, MaterialParameters mat);\n";
        // Works on homogeneous points: with both w at 1 it is the plain difference to - from.
        // Multiplying across by w avoids a division, so a w of 0 causes no trouble here.
        out << "float3 direction(float4 from, float4 to)\n{\n\treturn (to.xyz * from.w - from.xyz * to.w);\n}\n\n";
        out << "float3 computeLighting(LightSourceParameters light, float3 dirToLight, float3 eyeNormal, MaterialParameters mat)\n"
               "{\n\tfloat NdotL = max(dot(eyeNormal, dirToLight), 0.0);\n"
               "\tfloat3 color = NdotL * mat.diffuse.rgb * light.diffuse.rgb;\n";
        // The half vector uses the fixed eye-space direction (0, 0, 1) in place of the true
        // direction to the viewer, so the highlight needs no eye position. The NdotL test keeps it
        // off faces turned away from the light.
        if (key.flags & FixedFunctionKeyMetal::kSpecular)
            out << "\tif (NdotL > 0.0)\n\t{\n\t\tfloat3 h = normalize(dirToLight + float3(0.0, 0.0, 1.0));\n"
                   "\t\tfloat HdotN = max(dot(eyeNormal, h), 0.0);\n"
                   "\t\tcolor += pow(HdotN, mat.shininess) * mat.specular.rgb * light.diffuse.rgb;\n    }\n";
        out << "\treturn color;\n}\n\n";
        out << "float3 computeDirLight(LightSourceParameters light, float3 eyeNormal, MaterialParameters mat)\n{\n"
               "    float3 dirToLight = light.position.xyz;\n"
               "    return clamp(computeLighting(light, dirToLight, eyeNormal, mat), 0.0, 1.0);\n}\n\n";
        // The squared distance is taken before dirToLight is normalised, because the attenuation
        // needs the real length. With atten.z at 0.25 and a distance of 2, att is 1 / (1 + 0.25 *
        // 4) = 0.5.
        const char* const pointOpening = "    float3 dirToLight = direction(eyePosition, light.position);\n"
                                         "    float distSqr = dot(dirToLight, dirToLight);\n"
                                         "    float att = 1.0 / (1.0 + light.atten.z * distSqr);\n"
                                         "    dirToLight *= rsqrt(distSqr);\n";
        out << "float3 computePointLight(LightSourceParameters light, float4 eyePosition, float3 eyeNormal, MaterialParameters mat)\n{\n"
            << pointOpening << "    return clamp(att * computeLighting(light, dirToLight, eyeNormal, mat), 0.0, 1.0);\n}\n\n";
        // rho is the cosine between the direction to the light and spotDirection, so spotDirection
        // must be a unit vector pointing back towards the light. atten.x is the cosine where the
        // cone reaches zero and atten.y the slope from there: with 0.5 and 4, a rho of 0.625 gives
        // 0.5 and 0.75 or more gives 1.
        out << "float3 computeSpotLight(LightSourceParameters light, float4 eyePosition, float3 eyeNormal, MaterialParameters mat)\n{\n"
            << pointOpening
            << "    float rho = max(dot(dirToLight, light.spotDirection), 0.0);\n"
               "    float spotAtt = (rho - light.atten.x) * light.atten.y;\n"
               "    spotAtt = clamp(spotAtt, 0.0, 1.0);\n"
               "    return clamp(att * spotAtt * computeLighting(light, dirToLight, eyeNormal, mat), 0.0, 1.0);\n}\n";
    }

    // The whole struct is written whatever the key uses. Offsets are thus the same in all the
    // generated vertex programs, and one parameter object can describe them all.
    out << "struct ffpMtlVProgUniform\n{\n";
    for (const char* member : kVertexMatrixMembers)
        out << "\tfloat4x4\t" << member << ";\n";
    for (const VectorMember& member : VertexVectorMembers())
        out << "\tfloat4\t" << member.member << ";\n";
    out << "};\n";

    out << "vertex ffpMtlVProgOutput ffpMtlVProgMain(ffpMtlVProgInput mtl_i [[stage_in]], constant ffpMtlVProgUniform& mtl_u [[buffer(0)]])\n"
           "{\n\tffpMtlVProgOutput mtl_o;\n\tmtl_o.screen_pos = mtl_u.mvp * mtl_i.pos;\n\tmtl_o.point_sz = 1.0f;\n";

    // eyePosition is declared just when later text reads it: for point and spot lights and for
    // texgen modes 1 and 4. kAllLightsDirectional must therefore agree with lightTypes; if it were
    // set with a point light present, the source would name a variable it never declares.
    bool eyePosition = lighting && key.lightCount > 0 && (key.flags & FixedFunctionKeyMetal::kAllLightsDirectional) == 0;
    for (int i = 0; i < units; ++i)
        eyePosition = eyePosition || key.texGen[i] == 1 || key.texGen[i] == 4;
    if (eyePosition)
        out << "    float4 eyePosition  = mtl_u.mv * mtl_i.pos;\n";

    for (int k = 0; k < units; ++k)
    {
        if (!samples[k])
            continue;
        // Cube coordinates are transformed with w = 0, so the matrix rotates and scales but does
        // not translate them. For a 2D unit, mode 1 is sphere mapping, with the normal arriving in
        // the texcoord attribute. A reflection of (0, 0, 1) becomes (0, 0, 2) once the z axis is
        // added, m is 1 / 4, and the result is the texture's centre, (0.5, 0.5).
        if (IsCubeUnit(key, k))
        {
            out << "\tmtl_o.texcoord" << k << " = (mtl_u.matrix_texture" << k << " * float4(mtl_i.texcoord" << k
                << ", 0)).xyz;\n";
            if (key.texGen[k] == 4)
                out << "\tmtl_o.texcoord" << k << " = reflect(eyePosition.xyz * eyePosition.w, mtl_o.texcoord" << k << ");\n";
        }
        else if (key.texGen[k] == 1)
            out << "{\n    float3 n = float3(mtl_u.mv_invt * float4(mtl_i.texcoord" << k << ", 0));\n"
                << "    float3 refl = reflect(normalize(eyePosition.xyz), normalize(n)) + float3(0,0,1);\n"
                << "    float m = 1.0 / (2.0 * sqrt(dot(refl, refl)));\n"
                << "    float2 texCoord = refl.xy * m + float2(0.5, 0.5);\n"
                << "    mtl_o.texcoord" << k << " = (mtl_u.matrix_texture" << k << " * float4(texCoord, 0, 0)).xy;\n}\n";
        else if (key.texGen[k] == 2)
            out << "    mtl_o.texcoord" << k << " = mtl_u.matrix_texture" << k << " * float4(mtl_i.texcoord" << k << ", 1);\n";
        else if ((key.unitMatrixBits >> (2 * k)) & 1)
        {
            // unitMatrixBits holds two bits for each unit: bit 2k applies the matrix and bit 2k +
            // 1 also divides by w. For unit 1, 0x4 applies the matrix alone and 0xC adds the
            // division. The upper bit without the lower one has no effect. Unlike texgen mode 2,
            // the division here is done per vertex.
            out << "    float4 tmpTexCoord" << k << " = mtl_u.matrix_texture" << k << " * float4(mtl_i.texcoord" << k
                << ", 1);\n";
            out << "    mtl_o.texcoord" << k << " = tmpTexCoord" << k;
            if ((key.unitMatrixBits >> (2 * k + 1)) & 1)
                out << ".xy / tmpTexCoord" << k << ".w;\n";
            else
                out << ".xy;\n";
        }
        else
            out << "\tmtl_o.texcoord" << k << " = mtl_i.texcoord" << k << ".xy;\n";
    }

    if (!litNoColorMaterial)
        out << ((key.flags & FixedFunctionKeyMetal::kNoVertexColor) ? "\tfloat4 vertexColor = mtl_u.ff_color;\n"
                                                                     : "\tfloat4 vertexColor = mtl_i.color;\n");
    if (lighting)
    {
        // The colour material flags put the vertex colour in place of material members: one flag
        // covers ambient and diffuse together, the other emission. The vertexColor these strings
        // name must have been declared just above.
        const bool ambientDiffuse = (key.flags & FixedFunctionKeyMetal::kColorMaterialAmbientDiffuse) != 0;
        const std::string ambient = ambientDiffuse ? "vertexColor" : "mtl_u.mat_ambient";
        const std::string diffuse = ambientDiffuse ? "vertexColor" : "mtl_u.mat_diffuse";
        const std::string emission =
            (key.flags & FixedFunctionKeyMetal::kColorMaterialEmission) ? "vertexColor" : "mtl_u.mat_emission";
        out << "\tfloat3 color = " << emission << ".rgb + " << ambient << ".rgb * mtl_u.lightmodel_ambient.rgb;\n";
        // Without a normal no light can be evaluated, and the vertex keeps the emission and
        // ambient terms alone, even if lightCount is above zero.
        if (key.lightCount > 0 && (key.flags & FixedFunctionKeyMetal::kHasNormals))
        {
            out << "\tMaterialParameters mat;\n\tmat.diffuse = " << diffuse << ";\n"
                << "\tmat.specular = mtl_u.mat_specular;\n\tmat.shininess = mtl_u.mat_shininess.x;\n"
                << "\tfloat3 eyeNormal = normalize(mtl_u.normalMatrix * float4(mtl_i.normal, 0.0f)).xyz;\n";
            for (int k = 0; k < std::min<int>(key.lightCount, 8); ++k)
            {
                out << "\tLightSourceParameters light" << k << ";\n"
                    << "\tlight" << k << ".diffuse = " << "mtl_u.light" << k << "Diffuse;\n"
                    << "\tlight" << k << ".position = " << "mtl_u.light" << k << "Position;\n"
                    << "\tlight" << k << ".spotDirection = " << "mtl_u.light" << k << "SpotDirection.xyz;\n"
                    << "\tlight" << k << ".atten = " << "mtl_u.light" << k << "Atten;\n";
                // Four bits for each light, lowest light first, which is why eight lights fill the
                // 32-bit word. 0 is a spot light, 1 directional and anything else a point light:
                // 0x21 makes light 0 directional and light 1 a point light.
                const uint32_t type = (key.lightTypes >> (4 * k)) & 0xF;
                if (type == 0)
                    out << "\tcolor += computeSpotLight(light" << k << ", eyePosition, eyeNormal, mat);\n";
                else if (type == 1)
                    out << "\tcolor += computeDirLight(light" << k << ", eyeNormal, mat);\n";
                else
                    out << "\tcolor += computePointLight(light" << k << ", eyePosition, eyeNormal, mat);\n";
            }
        }
        // Alpha comes from the diffuse colour alone; the lights do not change it.
        out << "    float alpha = " << diffuse << ".a;\n    mtl_o.v_color = float4(color, alpha);\n";
    }
    else
        out << "    mtl_o.v_color = vertexColor;\n";

    // fogVar is the share of the unfogged colour that remains, worked out per vertex from the
    // clip-space z. Mode 3 squares the exponent, mode 2 uses it as it is and mode 1 is linear.
    // exp2 is a power of two, so an exponent of 1 in mode 2 leaves 0.5; in mode 1, fogParams.z =
    // -0.01 and w = 1 leave 0.5 at z = 50.
    switch (key.fogMode)
    {
        case 3:
            out << "\tfloat _patchFog = mtl_u.fogParams.x * mtl_o.screen_pos.z;\n\t_patchFog = _patchFog * _patchFog;\n"
                   "\tmtl_o.fogVar = float4(clamp (exp2(-_patchFog), 0.0, 1.0));\n";
            break;
        case 2:
            out << "\tfloat _patchFog = mtl_u.fogParams.y * mtl_o.screen_pos.z;\n"
                   "\tmtl_o.fogVar = float4(clamp (exp2(-_patchFog), 0.0, 1.0));\n";
            break;
        case 1:
            out << "\tmtl_o.fogVar = float4(clamp (mtl_u.fogParams.z * mtl_o.screen_pos.z + mtl_u.fogParams.w, 0.0, 1.0));\n";
            break;
        default:
            break;
    }
    // Setting fogVar.a to 1 before the second line makes the alpha of fogColorPreMul zero, so the
    // fragment's multiply and add leave alpha as it was. Swapping the two statements would let fog
    // change the alpha.
    if (key.fogMode >= 1 && key.fogMode <= 3)
        out << "\tmtl_o.fogVar.a = 1.0;\n\tmtl_o.fogColorPreMul = mtl_u.fogColor * (float4(1.0)-mtl_o.fogVar);\n";
    out << "\treturn mtl_o;\n};\n";
}

void WriteFixedFunctionFragmentFunction(std::ostringstream& out, const FixedFunctionKeyMetal& key)
{
    bool samples[8];
    for (int i = 0; i < 8; ++i)
        samples[i] = UnitSamplesTexture(key, i);
    const int units = UnitLimit(key);

    out << "struct ffpMtlFShaderInput\n{\n\tfloat4 v_color;\n";
    for (int i = 0; i < units; ++i)
        if (samples[i])
            WriteTexcoordMember(out, key, i);
    if (key.fogMode > 0)
        out << "    float4 fogColorPreMul;\n    float4 fogVar;\n";
    out << "};\n";
    out << "struct ffpMtlFShaderOutput\n{\n\tfloat4 fragData0 [[color(0)]];\n};\n";
    out << "struct ffpMtlFShaderUniform\n{\n";
    for (const VectorMember& member : kFragmentMembers)
        out << "\t" << "float4" << "\t" << member.member << ";\n";
    out << "};\n";
    out << "fragment ffpMtlFShaderOutput ffpMtlFShaderMain(\n\tffpMtlFShaderInput mtl_i [[stage_in]],\n";
    // A texture and a sampler are declared for each active unit, even one that samples nothing.
    // The binding index is therefore the unit number, with no packing as there is for vertex
    // attributes.
    for (int i = 0; i < units; ++i)
        out << "\t" << (IsCubeUnit(key, i) ? "texturecube<float>" : "texture2d<float>") << " tex" << i << " [[texture("
            << i << ")]], sampler smp" << i << " [[sampler(" << i << ")]],\n";
    out << "\tconstant ffpMtlFShaderUniform& mtl_u [[buffer(0)]]\n)\n{\n\tffpMtlFShaderOutput mtl_o;\n"
           "    float4 color = mtl_i.v_color;\n";
    for (int j = 0; j < units; ++j)
    {
        // Each unit gets its own braces, since the names texture and prev are declared again in
        // the next one.
        out << "    {\n        /* Combiner " << j << " */\n";
        if (samples[j])
        {
            const bool cube = IsCubeUnit(key, j);
            // The division by w waits until here because the interpolated w differs from pixel to
            // pixel. Cube units are left out, as a direction needs no such division.
            const bool projective = key.texGen[j] == 2 && !cube;
            if (projective)
                out << "\tfloat2 texCoord" << j << " = mtl_i.texcoord" << j << ".xy / mtl_i.texcoord" << j << ".w;\n";
            out << "\t\tfloat4 texture = tex" << j << ".sample(smp" << j << ", "
                << (projective ? "texCoord" : "mtl_i.texcoord") << j << "." << (cube ? "xyz" : "xy") << ");\n";
        }
        // prev is a copy taken before color changes. With separate words the rgb statement runs
        // first, and the alpha statement must still see the previous unit's result. The cast to
        // void avoids an unused-variable warning when no operand reads it.
        out << "\t\tfloat4 prev = " << (j == 0 ? "mtl_i.v_color" : "color") << ";\n\t\t(void)prev;\n";
        // Equal words mean the same operation on colour and alpha, so a single float4 statement
        // does for both.
        if (key.colourCombiner[j] != key.alphaCombiner[j])
        {
            WriteCombinerStage(out, j, key.colourCombiner[j], 1);
            WriteCombinerStage(out, j, key.alphaCombiner[j], 2);
        }
        else
            WriteCombinerStage(out, j, key.colourCombiner[j], 0);
        out << "    }\n";
    }
    if (key.fogMode > 0)
        out << "\tcolor = color * mtl_i.fogVar + mtl_i.fogColorPreMul;\n";
    // These are the opposites of the pass conditions, since the shader discards the failures.
    // Function 5 passes when alpha is greater than the reference, so it rejects with <=: alpha 0.5
    // against 0.5 is discarded. Function 1 rejects all pixels, and 0 or a value above 7 writes no
    // test.
    static const char* const kRejects[8] = {nullptr, nullptr, " >= ", " != ", " > ", " <= ", " == ", " < "};
    if (key.alphaTestFunc == 1)
        out << "        discard_fragment();\n";
    else if (key.alphaTestFunc >= 2 && key.alphaTestFunc <= 7)
        out << "    if(color.a" << kRejects[key.alphaTestFunc] << "mtl_u.alphaTestReference.a)\n        discard_fragment();\n";
    out << "\tmtl_o.fragData0 = color;\n\treturn mtl_o;\n};\n";
}

// Both functions go into one source under a single header, so one compile serves both stages. This
// works because their structs have different names.
std::string BuildFixedFunctionProgramSource(const FixedFunctionKeyMetal& key)
{
    std::ostringstream out;
    WriteHeader(out);
    out << "\n\n/* Vertex Program */\n\n";
    WriteFixedFunctionVertexFunction(out, key);
    out << "\n\n/* Fragment Shader */\n\n";
    WriteFixedFunctionFragmentFunction(out, key);
    return out.str();
}

std::string BuildFixedFunctionVertexSource(const FixedFunctionKeyMetal& key)
{
    std::ostringstream out;
    WriteHeader(out);
    WriteFixedFunctionVertexFunction(out, key);
    return out.str();
}

std::string BuildFixedFunctionFragmentSource(const FixedFunctionKeyMetal& key)
{
    std::ostringstream out;
    WriteHeader(out);
    WriteFixedFunctionFragmentFunction(out, key);
    return out.str();
}

// The emptiness checks make a second call harmless: a block already present is not added again.
// Offsets advance by 64 for a matrix and 16 for a vector, following the tables the shader structs
// are written from. MakeReady comes last, once all the parameters have been added.
void CreateFixedFunctionParameters(GpuProgramParameters& vertexParameters, GpuProgramParameters& fragmentParameters)
{
    if (vertexParameters.GetConstantBuffers().empty())
    {
        const int buffer = vertexParameters.AddConstantBuffer("ffpMtlVProgUniform", kFixedFunctionVertexBlockSize, 0);
        int offset = 0;
        for (const char* name : kVertexMatrixParams)
        {
            vertexParameters.AddMatrixParam(offset, 0, name, 4, 4, buffer, nullptr);
            offset += 64;
        }
        for (const VectorMember& member : VertexVectorMembers())
        {
            vertexParameters.AddVectorParam(offset, 0, 4, member.parameter.c_str(), buffer, nullptr);
            offset += 16;
        }
        vertexParameters.MakeReady();
    }
    if (fragmentParameters.GetConstantBuffers().empty())
    {
        const int buffer = fragmentParameters.AddConstantBuffer("ffpMtlFShaderUniform", kFixedFunctionFragmentBlockSize, 0);
        int offset = 0;
        for (const VectorMember& member : kFragmentMembers)
        {
            fragmentParameters.AddVectorParam(offset, 0, 4, member.parameter.c_str(), buffer, nullptr);
            offset += 16;
        }
        fragmentParameters.MakeReady();
    }
}

namespace
{
struct FixedFunctionParameterObjects
{
    GpuProgramParameters vertex;
    GpuProgramParameters fragment;
    FixedFunctionParameterObjects() { CreateFixedFunctionParameters(vertex, fragment); }
};

// Created on first use and deliberately not deleted, so references handed out stay valid until the
// process ends, whatever order other statics are destroyed in.
FixedFunctionParameterObjects& ParameterObjects()
{
    static FixedFunctionParameterObjects* objects = new FixedFunctionParameterObjects();
    return *objects;
}

// Generated programs live for the process.
std::map<FixedFunctionKeyMetal, GpuProgramMetal*, FixedFunctionVertexKeyLess>& VertexCache()
{
    static auto* cache = new std::map<FixedFunctionKeyMetal, GpuProgramMetal*, FixedFunctionVertexKeyLess>();
    return *cache;
}

std::map<FixedFunctionKeyMetal, GpuProgramMetal*, FixedFunctionFragmentKeyLess>& FragmentCache()
{
    static auto* cache = new std::map<FixedFunctionKeyMetal, GpuProgramMetal*, FixedFunctionFragmentKeyLess>();
    return *cache;
}
} // namespace

GpuProgramParameters& GetFixedFunctionVertexParameters()
{
    return ParameterObjects().vertex;
}

GpuProgramParameters& GetFixedFunctionFragmentParameters()
{
    return ParameterObjects().fragment;
}

// Returns the two programs for a key, compiling just what the caches lack. Either result can be
// null after a failed compile, so callers must check both.
void GetFixedFunctionProgramsMetal(const FixedFunctionKeyMetal& key, GpuProgramMetal*& vertex, GpuProgramMetal*& fragment)
{
    auto& vertexCache = VertexCache();
    auto& fragmentCache = FragmentCache();
    auto vertexEntry = vertexCache.find(key);
    auto fragmentEntry = fragmentCache.find(key);
    vertex = vertexEntry != vertexCache.end() ? vertexEntry->second : nullptr;
    fragment = fragmentEntry != fragmentCache.end() ? fragmentEntry->second : nullptr;
    // With both absent, one library holds both functions and is compiled once. Otherwise just the
    // absent stage is generated, for example when a key differs from an earlier one in its lights
    // and its fragment program is already cached.
    if (vertex == nullptr && fragment == nullptr)
    {
        const mtl::LibraryPtr library = CompileMetalLibrary(BuildFixedFunctionProgramSource(key));
        if (library != nullptr)
        {
            vertex = CreateGpuProgramMetalFromLibrary(GpuProgramMetal::kStageVertex, library, "ffpMtlVProgMain");
            fragment = CreateGpuProgramMetalFromLibrary(GpuProgramMetal::kStageFragment, library, "ffpMtlFShaderMain");
        }
    }
    else if (vertex == nullptr)
        vertex = CreateGpuProgramMetalFromSource(GpuProgramMetal::kStageVertex, BuildFixedFunctionVertexSource(key),
                                                 "ffpMtlVProgMain");
    else if (fragment == nullptr)
        fragment = CreateGpuProgramMetalFromSource(GpuProgramMetal::kStageFragment,
                                                   BuildFixedFunctionFragmentSource(key), "ffpMtlFShaderMain");
    // Failures are not stored, so a later call with the same key compiles again and a cached entry
    // is never null. The iterators from the lookups are still valid here, as nothing has been
    // inserted into their maps since.
    if (vertex != nullptr && vertexEntry == vertexCache.end())
        vertexCache.emplace(key, vertex);
    if (fragment != nullptr && fragmentEntry == fragmentCache.end())
        fragmentCache.emplace(key, fragment);
    ParameterObjects();
}

size_t GetFixedFunctionVertexCacheSize()
{
    return VertexCache().size();
}

size_t GetFixedFunctionFragmentCacheSize()
{
    return FragmentCache().size();
}

void TextureUnitCacheMetal::Reset(TextureUnitCacheMetal& unit)
{
    // Indices 0, 5, 10 and 15 are the diagonal, giving an identity matrix; the identity flag set
    // below has to agree with it.
    for (int i = 0; i < 16; ++i)
        unit.matrix[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    for (float& value : unit.constantColor)
        value = -1.0f;
    unit.colourCombiner = -1;
    unit.alphaCombiner = -1;
    unit.dimension = 0;
    // 255 is none of the modes SetTexGen tests for, and it is also what that method stores for a
    // mode of -1.
    unit.texGen = 255;
    unit.identity = 1;
    unit.projected = 0;
    unit.needsPosition = 0;
    unit.needsNormal = 0;
}

// Modes 2 and 3 need the vertex position and modes 1, 4 and 5 the normal. Other modes clear both
// flags, so nothing from an earlier mode remains.
void TextureUnitCacheMetal::SetTexGen(TextureUnitCacheMetal& unit, int mode)
{
    unit.texGen = static_cast<uint8_t>(mode);
    unit.needsPosition = (mode == 2 || mode == 3) ? 1 : 0;
    unit.needsNormal = (mode == 1 || mode == 4 || mode == 5) ? 1 : 0;
}

// Returns a record made with new, which the caller then owns. count is stored as given, though
// dimensions are looked up for the first eight units at most. Without a sheet or stages the lookup
// is skipped and the record is still returned.
TextureCombinersMetal* CreateTextureCombinersMetal(int count, const Prismel::TextureStage* stages,
                                                   const Prismel::PropertySheet* sheet)
{
    auto* record = new TextureCombinersMetal;
    record->count = count;
    record->stages = stages;
    if (sheet != nullptr && stages != nullptr)
    {
        for (int unit = 0; unit < count && unit < 8; ++unit)
        {
            int dimension = -1;
            int texGen = -1;
            Prismel::PropertySheet::LookupTextureDimension(sheet, FastPropertyName::FromId(stages[unit].textureProperty),
                                                           dimension, texGen);
            // Packs four bits for each unit, so eight units fill 32 bits: dimension 2 on unit 1
            // adds 0x20. A dimension still at -1 is masked to 0xF and cannot spill into its
            // neighbours.
            record->dimensions |= (uint32_t(dimension) & 0xFu) << (4 * unit);
        }
    }
    return record;
}
