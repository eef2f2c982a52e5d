/*
 * Forwards the audio module's video hooks to the static functions of BaseVideoTexture and to
 * WebCamTexture's class registration, through one stateless driver object whose address
 * InstallVideoModule puts into the hook slot.
 */
#include "Runtime/Video/VideoModule.h"

#include "Runtime/Audio/VideoTextureHooks.h"
#include "Runtime/Video/BaseVideoTexture.h"
#include "Runtime/Video/WebCamTexture.h"

namespace
{
class VideoTexturesDriver final : public VideoTextureHooks
{
public:
    void UpdateVideoTextures() override { BaseVideoTexture::UpdateVideoTextures(); }
    void PauseVideoTextures() override { BaseVideoTexture::PauseVideoTextures(); }
    void StopVideoTextures() override { BaseVideoTexture::StopVideoTextures(); }
    void RegisterVideoClasses() override { WebCamTexture::AddToClassRegistry(); }
};

VideoTexturesDriver gDriver;
}

void InstallVideoModule() { gVideoTextureHooks.Install(&gDriver); }
