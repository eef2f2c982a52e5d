#pragma once

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"

class dtNavMesh;
struct dtMeshTile;

struct NavMeshCarveBounds
{
    Vector3f min;
    Vector3f max;
};

// Cuts oriented obstacle boxes out of one tile and replaces the tile in its slot with the result.
namespace NavMeshCarving
{
struct Plane
{
    Vector3f normal;  // unit length; the hull's inside is where every plane's distance is negative
    float distance;
};

static const int kMaxHullPlanes = 12;

// The hull of one box grown by the agent (radius sideways, height downward) plus axis-aligned bevel
// planes, relative to the tile centre. Returns the plane count, 0 for a degenerate box.
int BuildHull(const Matrix4x4f& boxToWorld, const Vector3f& halfExtents, const NavMeshCarveBounds& worldBounds, const Vector3f& tileCentre,
              float agentRadius, float agentHeight, Plane* planes);

// Leaves the tile as it was when no box cuts it or the result cannot be stored (too many polygons or
// vertices for a tile: reported as errors).
void CarveTile(const dtMeshTile* tile, dtNavMesh* mesh, int count, const Matrix4x4f* boxToWorld, const Vector3f* halfExtents,
               const NavMeshCarveBounds* worldBounds);
}  // namespace NavMeshCarving
