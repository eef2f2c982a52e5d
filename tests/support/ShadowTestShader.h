#pragma once

// The shader of the shadow pixel tests (GL tests and player bundles): a caster pass that writes depth, a
// receiving base pass lighting its albedo (_Color) with ambient 0.25 and a light of 0.75, cut where the
// light's map holds a nearer caster ("SHADOWS_DEPTH", with "SHADOWS_NATIVE" comparing in the sampler) or
// where the collected screen texture says so ("SHADOWS_SCREEN"), and a collector pass for screen-space
// shadows. "SHADOWS_OFF" draws albedo x (0.25 + 0.75).

#include <string>

namespace shadow_test
{
// The caster pass only writes depth. The receiving base pass lights its albedo (_Color) with ambient 0.25
// and a light of 0.75; with "SHADOWS_DEPTH" the light is cut where the map holds a nearer caster.
inline const char* const kCasterProgram = R"(
#ifdef VERTEX
attribute highp vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
void main() { gl_FragColor = vec4(1.0); }
#endif
)";
inline const char* const kLitProgram = R"(
#ifdef VERTEX
attribute highp vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
uniform lowp vec4 _Color;
void main() { gl_FragColor = vec4(_Color.rgb * 1.0, 1.0); }
#endif
)";
inline const char* const kShadowedProgram = R"(
#ifdef VERTEX
attribute highp vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _World2Shadow;
varying highp vec4 shadowCoord;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    shadowCoord = _World2Shadow * (_Object2World * _glesVertex);
}
#endif
#ifdef FRAGMENT
uniform lowp vec4 _Color;
uniform highp sampler2D _ShadowMapTexture;
varying highp vec4 shadowCoord;
void main()
{
    highp float nearest = texture2D(_ShadowMapTexture, shadowCoord.xy).r;
    lowp float lit = nearest < shadowCoord.z - 0.01 ? 0.0 : 1.0;
    gl_FragColor = vec4(_Color.rgb * (0.25 + 0.75 * lit), 1.0);
}
#endif
)";

// The same receiving program comparing in the sampler, for devices with native shadow maps.
inline const char* const kNativeShadowedProgram = R"(
#extension GL_EXT_shadow_samplers : require
#ifdef VERTEX
attribute highp vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _World2Shadow;
varying highp vec4 shadowCoord;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    shadowCoord = _World2Shadow * (_Object2World * _glesVertex);
}
#endif
#ifdef FRAGMENT
uniform lowp vec4 _Color;
uniform highp sampler2DShadow _ShadowMapTexture;
varying highp vec4 shadowCoord;
void main()
{
    lowp float lit = shadow2DEXT(_ShadowMapTexture, vec3(shadowCoord.xy, shadowCoord.z - 0.01));
    gl_FragColor = vec4(_Color.rgb * (0.25 + 0.75 * lit), 1.0);
}
#endif
)";

// The collector pass writes the shadow term in red and the pixel's depth (0..1 of the far plane) in green,
// its fraction x 255 in blue, as the screen blur reads them.
inline const char* const kCollectorProgram = R"(
#ifdef VERTEX
attribute highp vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _World2Shadow;
uniform highp vec4 _ProjectionParams;
varying highp vec4 shadowCoord;
varying highp float depth;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    shadowCoord = _World2Shadow * (_Object2World * _glesVertex);
    depth = gl_Position.w * _ProjectionParams.w;
}
#endif
#ifdef FRAGMENT
uniform highp sampler2D _ShadowMapTexture;
varying highp vec4 shadowCoord;
varying highp float depth;
void main()
{
    highp float nearest = texture2D(_ShadowMapTexture, shadowCoord.xy).r;
    lowp float lit = nearest < shadowCoord.z - 0.01 ? 0.0 : 1.0;
    gl_FragColor = vec4(lit, floor(depth * 255.0) / 255.0, fract(depth * 255.0), 1.0);
}
#endif
)";
inline const char* const kNativeCollectorProgram = R"(
#extension GL_EXT_shadow_samplers : require
#ifdef VERTEX
attribute highp vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _World2Shadow;
uniform highp vec4 _ProjectionParams;
varying highp vec4 shadowCoord;
varying highp float depth;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    shadowCoord = _World2Shadow * (_Object2World * _glesVertex);
    depth = gl_Position.w * _ProjectionParams.w;
}
#endif
#ifdef FRAGMENT
uniform highp sampler2DShadow _ShadowMapTexture;
varying highp vec4 shadowCoord;
varying highp float depth;
void main()
{
    lowp float lit = shadow2DEXT(_ShadowMapTexture, vec3(shadowCoord.xy, shadowCoord.z - 0.01));
    gl_FragColor = vec4(lit, floor(depth * 255.0) / 255.0, fract(depth * 255.0), 1.0);
}
#endif
)";
// The receiving pass of collected shadows reads the shadow term of its own pixel in the screen texture.
inline const char* const kScreenShadowedProgram = R"(
#ifdef VERTEX
attribute highp vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
uniform lowp vec4 _Color;
uniform highp vec4 _ScreenParams;
uniform lowp sampler2D _ShadowMapTexture;
void main()
{
    lowp float lit = texture2D(_ShadowMapTexture, gl_FragCoord.xy / _ScreenParams.xy).r;
    gl_FragColor = vec4(_Color.rgb * (0.25 + 0.75 * lit), 1.0);
}
#endif
)";

