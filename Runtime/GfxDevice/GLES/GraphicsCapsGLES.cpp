/*
 * Finds out what an OpenGL ES 2 context can do and records it in the engine-wide caps and the
 * GLES-specific ones. InitGraphicsCapsGLES20 drives it: it resets the GLES caps and runs the
 * common setup, which loads entry points, picks a multisample extension and reads the context
 * strings and limits. It then turns extension names, loaded pointers and trial framebuffers into
 * feature flags. The steps share gGLESFunctions and build on each other's results, so their order
 * matters, and the GL calls need the context to be current on the calling thread.
 */
#include "Runtime/GfxDevice/GLES/GraphicsCapsGLES.h"

#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/GfxDevice/GLES/GlslProgramGLES.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

GraphicsCapsGLES gGraphicsCapsGLES;
// Read by InitGraphicsCapsGLES20 while it fills the caps, so settings have to be in place before
// that call; later changes do not reach caps already filled.
GLESWorkaroundSettings gGLESWorkarounds;
// Filled by LoadGLESEntryPoints and DetectMultisampleExtensionGLES. An entry the driver lacks is
// null, which is why the capability flags below test the pointer as well as the extension name.
GLExtensionFunctionsGLES gGLESFunctions;

namespace
{
void* ProgramImage()
{
    // A null path gives a handle to the running program, through which dlsym also searches the
    // libraries loaded with it. The handle is opened once and never closed, and a failed open is
    // remembered as null too.
    static void* const image = dlopen(nullptr, RTLD_LAZY | RTLD_LOCAL);
    return image;
}

template<class T>
void Lookup(T& pointer, const char* name)
{
    // A failed lookup stores null over whatever was there, so callers can test the pointer
    // afterwards and try another name. The cast trusts that T matches the real signature of the
    // named function.
    pointer = reinterpret_cast<T>(LookupGLFunction(name));
}

// The name as written, then with each vendor suffix appended; the first found is kept.
template<class T>
void LookupWithSuffixes(T& pointer, const char* name)
{
    // For "glGenQueries" the order is glGenQueries, glGenQueriesKHR, glGenQueriesOES,
    // glGenQueriesEXT, glGenQueriesNV, so a core entry point wins over an extension one. Names
    // that already carry a suffix, such as "glMapBufferOES", are normally found on the first try.
    static const char* const kSuffixes[] = {"", "KHR", "OES", "EXT", "NV"};
    pointer = nullptr;
    for (const char* suffix : kSuffixes)
    {
        const std::string full = std::string(name) + suffix;
        if (void* address = LookupGLFunction(full.c_str()))
        {
            pointer = reinterpret_cast<T>(address);
            return;
        }
    }
}

bool Has(const char* name) { return HasGLExtension(name); }

int GetInteger(GLenum name, int fallback)
{
    // GL leaves the variable untouched when it rejects the query, so the fallback survives. The
    // rejected query also raises a GL error, which stays pending until someone reads it.
    GLint value = fallback;
    glGetIntegerv(name, &value);
    return value;
}

const char* StringOrUnknown(GLenum name)
{
    // glGetString answers null on failure, for example without a current context, and a
    // std::string must not be built from null.
    const GLubyte* text = glGetString(name);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "<unknown>";
}
} // namespace

