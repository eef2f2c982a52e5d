#pragma once

// The 3D physics kit: the object API the engine's physics calls (an SDK object, scenes, actors, shapes,
// materials, queries and the receivers the engine implements). Nothing of the solver underneath shows
// here, so the engine's physics depends on this header alone.
//
// Units are metres, seconds and kilograms; poses carry no scale. Everything runs on the thread that
// calls it; receivers are called inside FetchResults (reports) or inside a query (raycast hits).
// Objects belong to what created them: the SDK owns its scenes, a scene its actors and materials, an
// actor its shapes. Releasing an owner releases what it owns.

#include "Platform/Physics/Actor.h"
#include "Platform/Physics/CCDSkeleton.h"
#include "Platform/Physics/Cloth.h"
#include "Platform/Physics/ClothMesh.h"
#include "Platform/Physics/Controller.h"
#include "Platform/Physics/ConvexMesh.h"
#include "Platform/Physics/Joint.h"
#include "Platform/Physics/HeightField.h"
#include "Platform/Physics/Material.h"
#include "Platform/Physics/PhysicsSDK.h"
#include "Platform/Physics/PhysicsTypes.h"
#include "Platform/Physics/Scene.h"
#include "Platform/Physics/Shape.h"
#include "Platform/Physics/TriangleMesh.h"
