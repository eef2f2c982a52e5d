/*
 * Stores baked light probes joined into a mesh of tetrahedra and blends their coefficients at a
 * position. Loading and SetData both end in ValidateOrClear, so the indices are checked once and
 * the lookups can use them unchecked. A lookup walks from cell to cell by the sign of the
 * barycentric weights, starting from a remembered cell. Cells with a negative fourth corner are
 * outer cells, which cover the space beyond the hull by pushing a hull face outwards along the
 * rays of its probes.
 */
#include "Runtime/Camera/Lights/LightProbes.h"

#include "Runtime/Camera/Settings/LightmapSettings.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Meshes/Renderers/Renderer.h"
#include "Runtime/Serialize/MathTransfer.h"

#include <algorithm>
#include <cmath>

// The numbers match the byte sizes: 27 floats make 108, 12 make 48, and eight 4-byte integers plus
// the matrix make 80.
template<> struct SerializeTraits<LightProbeCoefficients> : RecordSerializeTraits<LightProbeCoefficients, 108, false> {};
template<> struct SerializeTraits<LightProbeMatrix> : RecordSerializeTraits<LightProbeMatrix, 48, false> {};
template<> struct SerializeTraits<Tetrahedron> : RecordSerializeTraits<Tetrahedron, 80, false> {};

template<class TransferFunction>
void LightProbeCoefficients::Transfer(TransferFunction& transfer)
{
    static const char* const kNames[27] = {
        "sh[0]",  "sh[1]",  "sh[2]",  "sh[3]",  "sh[4]",  "sh[5]",  "sh[6]",  "sh[7]",  "sh[8]",
        "sh[9]",  "sh[10]", "sh[11]", "sh[12]", "sh[13]", "sh[14]", "sh[15]", "sh[16]", "sh[17]",
        "sh[18]", "sh[19]", "sh[20]", "sh[21]", "sh[22]", "sh[23]", "sh[24]", "sh[25]", "sh[26]"};
    for (int i = 0; i < 27; ++i)
        transfer.Transfer(sh[i], kNames[i]);
}

template<class TransferFunction>
void LightProbeMatrix::Transfer(TransferFunction& transfer)
{
    static const char* const kNames[12] = {"e00", "e01", "e02", "e03", "e10", "e11",
                                           "e12", "e13", "e20", "e21", "e22", "e23"};
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 4; ++column)
            transfer.Transfer(Get(row, column), kNames[row * 4 + column]);
    }
}

template<class TransferFunction>
void Tetrahedron::Transfer(TransferFunction& transfer)
{
    static const char* const kIndexNames[4] = {"indices[0]", "indices[1]", "indices[2]", "indices[3]"};
    static const char* const kNeighborNames[4] = {"neighbors[0]", "neighbors[1]", "neighbors[2]", "neighbors[3]"};
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(indices[i], kIndexNames[i]);
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(neighbors[i], kNeighborNames[i]);
    transfer.Transfer(matrix, "matrix");
}

void LightProbes::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &LightProbes::RegisterClass, nullptr, nullptr, nullptr);
}

void LightProbes::RegisterClass()
{
    RegisterClassAfterBase<LightProbes, NamedObject>(&ProduceObjectOfClass<LightProbes>, false);
}

IMPLEMENT_OBJECT_TRANSFER(LightProbes)

template<class TransferFunction>
void LightProbes::TransferFields(TransferFunction& transfer)
{
    NamedObject::TransferFields(transfer);
    transfer.Transfer(m_BakedPositions, "bakedPositions");
    transfer.Transfer(m_BakedCoefficients, "bakedCoefficients");
    transfer.Transfer(m_Tetrahedra, "tetrahedra");
    transfer.Transfer(m_HullRays, "hullRays");
}

void LightProbes::PostLoad(int awakeMode)
{
    NamedObject::PostLoad(awakeMode);
    // Runs after the fields are read, since damaged data must be gone before the first lookup.
    ValidateOrClear();
}

