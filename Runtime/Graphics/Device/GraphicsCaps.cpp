/*
 * Holds the global capability record, derives its high-end flag and answers queries about OpenGL
 * extensions. The extension string is read from the driver on the first successful query and
 * searched from the cached copy afterwards, so that first query needs a current context. The
 * shadow test hook overrides two capabilities on request.
 */
#include "Runtime/Graphics/Device/GraphicsCaps.h"

#include "Runtime/Core/Utilities/CommandLine.h"

#include <GLES2/gl2.h>

#include <cstring>

GraphicsCaps gGraphicsCaps;

namespace
{
// A copy of the driver's extension string, not its pointer: the string belongs to the context, and
// contexts may be destroyed and made again while the answer stays cached.
std::string gGLExtensionString;
// Kept apart from the string so that a driver reporting an empty list also counts as read.
bool gGLExtensionStringRead = false;

bool gScreenSpaceShadowsTestHook = false;

// Physical memory below this many MB makes a device not high-end.
constexpr int kHighEndMinimumMemoryMB = 450;
} // namespace

GraphicsCaps::GraphicsCaps()
{
    // Texture format codes 0 to 14 start as supported and higher codes as unsupported.
    for (int format = 0; format < kTextureFormatCodeCount; ++format)
        supportsTextureFormat[format] = format <= 14;
    for (int format = 0; format < kRenderTextureFormatCodeCount; ++format)
        supportsRenderTextureFormat[format] = format == kRTFormatDefault || format == kRTFormatDefaultHDR;
}

void SetScreenSpaceShadowsTestHook(bool on)
{
    gScreenSpaceShadowsTestHook = on;
}

bool IsScreenSpaceShadowsTestHookOn()
{
    // Either source is enough, so setting the hook to false does not cancel the command-line
    // argument.
    return gScreenSpaceShadowsTestHook || HasCommandLineArgument("screenspace-shadows");
}

void ApplyScreenSpaceShadowsTestHook(GraphicsCaps& caps)
{
    if (!IsScreenSpaceShadowsTestHookOn())
        return;
    caps.hasScreenSpaceShadows = true;
    caps.noSoftShadows = false;
}

void GraphicsCaps::ComputeHighEndFlag(int physicalMemoryMB)
{
    // 0 stands for an unknown size and passes: 449 fails, while 450 and 0 are accepted.
    const bool enoughMemory = physicalMemoryMB >= kHighEndMinimumMemoryMB || physicalMemoryMB == 0;
    isHighEnd = shaderLevel >= 30 && hasRenderToTexture && supportsRenderTextureFormat[kRTFormatDepth] &&
                hasDepthStencilTexture && hasRenderTargetStencil && enoughMemory;
}

bool FindWholeWordInExtensionString(const char* extensions, const char* name)
{
    // An empty name would match at every position, and a name containing a space could match
    // across two neighbouring words.
    if (name == nullptr || name[0] == '\0' || std::strchr(name, ' ') != nullptr || extensions == nullptr)
        return false;
    const size_t length = std::strlen(name);
    for (const char* start = extensions;;)
    {
        const char* where = std::strstr(start, name);
        if (where == nullptr)
            return false;
        const char* end = where + length;
        // The start test comes first so that where[-1] is not read before the string. Searching
        // "GL_foo_bar GL_foo" for "GL_foo" rejects the first hit, which is followed by '_', and
        // accepts the second at the terminator.
        if ((where == extensions || where[-1] == ' ') && (*end == ' ' || *end == '\0'))
            return true;
        // Skipping the whole hit loses nothing: a whole word must follow a space, and the name has
        // none inside it.
        start = end;
    }
}

bool HasGLExtension(const char* name)
{
    if (!gGLExtensionStringRead)
    {
        const GLubyte* extensions = glGetString(GL_EXTENSIONS);
        // A failed read is not cached, so a later call asks the driver again.
        if (extensions == nullptr)
            return false;
        gGLExtensionString = reinterpret_cast<const char*>(extensions);
        gGLExtensionStringRead = true;
    }
    return FindWholeWordInExtensionString(gGLExtensionString.c_str(), name);
}

std::string GraphicsStartupStub(const GraphicsCaps&)
{
    return std::string();
}
