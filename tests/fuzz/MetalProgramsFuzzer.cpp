// The bundle builder's Metal programs: a GLSL text holding both stages translated into the Metal vertex
// and fragment functions, or a whole shader text given them where they are missing. The first byte picks
// which; the rest is the text. Any text must come back as a result (a refusal carries its message, never
// an exception), and a shader text only ever grows by the programs added, so adding them again to the
// result changes nothing.

#include "tools/databuilder/MetalPrograms.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if ((mode & 1) == 0)
    {
        const databuilder::MetalStageTexts texts = databuilder::TranslateGlslToMetal(text);
        if (texts.ok)
        {
            if (!texts.error.empty() || texts.vertex.rfind("\"metal_vs\n", 0) != 0 ||
                texts.fragment.rfind("\"metal_fs\n", 0) != 0)
                __builtin_trap();
        }
        else if (texts.error.empty() || !texts.vertex.empty() || !texts.fragment.empty())
            __builtin_trap();
        return 0;
    }
    std::vector<std::string> errors;
    const std::string added = databuilder::AddMetalPrograms(text, (mode & 2) != 0 ? nullptr : &errors);
    if (added.size() < text.size())
        __builtin_trap();
    for (const std::string& error : errors)
        if (error.empty())
            __builtin_trap();
    if (added != text && databuilder::AddMetalPrograms(added, nullptr) != added)
        __builtin_trap();
    return 0;
}