// Sets the multisample flags, their entry points and the number later used to query the sample
// limit. It has to run after LoadGLESEntryPoints, which clears the whole function table, and
// before ReadGLContextInfo, which performs the query.
void DetectMultisampleExtensionGLES(GraphicsCapsGLES& gles)
{
    GLExtensionFunctionsGLES& f = gGLESFunctions;
    gles.hasAppleMultisample = false;
    gles.hasMultisampledRenderToTexture = false;
    if (Has("GL_APPLE_framebuffer_multisample"))
    {
        Lookup(f.renderbufferStorageMultisampleApple, "glRenderbufferStorageMultisampleAPPLE");
        Lookup(f.resolveMultisampleFramebufferApple, "glResolveMultisampleFramebufferAPPLE");
        // The two functions are only useful as a pair: one makes the multisampled storage and the
        // other resolves it. If either is missing both are cleared, so no caller finds half a
        // pair.
        if (f.renderbufferStorageMultisampleApple != nullptr && f.resolveMultisampleFramebufferApple != nullptr)
        {
            gles.hasAppleMultisample = true;
            gles.maxSamplesQuery = 0x8D57;
        }
        else
            f.renderbufferStorageMultisampleApple = nullptr, f.resolveMultisampleFramebufferApple = nullptr;
    }
    // The IMG and EXT extensions name their functions differently, and the IMG names are taken
    // when both are present. This block comes after the Apple one, so when both kinds are usable
    // both flags are set but the sample-limit query is the one chosen here.
    const bool img = Has("GL_IMG_multisampled_render_to_texture");
    if (img || Has("GL_EXT_multisampled_render_to_texture"))
    {
        Lookup(f.renderbufferStorageMultisample,
               img ? "glRenderbufferStorageMultisampleIMG" : "glRenderbufferStorageMultisampleEXT");
        Lookup(f.framebufferTexture2DMultisample,
               img ? "glFramebufferTexture2DMultisampleIMG" : "glFramebufferTexture2DMultisampleEXT");
        if (f.renderbufferStorageMultisample != nullptr && f.framebufferTexture2DMultisample != nullptr)
        {
            gles.hasMultisampledRenderToTexture = true;
            gles.maxSamplesQuery = img ? 0x9135 : 0x8D57;
        }
        else
            f.renderbufferStorageMultisample = nullptr, f.framebufferTexture2DMultisample = nullptr;
    }
}

namespace
{

// Whether an 8x8 texture of the format can be a complete colour attachment with a 16-bit depth buffer.
class RenderFormatProbeGLES
{
public:
    // Remembers the caller's framebuffer and renderbuffer bindings, then leaves its own
    // framebuffer bound for the object's whole lifetime, since TestColorFormat attaches to
    // whatever is bound. The depth buffer is 8x8 like the test texture because OpenGL ES 2
    // requires attachments of equal size.
    RenderFormatProbeGLES()
    {
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &m_SavedFramebuffer);
        glGetIntegerv(GL_RENDERBUFFER_BINDING, &m_SavedRenderbuffer);
        glGenFramebuffers(1, &m_Framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        glGenRenderbuffers(1, &m_Depth);
        glBindRenderbuffer(GL_RENDERBUFFER, m_Depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, 8, 8);
        glGenTextures(1, &m_Texture);
    }
    ~RenderFormatProbeGLES()
    {
        // Detaching acts on the currently bound framebuffer, so it must happen before the saved
        // one is bound again; in the other order the caller's framebuffer would lose its
        // attachments.
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(m_SavedFramebuffer));
        glDeleteFramebuffers(1, &m_Framebuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, GLuint(m_SavedRenderbuffer));
        glDeleteRenderbuffers(1, &m_Depth);
        glDeleteTextures(1, &m_Texture);
    }
    // Gives the shared texture new 8x8 storage in the requested format, attaches it with the depth
    // buffer and asks the driver whether the result is complete. It leaves no 2D texture bound on
    // the active unit, whatever was bound before.
    bool TestColorFormat(GLenum internalFormat, GLenum format, GLenum type)
    {
        glBindTexture(GL_TEXTURE_2D, m_Texture);
        // The texture has a single level, while the default minification filter expects mipmaps.
        // Nearest filtering and edge clamping make it a complete texture without them.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), 8, 8, 0, format, type, nullptr);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_Texture, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_Depth);
        const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindTexture(GL_TEXTURE_2D, 0);
        // A format the driver rejects raises GL errors. They are drained here so that they are not
        // blamed on a later call.
        while (glGetError() != GL_NO_ERROR)
        {
        }
        return complete;
    }

private:
    GLint m_SavedFramebuffer = 0;
    GLint m_SavedRenderbuffer = 0;
    GLuint m_Framebuffer = 0;
    GLuint m_Depth = 0;
    GLuint m_Texture = 0;
};
} // namespace

