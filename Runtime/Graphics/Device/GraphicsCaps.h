#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Number of texture format codes (0-59) and render-texture format codes (0-20): the sizes of the
// per-format support tables below.
constexpr int kTextureFormatCodeCount = 60;
constexpr int kRenderTextureFormatCodeCount = 21;

// Render-texture format codes that the capability record and the high-end test name.
constexpr int kRTFormatDepth = 1;
constexpr int kRTFormatDefault = 7;
constexpr int kRTFormatDefaultHDR = 9;

// What the graphics device can do. One record for the process (gGraphicsCaps): conservative defaults
// from static initialisation, filled once by the back end when the device is created, then read
// wherever rendering chooses a path. Main thread only, and written only before rendering begins.
struct GraphicsCaps
{
    GraphicsCaps();

    // Sets isHighEnd from the filled record and the machine's physical memory in MB (0 when unknown,
    // which counts as enough). Called once, right after the device was created.
    void ComputeHighEndFlag(int physicalMemoryMB);

    std::string rendererString;      // "<unknown>" when the driver gives none
    std::string vendorString;
    std::string versionString;
    std::string deviceVersionString; // the same text as versionString
    std::string driverVersionString; // what follows "OpenGL", "ES" and the version number; "n/a" without that form

    int shaderLevel = 20;            // 30 on every back end of this system
    int videoMemoryMB = 16;          // estimate: physical memory rounded up to a power of two, divided by 4
    int maxLights = 8;               // lights of the fixed-function path
    int maxAnisoLevel = 1;
    int maxTextureUnits = 8;         // combined texture image units, 1..32
    int maxTextureImageUnits = 1;
    int maxTexCoords = 1;
    int maxTextureSize = 256;
    int maxCubeMapSize = 64;
    int maxRenderBufferSize = 128;
    int maxMRTs = 1;                 // colour targets drawn at once, 1..4

    bool hasFixedFunction = true;    // passes without GPU programs can be drawn
    bool supportsTextureFormat[kTextureFormatCodeCount];
    bool supportsRenderTextureFormat[kRenderTextureFormatCodeCount];
    // 0 none, 1 restricted (no mipmaps, clamped), 2 full.
    int npotTextureSupport = 0;
    int npotRenderTextureSupport = 0;
    bool has3DTexture = false;       // volume textures can be uploaded and sampled; never on the OpenGL ES devices
    // The device reads and writes sRGB-encoded textures and targets, so that the player can render in
    // linear colour space.
    bool hasSRGBReadWrite = false;

    // Kept or cleared by the back ends: three features that the shader pass selection reads, the one
    // that grab passes need, and whether the device's Clear may clear part of a target (without it,
    // GraphicsHelper::Clear draws a quad over a viewport that does not cover the whole back buffer).
    bool shaderPassFeatures[3] = {true, true, true};
    bool hasGrabPass = true;
    bool hasBlendMinMax = false;      // blend operations min and max
    bool hasExtendedBlendOps = false; // blend operations beyond add, subtract, min and max
    bool hasFullClear = true;

    // The flags the high-end test reads besides the depth render-texture format.
    bool hasRenderToTexture = false;
    bool hasRenderTargetStencil = false; // stencil in render targets
    bool hasDepthStencilTexture = false; // depth textures that carry stencil
    bool hasTwoSidedStencil = false;

    // Render textures.
    bool hasRenderToCubemap = false;
    bool hasRenderTo3D = false;
    bool hasRenderTextureMips = false;       // mipmapped render textures
    bool hasCubeRenderTextureMips = false;
    bool hasVolumeRenderTextureMips = false;
    bool hasNativeDepthTexture = false;      // colour format 1 renders into a depth buffer
    bool hasDepthTexture = false;            // a depth buffer can be sampled as a texture
    bool hasMultiSampleAA = false;           // anti-aliased render textures
    bool hasMultiSampleTexture = false;      // multisampled rendering straight into a texture
    bool hasFilterableFloatRenderTexture = false; // formats 2, 13 and 15 can be filtered
    bool needsRenderTextureFlip = true;      // render textures are upside down in the projection
    int defaultRenderTextureFormat = 0;      // what format 7 stands for
    int defaultHDRRenderTextureFormat = 2;   // what format 9 stands for

    // The deferred lighting path: its buffers need sampled depth and a stencil packed with it.
    bool hasDeferredLighting = false;
    bool hasNativeShadowMap = false;     // hardware depth comparison; "SHADOWS_NATIVE" variants need it
    // Shadow capabilities: a directional light's shadows collected into a screen texture, and devices
    // that cannot blur soft shadows, compare spot-light depths in the sampler, or filter shadow maps.
    bool hasScreenSpaceShadows = true;
    bool noSoftShadows = false;
    bool noNativeSpotShadows = false;
    bool noShadowMapFiltering = false;
    bool hasHalfVertexFormat = false;    // 16-bit float vertex components
    bool noDynamicBatchingOfTangentPasses = false;
    bool fontTextureKeepsCPUImage = false;

    bool isHighEnd = false;
};

extern GraphicsCaps gGraphicsCaps;

// The record after its five text fields (plain values only): what a render side in another process sends
// as its capability block. Its byte count goes to size.
inline uint8_t* GetCapabilityBlock(GraphicsCaps& caps, size_t& size)
{
    uint8_t* block = reinterpret_cast<uint8_t*>(&caps.shaderLevel);
    size = size_t(reinterpret_cast<uint8_t*>(&caps + 1) - block);
    return block;
}

// Test hook: the devices made while it is on report screen-space collection of directional shadows and
// soft shadows, which no back end of this system offers, so that the collection and blur path can be
// drawn and checked on them. On in a process started with the engine option "-screenspace-shadows".
void SetScreenSpaceShadowsTestHook(bool on);
bool IsScreenSpaceShadowsTestHookOn();
// The device's caps with the hook applied (nothing changes while it is off).
void ApplyScreenSpaceShadowsTestHook(GraphicsCaps& caps);

// Whether the OpenGL context current on this thread reports the extension. The driver's extension
// string is read on the first call that finds one and kept for the life of the process.
bool HasGLExtension(const char* name);
// Whether name occurs in the blank-separated list as a whole entry, not as the prefix or suffix of a
// longer one. A null or empty name, a name with a blank, or a null list is never found.
bool FindWholeWordInExtensionString(const char* extensions, const char* name);

// Why the GPU is not supported, or empty when it is: engine start-up refuses an unsupported GPU.
std::string GraphicsStartupStub(const GraphicsCaps& caps);
