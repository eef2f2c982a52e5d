/*
 * Stores the project's player options and passes two of them on: the default cursor to the cursor
 * state and the active colour space to whoever asks through gActiveColorSpaceQuery. Answers about
 * the graphics device come in through two install slots, whose defaults say that there is no
 * device and no sRGB support. InitializeClass registers the old field names and installs the
 * colour space answer, PostInitializeClass applies the cursor, and CleanupClass withdraws the
 * answer. Loaded values are brought up to date in TransferFields and clamped in CheckConsistency.
 */
#include "Runtime/Player/Settings/PlayerSettings.h"

#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Utilities/CursorState.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Player/HeldClassIDs.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Serialize/FieldRenames.h"

#include <algorithm>

namespace
{

// The slots start with this function and the next one, so the calls through them in PostLoad and
// GetActiveColorSpace need no null test.
bool NoSRGBSupport()
{
    return false;
}

bool NoGfxDevice()
{
    return false;
}

int ActiveColorSpaceOfPlayerSettings()
{
    PlayerSettings* settings = GetPlayerSettings();
    // The -1 stands apart from both real colour spaces, 0 and 1, and means that no settings are
    // loaded.
    return settings != nullptr ? settings->GetActiveColorSpace() : -1;
}

// Values that older content stored; converted after the field is visited in every pass, so that a
// write of loaded data stores the current values.
int32_t ConvertLegacyTargetIOSGraphics(int32_t value)
{
    return value == 9000 ? 4 : value;
}

// An old 2 becomes 0 and an old 1 becomes 6. Neither result is itself converted, so running this
// again on a current value changes nothing, which matters because TransferFields calls it in every
// pass.
int32_t ConvertLegacyTargetResolution(int32_t value)
{
    if (value == 2)
        return 0;
    if (value == 1)
        return 6;
    return value;
}
}

constinit InstallSlot<SRGBSupportQuery> gSRGBSupportQuery(&NoSRGBSupport);
constinit InstallSlot<GfxDevicePresentQuery> gGfxDevicePresentQuery(&NoGfxDevice);

void PlayerSettings::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &PlayerSettings::RegisterClass, &PlayerSettings::InitializeClass,
                           &PlayerSettings::PostInitializeClass, &PlayerSettings::CleanupClass);
}

void PlayerSettings::RegisterClass()
{
    RegisterClassAfterBase<PlayerSettings, GlobalGameManager>(&ProduceObjectOfClass<PlayerSettings>, false);
}

void PlayerSettings::InitializeClass()
{
    // Content that stored the web screen size under the first name is read into the field
    // transferred under the second. The renames have to be in place before such content is read.
    RegisterFieldRename(GetClassStringStatic(), "defaultWebScreenWidth", "defaultScreenWidthWeb");
    RegisterFieldRename(GetClassStringStatic(), "defaultWebScreenHeight", "defaultScreenHeightWeb");
    gActiveColorSpaceQuery.Install(&ActiveColorSpaceOfPlayerSettings);
}

void PlayerSettings::PostInitializeClass()
{
    // The settings may be absent at this point, in which case the cursor stays as it is.
    if (const PlayerSettings* settings = GetPlayerSettings())
        settings->ApplyDefaultCursor();
}

void PlayerSettings::CleanupClass()
{
    // Undoes the installation made in InitializeClass, so that the query no longer leads to the
    // player settings after cleanup.
    gActiveColorSpaceQuery.Install(nullptr);
}

IMPLEMENT_OBJECT_TRANSFER(PlayerSettings)