// Looks in the loaded libraries first and asks EGL only when the symbol is not exported there.
// eglGetProcAddress may return a non-null address for a function the context does not support, so
// a pointer alone does not prove a feature; the extension name must be checked too.
void* LookupGLFunction(const char* name)
{
    if (void* image = ProgramImage())
        if (void* address = dlsym(image, name))
            return address;
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

void LoadGLDebugEntryPoints(GLExtensionFunctionsGLES& f)
{
    Lookup(f.pushGroupMarker, "glPushGroupMarkerEXT");
    Lookup(f.popGroupMarker, "glPopGroupMarkerEXT");
    Lookup(f.alphaFuncQCOM, "glAlphaFuncQCOM");
    Lookup(f.queryCounter, "glQueryCounterEXT");
    // The timer functions fall back from EXT to NV one by one, each on its own result.
    if (f.queryCounter == nullptr)
        Lookup(f.queryCounter, "glQueryCounterNV");
    Lookup(f.getQueryObjectui64v, "glGetQueryObjectui64vEXT");
    if (f.getQueryObjectui64v == nullptr)
        Lookup(f.getQueryObjectui64v, "glGetQueryObjectui64vNV");
    Lookup(f.debugMessageControl, "glDebugMessageControlKHR");
    Lookup(f.debugMessageCallback, "glDebugMessageCallbackKHR");
    // The unsuffixed names are tried only when both KHR names are missing, so a found KHR pointer
    // is never overwritten.
    if (f.debugMessageControl == nullptr && f.debugMessageCallback == nullptr)
    {
        Lookup(f.debugMessageControl, "glDebugMessageControl");
        Lookup(f.debugMessageCallback, "glDebugMessageCallback");
    }
}

void LoadGLESEntryPoints()
{
    GLExtensionFunctionsGLES& f = gGLESFunctions;
    // Clears every pointer, so nothing from an earlier context survives. Anything that stores
    // pointers in this table, such as the debug loader or the multisample detection, must
    // therefore run after this line.
    f = GLExtensionFunctionsGLES();
    LoadGLDebugEntryPoints(f);
    LookupWithSuffixes(f.genQueries, "glGenQueries");
    LookupWithSuffixes(f.deleteQueries, "glDeleteQueries");
    LookupWithSuffixes(f.beginQuery, "glBeginQuery");
    LookupWithSuffixes(f.endQuery, "glEndQuery");
    LookupWithSuffixes(f.getQueryObjectuiv, "glGetQueryObjectuiv");
    LookupWithSuffixes(f.mapBufferRange, "glMapBufferRange");
    LookupWithSuffixes(f.flushMappedBufferRange, "glFlushMappedBufferRange");
    LookupWithSuffixes(f.unmapBuffer, "glUnmapBuffer");
    Lookup(f.getProgramBinary, "glGetProgramBinaryOES");
    Lookup(f.programBinary, "glProgramBinaryOES");
    LookupWithSuffixes(f.discardFramebuffer, "glDiscardFramebufferEXT");
    LookupWithSuffixes(f.mapBuffer, "glMapBufferOES");
    LookupWithSuffixes(f.drawBuffers, "glDrawBuffersNV");
}

// Takes what follows the third word of a GL version string, provided the string has the form
// "OpenGL ES <number> <rest>". "OpenGL ES 3.0 build 12" gives "build 12", while "OpenGL ES 2.0"
// has no space after its number and gives "n/a".
std::string ParseDriverVersion(const char* version)
{
    if (version == nullptr)
        return "n/a";
    std::string text(version);
    size_t position = 0;
    std::string words[3];
    for (std::string& word : words)
    {
        while (position < text.size() && text[position] == ' ')
            ++position;
        const size_t end = text.find(' ', position);
        if (end == std::string::npos)
            return "n/a"; // fewer than four words
        word = text.substr(position, end - position);
        position = end;
    }
    if (words[0].rfind("OpenGL", 0) != 0 || words[1].rfind("ES", 0) != 0 || words[2].empty() ||
        words[2][0] < '0' || words[2][0] > '9')
        return "n/a";
    // position still points at the space that ended the third word, so one character is skipped. A
    // string ending in just that space leaves nothing and also answers "n/a".
    const std::string rest = text.substr(position + 1);
    return rest.empty() ? "n/a" : rest;
}

// Rounds the memory size up to a power of two and takes a quarter. The system usually reports
// somewhat less than is installed, and the rounding hides that: 3800 MB needs 12 bits, giving 4096
// / 4 = 1024. Sizes of 1 and 2 MB come out as 0.
int EstimateVideoMemoryMB(int physicalMB)
{
    if (physicalMB <= 0)
        return 0;
    int bits = 0;
    // Counting the bits of the size minus one keeps exact powers of two from being doubled: 4096
    // becomes 4095, still 12 bits, whereas 4097 needs 13 and gives 2048.
    for (uint32_t value = uint32_t(physicalMB - 1); value != 0; value >>= 1)
        ++bits;
    return int((uint64_t(1) << bits) / 4);
}

namespace
{
// The machine's physical memory in MB (0 when unknown), for the video-memory estimate.
int PhysicalMemoryMB()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    // The product is formed in 64 bits because long may have only 32: 1048576 pages of 4096 bytes
    // are 2^32 bytes, which the shift turns into 4096 MB.
    return int((int64_t(pages) * pageSize) >> 20);
}
} // namespace

