#pragma once

// Enters an empty manager class for every manager slot whose class no module of this program has
// registered (the subsystems not built yet: input, audio, graphics and physics settings, networking,
// navigation, the level settings ...), so that a bundle's "mainData" and levels fill every manager slot;
// the bundle builder writes such managers empty for the same reason. A module that brings the real
// class takes precedence by being registered. Runs after InitializeEngineClasses and rebuilds the
// class tables.
void RegisterMissingManagerClasses();
