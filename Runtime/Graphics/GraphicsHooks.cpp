/*
 * Connects hooks declared by other modules to the texture, sprite, screen and device-capability
 * code. InstallGraphicsHooks fills the slots once, and callers then reach graphics through them
 * without naming its classes. Quality changes arrive through one target object, while the reload,
 * release, refresh and sRGB hooks are plain functions.
 */
#include "Runtime/Graphics/GraphicsHooks.h"

#include "Runtime/Graphics/Device/GfxDeviceCreation.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"

constinit InstallSlot<LODGroupSettings> gLODGroupSettings;

namespace
{
class GraphicsQualityTarget : public QualityLevelTarget
{
public:
    void SetGlobalAnisotropicMode(int mode) override { Texture::SetAnisotropicMode(mode); }
    void SetGlobalMasterTextureLimit(int limit) override { Texture::SetMasterTextureLimit(limit, true); }
    void SetLODSettings(float bias, int maximumLevel) override
    {
        // The slot is empty while no LOD manager exists; the values are then dropped, not kept for
        // a later install.
        if (LODGroupSettings* settings = gLODGroupSettings.Get())
            settings(bias, maximumLevel);
    }
    void RequestResolutionAgain() override
    {
        if (ScreenManager* screen = GetScreenManager())
            screen->RequestResolutionAgain();
    }
};
// Installed by address, so it needs static storage to outlive its use through the slot.
GraphicsQualityTarget gGraphicsQualityTarget;

// After the context was made again every device texture is gone: upload all again. Textures whose
// pixels were dropped cannot come back and are left as they are.
void ReloadAllTextures() { Texture::ReloadAll(true, true, false); }

// Reads the capability at each call, so the answer follows the current contents of gGraphicsCaps.
bool DeviceHasSRGBReadWrite() { return gGraphicsCaps.hasSRGBReadWrite; }
} // namespace

void InstallGraphicsHooks()
{
    gQualityLevelTarget.Install(&gGraphicsQualityTarget);
    gReloadAllTextures.Install(&ReloadAllTextures);
    gReleaseAllRenderTextures.Install(&RenderTexture::ReleaseAll);
    gSRGBSupportQuery.Install(&DeviceHasSRGBReadWrite);
    gMarkAllSpritesForRefresh.Install(&Sprite::MarkAllSpritesDirty);
}
