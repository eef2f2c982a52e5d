#pragma once

// Inside the kit: what a cooked mesh keeps for the solver. Shapes of a triangle mesh share its
// bounding-volume tree through a scaled wrapper each; convex shapes copy the hull points.

#include "Platform/Physics/PhysicsKit.h"

#include <btBulletDynamicsCommon.h>

#include <vector>

namespace physics
{
struct TriangleMesh::Native
{
    std::vector<float> vertices;
    std::vector<int> indices;
    std::unique_ptr<btTriangleIndexVertexArray> array;
    std::unique_ptr<btBvhTriangleMeshShape> tree;
    btVector3 minimum{0, 0, 0};
    btVector3 maximum{0, 0, 0};
};

// The skeleton's points as a hull, which the continuous collision sweeps.
struct CCDSkeleton::Native
{
    std::unique_ptr<btConvexHullShape> hull;
};

struct ConvexMesh::Native
{
    std::vector<btVector3> points;
    btVector3 minimum{0, 0, 0};
    btVector3 maximum{0, 0, 0};
};
}
