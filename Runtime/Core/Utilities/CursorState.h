#pragma once

// The process-wide cursor state: the cursor in force and the default one, each a texture and its
// hotspot in pixels. Made on first use and freed when the engine is cleaned up. Main thread only.

class Object;

struct CursorRecord
{
    int textureInstanceID = 0;
    float hotspotX = 0.0f;
    float hotspotY = 0.0f;
};

struct CursorState
{
    CursorRecord current;
    CursorRecord defaultCursor;
    bool isSet = false;
};

// Stores the texture and hotspot as both the current and the default cursor and marks the state as
// set; a null texture changes nothing.
void SetDefaultCursor(Object* texture, float hotspotX, float hotspotY);
// Null until a cursor was set and after FreeCursorState.
const CursorState* GetCursorStatePtr();
void FreeCursorState();
