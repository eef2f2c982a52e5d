#pragma once

// The module at start-up: installs the video textures' registry and classes into the audio module's
// video hooks (gVideoTextureHooks), which drive them each frame, at level load and at quit, and register
// WebCamTexture after the audio classes. Before the class registration runs.
void InstallVideoModule();
