#pragma once

#include <string>

// A GLSL ES 1.00 pair and a 3.00 pair as the shader compiler emits them, which the fog patch's tests
// patch: by text against the expected sources, and compiled and linked on the GL driver.
namespace fogpatchtest
{
inline const std::string kVertex100 =
    "attribute vec4 _glesVertex;\nuniform highp mat4 mvp;\nvoid main ()\n{\n"
    "  gl_Position = mvp * _glesVertex;\n"
    "  gl_PointSize = 1.0;\n}\n";
inline const std::string kVertex300 =
    "#version 300 es\n#define SKINNED 0\n\n"
    "in vec4 _glesVertex;\nuniform highp mat4 mvp;\nvoid main ()\n{\n"
    "  gl_Position = mvp * _glesVertex;\n}\n";
inline const std::string kFragment100 =
    "precision mediump float;\nuniform lowp vec4 tint;\nvoid main ()\n{\n  gl_FragColor = tint;\n}\n";
inline const std::string kFragment300 =
    "#version 300 es\nprecision mediump float;\nout lowp vec4 _glesFragColor;\nuniform lowp vec4 tint;\n"
    "void main ()\n{\n  _glesFragColor = tint;\n}\n";
} // namespace fogpatchtest