// Returns an empty string for sound data, otherwise a description of the first problem found.
std::string LightProbes::Validate(const std::vector<Vector3f>& positions,
                                  const std::vector<LightProbeCoefficients>& coefficients,
                                  const std::vector<Tetrahedron>& tetrahedra, const std::vector<Vector3f>& hullRays)
{
    const size_t probes = positions.size();
    // Coefficients and hull rays are looked up by probe index, so both need one entry per probe.
    if (coefficients.size() != probes || hullRays.size() != probes)
        return FormatToString("%zu positions, %zu coefficient records and %zu hull rays differ in count", probes,
                              coefficients.size(), hullRays.size());
    // Kept signed for the neighbour test below: compared with an unsigned count, the valid value
    // -1 would turn into a huge number and be rejected.
    const long long cells = static_cast<long long>(tetrahedra.size());
    for (size_t i = 0; i < tetrahedra.size(); ++i)
    {
        const Tetrahedron& cell = tetrahedra[i];
        // Corner 3 is negative in an outer cell; every other corner names a probe.
        for (int k = 0; k < 4; ++k)
        {
            const int index = cell.indices[k];
            if ((k < 3 || index >= 0) && (index < 0 || static_cast<size_t>(index) >= probes))
                return FormatToString("cell %zu has corner %d = %d outside the %zu probes", i, k, index, probes);
        }
        // -1 marks a face with no cell behind it.
        for (int k = 0; k < 4; ++k)
        {
            const int neighbor = cell.neighbors[k];
            if (neighbor < -1 || neighbor >= cells)
                return FormatToString("cell %zu has neighbour %d = %d outside the %lld cells", i, k, neighbor, cells);
        }
    }
    return std::string();
}

// All four arrays are cleared together, so corrupt data leaves a consistent empty set, for which
// lookups return zeros.
bool LightProbes::ValidateOrClear()
{
    const std::string problem = Validate(m_BakedPositions, m_BakedCoefficients, m_Tetrahedra, m_HullRays);
    if (problem.empty())
        return true;
    ReportError(FormatToString("The light probes \"%s\" are corrupt (%s); the level has no light probes.", GetName(),
                               problem.c_str())
                    .c_str(),
                __LINE__, GetInstanceID());
    m_BakedPositions.clear();
    m_BakedCoefficients.clear();
    m_Tetrahedra.clear();
    m_HullRays.clear();
    return false;
}

// Takes the arrays over by moving them. The old data is gone even when the new data is rejected
// and false is returned.
bool LightProbes::SetData(std::vector<Vector3f> positions, std::vector<LightProbeCoefficients> coefficients,
                          std::vector<Tetrahedron> tetrahedra, std::vector<Vector3f> hullRays)
{
    m_BakedPositions = std::move(positions);
    m_BakedCoefficients = std::move(coefficients);
    m_Tetrahedra = std::move(tetrahedra);
    m_HullRays = std::move(hullRays);
    return ValidateOrClear();
}

namespace
{
// The root of t^3 + a t^2 + b t + c that the extruded hull face passes the point at.
float SolveProbeCubic(double a, double b, double c)
{
    // Substituting t = x - F removes the square term and leaves x^3 + 3Gx + 2I = 0. The sign of D
    // then tells the cases apart: positive means one real root, negative means three.
    const double F = a / 3.0;
    const double G = b / 3.0 - F * F;
    const double H = G * G * G;
    const double I = F * F * F - F * b / 2.0 + c / 2.0;
    const double D = H + I * I;
    if (D >= 0.0)
    {
        const double w = std::cbrt(std::sqrt(D) - I);
        if (w == 0.0)
            return static_cast<float>(-F);
        return static_cast<float>(w - F - G / w);
    }
    // D below zero requires H below zero, so this root is real.
    const double hRoot = std::sqrt(-H);
    // Rounding can put the cosine a hair outside its range.
    const double theta = std::acos(std::clamp(-I / hRoot, -1.0, 1.0));
    const double r = std::cbrt(hRoot);
    // The angle divided by three is at most 60 degrees, which selects the largest of the three
    // roots. For t^3 - 6t^2 + 11t - 6, with roots 1, 2 and 3, F = -2, G = -1/3 and I = 0; the
    // angle is 90 degrees, and 1.1547 * cos(30) + 2 = 3.
    return static_cast<float>((r - G / r) * std::cos(theta / 3.0) - F);
}

// Solves a t^2 + b t + c = 0. A tiny a makes the equation linear, avoiding a division by nearly
// zero, and 0 is returned when no usable root exists, which leaves the face on the hull. With a =
// 1, b = -3 and c = 2, D is 1 and the result is 2.
float SolveProbeQuadratic(float a, float b, float c)
{
    if (std::fabs(a) < 0.00001f)
        return std::fabs(b) > 0.00001f ? -c / b : 0.0f;
    const float D = b * b - 4.0f * a * c;
    if (D < 0.0f)
        return 0.0f;
    return (std::sqrt(D) - b) / (2.0f * a);
}
}

