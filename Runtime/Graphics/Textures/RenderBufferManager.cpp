/*
 * Recycles render textures between short-lived users. GetTempBuffer() takes a matching entry from
 * the free list or creates a texture, and records its instance ID as taken; ReleaseTempBuffer()
 * moves the ID back to the free list, stamped with the current frame count. Once installed, the
 * player-loop hook runs GarbageCollect(), which advances that count and destroys entries left idle
 * too long. Only IDs are stored, so each use looks the texture up again and copes with one that
 * has gone.
 */
#include "Runtime/Graphics/Textures/RenderBufferManager.h"

#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/Settings/PlayerSettings.h"

#include <bit>

constinit GeneralMemoryPool gGraphicsNodePool(64);

namespace
{
// The default for the slot below. It lets GetTempBuffer() call the slot without a null test, and
// camera-relative requests then return null.
bool NoCurrentCamera(int&, int&)
{
    return false;
}

constexpr int kHideAndDontSave = 4;

RenderBufferManager* gRenderBufferManager = nullptr;

// Gives null when the object is gone or the ID belongs to an object of another class, which makes
// the static_cast valid. The class must match exactly.
RenderTexture* FindTexture(int instanceID)
{
    Object* object = FindObjectInRegistry(instanceID);
    return object != nullptr && object->GetClassID() == RenderTexture::kClassID ? static_cast<RenderTexture*>(object)
                                                                                : nullptr;
}
} // namespace

constinit InstallSlot<CurrentCameraTargetSize> gCurrentCameraTargetSize(&NoCurrentCamera);

RenderBufferManager::RenderBufferManager() = default;

RenderBufferManager::~RenderBufferManager() = default;