// Expects the function table to be loaded and hasMultisample and maxSamplesQuery to be settled.
// The family flags and renderer string it stores are used by the rest of the setup.
void ReadGLContextInfo(GraphicsCaps& caps, GraphicsCapsGLES& gles)
{
    caps.rendererString = StringOrUnknown(GL_RENDERER);
    caps.vendorString = StringOrUnknown(GL_VENDOR);
    caps.versionString = StringOrUnknown(GL_VERSION);
    caps.deviceVersionString = caps.versionString;
    caps.driverVersionString = ParseDriverVersion(caps.versionString.c_str());
    caps.videoMemoryMB = EstimateVideoMemoryMB(PhysicalMemoryMB());

    gles.maxVertexAttribs = GetInteger(GL_MAX_VERTEX_ATTRIBS, 8);
    gles.maxVaryingVectors = GetInteger(GL_MAX_VARYING_VECTORS, 8);
    gles.maxVertexTextureUnits = GetInteger(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, 0);
    // Detection leaves the query number alone when it finds no usable extension, so a zero is
    // replaced here. The query itself is made only with multisampling, and the limit is never
    // below 1.
    if (gles.maxSamplesQuery == 0)
        gles.maxSamplesQuery = 0x8D57;
    gles.maxSamples = gles.hasMultisample ? std::max(1, GetInteger(gles.maxSamplesQuery, 1)) : 1;
    // Removes errors left by limits the driver did not recognise; those limits keep their
    // fallbacks.
    while (glGetError() != GL_NO_ERROR)
    {
    }

    // The real family; workarounds are explicit settings (GLESWorkaroundSettings), not family guesses.
    const std::string& renderer = caps.rendererString;
    gles.isPowerVR = renderer.find("PowerVR") != std::string::npos;
    gles.isMali = renderer.find("Mali") != std::string::npos;
    gles.isAdreno = renderer.find("Adreno") != std::string::npos;
    gles.isTegra = renderer.find("Tegra") != std::string::npos;
    gles.isIntel = renderer.find("Intel") != std::string::npos;
    gles.isVivante = renderer.find("Vivante") != std::string::npos;
    gles.clearAtFrameStart = true;

    const GLExtensionFunctionsGLES& f = gGLESFunctions;
    gles.hasDebugMarker = Has("GL_EXT_debug_marker") && f.pushGroupMarker != nullptr && f.popGroupMarker != nullptr;
    gles.hasNativeAlphaTest = Has("GL_QCOM_alpha_test") && f.alphaFuncQCOM != nullptr;
    gles.hasDebugOutput =
        Has("GL_KHR_debug") && f.debugMessageControl != nullptr && f.debugMessageCallback != nullptr;
    gles.avoidBufferSubData = false;
    gles.forceBufferObjects = false;

    PrintConsole("Renderer: %s\n", caps.rendererString.c_str());
    PrintConsole("Vendor:   %s\n", caps.vendorString.c_str());
    PrintConsole("Version:  %s\n", caps.versionString.c_str());
    const GLubyte* extensions = glGetString(GL_EXTENSIONS);
    if (extensions == nullptr)
        PrintConsole("glGetString(GL_EXTENSIONS) - failure");
    else
        PrintTextByLines(reinterpret_cast<const char*>(extensions));
}

