#pragma once

class AnimationModule
{
public:
    // Enters the module's record in the module table: its classes (the legacy Animation component, clips
    // and the animator's assets) and its managed calls, which replace the engine's stand-ins.
    static void Register();
};
