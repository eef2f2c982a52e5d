#pragma once

// The manager classes whose subsystems are not part of this build yet (input, audio, the script
// mapper, graphics and physics settings, networking, navigation and the level settings), as empty
// managers of their engine class IDs, so that a bundle's "mainData" and levels fill every manager slot.
// They hold no fields: the bundle builder writes these managers empty for the same reason. A subsystem
// that brings its real class takes its ID out of the list. The program adds this registration with
// AddModuleClassRegistration.
void RegisterManagerPlaceholderClasses();
