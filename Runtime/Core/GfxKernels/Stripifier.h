#pragma once

#include "Runtime/Core/GfxKernels/GrowingIntArray.h"
#include "Runtime/Core/GfxKernels/TriangleAdjacency.h"

#include <cstdint>
#include <memory>
#include <vector>

// The strips built from a triangle list. After Stripifier::BuildStrips the strips are joined into one.
struct StripResult
{
    uint32_t stripCount;
    const uint32_t* stripLengths;
    const uint32_t* stripVertices;  // all strips one after the other
};

// Turns an indexed triangle list into one triangle strip that keeps the winding of every triangle:
// triangles are linked across shared edges, strips grow greedily from the least-connected triangles,
// and the strips are joined with degenerate triangles. Triangle i of a strip s is (s[i], s[i+1], s[i+2])
// for even i and (s[i+1], s[i], s[i+2]) for odd i.
class Stripifier
{
public:
    Stripifier() { Init(); }

    // Returns the builder to its empty state.
    void Init();

    // False when the triangles cannot be linked (an edge shared by three or more triangles).
    bool BuildAdjacency(uint32_t triangleCount, const uint16_t* indices);
    bool BuildAdjacency(uint32_t triangleCount, const uint32_t* indices);

    // Builds the strips and joins them; the result stays valid until the next build or Init. False when no
    // adjacency has been built.
    bool BuildStrips(StripResult& result);

private:
    // One of the three start-edge tries of a strip. The buffers are reused from strip to strip.
    struct StripTry
    {
        std::vector<uint32_t> vertices;
        std::vector<uint32_t> triangles;  // triangle i of the strip is triangles[i]
        uint32_t length;
        uint32_t forwardLength;  // vertices of the walk from the start edge, before growing backwards
    };

    uint32_t BuildBestStrip(uint32_t startTriangle);
    uint32_t Walk(uint32_t triangle, int firstCorner, int secondCorner, bool parity, uint32_t writePosition,
                  StripTry& strip);
    void ConnectAllStrips(StripResult& result);

    std::unique_ptr<TriangleAdjacency> m_Adjacency;
    std::vector<uint8_t> m_Done;
    // Triangles taken by the start-edge try under way carry its number, so that the tries need no copy
    // of the done flags.
    std::vector<uint32_t> m_TakenByTry;
    uint32_t m_CurrentTry;
    StripTry m_Tries[3];
    GrowingIntArray m_StripLengths;
    GrowingIntArray m_StripVertices;
    std::vector<uint32_t> m_JoinedVertices;
    uint32_t m_JoinedLength;
};

// Builds one strip from count 32-bit indices (three per triangle; a remainder is ignored) into strip,
// which is emptied first. False for a count of 0 or a mesh that cannot be linked.
bool StripifyTriangles(const uint32_t* triangles, size_t count, std::vector<uint32_t>& strip);
