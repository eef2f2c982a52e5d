// A GLSL ES program text split into its vertex and fragment sections and given its precision line, as
// the OpenGL ES devices do before compiling it. Any text must split without a fault, and the parts never
// hold more than the text.

#include "Runtime/GfxDevice/GLES/GlslProgramGLES.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SilenceEngineReports();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string rest = text;
    const std::string vertex = ExtractShaderSection("VERTEX", rest, &rest);
    const std::string fragment = ExtractShaderSection("FRAGMENT", rest, &rest);
    if (vertex.size() + fragment.size() + rest.size() > text.size())
        __builtin_trap();
    const std::string compiled = InsertFragmentPrecision(rest + fragment, false);
    if (compiled.size() != rest.size() + fragment.size() + 25)
        __builtin_trap();
    return 0;
}
