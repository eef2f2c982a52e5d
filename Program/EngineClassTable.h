/*
 * Pastes the libraries' row constants into one array, sorts it by class ID at compile time and
 * answers ID lookups by binary search in it. The order of the declarations matters: the rows are
 * sorted first, the check for distinct IDs relies on that sorting, and the lookup relies on both.
 * The remaining assertions run the same lookup, or compare constants directly, while compiling, so
 * a list that disagrees with the manager slots or the held IDs stops the build of whatever
 * includes the header.
 */
#pragma once

// The engine class table: every library's class list put together, one row per engine class in
// ascending class ID. The programs and tests that read or write bundles look classes up here by ID or
// name, also classes whose library a program does not link. Header-only: no library includes it.

#include "Runtime/Animation/AnimationClassList.h"
#include "Runtime/Audio/AudioClassList.h"
#include "Runtime/Camera/CameraClassList.h"
#include "Runtime/Core/Objects/CoreClassList.h"
#include "Runtime/Graphics/GraphicsClassList.h"
#include "Runtime/Input/InputClassList.h"
#include "Runtime/Meshes/MeshesClassList.h"
#include "Runtime/Navigation/NavigationClassList.h"
#include "Runtime/Networking/NetworkingClassList.h"
#include "Runtime/Particles/ParticlesClassList.h"
#include "Runtime/Physics/PhysicsClassList.h"
#include "Runtime/Physics2D/Physics2DClassList.h"
#include "Runtime/Player/ManagerPlaceholders.h"
#include "Runtime/Player/PlayerClassList.h"
#include "Runtime/Procedural/ProceduralClassList.h"
#include "Runtime/Scripting/ScriptingClassList.h"
#include "Runtime/Shaders/HeldClassIDs.h"
#include "Runtime/Shaders/ShadersClassList.h"
#include "Runtime/Terrain/TerrainClassList.h"
#include "Runtime/UI/UIClassList.h"
#include "Runtime/Video/VideoClassList.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

// Every library's list, in the order of the libraries.
#define VORNA_ENGINE_CLASS_LISTS(X) \
    VORNA_CORE_CLASS_LIST(X)        \
    VORNA_PLAYER_CLASS_LIST(X)      \
    VORNA_SCRIPTING_CLASS_LIST(X)   \
    VORNA_GRAPHICS_CLASS_LIST(X)    \
    VORNA_SHADERS_CLASS_LIST(X)     \
    VORNA_MESHES_CLASS_LIST(X)      \
    VORNA_PROCEDURAL_CLASS_LIST(X)  \
    VORNA_CAMERA_CLASS_LIST(X)      \
    VORNA_INPUT_CLASS_LIST(X)       \
    VORNA_UI_CLASS_LIST(X)          \
    VORNA_PARTICLES_CLASS_LIST(X)   \
    VORNA_ANIMATION_CLASS_LIST(X)   \
    VORNA_AUDIO_CLASS_LIST(X)       \
    VORNA_VIDEO_CLASS_LIST(X)       \
    VORNA_PHYSICS_CLASS_LIST(X)     \
    VORNA_PHYSICS2D_CLASS_LIST(X)   \
    VORNA_TERRAIN_CLASS_LIST(X)     \
    VORNA_NAVIGATION_CLASS_LIST(X)  \
    VORNA_NETWORKING_CLASS_LIST(X)

namespace engine_class_table
{
// The return type is deduced because the array's length is the number of rows in the lists; adding
// a class to a list needs no count changed here.
constexpr auto SortedRows()
{
// Uses just the name of each list entry, pasted into the name of its row constant; the ID, base
// and abstract flag are taken from that constant. The comma after the last row is allowed in a
// braced list.
#define VORNA_ENGINE_CLASS_TABLE_ROW(name, id, baseName, isAbstract) kEngineClassRow##name,
    std::array rows = {VORNA_ENGINE_CLASS_LISTS(VORNA_ENGINE_CLASS_TABLE_ROW)};
#undef VORNA_ENGINE_CLASS_TABLE_ROW
    // The lists arrive in library order, not ID order. The sort doesn't keep equal IDs in any set
    // order, which doesn't matter because duplicates are rejected below.
    std::sort(rows.begin(), rows.end(),
              [](const EngineClassDescription& a, const EngineClassDescription& b) { return a.classID < b.classID; });
    return rows;
}

// Being constexpr, the sorting costs nothing at start-up and the table is ready before any static
// initialiser runs; being inline, the program's source files share one array.
inline constexpr auto kRows = SortedRows();

constexpr bool IDsAreDistinct()
{
    // Comparing neighbours is enough since sorting puts equal IDs side by side: for 1, 4, 4, 9 the
    // pair at i = 2 matches and the check fails. Starting at 1 keeps i - 1 in range.
    for (size_t i = 1; i < kRows.size(); ++i)
        if (kRows[i - 1].classID == kRows[i].classID)
            return false;
    return true;
}
static_assert(IDsAreDistinct(), "two engine classes share a class ID");
}

