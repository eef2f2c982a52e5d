#pragma once

// An on-screen text overlay for the kit: the last logged lines, or, with raycast debugging on, the hierarchy
// path of the object under the pointer. The lines are static and outlive the overlay object.

#include "Scripts/Engine/Math/Bounds.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Kit/Tools/BufferList.h"

namespace Kiru
{
class KiruDebugOverlay : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(KiruDebugOverlay)
public:
    static constexpr int32_t kMaxLines = 21;

    static bool s_DebugRaycast;
    static BufferList<dorvan::String*>* s_Lines;
    static KiruDebugOverlay* s_Instance;

    static bool GetDebugRaycast() { return s_DebugRaycast; }
    static void SetDebugRaycast(bool value);
    static void CreateInstance();
    static void Log(dorvan::String* text);
    // The objects' texts joined by a separator, as one line; every object must be present.
    static void Log(dorvan::Array<dorvan::Object*>* objects);
    static void Clear();
    static void DrawBounds(VornaEngine::Bounds b);
    static BufferList<dorvan::String*>* GetLines();

    void OnGUI();
};
}  // namespace Kiru