// A program comparing in the sampler, written for the 2.0 device (GLSL ES 1.00 with the shadow-sampler
// extension), in the language of the 3.0 device's own version (GLSL ES 3.00): inputs are "in", the vertex
// stage's varyings "out" and the fragment stage's "in", the lookup is texture() and the colour an output.
inline std::string InGlslEs3(const std::string& program)
{
    const std::string extension = "\n#extension GL_EXT_shadow_samplers : require\n";
    const size_t fragmentStart = program.find("#ifdef FRAGMENT");
    std::string vertex = program.substr(0, fragmentStart);
    std::string fragment = program.substr(fragmentStart);
    auto replaceAll = [](std::string& text, const std::string& from, const std::string& to) {
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    };
    replaceAll(vertex, extension, "#version 300 es\n");
    replaceAll(vertex, "attribute ", "in ");
    replaceAll(vertex, "varying ", "out ");
    replaceAll(fragment, "varying ", "in ");
    replaceAll(fragment, "shadow2DEXT(", "texture(");
    replaceAll(fragment, "gl_FragColor", "fragColor");
    fragment.insert(fragment.find("void main()"), "out lowp vec4 fragColor;\n");
    return vertex + fragment;
}

inline std::string SubPrograms(const char* keywords, const char* program, const char* program3 = nullptr)
{
    return std::string("SubProgram \"gles \" { Keywords { ") + keywords + " } \"!!GLES" + program +
           "\" }\n SubProgram \"gles3 \" { Keywords { " + keywords + " } \"!!GLES3" +
           (program3 != nullptr ? program3 : program) + "\" }\n";
}

inline std::string ShadowedShader()
{
    // The lit program's colour is the receiving one's outside any shadow: albedo x (0.25 + 0.75).
    return std::string(R"(Shader "Test/Shadowed" {
    Properties { _Color ("Color", Color) = (0.8, 0.4, 0.2, 1) }
    SubShader {
    Pass { Tags { "LightMode"="ForwardBase" } Cull Off Program "vp" {
        )") + SubPrograms("\"SHADOWS_OFF\"", kLitProgram) + SubPrograms("\"SHADOWS_DEPTH\"", kShadowedProgram) +
           SubPrograms("\"SHADOWS_DEPTH\" \"SHADOWS_NATIVE\"", kNativeShadowedProgram,
                       InGlslEs3(kNativeShadowedProgram).c_str()) +
           SubPrograms("\"SHADOWS_SCREEN\"", kScreenShadowedProgram) + R"( } }
    Pass { Tags { "LightMode"="ShadowCollector" } Cull Off Program "vp" {
        )" + SubPrograms("\"SHADOWS_DEPTH\"", kCollectorProgram) +
           SubPrograms("\"SHADOWS_DEPTH\" \"SHADOWS_NATIVE\"", kNativeCollectorProgram,
                       InGlslEs3(kNativeCollectorProgram).c_str()) +
           R"( } }
    Pass { Tags { "LightMode"="ShadowCaster" } Cull Off Program "vp" {
        SubProgram "gles " { "!!GLES)" + kCasterProgram + R"(" }
        SubProgram "gles3 " { "!!GLES3)" + kCasterProgram + R"(" } } } } })";
}

} // namespace shadow_test