template<class TransferFunction>
void PlayerSettings::TransferFields(TransferFunction& transfer)
{
    // The order of the calls below is the order of the stored fields, and the Align calls close
    // runs of small flags. Moving a field or dropping an Align changes the layout for reading and
    // writing alike.
    transfer.SetVersion(3);
    transfer.Transfer(AndroidProfiler, "AndroidProfiler");
    transfer.Align();
    transfer.Transfer(defaultScreenOrientation, "defaultScreenOrientation");
    transfer.Transfer(targetDevice, "targetDevice");
    transfer.Transfer(targetGlesGraphics, "targetGlesGraphics");
    transfer.Transfer(targetIOSGraphics, "targetIOSGraphics");
    // Has to follow the transfer of the field, since a read overwrites it. A stored 9000 becomes
    // 4, and other values pass unchanged.
    targetIOSGraphics = ConvertLegacyTargetIOSGraphics(targetIOSGraphics);
    transfer.Transfer(targetResolution, "targetResolution");
    targetResolution = ConvertLegacyTargetResolution(targetResolution);
    transfer.Transfer(accelerometerFrequency, "accelerometerFrequency");
    transfer.Align();
    transfer.Transfer(companyName, "companyName");
    transfer.Transfer(productName, "productName");
    transfer.Transfer(defaultCursor, "defaultCursor");
    transfer.Transfer(cursorHotspot, "cursorHotspot", 0x200000);
    transfer.Transfer(defaultScreenWidth, "defaultScreenWidth");
    transfer.Transfer(defaultScreenHeight, "defaultScreenHeight");
    transfer.Transfer(defaultScreenWidthWeb, "defaultScreenWidthWeb");
    transfer.Transfer(defaultScreenHeightWeb, "defaultScreenHeightWeb");
    transfer.Transfer(m_RenderingPath, "m_RenderingPath");
    transfer.Transfer(m_MobileRenderingPath, "m_MobileRenderingPath");
    transfer.Transfer(m_ActiveColorSpace, "m_ActiveColorSpace");
    transfer.Transfer(m_MTRendering, "m_MTRendering");
    transfer.Transfer(m_MobileMTRendering, "m_MobileMTRendering");
    transfer.Transfer(m_UseDX11, "m_UseDX11");
    transfer.Transfer(m_Stereoscopic3D, "m_Stereoscopic3D");
    transfer.Align();
    transfer.Transfer(iosShowActivityIndicatorOnLoading, "iosShowActivityIndicatorOnLoading");
    transfer.Transfer(androidShowActivityIndicatorOnLoading, "androidShowActivityIndicatorOnLoading");
    transfer.Transfer(displayResolutionDialog, "displayResolutionDialog");
    transfer.Transfer(allowedAutorotateToPortrait, "allowedAutorotateToPortrait");
    transfer.Transfer(allowedAutorotateToPortraitUpsideDown, "allowedAutorotateToPortraitUpsideDown");
    transfer.Transfer(allowedAutorotateToLandscapeRight, "allowedAutorotateToLandscapeRight");
    transfer.Transfer(allowedAutorotateToLandscapeLeft, "allowedAutorotateToLandscapeLeft");
    transfer.Transfer(useOSAutorotation, "useOSAutorotation");
    transfer.Transfer(use32BitDisplayBuffer, "use32BitDisplayBuffer");
    transfer.Transfer(use24BitDepthBuffer, "use24BitDepthBuffer");
    transfer.Align();
    transfer.Transfer(defaultIsFullScreen, "defaultIsFullScreen");
    transfer.Transfer(defaultIsNativeResolution, "defaultIsNativeResolution");
    transfer.Transfer(runInBackground, "runInBackground");
    transfer.Transfer(captureSingleScreen, "captureSingleScreen");
    transfer.Transfer(overrideIPodMusic, "Override IPod Music");
    transfer.Transfer(prepareIOSForRecording, "Prepare IOS For Recording");
    transfer.Transfer(enableHWStatistics, "enableHWStatistics");
    transfer.Transfer(usePlayerLog, "usePlayerLog");
    transfer.Transfer(stripPhysics, "stripPhysics");
    transfer.Transfer(forceSingleInstance, "forceSingleInstance");
    transfer.Transfer(resizableWindow, "resizableWindow");
    transfer.Transfer(useMacAppStoreValidation, "useMacAppStoreValidation");
    transfer.Transfer(gpuSkinning, "gpuSkinning");
    transfer.Transfer(xboxPIXTextureCapture, "xboxPIXTextureCapture");
    transfer.Transfer(xboxEnableAvatar, "xboxEnableAvatar");
    transfer.Transfer(xboxEnableKinect, "xboxEnableKinect");
    transfer.Transfer(xboxEnableKinectAutoTracking, "xboxEnableKinectAutoTracking");
    transfer.Transfer(xboxEnableFitness, "xboxEnableFitness");
    transfer.Transfer(visibleInBackground, "visibleInBackground");
    transfer.Align();
    transfer.Transfer(macFullscreenMode, "macFullscreenMode");
    transfer.Transfer(d3d9FullscreenMode, "d3d9FullscreenMode");
    transfer.Transfer(d3d11ForceExclusiveMode, "d3d11ForceExclusiveMode");
    transfer.Align();
    transfer.Transfer(xboxSpeechDB, "xboxSpeechDB");
    transfer.Transfer(xboxEnableHeadOrientation, "xboxEnableHeadOrientation");
    transfer.Transfer(xboxEnableGuest, "xboxEnableGuest");
    transfer.Align();
    transfer.Transfer(videoMemoryForVertexBuffers, "videoMemoryForVertexBuffers");
    transfer.Transfer(m_SupportedAspectRatios, "m_SupportedAspectRatios");
    transfer.Transfer(iPhoneBundleIdentifier, "iPhoneBundleIdentifier");
    transfer.Transfer(metroEnableIndependentInputSource, "metroEnableIndependentInputSource");
    transfer.Transfer(metroEnableLowLatencyPresentationAPI, "metroEnableLowLatencyPresentationAPI");
    transfer.Align();
}

