#pragma once
#include <cstdint>
#include <string>

struct GraphicsCaps;

// The OpenGL ES part of the capability record: GL limits, the GPU family and the switches that the
// OpenGL ES device code reads. Filled by the device's capability set-up, before the device exists.
struct GraphicsCapsGLES
{
    // GPU family, from the renderer string.
    bool isPowerVR = false;
    bool isMali = false;
    bool isAdreno = false;
    bool isTegra = false;
    bool isIntel = false;
    bool isVivante = false;

    int maxVertexAttribs = 8;
    int maxVaryingVectors = 8;
    int maxSamples = 1;
    int maxVertexTextureUnits = 0;
    uint32_t maxSamplesQuery = 0;     // the GL enum that reads the sample count
    uint32_t halfVertexType = 0x8D61; // GL_HALF_FLOAT_OES

    bool hasAnisoFilter = false;
    bool hasMipLevelBias = false;
    bool hasMipMaxLevel = false;
    bool hasMultisample = false;
    bool hasAppleMultisample = false;
    bool hasMultisampledRenderToTexture = false;
    bool hasPackedDepthStencilRenderbuffer = false;
    bool hasPackedDepthStencilTexture = false;
    bool hasTwoSidedStencil = false;
    bool hasDepthTexture = false;
    bool hasStencilInDepthTexture = false;
    bool hasShadowSamplers = false;
    bool hasDepth24 = false;
    bool hasMapBuffer = false;
    bool hasMapBufferRange = false;
    bool hasDiscardFramebuffer = false;
    bool hasHalfFloatLinear = false;
    bool hasNVDepthNonlinear = false;
    bool hasNVDrawBuffers = false;
    bool hasDebugMarker = false;
    bool hasNativeAlphaTest = false;
    bool hasDebugOutput = false;
    bool hasSRGB = false;
    bool clearAtFrameStart = true;

    bool useProgramBinaryCache = false;
    bool useUniformBuffers = false;
    bool highpFragmentDefault = false;
    bool avoidBufferSubData = false;
    bool useSingleOrphanedBuffer = false;
    bool forceBufferObjects = false;
    bool emulateEmptyColorMask = false;
    bool fullColorMaskOnMSAA = false;
    // OpenGL ES 3: vertex data written through glMapBufferRange; bone matrices of GPU skinning in a
    // uniform block (off on Adreno GPUs); the limits that choose how bones reach the skinning shader.
    bool useBufferMapping = false;
    bool hasUniformBufferSkinning = false;
    int maxUniformBlockSize = 0;
    int maxVertexUniformComponents = 0;
    bool disableMappedDynamicChunks = false;
    bool programBinaryOrNoEmulator = false;
    // Transform-feedback GPU skinning (every OpenGL ES 3 context has it).
    bool hasTransformFeedbackSkinning = false;
    // The desktop emulator ("Mali OpenGL ES Emulator" in the renderer string), which needs a flush before
    // each transform-feedback skin and a texture name made after each texture deletion.
    bool isMaliEmulator = false;

    // Workarounds, taken from gGLESWorkarounds when the record is filled.
    bool dropTrivialAlphaTest = false;
    bool useClientDynamicGeometry = false;
    bool useClientCustomIndices = false;
    bool finishBeforeTextureReupload = false;
};

extern GraphicsCapsGLES gGraphicsCapsGLES;

// Driver workarounds as explicit settings, independent of the GPU family that was detected. The
// defaults are what the tile-based GPUs of the target devices want; change them before the device is
// created.
struct GLESWorkaroundSettings
{
    bool dropTrivialAlphaTest = true;      // an alpha test "greater than at most 0.01" is left out
    bool useClientDynamicGeometry = true;  // dynamic geometry is drawn from client memory
    bool useClientCustomIndices = true;    // and so are indices that the caller supplies
    bool finishBeforeTextureReupload = false; // glFinish once per frame before a texture is re-uploaded
};
extern GLESWorkaroundSettings gGLESWorkarounds;

// Optional entry points, null when the driver has none.
struct GLExtensionFunctionsGLES
{
    void (*pushGroupMarker)(int, const char*) = nullptr;
    void (*popGroupMarker)() = nullptr;
    void (*alphaFuncQCOM)(unsigned, float) = nullptr;
    void (*genQueries)(int, unsigned*) = nullptr;
    void (*deleteQueries)(int, const unsigned*) = nullptr;
    void (*beginQuery)(unsigned, unsigned) = nullptr;
    void (*endQuery)(unsigned) = nullptr;
    void (*getQueryObjectuiv)(unsigned, unsigned, unsigned*) = nullptr;
    void (*getProgramBinary)(unsigned, int, int*, unsigned*, void*) = nullptr;
    void (*programBinary)(unsigned, unsigned, const void*, int) = nullptr;
    void* (*mapBufferRange)(unsigned, intptr_t, intptr_t, unsigned) = nullptr;
    unsigned char (*unmapBuffer)(unsigned) = nullptr;
    void (*flushMappedBufferRange)(unsigned, intptr_t, intptr_t) = nullptr;
    void (*debugMessageControl)(unsigned, unsigned, unsigned, int, const unsigned*, unsigned char) = nullptr;
    void* debugMessageCallback = nullptr;
    void (*queryCounter)(unsigned, unsigned) = nullptr;
    void (*getQueryObjectui64v)(unsigned, unsigned, uint64_t*) = nullptr;

    void (*discardFramebuffer)(unsigned, int, const unsigned*) = nullptr;
    void* (*mapBuffer)(unsigned, unsigned) = nullptr;
    void (*drawBuffers)(int, const unsigned*) = nullptr;
    // The APPLE or the IMG/EXT multisample path; each keeps its own pointers.
    void (*renderbufferStorageMultisampleApple)(unsigned, int, unsigned, int, int) = nullptr;
    void (*resolveMultisampleFramebufferApple)() = nullptr;
    void (*renderbufferStorageMultisample)(unsigned, int, unsigned, int, int) = nullptr;
    void (*framebufferTexture2DMultisample)(unsigned, unsigned, unsigned, unsigned, int, int) = nullptr;
};
extern GLExtensionFunctionsGLES gGLESFunctions;

// The address of a GL entry point: the symbol of the program's own image, else what EGL gives for the
// name; null when neither has it.
void* LookupGLFunction(const char* name);

// Fills gGLESFunctions for the context current on this thread.
void LoadGLESEntryPoints();
// The debug-marker, alpha-test, timer-query and debug-output entries of a table.
void LoadGLDebugEntryPoints(GLExtensionFunctionsGLES& table);
// The APPLE or the IMG/EXT multisample extension: their flags and the sample-count query enum.
void DetectMultisampleExtensionGLES(GraphicsCapsGLES& gles);

// The driver part of a GL_VERSION string: what follows "OpenGL", "ES..." and a word that starts with a
// digit; "n/a" when the string has another form.
std::string ParseDriverVersion(const char* version);
// Physical memory in MB rounded up to a power of two, divided by 4.
int EstimateVideoMemoryMB(int physicalMB);

// Strings, limits and GPU family of the current context into both records.
void ReadGLContextInfo(GraphicsCaps& caps, GraphicsCapsGLES& gles);
// Entry points, multisample extension, context information, half-float type and program-binary cache.
void InitGLESCapsCommon(GraphicsCaps& caps, GraphicsCapsGLES& gles);
// The whole capability set-up of the OpenGL ES 2.0 device, for the context current on this thread.
void InitGraphicsCapsGLES20(GraphicsCaps& caps, GraphicsCapsGLES& gles);
