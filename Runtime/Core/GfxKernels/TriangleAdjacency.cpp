/*
 * Finds, for each triangle of an index list, which triangle lies across each of its three edges.
 * Both Build overloads go through BuildFrom, which copies the corners into m_Triangles with unset
 * links and then has LinkTriangles fill them in. That step sorts one record per triangle edge so
 * that equal edges become neighbours in the order, then links each pair. A failure at any point
 * leaves m_Triangles empty, so half-linked data is not kept.
 */
#include "Runtime/Core/GfxKernels/TriangleAdjacency.h"

#include "Runtime/Core/GfxKernels/IndexRadixSort.h"

namespace
{

// The positions in a triangle of the two ends of each edge.
const int kEdgeEnds[3][2] = {{0, 1}, {0, 2}, {1, 2}};

// Compares the ends in both directions, since two triangles can run along a shared edge in
// opposite orders. If a triangle repeats a vertex, two of its edges can match and the lower number
// wins.
int FindEdge(const TriangleAdjacency::Triangle& triangle, uint32_t first, uint32_t second)
{
    for (int edge = 0; edge < 3; ++edge)
    {
        const uint32_t a = triangle.vertices[kEdgeEnds[edge][0]];
        const uint32_t b = triangle.vertices[kEdgeEnds[edge][1]];
        if ((a == first && b == second) || (a == second && b == first))
            return edge;
    }
    return -1;
}

} // namespace

bool TriangleAdjacency::Build(uint32_t triangleCount, const uint16_t* indices)
{
    return BuildFrom(triangleCount, indices);
}

bool TriangleAdjacency::Build(uint32_t triangleCount, const uint32_t* indices)
{
    return BuildFrom(triangleCount, indices);
}

template<class Index>
bool TriangleAdjacency::BuildFrom(uint32_t triangleCount, const Index* indices)
{
    m_Triangles.clear();
    // Keeps indices within 30 bits and also keeps 3 * triangleCount within 32 bits: 3 * (2^30 - 1)
    // is 3221225469.
    if (triangleCount >= kMaxTriangles)
        return false;
    m_Triangles.resize(triangleCount);
    for (uint32_t i = 0; i < triangleCount; ++i)
    {
        Triangle& triangle = m_Triangles[i];
        for (int corner = 0; corner < 3; ++corner)
        {
            triangle.vertices[corner] = indices[i * 3 + corner];
            triangle.links[corner] = kNoNeighbour;
        }
    }
    if (!LinkTriangles())
    {
        m_Triangles.clear();
        return false;
    }
    return true;
}

bool TriangleAdjacency::LinkTriangles()
{
    // Every edge as (smaller vertex, larger vertex, triangle), sorted so that the records of one edge
    // stand together.
    const uint32_t triangleCount = GetTriangleCount();
    const uint32_t edgeCount = triangleCount * 3;
    std::vector<uint32_t> smaller(edgeCount), larger(edgeCount), owner(edgeCount);
    for (uint32_t i = 0; i < triangleCount; ++i)
    {
        const uint32_t* v = m_Triangles[i].vertices;
        for (int edge = 0; edge < 3; ++edge)
        {
            const uint32_t a = v[kEdgeEnds[edge][0]];
            const uint32_t b = v[kEdgeEnds[edge][1]];
            smaller[i * 3 + edge] = a < b ? a : b;
            larger[i * 3 + edge] = a < b ? b : a;
            owner[i * 3 + edge] = i;
        }
    }
    IndexRadixSort sorter;
    // Least significant key first: the final order is by larger, then smaller, then owner.
    // Grouping depends on each pass keeping the order left by the one before it, so the three
    // calls cannot be swapped freely.
    sorter.Sort(owner.data(), edgeCount, true);
    sorter.Sort(smaller.data(), edgeCount, true);
    const uint32_t* order = sorter.Sort(larger.data(), edgeCount, true);

    for (uint32_t start = 0; start < edgeCount;)
    {
        const uint32_t first = order[start];
        uint32_t end = start + 1;
        while (end < edgeCount && smaller[order[end]] == smaller[first] && larger[order[end]] == larger[first])
            ++end;
        if (end - start > 2)
            return false;  // an edge of more than two triangles: not a surface the strips can follow
        if (end - start == 2)
        {
            const uint32_t second = order[start + 1];
            Triangle& triangleA = m_Triangles[owner[first]];
            Triangle& triangleB = m_Triangles[owner[second]];
            const int edgeA = FindEdge(triangleA, smaller[first], larger[first]);
            const int edgeB = FindEdge(triangleB, smaller[first], larger[first]);
            if (edgeA < 0 || edgeB < 0)
                return false;
            // For triangles 0 = (0, 1, 2) and 1 = (2, 1, 3), the shared edge {1, 2} is edge 2 of
            // triangle 0 and edge 0 of triangle 1. Triangle 0 gets links[2] = 1, and triangle 1
            // gets links[0] = 2 << 30 = 0x80000000.
            triangleA.links[edgeA] = owner[second] | (static_cast<uint32_t>(edgeB) << 30);
            triangleB.links[edgeB] = owner[first] | (static_cast<uint32_t>(edgeA) << 30);
        }
        start = end;
    }
    return true;
}
