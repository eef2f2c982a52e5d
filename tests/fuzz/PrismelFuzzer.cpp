// A shader text parsed into its parse tree as for the OpenGL ES renderer (so that SubPrograms of other
// platforms are read and dropped). Malformed text must end in a parse error, never a fault.

#include "Runtime/Graphics/Device/GfxDeviceTypes.h"
#include "Runtime/Shaders/Prismel/PrismelParse.h"
#include "Runtime/Shaders/Prismel/PrismelParseTree.h"
#include "Runtime/Shaders/Prismel/ShaderErrors.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SilenceEngineReports();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ShaderErrors errors;
    const auto shader = Prismel::ParseShader(reinterpret_cast<const char*>(data), size, kGfxRendererOpenGLES20, errors);
    // A parse either yields a shader or says why not.
    if (shader == nullptr && !errors.HasErrors())
        __builtin_trap();
    return 0;
}
