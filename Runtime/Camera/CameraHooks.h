#pragma once

// Fills what lower layers ask of the cameras while the render manager exists: the current camera's view
// for the mesh drawing helpers, its target size for the temporary render-texture pool, the grab-pass host
// of the shader passes and the script components' host (render-object list and camera image filters; the
// GUI half is the GUI manager's). Installed by CreateRenderManager, removed by ReleaseRenderManager.
void InstallCameraHooks();
void UninstallCameraHooks();
