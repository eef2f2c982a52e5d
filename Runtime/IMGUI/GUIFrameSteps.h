#pragma once

// The immediate-mode GUI's steps of the player's frame, installed as player-loop hooks by
// InstallIMGUIModule. Main thread.
//
// ProcessGUIInputEvents after the fixed steps: the queued input events go through the GUI scripts.
// SendMouseEventsToScripts after it (when the build asks for mouse events): the managed
// "SendMouseEvents.DoSendMouseEvents", told whether the GUI used the last mouse event.
// RepaintGUI after the cameras and the overlay canvases: the repaint event to the GUI scripts.
void ProcessGUIInputEvents();
void SendMouseEventsToScripts();
void RepaintGUI();
void InstallGUIFrameSteps();
