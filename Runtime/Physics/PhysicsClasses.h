#pragma once

// Adds the 3D physics classes to the class registry. The player and the bundle builder hand it to
// AddModuleClassRegistration before the registry is built.
void RegisterPhysicsClasses();

