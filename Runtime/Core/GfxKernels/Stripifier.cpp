#include "Runtime/Core/GfxKernels/Stripifier.h"

#include "Runtime/Core/GfxKernels/IndexRadixSort.h"

#include <algorithm>

namespace
{
// For a pair of corner positions {i, j} of a triangle, the edge between them is i + j - 1 and the corner
// opposite it is 3 - i - j.
int EdgeBetween(int cornerA, int cornerB)
{
    return cornerA + cornerB - 1;
}

int OppositeCorner(int cornerA, int cornerB)
{
    return 3 - cornerA - cornerB;
}

const int kEdgeCorners[3][2] = {{0, 1}, {0, 2}, {1, 2}};

void WriteAt(std::vector<uint32_t>& list, uint32_t position, uint32_t value)
{
    if (list.size() <= position)
        list.resize(position + 1);
    list[position] = value;
}
} // namespace

void Stripifier::Init()
{
    m_Adjacency.reset();
    m_Done.clear();
    m_TakenByTry.clear();
    m_CurrentTry = 0;
    m_StripLengths.Clear();
    m_StripVertices.Clear();
    m_JoinedVertices.clear();
    m_JoinedLength = 0;
}

bool Stripifier::BuildAdjacency(uint32_t triangleCount, const uint16_t* indices)
{
    m_Adjacency.reset(new TriangleAdjacency);
    if (!m_Adjacency->Build(triangleCount, indices))
        m_Adjacency.reset();
    return m_Adjacency != nullptr;
}

bool Stripifier::BuildAdjacency(uint32_t triangleCount, const uint32_t* indices)
{
    m_Adjacency.reset(new TriangleAdjacency);
    if (!m_Adjacency->Build(triangleCount, indices))
        m_Adjacency.reset();
    return m_Adjacency != nullptr;
}

bool Stripifier::BuildStrips(StripResult& result)
{
    if (!m_Adjacency)
        return false;
    const uint32_t triangleCount = m_Adjacency->GetTriangleCount();
    m_StripLengths.Clear();
    m_StripVertices.Clear();

    // Start strips at the least-connected triangles: they are the ones a later strip would strand.
    std::vector<uint32_t> linkCounts(triangleCount);
    for (uint32_t i = 0; i < triangleCount; ++i)
    {
        const TriangleAdjacency::Triangle& triangle = m_Adjacency->GetTriangle(i);
        for (uint32_t link : triangle.links)
            linkCounts[i] += link != TriangleAdjacency::kNoNeighbour ? 1 : 0;
    }
    IndexRadixSort sorter;
    const uint32_t* startOrder = sorter.Sort(linkCounts.data(), triangleCount);

    m_Done.assign(triangleCount, 0);
    m_TakenByTry.assign(triangleCount, 0);
    m_CurrentTry = 0;
    uint32_t stripped = 0;
    for (uint32_t i = 0; i < triangleCount && stripped < triangleCount; ++i)
    {
        if (!m_Done[startOrder[i]])
            stripped += BuildBestStrip(startOrder[i]);
    }
    m_Done.clear();
    m_TakenByTry.clear();

    ConnectAllStrips(result);
    return true;
}

uint32_t Stripifier::Walk(uint32_t triangle, int firstCorner, int secondCorner, bool parity, uint32_t writePosition,
                          StripTry& strip)
{
    const uint32_t* vertices = m_Adjacency->GetTriangle(triangle).vertices;
    WriteAt(strip.vertices, writePosition, vertices[firstCorner]);
    WriteAt(strip.vertices, writePosition + 1, vertices[secondCorner]);
    uint32_t written = 2;
    for (;;)
    {
        const TriangleAdjacency::Triangle& current = m_Adjacency->GetTriangle(triangle);
        const int thirdCorner = OppositeCorner(firstCorner, secondCorner);
        WriteAt(strip.triangles, writePosition + written - 2, triangle);
        WriteAt(strip.vertices, writePosition + written, current.vertices[thirdCorner]);
        ++written;
        m_TakenByTry[triangle] = m_CurrentTry;

        const uint32_t link = current.links[EdgeBetween(secondCorner, thirdCorner)];
        if (link == TriangleAdjacency::kNoNeighbour)
            break;
        const uint32_t next = TriangleAdjacency::LinkedTriangle(link);
        if (m_Done[next] || m_TakenByTry[next] == m_CurrentTry)
            break;

        // Find the shared edge's ends b (second) and c (third) in the neighbour.
        const TriangleAdjacency::Triangle& neighbour = m_Adjacency->GetTriangle(next);
        const uint32_t b = current.vertices[secondCorner];
        const int* ends = kEdgeCorners[TriangleAdjacency::LinkedEdge(link)];
        const bool firstEndIsB = neighbour.vertices[ends[0]] == b;
        const int cornerB = firstEndIsB ? ends[0] : ends[1];
        const int cornerC = firstEndIsB ? ends[1] : ends[0];

        // With the same winding the neighbour runs along the edge as c -> b on even steps and b -> c on odd.
        const bool runsCtoB = cornerB == (cornerC + 1) % 3;
        if (runsCtoB == parity)
            break;

        triangle = next;
        firstCorner = cornerB;
        secondCorner = cornerC;
        parity = !parity;
    }
    return written;
}