RenderTexture* RenderBufferManager::GetTempBuffer(int width, int height, int depthFormat, int colorFormat,
                                                  uint32_t flags, int readWriteMode, int antiAliasing)
{
    // Default codes are replaced before the search, because the free list is compared by the
    // actual format a texture holds.
    if (colorFormat == kRTFormatDefault)
        colorFormat = gGraphicsCaps.defaultRenderTextureFormat;
    else if (colorFormat == kRTFormatDefaultHDR)
        colorFormat = gGraphicsCaps.defaultHDRRenderTextureFormat;
    const PlayerSettings* settings = GetPlayerSettings();
    const bool linear = settings != nullptr && settings->GetActiveColorSpace() == 1;
    // Default mode follows the project's colour space, while the default HDR format is never sRGB.
    const bool sRGB = (readWriteMode == kReadWriteSRGB || (readWriteMode == kReadWriteDefault && linear)) &&
                      colorFormat != gGraphicsCaps.defaultHDRRenderTextureFormat;
    const bool cube = (flags & kCube) != 0;
    if (width < 1 || height < 1)
    {
        int cameraWidth = 0, cameraHeight = 0;
        if (cube || !gCurrentCameraTargetSize.Get()(cameraWidth, cameraHeight))
            return nullptr;
        // With a camera 1920 wide, a width of -2 gives 1920 / 2 = 960, and 0 gives 1920.
        width = width < 0 ? cameraWidth / -width : cameraWidth;
        height = height < 0 ? cameraHeight / -height : cameraHeight;
    }
    if (cube && (width != height || !std::has_single_bit(uint32_t(width))))
        return nullptr;
    if (antiAliasing != 1 && antiAliasing != 2 && antiAliasing != 4 && antiAliasing != 8)
        return nullptr;
    const int dimension = cube ? kTexDimCube : kTexDim2D;
    const bool depthSurfaceFlag = (flags & kDepthSurfaceFlag) != 0;

    // The front holds the textures released longest ago, so these are reused first. Every compared
    // property is fixed at creation, so a near match cannot be adapted and is passed over.
    for (auto entry = m_FreeList.begin(); entry != m_FreeList.end(); ++entry)
    {
        RenderTexture* texture = FindTexture(entry->instanceID);
        if (texture == nullptr || texture->GetDepthFormat() != depthFormat ||
            texture->GetColorFormat() != colorFormat || texture->GetDimension() != dimension ||
            texture->GetSRGB() != sRGB || texture->GetAntiAliasing() != antiAliasing ||
            texture->GetDepthSurfaceFlag() != depthSurfaceFlag || texture->GetDataWidth() != width ||
            texture->GetDataHeight() != height)
            continue;
        // The ID is recorded before the erase, which invalidates the iterator.
        m_TakenTextures.insert(entry->instanceID);
        m_FreeList.erase(entry);
        // The last user may have changed the sampling settings, so they are reset and applied
        // again before the texture is handed out.
        texture->GetSettings() = GLTextureSettings();
        texture->GetSettings().m_WrapMode = 1;
        texture->GetSettings().m_Aniso = 0;
        texture->ApplySettings();
        texture->SetDiscardHint((flags & kDiscardHint) != 0);
        if (texture->GetDiscardHint())
            RenderTexture::DiscardContents(texture, true, true);
        return texture;
    }

    ++m_CreatedCount;
    auto* texture = static_cast<RenderTexture*>(
        ProduceObject(RenderTexture::kClassID, 0, kMemTexture, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    texture->ResetToDefaults();
    // Hide flags and name are followed by the description of the surfaces. The colour format must
    // precede SetSRGBReadWrite(), which reads it. No surfaces are made here;
    // RenderTexture::SetActive() creates them on first use.
    texture->SetHideFlags(kHideAndDontSave);
    texture->SetName(FormatToString("TempBuffer %d", m_CreatedCount).c_str());
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->SetColorFormat(colorFormat);
    texture->SetDepthFormat(depthFormat);
    texture->SetDimension(dimension);
    texture->SetSRGBReadWrite(sRGB);
    texture->SetAntiAliasing(antiAliasing);
    texture->SetDepthSurfaceFlag(depthSurfaceFlag);
    texture->PostLoad(kAwakeFromCode);
    m_TakenTextures.insert(texture->GetInstanceID());
    return texture;
}

void RenderBufferManager::ReleaseTempBuffer(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    const int instanceID = texture->GetInstanceID();
    // Erasing nothing means the texture was never handed out or has already been released, so it
    // cannot enter the free list twice.
    if (m_TakenTextures.erase(instanceID) == 0)
    {
        ReportError("Attempting to release RenderTexture that were not gotten as a temp buffer", __LINE__, instanceID);
        return;
    }
    m_FreeList.push_back(FreeEntry{m_FrameCounter, instanceID});
}

void RenderBufferManager::GarbageCollect(int framesToKeep)
{
    ++m_FrameCounter;
    for (auto entry = m_FreeList.begin(); entry != m_FreeList.end();)
    {
        // With framesToKeep 15, a texture released at count 10 survives count 25 (age 15) and is
        // destroyed at 26. A negative age also counts as expired.
        const int age = m_FrameCounter - entry->frameReleased;
        if (age <= framesToKeep && age >= 0)
        {
            ++entry;
            continue;
        }
        if (RenderTexture* texture = FindTexture(entry->instanceID))
            DestroySingleObject(texture);
        entry = m_FreeList.erase(entry);
    }
}

void RenderBufferManager::Cleanup()
{
    for (const FreeEntry& entry : m_FreeList)
        if (RenderTexture* texture = FindTexture(entry.instanceID))
            DestroySingleObject(texture);
    for (int instanceID : m_TakenTextures)
        if (RenderTexture* texture = FindTexture(instanceID))
            DestroySingleObject(texture);
    // Both lists now hold IDs of destroyed textures, so they are emptied together.
    m_FreeList.clear();
    m_TakenTextures.clear();
}

namespace
{
void CollectIdleRenderTextures()
{
    // The hook stays installed after ReleaseRenderBufferManager(), so it must accept a null
    // manager.
    if (gRenderBufferManager != nullptr)
        gRenderBufferManager->GarbageCollect(RenderBufferManager::kFramesToKeep);
}
} // namespace

void CreateRenderBufferManager()
{
    if (gRenderBufferManager == nullptr)
        gRenderBufferManager = new RenderBufferManager();
    gPlayerLoopHooks.CollectIdleRenderTextures.Install(&CollectIdleRenderTextures);
}

void ReleaseRenderBufferManager()
{
    delete gRenderBufferManager;
    // Cleared so that the hook does nothing and a later CreateRenderBufferManager() makes a new
    // manager.
    gRenderBufferManager = nullptr;
}

RenderBufferManager* GetRenderBufferManager()
{
    return gRenderBufferManager;
}
