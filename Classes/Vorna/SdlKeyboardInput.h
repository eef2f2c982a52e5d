#pragma once

union SDL_Event;

// The SDL host's typing into the on-screen keyboard's edit: text input events type, Return finishes
// (a new line in a multi-line edit), Escape cancels. Answers whether the event went to the edit; while
// no editor is up nothing is taken. Main thread.
bool HandleSdlKeyboardEvent(const SDL_Event& event);
