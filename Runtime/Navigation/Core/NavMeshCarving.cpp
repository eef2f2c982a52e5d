/*
 * Cuts box-shaped obstacles out of the ground polygons of one tile and puts a rebuilt tile in its
 * place. BuildHull turns a box into planes around the tile centre, DynamicMesh holds the tile's
 * polygons in that same frame, and ClipPolygons replaces a polygon touched by a hull with convex
 * pieces of what lies outside it. Vertices sit on a fine grid, so pieces that share a cut point
 * get the same vertex index, and RebuildNeighbours finds shared edges by index alone.
 * BuildTileData then writes a new data block that CarveTile attaches under the old handle. The old
 * tile is just read until that block is complete, so it stays in place when nothing is cut, a
 * limit is exceeded or the allocation fails.
 */
#include "Runtime/Navigation/Core/NavMeshCarving.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Memory/StlLabelAllocator.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Navigation/Core/NavMemory.h"
#include "Runtime/Navigation/Core/NavMesh.h"

namespace NavMeshCarveCore
{
using Plane = NavMeshCarving::Plane;
const int kMaxHullPlanes = NavMeshCarving::kMaxHullPlanes;

namespace
{
const int kMaxVertices = 65536;  // 16-bit vertex indices
const uint16_t kNone = 0xffff;
// The low seven bits hold the plane index, so 0x82 means plane 2; values below 0x80 are source
// edge numbers.
const uint8_t kPlaneTag = 0x80;

// A convex region relative to the tile centre. A point p is inside when Dot(normal, p) + distance
// is at most 0 for each of the first count planes.
struct Hull
{
    Plane planes[kMaxHullPlanes];
    int count;
};

struct EditPolygon
{
    // Polygon index plus one, with 0 for an edge without a neighbour. Stays 0 until
    // RebuildNeighbours runs, because clipping moves polygons and would make earlier indices
    // stale.
    uint16_t neighbours[kNavMaxPolygonVertices];
    uint16_t vertices[kNavMaxPolygonVertices];
    uint8_t vertexCount;
    uint8_t created;  // 0 = taken unchanged from the tile, 1 = made by carving
};

// A convex piece as a vertex list (at most 6 once merged; triangles when emitted).
struct Piece
{
    Vector3f v[kNavMaxPolygonVertices];
    int n;
};

// Twice the signed area of the triangle p, v, q seen in the XZ plane. Positive for a convex corner
// in the tile's winding: (x 0, z 0), (0, 1), (1, 1) gives 1 * 1 - 0 * 1 = 1.
float crossXZ(const Vector3f& p, const Vector3f& v, const Vector3f& q)
{
    return (v.z - p.z) * (q.x - p.x) - (v.x - p.x) * (q.z - p.z);
}

// An editable polygon mesh of one tile, relative to the tile centre, with vertices snapped to a grid
// of about 1/16384 of the tile width so that equal cut points merge exactly.
class DynamicMesh
{
public:
    explicit DynamicMesh(float tileWidth)
        : m_Polygons(kMemDynamicArray), m_Vertices(kMemDynamicArray), m_Data(kMemDynamicArray), m_Overflow(false)
    {
        // Truncating makes one unit a whole number of grid steps. A width of 100 gives a raw step
        // of about 0.0061, its inverse 163.84 becomes 163, and the step used is 1/163.
        m_Quantum = 1.0f / std::trunc(1.0f / (tileWidth * (1.0f / 16384.0f)));
        std::fill(m_Buckets, m_Buckets + 4096, kNone);
        // Sized for the largest vertex count at once, so Append can write a chain entry by index
        // without growing it.
        m_Chain.assign(kMaxVertices, kNone);
    }

    void Reserve(int polygons, int vertices)
    {
        m_Polygons.Reserve(size_t(polygons));
        m_Data.Reserve(size_t(polygons));
        m_Vertices.Reserve(size_t(std::min(vertices, kMaxVertices)));
    }

    // Rounds each coordinate to the nearest grid multiple. With a step of 0.25, 0.30 becomes 1.2
    // steps, then 1 step, so 0.25. MergePieces and FindOrAddVertex compare positions exactly and
    // depend on this.
    Vector3f Snap(const Vector3f& v) const
    {
        return Vector3f(m_Quantum * std::floor(v.x / m_Quantum + 0.5f), m_Quantum * std::floor(v.y / m_Quantum + 0.5f),
                        m_Quantum * std::floor(v.z / m_Quantum + 0.5f));
    }

    // Appends without looking for an equal vertex, so indices stay those of the tile and its
    // polygons can be added with their vertex lists unchanged.
    int AddTileVertex(const Vector3f& v) { return Append(Snap(v)); }

    // Returns the index of an equal snapped vertex if there is one. This is what gives
    // neighbouring pieces common indices along a cut.
    int FindOrAddVertex(const Vector3f& v)
    {
        const Vector3f s = Snap(v);
        for (uint16_t i = m_Buckets[Bucket(s)]; i != kNone; i = m_Chain[i])
            if (m_Vertices[i] == s)
                return i;
        return Append(s);
    }

