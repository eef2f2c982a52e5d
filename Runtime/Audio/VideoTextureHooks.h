#pragma once

#include "Runtime/Core/Utilities/InstallSlot.h"

// The video textures as the audio module drives them: the module's video calls (each frame, at level
// load, at quit) and the webcam class that ends its class registration pass through here. The video
// library fills it in at start-up (InstallVideoModule); until then the calls do nothing.
class VideoTextureHooks
{
public:
    virtual ~VideoTextureHooks() = default;
    // Every live video texture, in registry order: updated-this-frame cleared, then the playing ones'
    // frames (once a frame with a valid graphics device); paused (at level load); stopped (at quit).
    virtual void UpdateVideoTextures() = 0;
    virtual void PauseVideoTextures() = 0;
    virtual void StopVideoTextures() = 0;
    // Registers the video texture classes the audio module lists last (WebCamTexture).
    virtual void RegisterVideoClasses() = 0;
};
extern InstallSlot<VideoTextureHooks> gVideoTextureHooks;