// Weights for an outer cell: finds the distance t at which the hull face, its corners moved along
// their rays, passes through p, and then takes the barycentric weights of p in that moved
// triangle.
void LightProbes::GetOuterWeights(const Tetrahedron& cell, const Vector3f& p, float weights[4]) const
{
    const Vector3f& v0 = m_BakedPositions[static_cast<size_t>(cell.indices[0])];
    const Vector3f& v1 = m_BakedPositions[static_cast<size_t>(cell.indices[1])];
    const Vector3f& v2 = m_BakedPositions[static_cast<size_t>(cell.indices[2])];
    const float side = -Dot(p - v0, Cross(v1 - v0, v2 - v0));
    // The point lies on the inner side of the hull face. The weight of -1 makes FindTetrahedron
    // leave through face 3, back into the mesh.
    if (side < 0.0f)
    {
        weights[0] = weights[1] = weights[2] = 0.0f;
        weights[3] = -1.0f;
        return;
    }
    float coefficient[3];
    // In an outer cell the matrix maps the point to the polynomial's coefficients, with its fourth
    // column as the offset. An inner cell uses the same matrix differently, in GetWeights.
    for (int row = 0; row < 3; ++row)
    {
        const LightProbeMatrix& m = cell.matrix;
        coefficient[row] = m.Get(row, 0) * p.x + m.Get(row, 1) * p.y + m.Get(row, 2) * p.z + m.Get(row, 3);
    }
    // A fourth corner of exactly -1 selects the cubic, any other negative value the quadratic.
    const float t = cell.indices[3] == -1 ? SolveProbeCubic(coefficient[0], coefficient[1], coefficient[2])
                                          : SolveProbeQuadratic(coefficient[0], coefficient[1], coefficient[2]);
    const Vector3f q0 = v0 + m_HullRays[static_cast<size_t>(cell.indices[0])] * t;
    const Vector3f q1 = v1 + m_HullRays[static_cast<size_t>(cell.indices[1])] * t;
    const Vector3f q2 = v2 + m_HullRays[static_cast<size_t>(cell.indices[2])] * t;
    // Only the normal's direction matters here, to choose the axis to drop. Dropping the largest
    // component keeps the flattened triangle as far from zero area as possible, and the area
    // ratios stay the same.
    const Vector3f n = Cross(q1 - q0, q2 - q0);
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    // The two coordinates kept after dropping the normal's dominant axis.
    auto project = [&](const Vector3f& v, float& u, float& w) {
        if (ax >= ay && ax >= az)
            u = v.y, w = v.z;
        else if (ay >= ax && ay >= az)
            u = v.x, w = v.z;
        else
            u = v.x, w = v.y;
    };
    float pu, pv, u0, w0, u1, w1, u2, w2;
    project(p, pu, pv);
    project(q0, u0, w0);
    project(q1, u1, w1);
    project(q2, u2, w2);
    // Each weight is the area of the triangle opposite its corner divided by the whole. For
    // corners (0,0), (4,0), (0,4) and the point (1,1), the area term is 16 and the weights are
    // 8/16, 4/16 and the remaining 0.25.
    const float area = (u1 - u0) * (w2 - w0) - (u2 - u0) * (w1 - w0);
    weights[0] = ((u1 - pu) * (w2 - pv) - (u2 - pu) * (w1 - pv)) / area;
    weights[1] = ((u2 - pu) * (w0 - pv) - (u0 - pu) * (w2 - pv)) / area;
    weights[2] = 1.0f - weights[0] - weights[1];
    // Zero, not negative, so the walk either accepts the cell or moves sideways through faces 0 to
    // 2.
    weights[3] = 0.0f;
}

// The index must name an existing cell; it is not checked here.
void LightProbes::GetWeights(int index, const Vector3f& position, float weights[4]) const
{
    const Tetrahedron& cell = m_Tetrahedra[static_cast<size_t>(index)];
    if (cell.indices[3] < 0)
    {
        GetOuterWeights(cell, position, weights);
        return;
    }
    // The matrix turns the offset from corner 3 into the weights of the other three corners, and
    // the last follows because all four sum to 1: 0.2, 0.3 and 0.1 leave 0.4. The fourth column is
    // not used.
    const Vector3f d = position - m_BakedPositions[static_cast<size_t>(cell.indices[3])];
    const LightProbeMatrix& m = cell.matrix;
    for (int row = 0; row < 3; ++row)
        weights[row] = m.Get(row, 0) * d.x + m.Get(row, 1) * d.y + m.Get(row, 2) * d.z;
    weights[3] = 1.0f - weights[0] - weights[1] - weights[2];
}

