#pragma once

// Shaders carry their programs translated ahead of time for every device kind. The bundle builder gives
// each program block that has OpenGL ES programs but none for Metal the Metal programs in the translated
// form: from the block's GLSL (the OpenGL ES 3.0 text where there is one, else the 2.0 text), per keyword
// set, a vertex function ("metal_vs") in the vertex program and a fragment function ("metal_fs") in the
// pass's fragment program, with their vertex bindings, constant-buffer layouts and texture slots.

#include <string>
#include <vector>

namespace databuilder
{
struct MetalStageTexts
{
    bool ok = false;
    std::string error;
    std::string vertex;     // the vertex sub-program's body: its text in quotes, then its bindings
    std::string fragment;   // the fragment sub-program's body
};

// Translates one GLSL text holding both stages (the part after "!!GLES3" or "!!GLES").
MetalStageTexts TranslateGlslToMetal(const std::string& glsl);

// The shader text with Metal programs added where they are missing. A sub-program that cannot be
// translated stays without one; its message goes to `errors`.
std::string AddMetalPrograms(const std::string& shaderText, std::vector<std::string>* errors);
} // namespace databuilder
