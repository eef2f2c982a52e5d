#pragma once

#include "Runtime/Player/PlayerServices.h"

class PlayerShellEngine;

// What the engine's frame asks of the shell while the subsystems that will own these steps are not
// built: the messages native code queued for scripts, the pending platform events, and the
// presentation of the (cleared) back buffer.
class ShellPlayerServices : public PlayerServices
{
public:
    explicit ShellPlayerServices(PlayerShellEngine& engine) : m_Engine(engine) {}

    void DeliverPlatformEvents() override;
    void DeliverNativeMessages() override;
    void PresentFrame() override;

private:
    PlayerShellEngine& m_Engine;
};
