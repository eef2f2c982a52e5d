#pragma once

// The class registrations of the player's own global managers (settings, time, delayed calls,
// resources); added with the other module registrations through AddModuleClassRegistration.
void RegisterPlayerManagerClasses();
