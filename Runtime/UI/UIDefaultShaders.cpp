/*
 * Builds the texts of two shaders by joining strings. ShaderText lays down the properties, the
 * render state and an open vertex block, fills that block with ProgramFor's GLSL, then lets
 * MetalProgramsFor finish it and write the fragment block, so the braces balance only across both
 * functions. Each shader's fragment formula is passed twice, once in GLSL around SAMPLE and once
 * in Metal around TEXEL, and the two must compute the same colour.
 */
#include "Runtime/UI/UIDefaultShaders.h"

#include <string>

namespace UI
{
namespace
{
// One GLSL text for both devices; each takes the sub-program written for it. fetch is the fragment's
// texture term.
std::string ProgramFor(bool es3, const char* fetch)
{
    // ES 2 spells stage inputs and outputs attribute and varying, ES 3 in and out; vout and fin
    // are the two ends of one link, so both stages must declare the same names.
    const std::string in = es3 ? "in" : "attribute";
    const std::string vout = es3 ? "out" : "varying";
    const std::string fin = es3 ? "in" : "varying";
    const std::string sample = es3 ? "texture" : "texture2D";
    // GLSL ES wants #version on the first line of the source, so it follows the tag without a line
    // break.
    std::string text = es3 ? "!!GLES3#version 300 es\n" : "!!GLES\n";
    // Multiplying by _Color here, per vertex, means the fragment term needs only tint.
    text += "#ifdef VERTEX\n" + in + " vec4 _glesVertex;\n" + in + " vec4 _glesColor;\n" + in +
            " vec4 _glesMultiTexCoord0;\nuniform mat4 glstate_matrix_mvp;\nuniform lowp vec4 _Color;\n" + vout +
            " vec2 uv;\n" + vout +
            " lowp vec4 tint;\nvoid main() {\n    gl_Position = glstate_matrix_mvp * _glesVertex;\n"
            "    uv = _glesMultiTexCoord0.xy;\n    tint = _glesColor * _Color;\n}\n#endif\n";
    // GLSL ES gives fragment floats no default precision, so uv and tint each state theirs.
    text += "#ifdef FRAGMENT\nuniform sampler2D _MainTex;\n" + fin + " highp vec2 uv;\n" + fin + " lowp vec4 tint;\n";
    // ES 3 has no gl_FragColor, so the fragment stage must declare its own output.
    if (es3)
        text += "out lowp vec4 fragColor;\n";
    std::string term = fetch;
    // Searching from the start again ends because neither replacement contains SAMPLE; on ES 2,
    // "SAMPLE(_MainTex, uv) * tint" becomes "texture2D(_MainTex, uv) * tint".
    for (size_t at = term.find("SAMPLE"); at != std::string::npos; at = term.find("SAMPLE"))
        term.replace(at, 6, sample);
    text += "void main() {\n    " + std::string(es3 ? "fragColor" : "gl_FragColor") + " = " + term + ";\n}\n#endif\n";
    return text;
}

// The same program in the translated Metal form, a vertex and a fragment text with their parameters.
// metalFetch is the fragment's term over the sampled colour TEXEL and the interpolated tint.
std::string MetalProgramsFor(const char* metalFetch)
{
    std::string vertex =
        "metal_vs\n#include <metal_stdlib>\nusing namespace metal;\n"
        "struct xlatMtlShaderInput {\n  float4 _glesVertex [[attribute(0)]];\n  float4 _glesColor [[attribute(1)]];\n"
        "  float4 _glesMultiTexCoord0 [[attribute(2)]];\n};\n"
        "struct xlatMtlShaderOutput {\n  float4 gl_Position [[position]];\n  float2 uv;\n  float4 tint;\n};\n"
        "struct xlatMtlShaderUniform {\n  float4x4 glstate_matrix_mvp;\n  float4 _Color;\n};\n"
        "vertex xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], "
        "constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]])\n{\n  xlatMtlShaderOutput _mtl_o;\n"
        "  _mtl_o.gl_Position = (_mtl_u.glstate_matrix_mvp * _mtl_i._glesVertex);\n"
        "  _mtl_o.uv = _mtl_i._glesMultiTexCoord0.xy;\n  _mtl_o.tint = (_mtl_i._glesColor * _mtl_u._Color);\n"
        "  return _mtl_o;\n}\n";
    std::string term = metalFetch;
    // The texture yields half4 while tint is float4, and Metal does not mix the two implicitly,
    // hence the float4 cast inside the replacement.
    for (size_t at = term.find("TEXEL"); at != std::string::npos; at = term.find("TEXEL"))
        term.replace(at, 5, "float4(_MainTex.sample(_mtlsmp__MainTex, _mtl_i.uv))");
    // This input struct leaves out the position and pairs with the vertex output by member name,
    // so uv and tint must be spelled alike in both.
    std::string fragment =
        "metal_fs\n#include <metal_stdlib>\nusing namespace metal;\n"
        "struct xlatMtlShaderInput {\n  float2 uv;\n  float4 tint;\n};\n"
        "struct xlatMtlShaderOutput {\n  half4 _glesFragData_0 [[color(0)]];\n};\n"
        "struct xlatMtlShaderUniform {\n  float4 _Color;\n};\n"
        "fragment xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], "
        "constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]], texture2d<half> _MainTex [[texture(0)]], "
        "sampler _mtlsmp__MainTex [[sampler(0)]])\n{\n  xlatMtlShaderOutput _mtl_o;\n"
        "  _mtl_o._glesFragData_0 = half4(" + term + ");\n  return _mtl_o;\n}\n";
    std::string text;
    // The sizes follow the Metal struct: a float4x4 takes 64 bytes, so _Color starts at 64 and the
    // total is 64 + 16 = 80. Changing the struct means changing these numbers.
    text += "        SubProgram \"metal \" { \"" + vertex + "\"\n"
            "            Bind \"vertex\" Vertex Bind \"color\" Color Bind \"texcoord\" TexCoord0\n"
            "            ConstBuffer \"$Globals\" 80 Matrix 0 [glstate_matrix_mvp] Vector 64 [_Color]\n"
            "            BindCB \"$Globals\" 0 }\n";
    // Closes the vertex block that ShaderText opened, so no vertex sub-program can be added after
    // this.
    text += "    }\n    Program \"fp\" {\n";
    // The OpenGL ES devices draw both stages from the vertex program's GLSL: an empty text stands for it here.
    text += "        SubProgram \"gles \" { \"!!GLES\" }\n        SubProgram \"gles3 \" { \"!!GLES3\" }\n";
    // Here the struct holds _Color alone, so it sits at offset 0 in 16 bytes; SetTexture 0 matches
    // texture(0) and sampler(0) in the fragment text.
    text += "        SubProgram \"metal \" { \"" + fragment + "\"\n"
            "            ConstBuffer \"$Globals\" 16 Vector 0 [_Color] BindCB \"$Globals\" 0\n"
            "            SetTexture 0 [_MainTex] 2D 0 }\n";
    return text;
}

std::string ShaderText(const char* name, const char* fetch, const char* metalFetch)
{
    std::string text = std::string("Shader \"") + name + "\" {\n";
    text += "Properties {\n"
            "    _MainTex (\"Texture\", 2D) = \"white\" {}\n"
            "    _Color (\"Tint\", Color) = (1, 1, 1, 1)\n"
            "    _StencilComp (\"Stencil Comparison\", Float) = 8\n"
            "    _Stencil (\"Stencil ID\", Float) = 0\n"
            "    _StencilOp (\"Stencil Operation\", Float) = 0\n"
            "    _StencilWriteMask (\"Stencil Write Mask\", Float) = 255\n"
            "    _StencilReadMask (\"Stencil Read Mask\", Float) = 255\n"
            "    _ColorMask (\"Color Mask\", Float) = 15\n"
            "}\n";
    // Values in square brackets are looked up by name when drawing; vorna_GUIZTestMode is not
    // among the properties above, so it has to be set from elsewhere. With depth writes off, draw
    // order decides what lies on top, and a source alpha of 0.25 keeps 0.75 of the colour beneath.
    text += "SubShader {\n"
            "    Tags { \"Queue\"=\"Transparent\" \"IgnoreProjector\"=\"True\" \"RenderType\"=\"Transparent\" }\n"
            "    Pass {\n"
            "    Stencil { Ref [_Stencil] Comp [_StencilComp] Pass [_StencilOp] ReadMask [_StencilReadMask] "
            "WriteMask [_StencilWriteMask] }\n"
            "    Cull Off Lighting Off ZWrite Off ZTest [vorna_GUIZTestMode]\n"
            "    Blend SrcAlpha OneMinusSrcAlpha\n"
            "    ColorMask [_ColorMask]\n"
            "    Program \"vp\" {\n";
    text += "        SubProgram \"gles \" { \"" + ProgramFor(false, fetch) + "\" }\n";
    text += "        SubProgram \"gles3 \" { \"" + ProgramFor(true, fetch) + "\" }\n";
    text += MetalProgramsFor(metalFetch);
    // Closes, in order, the fragment block that MetalProgramsFor left open, the pass, the
    // sub-shader and the shader.
    text += "    } }\n}\n}\n";
    return text;
}
}  // namespace

const char* GetDefaultUIShaderText()
{
    // Built on the first call and kept in a static, so the returned pointer stays valid after the
    // call.
    static const std::string text = ShaderText("UI/Default", "SAMPLE(_MainTex, uv) * tint", "(TEXEL * _mtl_i.tint)");
    return text.c_str();
}

const char* GetDefaultUIFontShaderText()
{
    // Colour comes from the tint alone and the texture only scales alpha: tint (1, 0, 0, 0.5) over
    // a texel alpha of 0.5 gives (1, 0, 0, 0.25).
    static const std::string text = ShaderText("UI/Default Font", "vec4(tint.rgb, tint.a * SAMPLE(_MainTex, uv).a)",
                                                "float4(_mtl_i.tint.xyz, (_mtl_i.tint.w * TEXEL.w))");
    return text.c_str();
}
}  // namespace UI
