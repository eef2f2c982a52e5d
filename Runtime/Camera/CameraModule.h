#pragma once

// Registers the camera subsystem's engine classes: graphics settings (whose class hooks create the
// render manager), cameras, lights, render settings (whose class hooks
// create the light manager), lightmap settings (which install the lightmaps module of level
// loading), light probe groups, scene settings (whose class hooks create the
// renderer scene), the occlusion portal and area components, LOD groups (whose class hooks create the
// LOD group manager) and skyboxes; installs the camera rendering that the render manager calls for each
// culled camera.
void RegisterCameraClasses();

// The module at start-up: its classes (as above) and its managed calls (kCameraInternalCalls).
void InstallCameraModule();