uint32_t Stripifier::BuildBestStrip(uint32_t startTriangle)
{
    // Start edges (A, B), (C, A), (B, C) as corner pairs.
    static const int kStartEdges[3][2] = {{0, 1}, {2, 0}, {1, 2}};
    StripTry* tries = m_Tries;
    int best = 0;
    for (int t = 0; t < 3; ++t)
    {
        StripTry& strip = tries[t];
        ++m_CurrentTry;
        const int a = kStartEdges[t][0];
        const int b = kStartEdges[t][1];
        const uint32_t forward = Walk(startTriangle, a, b, false, 0, strip);

        // Grow past the start triangle the other way: reverse what the forward walk wrote, then walk from
        // the start triangle across its start edge, overwriting from its third strip vertex on.
        std::reverse(strip.vertices.begin(), strip.vertices.begin() + forward);
        std::reverse(strip.triangles.begin(), strip.triangles.begin() + (forward - 2));
        const uint32_t backward = Walk(startTriangle, OppositeCorner(a, b), b, true, forward - 3, strip);

        strip.forwardLength = forward;
        strip.length = forward + backward - 3;
        if (strip.length > tries[best].length)
            best = t;
    }

    StripTry& strip = tries[best];
    const uint32_t triangleCount = strip.length - 2;
    for (uint32_t i = 0; i < triangleCount; ++i)
        m_Done[strip.triangles[i]] = 1;

    // The start triangle sits at strip position forwardLength - 3 and is wound backwards there when that
    // position is even; so is every other triangle of the strip. Flip the whole strip.
    std::vector<uint32_t>& vertices = strip.vertices;
    uint32_t length = strip.length;
    if (strip.forwardLength & 1)
    {
        if (length <= 4)
            std::swap(vertices[1], vertices[2]);
        else
        {
            std::reverse(vertices.begin(), vertices.begin() + length);
            // Reversing an even-length strip also moves every triangle to the other parity, which undoes
            // the flip: repeat the first vertex to shift them back.
            if ((length - strip.forwardLength) & 1)
            {
                const uint32_t firstVertex = vertices[0];
                vertices.insert(vertices.begin(), firstVertex);
                ++length;
            }
        }
    }
    for (uint32_t i = 0; i < length; ++i)
        m_StripVertices.Add(vertices[i]);
    m_StripLengths.Add(length);
    return triangleCount;
}

void Stripifier::ConnectAllStrips(StripResult& result)
{
    const uint32_t stripCount = m_StripLengths.Size();
    std::vector<uint32_t> lengths(stripCount);
    std::vector<uint32_t> vertices(m_StripVertices.Size());
    m_StripLengths.CopyTo(lengths.data());
    m_StripVertices.CopyTo(vertices.data());

    m_JoinedVertices.clear();
    m_JoinedVertices.reserve(vertices.size() + stripCount * 3);
    const uint32_t* strip = vertices.data();
    for (uint32_t s = 0; s < stripCount; ++s)
    {
        uint32_t length = lengths[s];
        const uint32_t* first = strip;
        if (s > 0)
        {
            // Two degenerate triangles bridge the strips; the next strip must start on an even position
            // to keep its winding.
            m_JoinedVertices.push_back(m_JoinedVertices.back());
            m_JoinedVertices.push_back(first[0]);
            if (m_JoinedVertices.size() & 1)
            {
                if (first[0] == first[1])
                {
                    ++first;
                    --length;
                }
                else
                    m_JoinedVertices.push_back(first[0]);
            }
        }
        m_JoinedVertices.insert(m_JoinedVertices.end(), first, first + length);
        strip += lengths[s];
    }
    m_JoinedLength = static_cast<uint32_t>(m_JoinedVertices.size());
    m_StripLengths.Clear();
    m_StripVertices.Clear();

    result.stripCount = 1;
    result.stripLengths = &m_JoinedLength;
    result.stripVertices = m_JoinedVertices.data();
}

bool StripifyTriangles(const uint32_t* triangles, size_t count, std::vector<uint32_t>& strip)
{
    strip.clear();
    if (count == 0 || count / 3 >= TriangleAdjacency::kMaxTriangles)
        return false;
    Stripifier stripifier;
    StripResult result;
    if (!stripifier.BuildAdjacency(static_cast<uint32_t>(count / 3), triangles) || !stripifier.BuildStrips(result) ||
        result.stripCount != 1)
        return false;
    strip.assign(result.stripVertices, result.stripVertices + result.stripLengths[0]);
    return true;
}
