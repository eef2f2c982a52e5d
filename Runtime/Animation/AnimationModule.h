#pragma once

// The animation module at start-up: its classes (the legacy Animation component, clips and the
// animator's assets) join the class registration and its managed calls replace the engine's stand-ins.
void InstallAnimationModule();