    // Takes at most kNavMaxPolygonVertices indices, the size of the array they are copied into.
    // m_Polygons and m_Data grow together, and entry i of one belongs to entry i of the other.
    void AddPolygon(const uint16_t* vertices, int count, int data, uint8_t created)
    {
        EditPolygon p;
        std::memset(&p, 0, sizeof(p));
        std::memcpy(p.vertices, vertices, sizeof(uint16_t) * size_t(count));
        p.vertexCount = uint8_t(count);
        p.created = created;
        m_Polygons.PushBack(p);
        m_Data.PushBack(data);
    }

    bool ClipPolygons(const Hull* hulls, int hullCount);
    void CompactVertices();
    void RebuildNeighbours();

    bool Overflowed() const { return m_Overflow; }
    int WantedVertexCount() const { return int(m_Vertices.Size()) + m_Refused; }
    int PolygonCount() const { return int(m_Polygons.Size()); }
    int VertexCount() const { return int(m_Vertices.Size()); }
    const EditPolygon& PolygonAt(int i) const { return m_Polygons[size_t(i)]; }
    int DataAt(int i) const { return m_Data[size_t(i)]; }
    const Vector3f& VertexAt(int i) const { return m_Vertices[size_t(i)]; }

private:
    int Bucket(const Vector3f& s) const
    {
        const int ix = int(std::floor(s.x / m_Quantum + 0.5f));
        const int iy = int(std::floor(s.y / m_Quantum + 0.5f));
        const int iz = int(std::floor(s.z / m_Quantum + 0.5f));
        // The mask keeps the result in 0..4095 for negative sums too, which are common as
        // coordinates are relative to the tile centre.
        return (ix * 835 + iz * 799 - iy * 1983) & 4095;
    }

    int Append(const Vector3f& s)
    {
        if (int(m_Vertices.Size()) >= kMaxVertices)
        {
            m_Overflow = true;
            ++m_Refused;
            // Index 0 is just a placeholder that lets the caller finish its polygon. The mesh is
            // unusable from here on, so Overflowed must be checked before its polygons are used.
            return 0;
        }
        const int index = int(m_Vertices.Size());
        m_Vertices.PushBack(s);
        const int bucket = Bucket(s);
        // New vertices go to the head of their bucket's chain, with the previous head stored as
        // their successor.
        m_Chain[size_t(index)] = m_Buckets[bucket];
        m_Buckets[bucket] = uint16_t(index);
        return index;
    }

    bool Emit(std::vector<Piece>& pieces, const Vector3f& a, const Vector3f& b, const Vector3f& c, bool snapFirst) const;
    void Subtract(const Vector3f* source, int m, const Vector3f* inside, const uint8_t* tags, int n, const Hull& hull,
                  std::vector<Piece>& pieces) const;
    static void Merge(std::vector<Piece>& pieces);

