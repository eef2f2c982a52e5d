#pragma once

// The canvas UI core: registers its classes (canvas renderers, canvas groups and canvases; the rect
// transform is a game-object class) and fills the rect transform's slots (sprite sizing, the managed
// "SendReapplyDrivenProperties"). Its managed calls are the engine's own.
void RegisterUIClasses();
void InstallUIModule();
