#pragma once

// The player loop's input steps, each a no-op while no input manager is loaded. Main thread.
//
// Per frame: UpdateMouseInsideScreen (unless headless) at its start; UpdateInputForFrame before the fixed steps and the scripts' Update; remember
// IsInputResetRequested before the scripts run; after rendering ResetInputFrameState, then
// ResetInputAxes when a reset was requested during the frame.
void UpdateInputForFrame();
// Tells the screen manager whether the input manager's mouse position lies inside the screen (the edges
// count as inside); nothing while either is missing.
void UpdateMouseInsideScreen();
bool IsInputResetRequested();
// What lasts one frame: pressed and released keys, deltas, typed text, and the GUI's queued events.
void ResetInputFrameState();
void ResetInputAxes();
