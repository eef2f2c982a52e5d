#pragma once

// Adds the 3D physics classes to the class registry: the class hook of the module's record
// (PhysicsModule::Register).
void RegisterPhysicsClasses();

