/*
 * Owns the single cursor state, created by the first SetDefaultCursor with a texture. Freeing it
 * invalidates pointers handed out earlier; a later set creates a new one.
 */
#include "Runtime/Core/Utilities/CursorState.h"

#include "Runtime/Core/Objects/Object.h"

#include <memory>

namespace
{
std::unique_ptr<CursorState> gCursorState;
}

void SetDefaultCursor(Object* texture, float hotspotX, float hotspotY)
{
    if (texture == nullptr)
        return;
    if (gCursorState == nullptr)
        gCursorState = std::make_unique<CursorState>();
    // Keeps the texture's instance ID, not its pointer.
    const CursorRecord record{texture->GetInstanceID(), hotspotX, hotspotY};
    gCursorState->current = record;
    gCursorState->defaultCursor = record;
    gCursorState->isSet = true;
}

const CursorState* GetCursorStatePtr()
{
    return gCursorState.get();
}

void FreeCursorState()
{
    gCursorState.reset();
}
