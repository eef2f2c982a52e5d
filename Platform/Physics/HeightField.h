#pragma once

// A height field of the physics kit: a grid of 16-bit heights with two material indices per cell,
// shared by the height-field shapes that use it.

#include "Platform/Base/Status.h"
#include "Platform/Physics/PhysicsTypes.h"

#include <memory>
#include <vector>

namespace physics
{
class HeightField
{
public:
    uint32_t GetRows() const { return m_Rows; }
    uint32_t GetColumns() const { return m_Columns; }
    uint32_t GetSample(uint32_t row, uint32_t column) const { return m_Samples[size_t(row) * m_Columns + column]; }
    int GetReferenceCount() const { return m_References; }
    // Replaces the samples; kInvalidArgument for a description without a valid grid, kInvalidOperation for
    // another grid size while shapes use the field (their solver shapes read its heights).
    [[nodiscard]] platform::Status LoadFromDesc(const HeightFieldDesc& desc);

    // The heights as the solver reads them: height (row, column) at column x rows + row.
    const std::vector<float>& GetSolverHeights() const { return m_SolverHeights; }
    float GetMinimumHeight() const { return m_Minimum; }
    float GetMaximumHeight() const { return m_Maximum; }

    static bool IsValidDesc(const HeightFieldDesc& desc);

private:
    friend class PhysicsSDK;
    friend class Shape;
    friend struct std::default_delete<HeightField>;
    HeightField() = default;
    ~HeightField() = default;
    int m_References = 0;
    uint32_t m_Rows = 0;
    uint32_t m_Columns = 0;
    std::vector<uint32_t> m_Samples;
    std::vector<float> m_SolverHeights;
    float m_Minimum = 0.0f;
    float m_Maximum = 0.0f;
};
}
