#pragma once

// Connects the engine's webcam textures to the camera capture: the capture functions go into the
// engine's capture slot, and every captured frame's native texture is handed to the webcam texture
// that asked for it. On OpenGL ES the texture's ID then names the frame's GL texture in the device.
// Main thread only.
void InstallWebCamCapture();
void UninstallWebCamCapture();