void PlayerSettings::CheckConsistency()
{
    // Out-of-range values go to the nearest end: a rendering path of 5 becomes 2 and one of -1
    // becomes 0. The mobile rendering path is left as loaded.
    m_RenderingPath = std::clamp(m_RenderingPath, 0, 2);
    m_ActiveColorSpace = std::clamp(m_ActiveColorSpace, 0, 1);
}

bool PlayerSettings::IsOrientationAllowed(unsigned orientation) const
{
    // The parameter is unsigned, so a negative code arrives as a very large one and ends in the
    // default case. So does 4, which means auto-rotation in defaultScreenOrientation and is not an
    // orientation of its own.
    switch (orientation)
    {
    case 0: return allowedAutorotateToPortrait;
    case 1: return allowedAutorotateToPortraitUpsideDown;
    case 2: return allowedAutorotateToLandscapeRight;
    case 3: return allowedAutorotateToLandscapeLeft;
    default:
        ReportError("orientation out of range", __LINE__, GetInstanceID());
        return false;
    }
}

void PlayerSettings::PostLoad(int awakeMode)
{
    GlobalGameManager::PostLoad(awakeMode);
    // The mode is tested first, so the start-up load in mode 3 does not even ask for the device.
    if ((awakeMode == 1 || awakeMode == 2) && gGfxDevicePresentQuery.Get()())
        ApplyDefaultCursor();
}

void PlayerSettings::ApplyDefaultCursor() const
{
    Object* texture = defaultCursor;
    // The reference is held as a plain Object, so the class has to be checked here before the
    // object is used as a texture. Classes derived from the texture class pass too.
    if (texture != nullptr && IsDerivedFromClassID(texture->GetCachedClassID(), kHeldClassIDTexture2D))
        SetDefaultCursor(texture, cursorHotspot.x, cursorHotspot.y);
}

int PlayerSettings::GetActiveColorSpace() const
{
    // The support is asked for on every call, so the answer follows the installed query: a stored
    // 1 gives 1 with sRGB support and 0 without, while the field keeps its value.
    return gSRGBSupportQuery.Get()() ? m_ActiveColorSpace : 0;
}

PlayerSettings* GetPlayerSettings()
{
    return GetManagerOfClass<PlayerSettings>(kPlayerSettings);
}
