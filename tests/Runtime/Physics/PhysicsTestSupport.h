#pragma once

// The player's managers with the 3D physics classes registered and started, a physics manager in its
// slot and a time manager on a scripted clock.

#include "Runtime/Physics/PhysicsClasses.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "tests/Runtime/Player/PlayerManagerTestSupport.h"

class PhysicsTest : public ScriptedTimeTest
{
protected:
    void SetUp() override
    {
        static const bool registered = (RegisterModule({&RegisterPhysicsClasses, nullptr}), true);
        (void)registered;
        ScriptedTimeTest::SetUp();
        manager = &InstallManager<PhysicsManager>(kPhysicsManager);
    }

    PhysicsManager* manager = nullptr;
};