// Walks towards the position and returns the cell where it stops, with that cell's weights. There
// must be at least one cell. A start outside the range begins at cell 0.
int LightProbes::FindTetrahedron(int start, const Vector3f& position, float weights[4]) const
{
    const int n = GetCellCount();
    int current = start < 0 || start >= n ? 0 : start;
    int previous = -1, beforePrevious = -1;
    bool weighed = false;
    // Taking at most as many steps as there are cells ends the walk even if it runs in a longer
    // circle.
    for (int step = 0; step < n; ++step)
    {
        GetWeights(current, position, weights);
        weighed = true;
        if (weights[0] >= 0.0f && weights[1] >= 0.0f && weights[2] >= 0.0f && weights[3] >= 0.0f)
            break;
        // Stops a walk that bounces between two neighbours, as rounding on a shared face can
        // cause. Going from cell 5 to 7 and back to 5 makes beforePrevious 5 as well, and the walk
        // ends there.
        if (current == beforePrevious)
            break;
        // Leaves through the face opposite the corner with the smallest weight, as the position
        // lies farthest beyond that one. Weights 0.5, -0.3, 0.9 and -0.1 choose face 1. On a tie
        // the later face is taken.
        int face = 3;
        if (weights[0] < weights[1] && weights[0] < weights[2] && weights[0] < weights[3])
            face = 0;
        else if (weights[1] < weights[2] && weights[1] < weights[3])
            face = 1;
        else if (weights[2] < weights[3])
            face = 2;
        const int next = m_Tetrahedra[static_cast<size_t>(current)].neighbors[face];
        // No cell behind that face: this is as close as the set gets.
        if (next < 0 || next >= n)
            break;
        beforePrevious = previous;
        previous = current;
        current = next;
        weighed = false;
    }
    // The step budget ran out right after a move: give the weights of the cell returned.
    if (!weighed)
        GetWeights(current, position, weights);
    return current;
}

// Writes the blended coefficients to out, which needs room for kCoefficientCount floats. The cell
// is both input and output: a caller that passes the last result back starts the next search close
// to its goal.
void LightProbes::GetInterpolatedLightProbe(const Vector3f& position, Renderer* renderer, float* out, int& cell,
                                            float weights[4]) const
{
    std::fill(out, out + kCoefficientCount, 0.0f);
    const int n = GetCellCount();
    if (n == 0)
    {
        cell = -1;
        std::fill(weights, weights + 4, 0.0f);
        return;
    }
    // The renderer's stored hint is used only when the caller has no valid cell of its own.
    // FindTetrahedron copes with a hint that is out of range.
    if ((cell < 0 || cell >= n) && renderer != nullptr)
        cell = renderer->GetLightProbeSearchHint();
    cell = FindTetrahedron(cell, position, weights);
    if (cell < 0 || cell >= n)
        return;
    if (renderer != nullptr)
        renderer->SetLightProbeSearchHint(cell);
    const Tetrahedron& found = m_Tetrahedra[static_cast<size_t>(cell)];
    // An outer cell has no fourth probe, and its negative index must not reach the coefficient
    // array.
    const int corners = found.indices[3] < 0 ? 3 : 4;
    for (int k = 0; k < corners; ++k)
    {
        const float* sh = m_BakedCoefficients[static_cast<size_t>(found.indices[k])].sh;
        for (int i = 0; i < kCoefficientCount; ++i)
            out[i] += weights[k] * sh[i];
    }
}

// Null when there are no lightmap settings; otherwise the result is whatever probes the settings
// hold.
LightProbes* GetLightProbes()
{
    LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr ? settings->GetLightProbes() : nullptr;
}

// Returns the renderer as a Renderer if it should be lit by probes, and null otherwise, so callers
// need a single null check. An empty probe set counts as none, which also covers data cleared as
// corrupt.
Renderer* GetProbeLitRenderer(BaseRenderer* renderer, const LightProbes* probes)
{
    if (probes == nullptr || probes->GetProbeCount() == 0 || renderer == nullptr ||
        renderer->GetRendererType() == kRendererIntermediate)
        return nullptr;
    // Only component renderers carry the probe flag and the cached probe cell.
    Renderer* component = dynamic_cast<Renderer*>(renderer);
    return component != nullptr && component->GetUseLightProbes() ? component : nullptr;
}
