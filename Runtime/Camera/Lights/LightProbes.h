#pragma once

#include "Runtime/Camera/CameraClassList.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Player/NamedObject.h"
#include "Runtime/Serialize/ObjectTransfer.h"

#include <string>
#include <vector>

class BaseRenderer;
class Renderer;

// One probe's lighting: nine spherical-harmonics coefficients for red, green and blue, coefficient
// major (entry 3i + c is coefficient i of channel c).
struct LightProbeCoefficients
{
    float sh[27] = {};

    static const char* GetTypeString() { return "LightmapData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A 3x4 matrix kept column by column.
struct LightProbeMatrix
{
    float m[12] = {};

    float Get(int row, int column) const { return m[column * 3 + row]; }
    float& Get(int row, int column) { return m[column * 3 + row]; }
    static const char* GetTypeString() { return "Matrix3x4f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A cell of the probe tetrahedralization. An inner cell has four probe corners and the inverse of its
// edge matrix; an outer cell (indices[3] negative) has a hull face as corners 0-2 and, in each matrix
// row, one coefficient of the polynomial whose root places the query point between the extruded face
// copies (cubic when indices[3] is -1, quadratic otherwise).
struct Tetrahedron
{
    int indices[4] = {};
    int neighbors[4] = {};
    LightProbeMatrix matrix;

    static const char* GetTypeString() { return "Tetrahedron"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The level's baked light probes and their tetrahedralization, extended past the probes' hull.
class LightProbes : public NamedObject
{
public:
    VORNA_ENGINE_CLASS(LightProbes)
    static constexpr int kCoefficientCount = 27;

    explicit LightProbes(MemoryLabel label) : NamedObject(label) {}
    int GetClassID() const override { return kClassID; }
    void PostLoad(int awakeMode) override;

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

    // Replaces the set (as loading does); a set that fails validation is refused with an error naming
    // it and leaves the asset empty. Returns whether the set was taken.
    bool SetData(std::vector<Vector3f> positions, std::vector<LightProbeCoefficients> coefficients,
                 std::vector<Tetrahedron> tetrahedra, std::vector<Vector3f> hullRays);
    // Empty when the arrays are consistent, else what is wrong with them.
    static std::string Validate(const std::vector<Vector3f>& positions,
                                const std::vector<LightProbeCoefficients>& coefficients,
                                const std::vector<Tetrahedron>& tetrahedra, const std::vector<Vector3f>& hullRays);

    // Blends the probes for position into out (27 floats). cell is the walk's start; outside the cells
    // and with a renderer, the renderer's cached cell starts it. On return cell is where the walk ended
    // (-1 for an empty set) and weights are that cell's weights.
    void GetInterpolatedLightProbe(const Vector3f& position, Renderer* renderer, float* out, int& cell,
                                   float weights[4]) const;
    // Walks from start towards the cell that contains position; the last cell visited when no cell does.
    int FindTetrahedron(int start, const Vector3f& position, float weights[4]) const;
    void GetWeights(int cell, const Vector3f& position, float weights[4]) const;

    const std::vector<Vector3f>& GetPositions() const { return m_BakedPositions; }
    const std::vector<LightProbeCoefficients>& GetCoefficients() const { return m_BakedCoefficients; }
    const std::vector<Tetrahedron>& GetTetrahedra() const { return m_Tetrahedra; }
    const std::vector<Vector3f>& GetHullRays() const { return m_HullRays; }
    int GetProbeCount() const { return static_cast<int>(m_BakedPositions.size()); }
    int GetCellCount() const { return static_cast<int>(m_Tetrahedra.size()); }

private:
    bool ValidateOrClear();
    void GetOuterWeights(const Tetrahedron& cell, const Vector3f& position, float weights[4]) const;

    std::vector<Vector3f> m_BakedPositions;
    std::vector<LightProbeCoefficients> m_BakedCoefficients;
    std::vector<Tetrahedron> m_Tetrahedra;
    std::vector<Vector3f> m_HullRays;
};

// The level's current light probes (from its lightmap settings), or null.
LightProbes* GetLightProbes();

// The renderer as a probe-lit component renderer: not an intermediate renderer, its probe flag set, and
// a set with probes to take them from. Null otherwise.
Renderer* GetProbeLitRenderer(BaseRenderer* renderer, const LightProbes* probes);
