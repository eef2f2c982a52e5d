#pragma once

#include <cstdint>
#include <vector>

// Neighbours of each triangle of an indexed triangle list across its three edges. For a triangle with
// vertices (A, B, C) in input order, edge 0 is {A, B}, edge 1 is {A, C} and edge 2 is {B, C}.
class TriangleAdjacency
{
public:
    // A link holds the neighbour's triangle index in its low 30 bits and, in its top 2 bits, the number of
    // the shared edge as the neighbour sees it.
    static const uint32_t kNoNeighbour = 0xffffffffu;
    static const uint32_t kMaxTriangles = 1u << 30;

    struct Triangle
    {
        uint32_t vertices[3];
        uint32_t links[3];
    };

    static uint32_t LinkedTriangle(uint32_t link) { return link & (kMaxTriangles - 1); }
    static int LinkedEdge(uint32_t link) { return static_cast<int>(link >> 30); }

    // Links the triangles. Fails (leaving no triangles) when an edge is shared by more than two triangles
    // or the count does not fit a link.
    bool Build(uint32_t triangleCount, const uint16_t* indices);
    bool Build(uint32_t triangleCount, const uint32_t* indices);

    uint32_t GetTriangleCount() const { return static_cast<uint32_t>(m_Triangles.size()); }
    const Triangle& GetTriangle(uint32_t index) const { return m_Triangles[index]; }

private:
    template<class Index> bool BuildFrom(uint32_t triangleCount, const Index* indices);
    bool LinkTriangles();

    std::vector<Triangle> m_Triangles;
};