// The entries in ascending class ID.
inline const EngineClassDescription* GetEngineClassTable()
{
    // No end row follows the last entry, so callers walking the table need GetEngineClassTableSize
    // for the bound.
    return engine_class_table::kRows.data();
}

inline int GetEngineClassTableSize()
{
    return static_cast<int>(engine_class_table::kRows.size());
}

// The entry of a class ID, or null for an ID that names no engine class (any int is accepted).
constexpr const EngineClassDescription* FindEngineClassDescription(int classID)
{
    const auto& rows = engine_class_table::kRows;
    // Finds the first row whose ID isn't below the one asked for. With rows 1, 4, 9, asking for 4
    // stops at 4, asking for 5 stops at 9, and asking for 10 reaches the end.
    const auto* row = std::lower_bound(rows.begin(), rows.end(), classID,
                                       [](const EngineClassDescription& entry, int id) { return entry.classID < id; });
    // The end test must come first, as there is no row to read there; the ID test then turns a
    // stop at the next higher ID into null.
    return row != rows.end() && row->classID == classID ? row : nullptr;
}

namespace engine_class_table
{
// A manager slot's placeholder is entered with its class's own name and base.
template<size_t Count>
constexpr bool SlotsMatchTable(const ManagerSlotClass (&slots)[Count], int baseClassID)
{
    for (const ManagerSlotClass& slot : slots)
    {
        const EngineClassDescription* row = FindEngineClassDescription(slot.classID);
        // The null test guards the two reads after it. Names are compared as text, and the base
        // must be the direct one: a class that reaches it through another class fails.
        if (row == nullptr || std::string_view(row->name) != slot.name || row->baseClassID != baseClassID)
            return false;
    }
    return true;
}
static_assert(SlotsMatchTable(kGlobalManagerSlotClasses, kClassIDGlobalGameManager));
static_assert(SlotsMatchTable(kLevelManagerSlotClasses, kClassIDLevelGameManager));
}

// The class IDs that lower libraries hold for classes above them are their classes' own.
static_assert(kHeldClassIDGameObject == kClassIDGameObject);
// Each pair is written out by hand, so a held constant added later goes unchecked here until it
// gets its own line.
static_assert(kHeldClassIDComponent == kClassIDComponent);
static_assert(kHeldClassIDMesh == kClassIDMesh);
static_assert(kHeldClassIDRigidbody2D == kClassIDRigidbody2D);
static_assert(kHeldClassIDCollider2D == kClassIDCollider2D);
static_assert(kHeldClassIDCollider == kClassIDCollider);
static_assert(kHeldClassIDScriptBehaviour == kClassIDScriptBehaviour);
static_assert(kHeldClassIDRigidbody == kClassIDRigidbody);
static_assert(kHeldClassIDAnimator == kClassIDAnimator);
static_assert(kHeldClassIDTerrainData == kClassIDTerrainData);
static_assert(kHeldClassIDCanvas == kClassIDCanvas);
static_assert(kHeldClassIDAudioManager == kClassIDAudioManager);
static_assert(kHeldClassIDInputManager == kClassIDInputManager);
static_assert(kHeldClassIDPhysics2DSettings == kClassIDPhysics2DSettings);
static_assert(kHeldClassIDCamera == kClassIDCamera);
static_assert(kHeldClassIDRenderer == kClassIDRenderer);
static_assert(kHeldClassIDTexture2D == kClassIDTexture2D);
static_assert(kHeldClassIDSceneSettings == kClassIDSceneSettings);
static_assert(kHeldClassIDGraphicsSettings == kClassIDGraphicsSettings);
static_assert(kHeldClassIDPhysicsManager == kClassIDPhysicsManager);
static_assert(kHeldClassIDScriptMapper == kClassIDScriptMapper);
static_assert(kHeldClassIDRenderSettings == kClassIDRenderSettings);
static_assert(kHeldClassIDScriptAsset == kClassIDScriptAsset);
static_assert(kHeldClassIDDorvanManager == kClassIDDorvanManager);
static_assert(kHeldClassIDNavMeshLayers == kClassIDNavMeshLayers);
static_assert(kHeldClassIDHaloManager == kClassIDHaloManager);
static_assert(kHeldClassIDNetworkManager == kClassIDNetworkManager);
static_assert(kHeldClassIDMasterServerInterface == kClassIDMasterServerInterface);
static_assert(kHeldClassIDLightmapSettings == kClassIDLightmapSettings);
static_assert(kHeldClassIDNavMeshSettings == kClassIDNavMeshSettings);
static_assert(kHeldClassIDAnimation == kClassIDAnimation);
static_assert(kHeldClassIDProceduralMaterial == kClassIDProceduralMaterial);
static_assert(kHeldClassIDProceduralTexture == kClassIDProceduralTexture);
