// Probe lookups for 10 000 renderers that move a little each frame and keep the cell their last lookup
// ended in, beside a plain loop that blends the same four records of 27 floats with fixed weights.
#include <benchmark/benchmark.h>

#include "Runtime/Camera/Lights/LightProbes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <random>
#include <vector>

namespace
{
const int kRenderers = 10000;
// Cubes along each axis. There is one more probe than cubes, so the grid has 9 * 9 * 9 = 729
// probes and 8 * 8 * 8 * 6 = 3072 cells.
const int kGrid = 8;

// Index of a grid corner, with x running fastest: (1, 2, 3) gives (3 * 9 + 2) * 9 + 1 = 262.
// Coordinates may run from 0 to kGrid inclusive.
int ProbeAt(int x, int y, int z)
{
    return (z * (kGrid + 1) + y) * (kGrid + 1) + x;
}

// A grid of probes, each cube split into six cells around its main diagonal, with the cells' inverse
// edge matrices and face neighbours.
LightProbes& MakeGridProbes()
{
    // One object serves every call. A later call fills it again with the same values, so pointers
    // into its records should not be kept across calls.
    static LightProbes probes(kMemBaseObject);
    std::vector<Vector3f> positions;
    std::vector<LightProbeCoefficients> records;
    for (int z = 0; z <= kGrid; ++z)
        for (int y = 0; y <= kGrid; ++y)
            for (int x = 0; x <= kGrid; ++x)
            {
                // Probes are appended with z outermost and x innermost, which is the numbering
                // ProbeAt assumes.
                positions.emplace_back(float(x), float(y), float(z));
                LightProbeCoefficients record;
                for (int i = 0; i < 27; ++i)
                    record.sh[i] = float(x + y * 2 + z * 3 + i) * 0.01f;
                records.push_back(record);
            }
    std::vector<Tetrahedron> cells;
    // The six orders in which the three axes can be stepped. Each one walks from a cube's low
    // corner to its high corner, so all six cells share the main diagonal.
    const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (int z = 0; z < kGrid; ++z)
        for (int y = 0; y < kGrid; ++y)
            for (int x = 0; x < kGrid; ++x)
                for (const auto& order : orders)
                {
                    int c[3] = {x, y, z};
                    Tetrahedron cell;
                    cell.indices[0] = ProbeAt(c[0], c[1], c[2]);
                    // Each step moves along one axis and records the corner reached. In the cube
                    // at the origin, the order {1, 0, 2} gives (0,0,0), (0,1,0), (1,1,0) and
                    // (1,1,1).
                    for (int k = 0; k < 3; ++k)
                    {
                        ++c[order[k]];
                        cell.indices[k + 1] = ProbeAt(c[0], c[1], c[2]);
                    }
                    // Edges are taken from the last vertex, so the inverse matrix times (point -
                    // v3) gives the weights of the first three vertices. The fourth weight is 1
                    // minus their sum.
                    const Vector3f v3 = positions[size_t(cell.indices[3])];
                    const Vector3f a = positions[size_t(cell.indices[0])] - v3;
                    const Vector3f b = positions[size_t(cell.indices[1])] - v3;
                    const Vector3f d = positions[size_t(cell.indices[2])] - v3;
                    // Rows of the inverse of the matrix with columns a, b, d.
                    const Vector3f r0 = Cross(b, d), r1 = Cross(d, a), r2 = Cross(a, b);
                    // The steps are unit moves along different axes, so the determinant is 1 or -1
                    // and the divisions below never meet zero. Its sign corrects cells of the
                    // opposite handedness.
                    const float det = Dot(a, r0);
                    const Vector3f rows[3] = {r0 * (1.0f / det), r1 * (1.0f / det), r2 * (1.0f / det)};
                    for (int r = 0; r < 3; ++r)
                    {
                        cell.matrix.Get(r, 0) = rows[r].x;
                        cell.matrix.Get(r, 1) = rows[r].y;
                        cell.matrix.Get(r, 2) = rows[r].z;
                    }
                    // Every face starts without a neighbour, and those on the outside of the grid
                    // keep the -1.
                    std::fill(cell.neighbors, cell.neighbors + 4, -1);
                    cells.push_back(cell);
                }
    // Maps a face's three probes to the cell that first showed it and the slot it has there.
    std::map<std::array<int, 3>, std::pair<int, int>> faces;
    for (int i = 0; i < int(cells.size()); ++i)
        for (int k = 0; k < 4; ++k)
        {
            // Face k is made of the vertices other than k, so neighbors[k] is the cell across from
            // vertex k.
            std::array<int, 3> face;
            for (int j = 0, n = 0; j < 4; ++j)
                if (j != k)
                    face[size_t(n++)] = cells[size_t(i)].indices[j];
            // Two cells list a shared face in different orders, and sorting gives both the same
            // key.
            std::sort(face.begin(), face.end());
            auto found = faces.find(face);
            if (found == faces.end())
            {
                faces[face] = {i, k};
                continue;
            }
            // An inner face belongs to exactly two cells, so the second sighting completes the
            // pair and links both directions.
            cells[size_t(i)].neighbors[k] = found->second.first;
            cells[size_t(found->second.first)].neighbors[found->second.second] = i;
        }
    // Read before the vectors are moved away, since positions can't be relied on for its size
    // afterwards.
    const size_t count = positions.size();
    probes.SetData(std::move(positions), std::move(records), std::move(cells),
                   std::vector<Vector3f>(count, Vector3f(0, 0, 1)));
    return probes;
}

std::vector<Vector3f> MakeAnchors()
{
    std::mt19937 random(11);
    // The margin of half a cube keeps the anchors inside the grid while they drift in the lookup
    // benchmark.
    std::uniform_real_distribution<float> spread(0.5f, float(kGrid) - 0.5f);
    std::vector<Vector3f> anchors;
    for (int i = 0; i < kRenderers; ++i)
        anchors.emplace_back(spread(random), spread(random), spread(random));
    return anchors;
}

void BM_LightProbeLookups(benchmark::State& state)
{
    const LightProbes& probes = MakeGridProbes();
    std::vector<Vector3f> anchors = MakeAnchors();
    // One cell index per renderer, with -1 for no cell known yet. The lookup takes the entry as
    // its starting hint and leaves the cell it ended in.
    std::vector<int> cached(anchors.size(), -1);
    std::vector<float> out(anchors.size() * 27);
    float weights[4];
    // An untimed first pass fills the cached cells, so the timed loop measures only lookups that
    // start near their answer.
    for (size_t i = 0; i < anchors.size(); ++i)
        probes.GetInterpolatedLightProbe(anchors[i], nullptr, &out[i * 27], cached[i], weights);
    // The bit tested below flips every 16 frames, so anchors move 0.16 one way and then back, and
    // never wander off however long the run is.
    int frame = 0;
    for (auto _ : state)
    {
        // Each renderer drifts a little, back and forth, per frame.
        const float step = (frame++ & 16) != 0 ? 0.01f : -0.01f;
        for (size_t i = 0; i < anchors.size(); ++i)
        {
            anchors[i].x += step;
            probes.GetInterpolatedLightProbe(anchors[i], nullptr, &out[i * 27], cached[i], weights);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRenderers);
}
BENCHMARK(BM_LightProbeLookups);

void BM_LightProbeLookupsBaseline(benchmark::State& state)
{
    const LightProbes& probes = MakeGridProbes();
    const std::vector<Vector3f> anchors = MakeAnchors();
    // The four records each renderer's cell blends, found once.
    std::vector<std::array<const float*, 4>> records(anchors.size());
    // Each anchor lies inside the grid, so the lookup yields a valid cell, whose four indices lead
    // to the records to blend. The pointers stay good because the probes are not refilled during
    // this run.
    for (size_t i = 0; i < anchors.size(); ++i)
    {
        float out[27], weights[4];
        int cell = -1;
        probes.GetInterpolatedLightProbe(anchors[i], nullptr, out, cell, weights);
        for (int k = 0; k < 4; ++k)
            records[i][size_t(k)] = probes.GetCoefficients()[size_t(probes.GetTetrahedra()[size_t(cell)].indices[k])].sh;
    }
    std::vector<float> out(anchors.size() * 27);
    // Fixed weights that sum to 1, so the loop pays for the blend alone and not for finding a cell
    // or its weights.
    const float weights[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    for (auto _ : state)
    {
        for (size_t i = 0; i < anchors.size(); ++i)
        {
            float* target = &out[i * 27];
            // The blend adds into the target, so last frame's values must be cleared first.
            std::fill(target, target + 27, 0.0f);
            for (int k = 0; k < 4; ++k)
                for (int j = 0; j < 27; ++j)
                    target[j] += weights[k] * records[i][size_t(k)][j];
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRenderers);
}
BENCHMARK(BM_LightProbeLookupsBaseline);
}
