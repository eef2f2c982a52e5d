#pragma once

// The canvas UI core: registers its classes (canvas renderers, canvas groups and canvases; the rect
// transform is a game-object class). The canvas class's hooks fill the rect transform's slots (sprite
// sizing, the managed "SendReapplyDrivenProperties"). Its managed calls are the engine's own.
void RegisterUIClasses();
void RegisterUIModule();

namespace UI
{
// Fills (or empties) the rect transform's slots; the canvas class's start-up and clean-up call it.
void InstallRectTransformServices(bool install);
}
