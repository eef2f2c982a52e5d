/*
 * Sorts compiled program texts by their leading characters and passes each one to the back end
 * that can build it. IsGpuProgramSourceSupported answers whether a text suits a renderer, and
 * CreateGpuProgram repeats the prefix tests to choose a constructor. Both depend on testing longer
 * prefixes before shorter ones that they contain.
 */
#include "Runtime/Graphics/Device/GpuProgram.h"

#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Core/Utilities/StringUtilities.h"

#include <cstring>
#include <iterator>


namespace
{
bool StartsWithAny(const char* text, const char* const* prefixes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        if (StartsWith(text, prefixes[i]))
            return true;
    }
    return false;
}

const char* const kDesktopGLPrefixes[] = {"!!ARBvp1.0", "3.0-!!ARBvp1.0", "!!ARBfp1.0", "3.0-!!ARBfp1.0", "!!GLSL"};

// The order within this list does not matter, since a match on any entry gives the same answer: a
// "vs_4_0_level_9" text would also match "vs_4_0".
const char* const kOtherPlatformPrefixes[] = {
    "vs_1_1", "vs_2_0", "vs_3_0", "ps_2_0", "ps_3_0", "vs_4_0_level_9", "ps_4_0_level_9", "vs_dx11", "vs_4_0",
    "vs_5_0", "ps_dx11", "ps_4_0", "ps_5_0", "gs_4_0", "gs_5_0", "hs_5_0", "ds_5_0", "vs_360", "ps_360",
    "sce_vp_rsx", "sce_fp_rsx", "agal_vs", "agal_ps", "sce_vp_psp2", "sce_fp_psp2", "sce_vs", "sce_ps",
    "sce_hs", "sce_ds", "sce_gs",
};

const char* const kMetalPrefixes[] = {"metal_vs", "metal_fs"};
} // namespace

bool IsGpuProgramSourceSupported(const char* source, GfxDeviceRenderer renderer)
{
    if (renderer == kGfxRendererNull)
        return true;
    if (StartsWithAny(source, kDesktopGLPrefixes, std::size(kDesktopGLPrefixes)))
        return false;
    // "!!GLES3" first: "!!GLES" is a prefix of it.
    if (StartsWith(source, "!!GLES3"))
        return renderer == kGfxRendererOpenGLES30;
    // A "!!GLES3" text has already returned above, so an OpenGL ES 2 device is not offered one
    // here. An OpenGL ES 3 device in turn refuses plain "!!GLES" texts.
    if (StartsWith(source, "!!GLES"))
        return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES20Alternate;
    if (StartsWith(source, "!!ATIfs1.0"))
    {
        PrintConsole("@TODO: found ATIfs1.0 shader; those are not supported anymore\n");
        return false;
    }
    if (StartsWithAny(source, kOtherPlatformPrefixes, std::size(kOtherPlatformPrefixes)))
        return false;
    if (StartsWithAny(source, kMetalPrefixes, std::size(kMetalPrefixes)))
        return renderer == kGfxRendererMetal;
    // "!!error" and the empty text end up here too, and so reach CreateGpuProgram, which reports
    // them.
    return true;
}

constinit InstallSlot<GpuProgramBackEnds> gGpuProgramBackEnds;

GpuProgram* CreateGpuProgram(const char* source, GfxDeviceRenderer renderer, GpuProgramOutput& output)
{
    GpuProgramBackEnds* backEnds = gGpuProgramBackEnds.Get();
    if (StartsWith(source, "!!GLES3"))
    {
        // A renderer mismatch or an empty back-end slot returns null without adding to
        // output.errors, so a caller cannot count on finding a reason there. The two branches
        // below do the same.
        if (renderer != kGfxRendererOpenGLES30 || backEnds == nullptr)
            return nullptr;
        // Skips the 7 prefix characters, so "!!GLES3abc" reaches the back end as "abc". The
        // pointer still refers into the caller's text.
        return backEnds->CreateGLESProgram(source + std::strlen("!!GLES3"), output);
    }
    if (StartsWith(source, "!!GLES"))
    {
        if ((renderer != kGfxRendererOpenGLES20 && renderer != kGfxRendererOpenGLES20Alternate) || backEnds == nullptr)
            return nullptr;
        return backEnds->CreateGLESProgram(source + std::strlen("!!GLES"), output);
    }
    if (StartsWith(source, "metal_vs") || StartsWith(source, "metal_fs"))
    {
        if (renderer != kGfxRendererMetal || backEnds == nullptr)
            return nullptr;
        // The Metal text is passed whole, with its prefix, unlike the two GLSL cases.
        return backEnds->CreateMetalProgram(source, output);
    }
    // Desktop GL, retired and other platforms' texts make no program. Every device judges the kinds left
    // alike, so any device kind answers here (without a device every text would count as supported).
    if (!IsGpuProgramSourceSupported(source, kGfxRendererOpenGLES20))
        return nullptr;
    // Needs an exact match: "!!error" followed by more text is reported as unrecognised instead.
    // This case writes to the console and leaves output.errors unchanged.
    if (std::strcmp(source, "!!error") == 0)
    {
        PrintConsole("Shader had programs with errors, disabling subshader\n");
        return nullptr;
    }
    // Quotes at most 10 characters, so "!!unknown_program" is reported as "!!unknown_ ...". The
    // empty text gets its own message because there would be nothing to quote.
    if (source[0] == '\0')
        output.errors.push_back("Empty program string");
    else
        output.errors.push_back(FormatToString("Unrecognized program string: %.10s ...", source));
    return nullptr;
}

void DestroyGpuProgram(GpuProgram* program)
{
    delete program;
}
