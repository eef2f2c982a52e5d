#pragma once

// The player loop's input steps, each a no-op while no input manager is loaded. Main thread.
//
// Per frame: UpdateInputForFrame before the fixed steps and the scripts' Update; remember
// IsInputResetRequested before the scripts run; after rendering ResetInputFrameState, then
// ResetInputAxes when a reset was requested during the frame.
void UpdateInputForFrame();
bool IsInputResetRequested();
// What lasts one frame: pressed and released keys, deltas, typed text, and the GUI's queued events.
void ResetInputFrameState();
void ResetInputAxes();