// The order is fixed by dependencies: loading clears the table that detection writes to,
// hasMultisample decides whether the sample limit is queried, and the binary cache and precision
// choices need the renderer string and family flags.
void InitGLESCapsCommon(GraphicsCaps& caps, GraphicsCapsGLES& gles)
{
    LoadGLESEntryPoints();
    DetectMultisampleExtensionGLES(gles);
    gles.hasMultisample = gles.hasAppleMultisample || gles.hasMultisampledRenderToTexture;
    ReadGLContextInfo(caps, gles);
    // The OES half-float type has a different value from the core OpenGL ES 3 one. The half-float
    // render-target tests pass this field as their pixel type.
    gles.halfVertexType = GL_HALF_FLOAT_OES;
    // Without the extension the cache setup is not called at all, because the second operand is
    // skipped.
    gles.useProgramBinaryCache =
        Has("GL_OES_get_program_binary") && InitProgramBinaryCache(caps.rendererString, gles.isVivante);
    gles.useUniformBuffers = false;
    gles.highpFragmentDefault = gles.isTegra || gles.isAdreno;
}

void InitGraphicsCapsGLES20(GraphicsCaps& caps, GraphicsCapsGLES& gles)
{
    // Starts from default values so that no flag of a previous context remains. It must come
    // before the common setup, whose results would otherwise be wiped.
    gles = GraphicsCapsGLES();
    InitGLESCapsCommon(caps, gles);

    caps.shaderLevel = 30;
    caps.maxLights = 4;
    gles.hasAnisoFilter = Has("GL_EXT_texture_filter_anisotropic");
    caps.maxAnisoLevel = gles.hasAnisoFilter ? std::max(1, GetInteger(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, 1)) : 1;
    // The three texture-unit caps share this one number, held between 1 and 32: a driver reporting
    // 96 units is treated as having 32.
    const int units = std::clamp(GetInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, 32), 1, 32);
    caps.maxTextureUnits = caps.maxTextureImageUnits = caps.maxTexCoords = units;
    caps.maxTextureSize = GetInteger(GL_MAX_TEXTURE_SIZE, 256);
    caps.maxCubeMapSize = GetInteger(GL_MAX_CUBE_MAP_TEXTURE_SIZE, 64);
    caps.maxRenderBufferSize = GetInteger(GL_MAX_RENDERBUFFER_SIZE, 128);
    // Multiple render targets need both extensions and the entry point. Even then the count is
    // capped at 4, so a driver reporting 8 gives 4; without them it stays 1.
    gles.hasNVDrawBuffers =
        Has("GL_NV_draw_buffers") && Has("GL_NV_fbo_color_attachments") && gGLESFunctions.drawBuffers != nullptr;
    caps.maxMRTs = gles.hasNVDrawBuffers ? std::clamp(GetInteger(GL_MAX_DRAW_BUFFERS_NV, 1), 1, 4) : 1;
    gles.hasMipLevelBias = Has("GL_EXT_texture_lod_bias");
    gles.hasMipMaxLevel = Has("GL_APPLE_texture_max_level");
    caps.shaderPassFeatures[0] = caps.shaderPassFeatures[1] = caps.shaderPassFeatures[2] = true;
    caps.hasBlendMinMax = Has("GL_EXT_blend_minmax");
    caps.hasRenderTextureMips = true;
    caps.hasMultiSampleAA = gles.hasMultisample;
    caps.hasMultiSampleTexture = gles.hasMultisampledRenderToTexture;

    // Everything starts unsupported, so a format index not set below remains false.
    std::fill(std::begin(caps.supportsTextureFormat), std::end(caps.supportsTextureFormat), false);
    bool* tf = caps.supportsTextureFormat;
    for (int format : {1, 3, 4, 6, 7, 13})
        tf[format] = true;
    // The full S3TC extension covers all three formats; the narrower extensions can each enable
    // just one of them.
    const bool s3tc = Has("GL_EXT_texture_compression_s3tc");
    tf[10] = s3tc || Has("GL_EXT_texture_compression_dxt1");
    tf[11] = s3tc || Has("GL_CHROMIUM_texture_compression_dxt3") || Has("GL_ANGLE_texture_compression_dxt3");
    tf[12] = s3tc || Has("GL_CHROMIUM_texture_compression_dxt5") || Has("GL_ANGLE_texture_compression_dxt5");
    tf[14] = Has("GL_APPLE_texture_format_BGRA8888") || Has("GL_EXT_texture_format_BGRA8888") ||
             Has("GL_IMG_texture_format_BGRA8888");
    const bool pvrtc = Has("GL_IMG_texture_compression_pvrtc");
    for (int format = 30; format <= 33; ++format)
        tf[format] = pvrtc;
    tf[34] = Has("GL_OES_compressed_ETC1_RGB8_texture");
    tf[35] = tf[36] = Has("GL_AMD_compressed_ATC_texture") || Has("GL_ATI_texture_compression_atitc");

    gles.hasPackedDepthStencilRenderbuffer = Has("GL_OES_packed_depth_stencil");
    // On Adreno the packed format also counts for textures only when the depth cube map extension
    // is present. Such a device without it still gets render-target stencil, and can have depth
    // textures, but hasDepthStencilTexture ends up false.
    gles.hasPackedDepthStencilTexture =
        gles.hasPackedDepthStencilRenderbuffer && !(gles.isAdreno && !Has("GL_OES_depth_texture_cube_map"));
    gles.hasTwoSidedStencil = gles.hasPackedDepthStencilRenderbuffer;
    gles.hasDepthTexture = Has("GL_OES_depth_texture") || Has("GL_GOOGLE_depth_texture");
    gles.hasStencilInDepthTexture = gles.hasPackedDepthStencilTexture && gles.hasDepthTexture;
    gles.hasShadowSamplers = Has("GL_EXT_shadow_samplers");
    gles.hasDepth24 = Has("GL_OES_depth24");
    caps.hasRenderTargetStencil = gles.hasPackedDepthStencilRenderbuffer;
    caps.hasDepthStencilTexture = gles.hasStencilInDepthTexture;
    caps.hasTwoSidedStencil = gles.hasTwoSidedStencil;
    caps.hasDepthTexture = gles.hasDepthTexture;
    caps.hasNativeDepthTexture = gles.hasDepthTexture;
    caps.hasNativeShadowMap = gles.hasShadowSamplers;
    caps.hasDeferredLighting = gles.hasDepthTexture && gles.hasPackedDepthStencilRenderbuffer;
    // Directional shadows are sampled from the map itself, and soft shadows are not offered.
    caps.hasScreenSpaceShadows = false;
    caps.noSoftShadows = true;
    caps.noNativeSpotShadows = false;
    caps.noShadowMapFiltering = false;
    // Called after the shadow settings above because it receives caps itself; placed earlier,
    // anything it changed in them would be overwritten.
    ApplyScreenSpaceShadowsTestHook(caps);
    caps.hasRenderToTexture = true;
    caps.hasRenderToCubemap = true;
    caps.has3DTexture = false;
    const bool npot = Has("GL_OES_texture_npot") || Has("GL_ARB_texture_non_power_of_two");
    caps.npotTextureSupport = caps.npotRenderTextureSupport = npot ? 2 : 1;
    caps.hasHalfVertexFormat = Has("GL_OES_vertex_half_float");

    std::fill(std::begin(caps.supportsRenderTextureFormat), std::end(caps.supportsRenderTextureFormat), false);
    bool* rf = caps.supportsRenderTextureFormat;
    rf[0] = true;
    // The depth and shadow entries follow from extension flags alone; the probe below tests only
    // colour formats.
    rf[1] = gles.hasDepthTexture;
    rf[3] = gles.hasShadowSamplers;
    {
        // The enclosing block limits the probe's lifetime, so the caller's framebuffer and
        // renderbuffer are bound again before the rest of the setup runs.
        RenderFormatProbeGLES probe;
        rf[4] = probe.TestColorFormat(GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5);
        rf[5] = probe.TestColorFormat(GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4);
        rf[6] = probe.TestColorFormat(GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1);
        const bool rg = Has("GL_EXT_texture_rg");
        // Being able to sample float textures does not mean being able to render to them, so both
        // extensions are required, and the driver must still accept a real framebuffer. One- and
        // two-channel variants additionally need the texture_rg extension.
        if (Has("GL_OES_texture_float") && Has("GL_EXT_color_buffer_float"))
        {
            rf[11] = probe.TestColorFormat(GL_RGBA, GL_RGBA, GL_FLOAT);
            if (rg)
            {
                rf[14] = probe.TestColorFormat(GL_RED_EXT, GL_RED_EXT, GL_FLOAT);
                rf[12] = probe.TestColorFormat(GL_RG_EXT, GL_RG_EXT, GL_FLOAT);
            }
        }
        if (Has("GL_OES_texture_half_float") && Has("GL_EXT_color_buffer_half_float"))
        {
            rf[2] = probe.TestColorFormat(GL_RGBA, GL_RGBA, gles.halfVertexType);
            if (rg)
            {
                rf[15] = probe.TestColorFormat(GL_RED_EXT, GL_RED_EXT, gles.halfVertexType);
                rf[13] = probe.TestColorFormat(GL_RG_EXT, GL_RG_EXT, gles.halfVertexType);
            }
        }
        rf[16] = rg;
    }
    rf[kRTFormatDefault] = true;
    caps.defaultRenderTextureFormat = 0;
    // HDR falls back to format 0 when the half-float test failed or was never run. The default-HDR
    // entry then stays false, so callers can tell the fallback from real support.
    caps.defaultHDRRenderTextureFormat = rf[2] ? 2 : 0;
    rf[kRTFormatDefaultHDR] = rf[2];

    gles.hasSRGB = false;
    caps.hasSRGBReadWrite = gles.hasSRGB;
    gles.useBufferMapping = false;
    gles.hasUniformBufferSkinning = false;
    // Both mapping flags also require unmapBuffer, since a mapped buffer has to be unmapped before
    // it can be drawn from.
    gles.hasMapBuffer = Has("GL_OES_mapbuffer") && gGLESFunctions.mapBuffer != nullptr &&
                        gGLESFunctions.unmapBuffer != nullptr;
    gles.hasMapBufferRange = Has("GL_EXT_map_buffer_range") && gGLESFunctions.mapBufferRange != nullptr &&
                             gGLESFunctions.unmapBuffer != nullptr;
    gles.hasDiscardFramebuffer = Has("GL_EXT_discard_framebuffer") && gGLESFunctions.discardFramebuffer != nullptr;
    gles.hasHalfFloatLinear = Has("GL_OES_texture_half_float_linear");
    gles.hasNVDepthNonlinear = Has("GL_NV_depth_nonlinear");
    gles.fullColorMaskOnMSAA = false;
    gles.useSingleOrphanedBuffer = false;
    gles.emulateEmptyColorMask = false;

    gles.dropTrivialAlphaTest = gGLESWorkarounds.dropTrivialAlphaTest;
    gles.useClientDynamicGeometry = gGLESWorkarounds.useClientDynamicGeometry;
    gles.useClientCustomIndices = gGLESWorkarounds.useClientCustomIndices;
    // Adreno drivers of OpenGL ES 2 read a texture that is being re-uploaded while earlier draws still use it.
    gles.finishBeforeTextureReupload = gGLESWorkarounds.finishBeforeTextureReupload ||
                                       (gles.isAdreno && caps.versionString.find("OpenGL ES 2") != std::string::npos);
}
