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
    const std::string in = es3 ? "in" : "attribute";
    const std::string vout = es3 ? "out" : "varying";
    const std::string fin = es3 ? "in" : "varying";
    const std::string sample = es3 ? "texture" : "texture2D";
    std::string text = es3 ? "!!GLES3#version 300 es\n" : "!!GLES\n";
    text += "#ifdef VERTEX\n" + in + " vec4 _glesVertex;\n" + in + " vec4 _glesColor;\n" + in +
            " vec4 _glesMultiTexCoord0;\nuniform mat4 glstate_matrix_mvp;\nuniform lowp vec4 _Color;\n" + vout +
            " vec2 uv;\n" + vout +
            " lowp vec4 tint;\nvoid main() {\n    gl_Position = glstate_matrix_mvp * _glesVertex;\n"
            "    uv = _glesMultiTexCoord0.xy;\n    tint = _glesColor * _Color;\n}\n#endif\n";
    text += "#ifdef FRAGMENT\nuniform sampler2D _MainTex;\n" + fin + " highp vec2 uv;\n" + fin + " lowp vec4 tint;\n";
    if (es3)
        text += "out lowp vec4 fragColor;\n";
    std::string term = fetch;
    for (size_t at = term.find("SAMPLE"); at != std::string::npos; at = term.find("SAMPLE"))
        term.replace(at, 6, sample);
    text += "void main() {\n    " + std::string(es3 ? "fragColor" : "gl_FragColor") + " = " + term + ";\n}\n#endif\n";
    return text;
}

std::string ShaderText(const char* name, const char* fetch)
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
    text += "    } }\n}\n}\n";
    return text;
}
}  // namespace

const char* GetDefaultUIShaderText()
{
    static const std::string text = ShaderText("UI/Default", "SAMPLE(_MainTex, uv) * tint");
    return text.c_str();
}

const char* GetDefaultUIFontShaderText()
{
    static const std::string text = ShaderText("UI/Default Font", "vec4(tint.rgb, tint.a * SAMPLE(_MainTex, uv).a)");
    return text.c_str();
}
}  // namespace UI
