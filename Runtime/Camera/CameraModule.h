#pragma once

// Registers the camera subsystem's engine classes: graphics settings (whose class hooks create the
// render manager), cameras, lights, render settings (whose class hooks
// create the light manager), lightmap settings (which install the lightmaps module of level
// loading), light probe groups, scene settings (whose class hooks create the
// renderer scene), the occlusion portal and area components and LOD groups (whose class hooks create the
// LOD group manager); adds the camera and light managed calls
// to the modules' call registrations.
void RegisterCameraClasses();
