// Shading-language text as the Metal stand-in's front end receives it (generated fixed-function programs
// and translated shader programs). Any text must translate or fail with a message without a fault; a
// translation names every entry it made.

#include "Platform/Metal/ShaderTranslator.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const mtl::shader::TranslateResult result = mtl::shader::Translate(text);
    if (result.ok == !result.error.empty())
        __builtin_trap();
    if (!result.ok && result.error.rfind("program_source:", 0) != 0)
        __builtin_trap();
    for (const mtl::shader::EntryPoint& entry : result.entries)
        if (entry.name.empty() || entry.glsl.rfind("#version 300 es\n", 0) != 0)
            __builtin_trap();
    return 0;
}
