#pragma once

#include "Runtime/Core/Utilities/InstallSlot.h"

// What the shell knows of the device it runs on: identifiers, system and model texts, the device
// generation derived from the model, its screen density, and the render resolution that the
// "targetResolution" player setting asks for. Each answer is computed once and kept for the process.

// Device generation codes beyond the numbered models.
enum
{
    kDeviceGenerationUnknown = 0,
    kDeviceGenerationOtherIPhone = 10001,
    kDeviceGenerationOtherIPad = 10002,
    kDeviceGenerationOtherIPod = 10003,
};

const char* DeviceVendorIdentifier();
const char* DeviceSystemName();
const char* DeviceSystemVersion();
const char* DeviceHardwareModel();

// Kept once not 0; an unknown device is asked again each time.
int DeviceGenerationFromModel();
// Kept once known; -1 (not kept) for a device without a known density.
float DeviceScreenDPI();
void RenderResolutionForTarget(int* width, int* height);

// The tables behind the answers above.
int DeviceGenerationForModel(const char* model);
int DeviceScreenDPIForGeneration(int generation);
void RenderResolutionForSetting(int targetResolution, int generation, int screenWidth, int screenHeight,
                                int* width, int* height);

// The main display's screen size in pixels. Until the display manager provides it, the device
// profile's screen (points times scale, portrait).
using MainScreenSizeProvider = void(int* width, int* height);
extern InstallSlot<MainScreenSizeProvider> gMainScreenSizeProvider;
void GetMainScreenSize(int* width, int* height);