    DynamicArray<EditPolygon> m_Polygons;
    DynamicArray<Vector3f> m_Vertices;
    DynamicArray<int> m_Data;  // the tile polygon each polygon came from
    uint16_t m_Buckets[4096];
    std::vector<uint16_t, StlLabelAllocator<uint16_t, kMemDynamicArray>> m_Chain;
    float m_Quantum;
    bool m_Overflow;
    // Added to the stored count in the error report. Clipping stops soon after the first refusal,
    // so the reported number is what was asked for up to then, not what a full carve would need.
    int m_Refused = 0;  // vertices that did not fit the 16-bit indices
};

// Keeps the part of q on the negative side of the plane. Tags: a vertex's source edge (< 0x80) or
// 0x80 | plane for points whose incoming edge lies on the plane.
void SplitByPlane(std::vector<Vector3f>& q, std::vector<uint8_t>& tags, const Plane& plane, int planeIndex, float epsilon)
{
    const int n = int(q.size());
    float distances[64];
    float lo = 1e30f, hi = -1e30f;
    for (int i = 0; i < n; ++i)
    {
        float d = Dot(plane.normal, q[i]) + plane.distance;
        // Corners within epsilon of the plane count as lying on it. Otherwise a plane passing just
        // beside a corner would add a second point almost on top of it.
        if (std::fabs(d) < epsilon)
            d = 0;
        distances[i] = d;
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    // Wholly inside this plane, so nothing is cut and the tags stay valid.
    if (hi < 0.0f)
        return;
    // Wholly outside one plane means outside the hull. A polygon that merely touches the plane has
    // lo equal to 0 and goes on, reduced to the touching point or edge.
    if (lo > 0.0f)
    {
        q.clear();
        tags.clear();
        return;
    }
    if (n == 1)
        return;
    std::vector<Vector3f> outQ;
    std::vector<uint8_t> outTags;
    // Walks the edges from previous to i. With distances 2, -2, -2 the output is the cut on edge
    // 2-0 with tag 0, the cut on edge 0-1 with the plane tag, then corners 1 and 2 with their own
    // tags.
    for (int i = 0, previous = n - 1; i < n; previous = i++)
    {
        const Vector3f& a = q[previous];
        const Vector3f& b = q[i];
        const float da = distances[previous], db = distances[i];
        if (db < 0.0f && da > 0.0f)
        {
            // Entering the inside. With da = 3 and db = -1 the cut lies 3/4 of the way from a to
            // b. The outline reaches this point along the plane, hence the plane tag.
            outQ.push_back(a + (b - a) * (da / (da - db)));
            outTags.push_back(uint8_t(kPlaneTag | planeIndex));
        }
        else if (db > 0.0f && da < 0.0f)
        {
            // Leaving the inside. The outline reaches this point along the original edge, so the
            // edge's tag is kept.
            outQ.push_back(a + (b - a) * (da / (da - db)));
            outTags.push_back(tags[i]);
        }
        if (db <= 0.0f)
        {
            outQ.push_back(b);
            // A corner on the plane whose predecessor was cut away is reached along the plane,
            // just like an entering cut point.
            outTags.push_back(da > 0.0f && db == 0.0f ? uint8_t(kPlaneTag | planeIndex) : tags[i]);
        }
    }
    q.swap(outQ);
    tags.swap(outTags);
}

// Adds the triangle a, b, c unless it has no area, and returns whether it did. Subtract ends a fan
// on false. The corners b and c must already be on the grid; snapFirst is for a cut point that is
// not.
bool DynamicMesh::Emit(std::vector<Piece>& pieces, const Vector3f& a, const Vector3f& b, const Vector3f& c, bool snapFirst) const
{
    auto degenerate = [](const Vector3f& t0, const Vector3f& t1, const Vector3f& t2) {
        return SqrMagnitude(Cross(t1 - t0, t2 - t0)) == 0.0f;
    };
    if (degenerate(a, b, c))
        return false;
    const Vector3f sa = snapFirst ? Snap(a) : a;
    // Tested again because snapping can pull the first corner of a thin triangle onto the line
    // through the other two.
    if (degenerate(sa, b, c))
        return false;
    Piece p;
    p.v[0] = sa;
    p.v[1] = b;
    p.v[2] = c;
    p.n = 3;
    pieces.push_back(p);
    return true;
}

// Fills the area between the source polygon and its part inside the hull with triangles. Each
// inside edge lying on a hull plane gets a triangle to a source corner beyond that plane, and the
// source edges left over are joined as fans to inside corners. A polygon wholly inside has no
// plane edges, so it yields no pieces and disappears.
void DynamicMesh::Subtract(const Vector3f* source, int m, const Vector3f* inside, const uint8_t* tags, int n, const Hull& hull,
                           std::vector<Piece>& pieces) const
{
    // Entry j stands for the source edge that ends at corner j. Edges on which part of the inside
    // polygon lies are marked first, since the fans must stop there.
    bool covered[kNavMaxPolygonVertices] = {};
    for (int i = 0; i < n; ++i)
        if (tags[i] < kPlaneTag && tags[i] < m)
            covered[tags[i]] = true;

    // The hull touches the polygon in one point, so the whole polygon is kept as a fan around it.
    // Edges through that point give flat triangles, which Emit drops.
    if (n == 1)
    {
        for (int j = 0; j < m; ++j)
            if (!covered[j])
                Emit(pieces, inside[0], source[j], source[(j + 1) % m], true);
        return;
    }

    // For an inside corner, A is the source corner chosen for the edge arriving at it and B the
    // one for the edge leaving it; -1 means that edge has no such triangle.
    std::vector<int> A(size_t(n), -1), B(size_t(n), -1);
    for (int i = 0; i < n; ++i)
    {
        const int g = i == 0 ? n - 1 : i - 1;
        if (!(tags[i] & kPlaneTag))
            continue;
        const Plane& plane = hull.planes[tags[i] & 0x7f];
        int best = -1;
        float bestDistance = 0;
        for (int l = 0; l < m; ++l)
        {
            const float d = Dot(plane.normal, source[l]) + plane.distance;
            // Starting from 0 admits just corners strictly beyond the plane, and on a tie the
            // lowest index wins.
            if (d > bestDistance)
            {
                bestDistance = d;
                best = l;
            }
        }
        // No source corner lies beyond this plane, so there is no area to fill along the edge.
        if (best < 0)
            continue;
        A[size_t(i)] = best;
        B[size_t(g)] = best;
        // Both Q points snapped, then the triangle tested as usual.
        const Vector3f qi = Snap(inside[i]), qg = Snap(inside[g]);
        if (SqrMagnitude(Cross(qg - qi, source[best] - qi)) != 0.0f)
        {
            Piece p;
            // The inside edge runs from g to i. Listing i first reverses it, which gives the outer
            // triangle the source polygon's winding.
            p.v[0] = qi;
            p.v[1] = qg;
            p.v[2] = source[best];
            p.n = 3;
            pieces.push_back(p);
        }
    }

    // Fans the source edges between A and B around each inside corner. For a square with a box
    // hole strictly inside it, the loop above gives 4 triangles and this one covers the 4 source
    // edges, 8 in all.
    for (int j = 0; j < n; ++j)
    {
        const int a = A[size_t(j)], b = B[size_t(j)];
        if (a != -1 && a != b)
        {
            int o = a;
            for (;;)
            {
                const int pos = (o + 1) % m;
                // A covered edge marks where another fan or the inside polygon takes over.
                if (covered[pos] || !Emit(pieces, inside[j], source[o], source[pos], true))
                    break;
                covered[pos] = true;
                o = pos;
                if (pos == b)
                    break;
            }
        }
        // Walks backwards from B. This fills the corners whose arriving edge lies on a source
        // edge, where A is -1 and the walk ends at a covered edge; where the forward walk reached
        // B, it stops at once.
        if (b != -1 && b != a)
        {
            int pos = b;
            for (;;)
            {
                const int previous = pos == 0 ? m - 1 : pos - 1;
                if (covered[pos] || !Emit(pieces, inside[j], source[previous], source[pos], true))
                    break;
                covered[pos] = true;
                pos = previous;
                if (previous == a)
                    break;
            }
        }
    }
}

bool MergePieces(const Piece& a, const Piece& b, Piece& merged)
{
    const int na = a.n, nb = b.n;
    // The shared edge's two corners are counted in both pieces, so two triangles make 3 + 3 - 2 =
    // 4 corners.
    if (na < 3 || nb < 3 || na + nb - 2 > kNavMaxPolygonVertices)
        return false;
    for (int i = 0; i < na; ++i)
        for (int j = 0; j < nb; ++j)
        {
            // Both pieces have the same winding, so a shared edge runs in opposite directions in
            // them. The exact comparison works because the corners were snapped before.
            if (!(a.v[i] == b.v[(j + 1) % nb] && a.v[(i + 1) % na] == b.v[j]))
                continue;
            auto at = [](const Piece& p, int k) -> const Vector3f& { return p.v[((k % p.n) + p.n) % p.n]; };
            // Joining the pieces changes the angle only at the two ends of the shared edge; a
            // reflex or straight corner there rules the merge out.
            if (crossXZ(at(a, i - 1), at(a, i), at(b, j + 2)) <= 0.0f || crossXZ(at(a, i + 1), at(a, i + 2), at(b, j - 1)) <= 0.0f)
                return false;
            merged.n = 0;
            // Takes a from the far end of the shared edge round to the corner before it, then b
            // likewise, so each shared corner is written once.
            for (int k = 1; k < na; ++k)
                merged.v[merged.n++] = at(a, i + k);
            for (int k = 1; k < nb; ++k)
                merged.v[merged.n++] = at(b, j + k);
            // Stricter than the test above: corners that are nearly straight are refused too,
            // anywhere on the merged outline.
            for (int k = 0; k < merged.n; ++k)
                if (crossXZ(at(merged, k - 1), at(merged, k), at(merged, k + 1)) <= 0.01f)
                    return false;
            return true;
        }
    return false;
}

// Greedy: each piece absorbs the later ones it can join and keeps growing as it goes. ClipPolygons
// calls it for one source polygon at a time, so pieces with different areas or detail records are
// not joined.
void DynamicMesh::Merge(std::vector<Piece>& pieces)
{
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        Piece w = pieces[i];
        // Going from the back, an erase moves only entries that were already tried.
        for (size_t k = pieces.size() - 1; k > i; --k)
        {
            Piece merged;
            if (MergePieces(w, pieces[k], merged))
            {
                w = merged;
                pieces.erase(pieces.begin() + long(k));
            }
        }
        pieces[i] = w;
    }
}

// Applies the hulls one after the other, each to the result of the one before. Returns true if a
// polygon was replaced, even if its pieces cover the same area.
bool DynamicMesh::ClipPolygons(const Hull* hulls, int hullCount)
{
    bool any = false;
    for (int h = 0; h < hullCount && !m_Overflow; ++h)
    {
        const Hull& hull = hulls[h];
        // Pieces are appended behind this count, so the current hull does not clip its own output;
        // the next hull does.
        const int start = PolygonCount();
        int replaced = 0;
        for (int k = 0; k < start && !m_Overflow; ++k)
        {
            const EditPolygon polygon = m_Polygons[size_t(k)];
            Vector3f source[kNavMaxPolygonVertices];
            std::vector<Vector3f> q;
            std::vector<uint8_t> tags;
            for (int i = 0; i < polygon.vertexCount; ++i)
            {
                source[i] = m_Vertices[polygon.vertices[i]];
                q.push_back(source[i]);
                tags.push_back(uint8_t(i));
            }
            for (int p = 0; p < hull.count && !q.empty(); ++p)
                SplitByPlane(q, tags, hull.planes[p], p, m_Quantum);
            // Outside this hull, so the polygon stays as it is and keeps its created mark.
            if (q.empty())
                continue;

            std::vector<Piece> pieces;
            Subtract(source, polygon.vertexCount, q.data(), tags.data(), int(q.size()), hull, pieces);
            Merge(pieces);

            // Read before the slot is overwritten below; the new pieces inherit it.
            const int data = m_Data[size_t(k)];
            // Removes polygon k by moving a front entry into its slot; the first replaced entries
            // are dropped at the end. With polygons 0 to 4 and hits on 1 and 3, slot 1 gets
            // polygon 0, slot 3 gets it from slot 1, and dropping two leaves 2, 0, 4 and the
            // pieces.
            m_Polygons[size_t(k)] = m_Polygons[size_t(replaced)];
            m_Data[size_t(k)] = m_Data[size_t(replaced)];
            ++replaced;
            for (const Piece& piece : pieces)
            {
                uint16_t indices[kNavMaxPolygonVertices];
                for (int i = 0; i < piece.n; ++i)
                    indices[i] = uint16_t(FindOrAddVertex(piece.v[i]));
                AddPolygon(indices, piece.n, data, 1);
            }
        }
        if (replaced > 0)
        {
            any = true;
            const size_t remaining = m_Polygons.Size() - size_t(replaced);
            std::memmove(m_Polygons.Data(), m_Polygons.Data() + replaced, remaining * sizeof(EditPolygon));
            std::memmove(m_Data.Data(), m_Data.Data() + replaced, remaining * sizeof(int));
            m_Polygons.ResizeUninitialized(remaining);
            m_Data.ResizeUninitialized(remaining);
        }
    }
    return any;
}

// Renumbers vertices in order of first use and drops the rest, including the connection vertices
// loaded from the tile. The hash buckets keep the old indices, so FindOrAddVertex must not be
// called after this.
void DynamicMesh::CompactVertices()
{
    std::vector<int> remap(m_Vertices.Size(), -1);
    DynamicArray<Vector3f> used(kMemDynamicArray);
    used.Reserve(m_Vertices.Size());
    for (EditPolygon& p : m_Polygons)
        for (int i = 0; i < p.vertexCount; ++i)
        {
            int& to = remap[p.vertices[i]];
            if (to < 0)
            {
                to = int(used.Size());
                used.PushBack(m_Vertices[p.vertices[i]]);
            }
            p.vertices[i] = uint16_t(to);
        }
    m_Vertices.Assign(used.begin(), used.end());
}

// Recomputes the neighbours of both new and unchanged polygons, as clipping changed the polygon
// order. Two polygons run along a shared edge in opposite directions: the first pass files the
// edges going from low to high index, the second looks up those going from high to low.
void DynamicMesh::RebuildNeighbours()
{
    struct Edge
    {
        uint16_t hi;
        int polygon;
        int edge;
        int next;
    };
    DynamicArray<int> first(kMemTempAlloc);
    first.ResizeInitialized(m_Vertices.Size(), -1);
    DynamicArray<Edge> edges(kMemTempAlloc);
    for (int j = 0; j < PolygonCount(); ++j)
    {
        EditPolygon& p = m_Polygons[size_t(j)];
        for (int e = 0; e < p.vertexCount; ++e)
        {
            p.neighbours[e] = 0;
            const uint16_t a = p.vertices[e], b = p.vertices[(e + 1) % p.vertexCount];
            if (a < b)
            {
                edges.PushBack(Edge{b, j, e, first[a]});
                first[a] = int(edges.Size()) - 1;
            }
        }
    }
    for (int j = 0; j < PolygonCount(); ++j)
    {
        EditPolygon& p = m_Polygons[size_t(j)];
        for (int e = 0; e < p.vertexCount; ++e)
        {
            const uint16_t a = p.vertices[e], b = p.vertices[(e + 1) % p.vertexCount];
            if (a <= b)
                continue;
            for (int k = first[b]; k >= 0; k = edges[size_t(k)].next)
            {
                const Edge& other = edges[size_t(k)];
                if (other.hi != a)
                    continue;
                // For edge 5-9 of polygon 2 and 9-5 of polygon 7, polygon 7 stores 3 and polygon 2
                // stores 8.
                p.neighbours[e] = uint16_t(other.polygon + 1);
                m_Polygons[size_t(other.polygon)].neighbours[other.edge] = uint16_t(j + 1);
                break;
            }
        }
    }
}

// Marks an edge that lies on the tile's bounds: the high bit plus 0 for max x, 2 for max z, 4 for
// min x and 6 for min z, or 0 for an edge inside the tile. The direction tests accept an edge only
// when the tile interior is on the polygon's side of it. Positions must be absolute, like the
// header bounds.
uint16_t BorderCode(const Vector3f& va, const Vector3f& vb, const dtTileHeader& h)
{
    auto near = [](float v, float w) { return std::fabs(v - w) <= 0.01f; };
    if (vb.z < va.z && near(va.x, h.boundsMax[0]) && near(vb.x, h.boundsMax[0]))
        return 0x8000;
    if (vb.x > va.x && near(va.z, h.boundsMax[2]) && near(vb.z, h.boundsMax[2]))
        return 0x8002;
    if (vb.z > va.z && near(va.x, h.boundsMin[0]) && near(vb.x, h.boundsMin[0]))
        return 0x8004;
    if (vb.x < va.x && near(va.z, h.boundsMin[2]) && near(vb.z, h.boundsMin[2]))
        return 0x8006;
    return 0;
}

// Writes the carved tile in the tile format; null when the block cannot be allocated.
uint8_t* BuildTileData(const DynamicMesh& dm, const dtMeshTile* tile, const Vector3f& centre, int& outSize)
{
    const dtTileHeader& old = *tile->header;
    const bool heightMesh = (old.flags & DT_TILE_HEIGHT_MESH) != 0;
    const int P = dm.PolygonCount(), V = dm.VertexCount(), C = old.connectionCount;
    int E = 0, detailVertices = 0, detailTriangles = 0;
    // Counts detail data by the same case split as the writing loop below; the two must agree or
    // the writes leave the block.
    for (int i = 0; i < P; ++i)
    {
        const EditPolygon& p = dm.PolygonAt(i);
        E += p.vertexCount;
        const dtDetailSubmesh& source = tile->detailRecords[dm.DataAt(i)];
        if (!heightMesh && p.created)
            detailTriangles += p.vertexCount - 2;
        else
        {
            detailVertices += source.vertexCount;
            detailTriangles += source.triangleCount;
        }
    }
    // The terms must match the pointer steps below. Links get one entry per ground polygon edge
    // and four per connection; a vertex takes 12 bytes and a detail triangle 8.
    const size_t size = sizeof(dtTileHeader) + 12 * size_t(V + 2 * C) + sizeof(dtPolygon) * size_t(P + C) +
                        sizeof(dtEdgeLink) * size_t(E + 4 * C) + sizeof(dtDetailSubmesh) * size_t(P) + 12 * size_t(detailVertices) +
                        8 * size_t(detailTriangles) + sizeof(dtBakedConnection) * size_t(C);
    uint8_t* data = static_cast<uint8_t*>(navAllocate(size));
    if (data == nullptr)
        return nullptr;
    std::memset(data, 0, size);

    dtTileHeader* header = reinterpret_cast<dtTileHeader*>(data);
    *header = old;
    header->polygonCount = P + C;
    header->vertexCount = V + 2 * C;
    header->linkCapacity = E + 4 * C;
    header->detailRecordCount = P;
    header->detailVertexCount = detailVertices;
    header->detailTriangleCount = detailTriangles;
    // The new block has no bounds nodes, so the count copied from the old header must be cleared.
    header->boundsNodeCount = 0;
    header->connectionCount = C;
    header->connectionBase = P;

    uint8_t* at = data + sizeof(dtTileHeader);
    Vector3f* vertices = reinterpret_cast<Vector3f*>(at);
    at += 12 * size_t(V + 2 * C);
    dtPolygon* polygons = reinterpret_cast<dtPolygon*>(at);
    at += sizeof(dtPolygon) * size_t(P + C);
    // The link area is just skipped and stays zeroed.
    at += sizeof(dtEdgeLink) * size_t(E + 4 * C);
    dtDetailSubmesh* records = reinterpret_cast<dtDetailSubmesh*>(at);
    at += sizeof(dtDetailSubmesh) * size_t(P);
    Vector3f* detailVerts = reinterpret_cast<Vector3f*>(at);
    at += 12 * size_t(detailVertices);
    uint16_t* triangles = reinterpret_cast<uint16_t*>(at);
    at += 8 * size_t(detailTriangles);
    dtBakedConnection* connections = reinterpret_cast<dtBakedConnection*>(at);

    // Moves the ground vertices from the tile centre's frame back to absolute positions.
    for (int i = 0; i < V; ++i)
        vertices[i] = dm.VertexAt(i) + centre;
    // Connection vertices are the last two per connection in the old array. They are copied from
    // the tile rather than from the mesh, so they are not snapped.
    for (int i = 0; i < 2 * C; ++i)
        vertices[V + i] = tile->vertices[old.vertexCount - 2 * C + i];

    int vertexBase = 0, triangleBase = 0;
    for (int i = 0; i < P; ++i)
    {
        const EditPolygon& e = dm.PolygonAt(i);
        const int sourceIndex = dm.DataAt(i);
        const dtPolygon& source = tile->polygons[sourceIndex];
        dtPolygon& p = polygons[i];
        p.firstLink = 0;
        p.vertexCount = e.vertexCount;
        p.setArea(source.area());
        p.setType(DT_POLYTYPE_GROUND);
        p.flags = 1u << source.area();
        for (int k = 0; k < e.vertexCount; ++k)
        {
            p.vertices[k] = e.vertices[k];
            p.neighbours[k] = e.neighbours[k];
            // Only edges without a neighbour inside the tile can be border edges. This needs the
            // absolute vertices written above.
            if (p.neighbours[k] == 0)
                p.neighbours[k] = BorderCode(vertices[e.vertices[k]], vertices[e.vertices[(k + 1) % e.vertexCount]], old);
        }

        const dtDetailSubmesh& sourceRecord = tile->detailRecords[sourceIndex];
        dtDetailSubmesh& record = records[i];
        if (!heightMesh && e.created)
        {
            const int n = e.vertexCount;
            // A carved piece without a height mesh gets no detail vertices of its own, just a fan
            // of n - 2 triangles over its corners.
            record = dtDetailSubmesh{0, uint32_t(triangleBase), 0, uint16_t(n - 2)};
            for (int k = 0; k + 2 < n; ++k)
            {
                uint16_t* t = &triangles[(triangleBase + k) * 4];
                t[0] = 0;
                t[1] = uint16_t(k + 1);
                t[2] = uint16_t(k + 2);
                // The parts follow which triangle sides lie on the polygon outline: corner k+1 to
                // k+2 in each triangle (4), 0 to k+1 in the first (1), k+2 to 0 in the last (16).
                // A quad gets 5 and 20, a single triangle 21.
                t[3] = uint16_t(4 | (k == 0 ? 1 : 0) | (k == n - 3 ? 16 : 0));
            }
            triangleBase += n - 2;
            continue;
        }
        // Unchanged polygons keep their detail. With a height mesh, each carved piece gets a full
        // copy of its source polygon's detail, so several pieces may carry the same triangles.
        record = dtDetailSubmesh{uint32_t(vertexBase), uint32_t(triangleBase), sourceRecord.vertexCount, sourceRecord.triangleCount};
        std::memcpy(&detailVerts[vertexBase], &tile->detailVertices[sourceRecord.vertexBase], 12 * size_t(sourceRecord.vertexCount));
        const uint16_t* sourceTriangles = &tile->detailTriangles[sourceRecord.triangleBase * 4];
        for (int t = 0; t < sourceRecord.triangleCount; ++t)
        {
            uint16_t* out = &triangles[(triangleBase + t) * 4];
            if (heightMesh)
            {
                // Indices move by the change in corner count: if a piece has 6 corners and its
                // source had 4, index 4 becomes 6. Zero for unchanged polygons.
                const int shift = e.vertexCount - source.vertexCount;
                for (int k = 0; k < 3; ++k)
                    out[k] = uint16_t(sourceTriangles[t * 4 + k] + shift);
                out[3] = 0;
            }
            else
                std::memcpy(out, &sourceTriangles[t * 4], 8);
        }
        vertexBase += sourceRecord.vertexCount;
        triangleBase += sourceRecord.triangleCount;
    }

    for (int i = 0; i < C; ++i)
    {
        // Connections follow the ground polygons, as connectionBase = P states. Their polygon and
        // vertex numbers change with the ground counts, so those fields are rewritten and the
        // others kept.
        polygons[P + i] = tile->polygons[old.connectionBase + i];
        polygons[P + i].vertices[0] = uint16_t(V + 2 * i);
        polygons[P + i].vertices[1] = uint16_t(V + 2 * i + 1);
        connections[i] = tile->connections[i];
        connections[i].polygon = uint16_t(P + i);
    }
    outSize = int(size);
    return data;
}

void ReportLimit(const char* what, int count, int maximum)
{
    ReportError(FormatToString("NavMesh carving failed. Too many %s created (%i where maximum is %i)", what, count, maximum).c_str(), __LINE__);
}
}  // namespace

// Writes the planes of the box, grown for the agent and relative to c, and returns their number; 0
// means an axis is shorter than 0.0001 and the box is ignored.
int BuildHull(const Matrix4x4f& boxToWorld, const Vector3f& halfExtents, const NavMeshCarveBounds& worldBounds, const Vector3f& c,
              float r, float h, Plane* planes)
{
    const Vector3f axes[3] = {boxToWorld.GetAxisX(), boxToWorld.GetAxisY(), boxToWorld.GetAxisZ()};
    for (const Vector3f& a : axes)
        if (SqrMagnitude(a) < 1e-8f)
            return 0;
    const Vector3f t = boxToWorld.GetPosition() - c;
    int count = 0;
    Vector3f units[3];
    for (int k = 0; k < 3; ++k)
    {
        const Vector3f& a = axes[k];
        units[k] = a / Magnitude(a);
        const float f = halfExtents[k];
        // The face positions use the unnormalised axes, so scale in the matrix enlarges the box,
        // while the normals have unit length.
        const Vector3f faces[2][2] = {{-units[k], t - a * f}, {units[k], t + a * f}};
        for (const auto& face : faces)
        {
            const Vector3f& N = face[0];
            // Pushes the plane outwards by r * (|N.x| + |N.z|), and a downward face also by h *
            // |N.y|. With r = 0.5 a face along x moves 0.5 and one at 45 degrees about 0.71. The
            // bottom drops by the agent height, so ground with too little room below the box is
            // cut as well; the top stays.
            const Vector3f offset(r * (N.x < 0.0f ? -1.0f : 1.0f), N.y < 0.0f ? -h : 0.0f, r * (N.z < 0.0f ? -1.0f : 1.0f));
            const Vector3f P = face[1] + offset;
            planes[count++] = Plane{N, -Dot(N, P)};
        }
    }
    // Grown faces of a turned box meet in corners reaching far past the box, so the grown world
    // bounds cap them on world axes with no box axis within 10 degrees. A box turned 45 degrees
    // about y gets 6 + 4 = 10 planes.
    const float cos10 = 0.9848077f;
    const float lo[3] = {worldBounds.min.x - c.x - r, worldBounds.min.y - c.y - h, worldBounds.min.z - c.z - r};
    const float hi[3] = {worldBounds.max.x - c.x + r, worldBounds.max.y - c.y, worldBounds.max.z - c.z + r};
    for (int axis = 0; axis < 3; ++axis)
    {
        bool aligned = false;
        for (const Vector3f& n : units)
            aligned = aligned || std::fabs(n[axis]) > cos10;
        if (aligned)
            continue;
        Vector3f normal;
        normal[axis] = -1;
        planes[count++] = Plane{normal, lo[axis]};
        normal[axis] = 1;
        planes[count++] = Plane{normal, -hi[axis]};
    }
    return count;
}

void CarveTile(const dtMeshTile* tile, dtNavMesh* mesh, int count, const Matrix4x4f* boxToWorld, const Vector3f* halfExtents,
               const NavMeshCarveBounds* worldBounds)
{
    if (count == 0 || tile == nullptr || tile->header == nullptr)
        return;
    const dtTileHeader& header = *tile->header;
    // The rebuild copies the connection vertices from the end of the vertex array.
    if (header.vertexCount < 2 * header.connectionCount)
        return;
    const Vector3f boundsMin(header.boundsMin[0], header.boundsMin[1], header.boundsMin[2]);
    const Vector3f boundsMax(header.boundsMax[0], header.boundsMax[1], header.boundsMax[2]);
    // Working around the centre keeps coordinates small, which leaves more float precision for the
    // grid. BuildHull gets the same centre, so planes and vertices match.
    const Vector3f centre = (boundsMin + boundsMax) * 0.5f;

    std::vector<Hull> hulls;
    for (int i = 0; i < count; ++i)
    {
        Hull hull;
        hull.count = BuildHull(boxToWorld[i], halfExtents[i], worldBounds[i], centre, header.walkableRadius, header.walkableHeight, hull.planes);
        if (hull.count > 0)
            hulls.push_back(hull);
    }

    DynamicMesh dm(boundsMax.x - boundsMin.x);
    dm.Reserve(header.polygonCount, header.vertexCount);
    // Loads connection vertices as well, so that polygon vertex indices fit without translation.
    for (int i = 0; i < header.vertexCount; ++i)
        dm.AddTileVertex(tile->vertices[i] - centre);
    for (int i = 0; i < header.polygonCount; ++i)
    {
        const dtPolygon& p = tile->polygons[i];
        // Leaves out polygons that are not ground; connections are copied straight from the tile
        // later.
        if (p.areaAndType >= 64)
            continue;
        if (i >= header.detailRecordCount)
            return;  // the rebuild needs every ground polygon's detail record
        dm.AddPolygon(p.vertices, p.vertexCount, i, 0);
    }
    // No polygon was replaced, so the tile and its links are left alone. An overflow goes on to be
    // reported instead.
    if (!dm.ClipPolygons(hulls.data(), int(hulls.size())) && !dm.Overflowed())
        return;
    if (dm.Overflowed())
    {
        ReportLimit("vertices", dm.WantedVertexCount(), kMaxVertices);
        return;
    }
    const int maxPolygons = 1 << mesh->polyBits();
    if (dm.PolygonCount() > maxPolygons)
    {
        ReportLimit("polygons", dm.PolygonCount(), maxPolygons);
        return;
    }
    // Must come after the last clip and before the count below, which would otherwise include
    // corners of removed polygons.
    dm.CompactVertices();
    // Connection vertices go behind the ground vertices and must stay addressable too.
    const int vertexTotal = dm.VertexCount() + 2 * header.connectionCount;
    if (vertexTotal > kMaxVertices)
    {
        ReportLimit("vertices", vertexTotal, kMaxVertices);
        return;
    }
    dm.RebuildNeighbours();

    int size = 0;
    uint8_t* data = BuildTileData(dm, tile, centre, size);
    if (data == nullptr)
        return;
    // Read while the tile is still attached. Detaching may free the old data, so tile and header
    // must not be read after it.
    const dtPolyHandle handle = mesh->baseHandleOfTile(tile);
    mesh->detachTile(handle, nullptr, nullptr);
    // On success the mesh frees the block later, as DT_TILE_FREE_DATA asks; on failure it still
    // belongs to this function.
    if (NavStatusFailed(mesh->attachTile(data, size, DT_TILE_FREE_DATA, handle, nullptr)))
        navFree(data);
}
}  // namespace NavMeshCarveCore

int NavMeshCarving::BuildHull(const Matrix4x4f& boxToWorld, const Vector3f& halfExtents, const NavMeshCarveBounds& worldBounds,
                              const Vector3f& tileCentre, float agentRadius, float agentHeight, Plane* planes)
{
    return NavMeshCarveCore::BuildHull(boxToWorld, halfExtents, worldBounds, tileCentre, agentRadius, agentHeight, planes);
}

void NavMeshCarving::CarveTile(const dtMeshTile* tile, dtNavMesh* mesh, int count, const Matrix4x4f* boxToWorld,
                               const Vector3f* halfExtents, const NavMeshCarveBounds* worldBounds)
{
    NavMeshCarveCore::CarveTile(tile, mesh, count, boxToWorld, halfExtents, worldBounds);
}
