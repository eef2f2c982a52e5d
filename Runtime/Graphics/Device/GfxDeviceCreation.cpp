/*
 * Turns the shell's rendering-API code into a live graphics device and holds that device until it
 * is replaced or destroyed. The factory slots have to be filled before InitializeGfxDevice runs,
 * because an empty slot yields null just as an unknown code does. The unique_ptr here owns the
 * device while SetGfxDevice publishes a plain pointer to it, so the code keeps the two in step.
 * RecreateGfxResources works apart from this and runs whichever operations are installed.
 */
#include "Runtime/Graphics/Device/GfxDeviceCreation.h"

#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Player/Settings/PlayerSettings.h"

#include <memory>

constinit InstallSlot<GfxDeviceFactory> gGfxDeviceGLES20Factory;
constinit InstallSlot<GfxDeviceFactory> gGfxDeviceGLES30Factory;
constinit InstallSlot<GfxDeviceFactory> gGfxDeviceMetalFactory;
constinit InstallSlot<ClientGfxDeviceFactory> gClientGfxDeviceFactory;
constinit InstallSlot<GfxResourceRecreation> gReloadAllTextures;
constinit InstallSlot<GfxResourceRecreation> gRecreateAllShaders;
constinit InstallSlot<GfxResourceRecreation> gReleaseAllRenderTextures;

namespace
{
std::unique_ptr<GfxDevice> gCreatedGfxDevice;

void CallIfInstalled(const InstallSlot<GfxResourceRecreation>& slot)
{
    if (GfxResourceRecreation* operation = slot.Get())
        operation();
}
} // namespace

GfxDevice* CreateGfxDevice(GfxDeviceRenderer renderer)
{
    GfxDeviceFactory* factory = nullptr;
    switch (renderer)
    {
        case kGfxRendererOpenGLES20: factory = gGfxDeviceGLES20Factory.Get(); break;
        case kGfxRendererOpenGLES30: factory = gGfxDeviceGLES30Factory.Get(); break;
        case kGfxRendererMetal: factory = gGfxDeviceMetalFactory.Get(); break;
        default: break;
    }
    return factory != nullptr ? factory() : nullptr;
}

GfxDeviceRenderer GetRendererForRenderingAPI(int renderingAPI)
{
    switch (renderingAPI)
    {
        case 2: return kGfxRendererOpenGLES20;
        case 3: return kGfxRendererOpenGLES30;
        case 4: return kGfxRendererMetal;
        default: return kGfxRendererNull;
    }
}

bool InitializeGfxDevice(int renderingAPI, int physicalMemoryMB)
{
    // Every start creates the back end directly and makes it the current device: no client and no
    // render thread, whatever the player settings store about multithreaded rendering.
    DestroyGfxDevice();
    gGfxDevicePresentQuery.Install(&IsGfxDevicePresent);
    const GfxDeviceRenderer renderer = GetRendererForRenderingAPI(renderingAPI);
    // Code 3 maps to kGfxRendererOpenGLES30 and takes that slot's factory. Code 7 maps to
    // kGfxRendererNull, so the owner stays empty, the current device becomes null and the function
    // returns false.
    gCreatedGfxDevice.reset(CreateGfxDevice(renderer));
    SetGfxDevice(gCreatedGfxDevice.get());
    // Comes after creation so that any capability a factory sets while starting is counted. It
    // runs even when creation failed.
    gGraphicsCaps.ComputeHighEndFlag(physicalMemoryMB);
    return gCreatedGfxDevice != nullptr;
}

void DestroyGfxDevice()
{
    if (gCreatedGfxDevice == nullptr)
        return;
    // Clears the current pointer only while it still refers to the owned device, so a device that
    // other code made current stays in place. This has to precede the reset, or the current
    // pointer would refer to a deleted object.
    if (IsGfxDevicePresent() && &GetGfxDevice() == gCreatedGfxDevice.get())
        SetGfxDevice(nullptr);
    gCreatedGfxDevice.reset();
}

void RecreateGfxResources(uint32_t flags)
{
    // Flags 5 (4 + 1) reload the textures, then release the render textures, and leave the shaders
    // alone.
    if (flags & kRecreateTextures)
        CallIfInstalled(gReloadAllTextures);
    if (flags & kRecreateShaders)
        CallIfInstalled(gRecreateAllShaders);
    if (flags & kRecreateRenderTextures)
        CallIfInstalled(gReleaseAllRenderTextures);
}
