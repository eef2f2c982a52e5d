#pragma once

#include "Runtime/Player/Modules/ModuleInterfaces.h"

// The legacy networking's view of Animation components: their states' playing flags, weights and times
// as 12-byte records. Installed while the Animation class is initialised.
class AnimationStateNetworkProvider final : public IAnimationStateNetworkProvider
{
public:
    int GetStateCount(Object& animation) override;
    void WriteStates(Object& animation, AnimationStateSyncRecord* records, int count) override;
    void ReadStates(Object& animation, const AnimationStateSyncRecord* records, int count) override;
};
