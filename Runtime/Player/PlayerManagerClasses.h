#pragma once

// The class registrations of the player's own global managers (settings, time, delayed calls,
// resources) and of Behaviour, whose class hooks make the update lists; added with the other module registrations through AddModuleClassRegistration.
void RegisterPlayerManagerClasses();
