#pragma once

#include "Runtime/Core/Objects/GlobalGameManager.h"
#include "Runtime/Core/Utilities/InstallSlot.h"
#include "Runtime/Player/PlayerClassList.h"
#include "Runtime/Serialize/ObjectTransfer.h"

#include <cstdint>
#include <string>

// A reference to the cursor texture. Textures belong to the graphics layer; the player settings only
// store the reference, which is serialized under the texture's type name.
class CursorTextureReference : public PPtr<Object>
{
public:
    static const char* GetTypeString() { return "PPtr<Texture2D>"; }
};

template<>
struct SerializeTraits<CursorTextureReference> : ReferenceSerializeTraits<CursorTextureReference> {};

// The cursor hotspot in pixels.
struct CursorHotspot
{
    float x = 0.0f;
    float y = 0.0f;

    static const char* GetTypeString() { return "Vector2f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }
};

// The aspect ratios a standalone player offers; stored and transferred only.
struct SupportedAspectRatios
{
    bool ratio4x3 = true;
    bool ratio5x4 = true;
    bool ratio16x10 = true;
    bool ratio16x9 = true;
    bool others = true;

    static const char* GetTypeString() { return "AspectRatios"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(ratio4x3, "4:3");
        transfer.Transfer(ratio5x4, "5:4");
        transfer.Transfer(ratio16x10, "16:10");
        transfer.Transfer(ratio16x9, "16:9");
        transfer.Transfer(others, "Others");
        transfer.Align();
    }
};

// Whether the graphics device reads and writes sRGB; the graphics layer installs its answer. Without it
// the active colour space is gamma.
using SRGBSupportQuery = bool();
extern InstallSlot<SRGBSupportQuery> gSRGBSupportQuery;

// Whether a graphics device exists; the graphics layer installs its answer. Without it there is none.
using GfxDevicePresentQuery = bool();
extern InstallSlot<GfxDevicePresentQuery> gGfxDevicePresentQuery;

// The global manager of slot 0: the project's player options. Loaded once from "mainData" and read-only
// afterwards; readers use the fields directly. The field names are the serialized names. Many fields
// belong to other platforms and are only stored and transferred.
class PlayerSettings : public GlobalGameManager
{
public:
    VORNA_ENGINE_CLASS(PlayerSettings)

    explicit PlayerSettings(MemoryLabel label) : GlobalGameManager(label) {}
    ~PlayerSettings() override {}
    int GetClassID() const override { return kClassID; }
    // Clamps the rendering path to 0..2 and the colour space to 0..1.
    void CheckConsistency() override;
    // Applies the default cursor after a load in modes 1 and 2 while a graphics device exists; the
    // global managers' start-up load (mode 3) leaves it to the post-initialize hook.
    void PostLoad(int awakeMode) override;

    static void AddToClassRegistry();
    static void RegisterClass();
    static void InitializeClass();
    // Runs once the engine's graphics are initialized: applies the default cursor of the loaded settings.
    static void PostInitializeClass();
    static void CleanupClass();

    DECLARE_OBJECT_TRANSFER()

    // Orientation codes 0 portrait, 1 portrait upside down, 2 landscape right, 3 landscape left; a
    // higher code reports "orientation out of range" and is not allowed.
    bool IsOrientationAllowed(unsigned orientation) const;
    // m_ActiveColorSpace when the device supports sRGB, else 0 (gamma).
    int GetActiveColorSpace() const;
    int GetMobileRenderingPath() const { return m_MobileRenderingPath; }
    // Makes the cursor texture and hotspot the default cursor of the global cursor state; a reference
    // that resolves to no texture leaves the cursor as it is.
    void ApplyDefaultCursor() const;

    bool AndroidProfiler = false;
    int32_t defaultScreenOrientation = 4;  // 0..3 as the orientation codes, 4 auto-rotation
    int32_t targetDevice = 2;
    int32_t targetGlesGraphics = 1;
    int32_t targetIOSGraphics = -1;  // -1 any interface, else the highest code allowed (2 GLES2, 3 GLES3, 4 Metal)
    int32_t targetResolution = 0;
    int32_t accelerometerFrequency = 60;  // updates per second; 0 or less: off
    std::string companyName;
    std::string productName;
    CursorTextureReference defaultCursor;
    CursorHotspot cursorHotspot;
    int32_t defaultScreenWidth = 1024;
    int32_t defaultScreenHeight = 768;
    int32_t defaultScreenWidthWeb = 960;
    int32_t defaultScreenHeightWeb = 600;
    int32_t m_RenderingPath = 1;
    int32_t m_MobileRenderingPath = 1;  // 1 forward rendering
    int32_t m_ActiveColorSpace = 0;     // 0 gamma, 1 linear
    bool m_MTRendering = true;
    bool m_MobileMTRendering = false;
    bool m_UseDX11 = true;
    bool m_Stereoscopic3D = false;
    int32_t iosShowActivityIndicatorOnLoading = -1;
    int32_t androidShowActivityIndicatorOnLoading = -1;
    int32_t displayResolutionDialog = 1;
    bool allowedAutorotateToPortrait = true;
    bool allowedAutorotateToPortraitUpsideDown = true;
    bool allowedAutorotateToLandscapeRight = true;
    bool allowedAutorotateToLandscapeLeft = true;
    bool useOSAutorotation = true;
    bool use32BitDisplayBuffer = true;
    bool use24BitDepthBuffer = true;
    bool defaultIsFullScreen = true;
    bool defaultIsNativeResolution = true;
    bool runInBackground = false;
    bool captureSingleScreen = false;
    bool overrideIPodMusic = false;         // serialized as "Override IPod Music"
    bool prepareIOSForRecording = false;    // serialized as "Prepare IOS For Recording"
    // The hardware survey is sent only when set.
    bool enableHWStatistics = true;
    bool usePlayerLog = true;
    bool stripPhysics = false;
    bool forceSingleInstance = false;
    bool resizableWindow = false;
    bool useMacAppStoreValidation = false;
    bool gpuSkinning = false;
    bool xboxPIXTextureCapture = false;
    bool xboxEnableAvatar = false;
    bool xboxEnableKinect = false;
    bool xboxEnableKinectAutoTracking = false;
    bool xboxEnableFitness = false;
    bool visibleInBackground = false;
    int32_t macFullscreenMode = 2;
    int32_t d3d9FullscreenMode = 1;
    bool d3d11ForceExclusiveMode = false;
    uint32_t xboxSpeechDB = 0;
    bool xboxEnableHeadOrientation = false;
    bool xboxEnableGuest = false;
    int32_t videoMemoryForVertexBuffers = 0;
    SupportedAspectRatios m_SupportedAspectRatios;
    std::string iPhoneBundleIdentifier = "com.Company.ProductName";
    bool metroEnableIndependentInputSource = false;
    bool metroEnableLowLatencyPresentationAPI = false;
};

// The manager of slot 0; null while the global managers are not loaded.
PlayerSettings* GetPlayerSettings();
