/*
 * Generates the kit's widget shaders as text at run time, fifteen in all. GetKitShaderTexts walks
 * the three base kinds and calls KitShader for the render state and wrapper, which calls
 * KitProgram once for GLSL ES 2 and once for ES 3; KitClipVertexLines adds the clip coordinates to
 * the vertex stage. KitShader and KitProgram must work from the same kind, because the blend mode
 * and the fragment output depend on each other.
 */
#include "Scripts/Kit/KitShaders.h"

namespace Kiru
{
namespace
{
enum class KitShaderKind
{
    Colored,        // texture times vertex colour
    Premultiplied,  // the same, for premultiplied colours
    Text,           // the vertex colour with the texture's alpha as coverage (glyph textures hold alpha only)
};

// A region's position in its normalised clip space (-1..1 inside) from the panel-space vertex: region 0
// is the draw call's own panel; the others are turned by their angle (sine, cosine in args zw) first.
std::string KitClipVertexLines(int regions)
{
    // _ClipRange holds the scale in zw and the offset in xy. A region from x 100 to 300 has scale
    // 0.01 and offset -2, so 100 gives -1 and 300 gives 1. For a quarter turn, sine 1 and cosine
    // 0, the vertex (2, 3) becomes (-3, 2) before scaling.
    std::string text;
    for (int k = 0; k < regions; ++k)
    {
        const std::string n = std::to_string(k);
        if (k == 0)
            text += "    clip0 = _glesVertex.xy * _ClipRange0.zw + _ClipRange0.xy;\n";
        else
            text += "    clip" + n + " = vec2(_glesVertex.x * _ClipArgs" + n + ".w - _glesVertex.y * _ClipArgs" + n +
                    ".z, _glesVertex.x * _ClipArgs" + n + ".z + _glesVertex.y * _ClipArgs" + n + ".w) * _ClipRange" +
                    n + ".zw + _ClipRange" + n + ".xy;\n";
    }
    return text;
}

std::string KitProgram(bool es3, KitShaderKind kind, int regions)
{
    const bool premultiplied = kind == KitShaderKind::Premultiplied;
    const std::string in = es3 ? "in" : "attribute";
    const std::string vout = es3 ? "out" : "varying";
    const std::string fin = es3 ? "in" : "varying";
    const std::string sample = es3 ? "texture" : "texture2D";
    // GLSL ES 3.00 wants #version ahead of everything else, so it follows the marker with no line
    // break.
    std::string text = es3 ? "!!GLES3#version 300 es\n" : "!!GLES\n";
    std::string uniforms;
    // The same declarations go into both stages, and GLSL ES requires a uniform shared by them to
    // have equal precision, hence the explicit highp.
    for (int k = 0; k < regions; ++k)
        uniforms += "uniform highp vec4 _ClipRange" + std::to_string(k) + ";\nuniform highp vec4 _ClipArgs" +
                    std::to_string(k) + ";\n";

    text += "#ifdef VERTEX\n" + in + " vec4 _glesVertex;\n" + in + " vec4 _glesColor;\n" + in +
            " vec4 _glesMultiTexCoord0;\nuniform mat4 glstate_matrix_mvp;\n" + uniforms + vout + " highp vec2 uv;\n" +
            vout + " lowp vec4 tint;\n";
    for (int k = 0; k < regions; ++k)
        text += vout + " highp vec2 clip" + std::to_string(k) + ";\n";
    text += "void main() {\n    gl_Position = glstate_matrix_mvp * _glesVertex;\n    uv = _glesMultiTexCoord0.xy;\n"
            "    tint = _glesColor;\n" +
            KitClipVertexLines(regions) + "}\n#endif\n";

    text += "#ifdef FRAGMENT\nuniform sampler2D _MainTex;\n" + uniforms + fin + " highp vec2 uv;\n" + fin +
            " lowp vec4 tint;\n";
    for (int k = 0; k < regions; ++k)
        text += fin + " highp vec2 clip" + std::to_string(k) + ";\n";
    if (es3)
        text += "out lowp vec4 fragColor;\n";
    if (kind == KitShaderKind::Text)
        text += "void main() {\n    lowp vec4 col = vec4(tint.rgb, tint.a * " + sample + "(_MainTex, uv).a);\n";
    else
        text += "void main() {\n    lowp vec4 col = " + sample + "(_MainTex, uv) * tint;\n";
    if (premultiplied)
        text += "    col.rgb *= col.a;\n";
    if (regions > 0)
    {
        text += "    highp float f = 1.0;\n";
        for (int k = 0; k < regions; ++k)
        {
            const std::string n = std::to_string(k);
            // With an edge scale of 20, a clip coordinate of 0.98 gives 0.02 * 20 = 0.4, while 0.9
            // gives 2 and is clamped to 1; beyond 1 the result is negative and becomes 0. The
            // factors multiply, so a pixel must lie inside every region to show.
            text += "    highp vec2 e" + n + " = (vec2(1.0) - abs(clip" + n + ")) * _ClipArgs" + n + ".xy;\n";
            text += "    f *= clamp(min(e" + n + ".x, e" + n + ".y), 0.0, 1.0);\n";
        }
        // Blend One adds the premultiplied rgb unscaled, so the fade has to scale rgb as well;
        // with SrcAlpha blending, alpha alone is enough.
        text += premultiplied ? "    col *= f;\n" : "    col.a *= f;\n";
    }
    text += "    " + std::string(es3 ? "fragColor" : "gl_FragColor") + " = col;\n}\n#endif\n";
    return text;
}

std::string KitShader(const std::string& name, KitShaderKind kind, int regions)
{
    const bool premultiplied = kind == KitShaderKind::Premultiplied;
    std::string text = "Shader \"" + name + "\" {\n";
    text += "Properties {\n    _MainTex (\"Texture\", 2D) = \"white\" {}\n}\n";
    text += "SubShader {\n"
            "    Tags { \"Queue\"=\"Transparent\" \"IgnoreProjector\"=\"True\" \"RenderType\"=\"Transparent\" }\n"
            "    Pass {\n"
            "    Cull Off Lighting Off ZWrite Off\n";
    text += premultiplied ? "    Blend One OneMinusSrcAlpha\n" : "    Blend SrcAlpha OneMinusSrcAlpha\n";
    text += "    Program \"vp\" {\n";
    // The program text sits between double quotes, so KitProgram must not emit one itself.
    text += "        SubProgram \"gles \" { \"" + KitProgram(false, kind, regions) + "\" }\n";
    text += "        SubProgram \"gles3 \" { \"" + KitProgram(true, kind, regions) + "\" }\n";
    text += "    } }\n}\n}\n";
    return text;
}
}  // namespace

// The list is built on the first call and kept, so the returned reference stays valid.
const std::vector<KitShaderText>& GetKitShaderTexts()
{
    static const std::vector<KitShaderText> texts = [] {
        std::vector<KitShaderText> all;
        const std::pair<const char*, KitShaderKind> bases[] = {
            {kKitDefaultShaderName, KitShaderKind::Colored},
            {"Kiru/Unlit/Premultiplied Colored", KitShaderKind::Premultiplied},
            {kKitTextShaderName, KitShaderKind::Text}};
        for (const auto& [base, kind] : bases)
            all.push_back({base, KitShader(base, kind, 0)});
        // The bases take indices 0 to 2, then each has four variants in a row: the text shader
        // with 2 regions is at 3 + 2 * 4 + 1 = 12.
        for (const auto& [base, kind] : bases)
            for (int regions = 1; regions <= 4; ++regions)
            {
                const std::string name = "Hidden/" + std::string(base) + " " + std::to_string(regions);
                all.push_back({name, KitShader(name, kind, regions)});
            }
        return all;
    }();
    return texts;
}
}  // namespace Kiru
