#pragma once
#include "Runtime/Core/Utilities/InstallSlot.h"
#include "Runtime/Graphics/Device/GfxDeviceTypes.h"

class GfxDevice;

// Device creation at start-up. Each back end lives in a library above this one and installs its
// factory here when it is linked in; a factory answers a new device that the caller owns, or null when
// the back end cannot start (its context or API is missing).
using GfxDeviceFactory = GfxDevice*();
extern InstallSlot<GfxDeviceFactory> gGfxDeviceGLES20Factory;
extern InstallSlot<GfxDeviceFactory> gGfxDeviceGLES30Factory;
extern InstallSlot<GfxDeviceFactory> gGfxDeviceMetalFactory;

// Makes the device client over a new back end of the renderer kind, with its render thread when
// threaded; null when the back end cannot start. Installed by the threaded graphics device; device
// start-up never takes it.
using ClientGfxDeviceFactory = GfxDevice*(GfxDeviceRenderer renderer, bool threaded);
extern InstallSlot<ClientGfxDeviceFactory> gClientGfxDeviceFactory;

// A new device of the renderer kind (kGfxRendererOpenGLES20, kGfxRendererOpenGLES30 or
// kGfxRendererMetal) that the caller owns; null for any other kind, when that back end is not
// installed, or when it fails to start.
GfxDevice* CreateGfxDevice(GfxDeviceRenderer renderer);

// The renderer kind for the shell's rendering-API code: 2 OpenGL ES 2, 3 OpenGL ES 3, 4 Metal;
// kGfxRendererNull for any other code.
GfxDeviceRenderer GetRendererForRenderingAPI(int renderingAPI);

// Creates the device for the shell's rendering-API code, makes it the current device (null when
// creation failed) and sets the high-end flag of gGraphicsCaps from the machine's physical memory in
// MB (0 when unknown). From then on the player settings ask IsGfxDevicePresent whether a device
// exists. True when a device exists afterwards; start-up ends when it is false. The device is owned
// here until DestroyGfxDevice.
bool InitializeGfxDevice(int renderingAPI, int physicalMemoryMB);
// Destroys the device made by InitializeGfxDevice, if any, and leaves no current device.
void DestroyGfxDevice();

// Re-creates what a device reset lost, used when a context is made again. Flags, done in this order:
// kRecreateTextures re-uploads every texture, kRecreateShaders re-creates every shader,
// kRecreateRenderTextures releases the surfaces of every render texture. The owners of those resources
// install the operations; one that is not installed is skipped.
enum GfxResourceRecreateFlags
{
    kRecreateRenderTextures = 1,
    kRecreateShaders = 2,
    kRecreateTextures = 4,
    kRecreateAllGfxResources = 7,
};
using GfxResourceRecreation = void();
extern InstallSlot<GfxResourceRecreation> gReloadAllTextures;
extern InstallSlot<GfxResourceRecreation> gRecreateAllShaders;
extern InstallSlot<GfxResourceRecreation> gReleaseAllRenderTextures;
void RecreateGfxResources(uint32_t flags);
