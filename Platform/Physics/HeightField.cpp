/*
 * Checks grids of packed samples, turns them into the float heights the solver reads, and manages
 * the fields' lifetime. CreateHeightField loads a field before adding it to the SDK's list, which
 * owns it; ReleaseHeightField leaves the membership and use checks to ReleaseHeldResource.
 */
#include "Platform/Physics/HeightField.h"

#include "Platform/Physics/HeldResources.h"
#include "Platform/Physics/PhysicsSDK.h"

#include <algorithm>
#include <limits>

namespace physics
{
bool HeightField::IsValidDesc(const HeightFieldDesc& desc)
{
    // Two samples at least each way (one cell); the grid must fit the solver's 32-bit indices.
    return desc.samples != nullptr && desc.rows >= 2 && desc.columns >= 2 && desc.sampleFormat == 1 &&
           desc.sampleStride == 4 && uint64_t(desc.rows) * desc.columns <= uint64_t(std::numeric_limits<int32_t>::max());
}

platform::Status HeightField::LoadFromDesc(const HeightFieldDesc& desc)
{
    if (!IsValidDesc(desc))
        return platform::Status(platform::StatusCode::kInvalidArgument, "the height field description has no valid grid");
    // Shapes in use read m_SolverHeights, and refilling it at the same size does not reallocate
    // it.
    if (m_References > 0 && (desc.rows != m_Rows || desc.columns != m_Columns))
        return platform::Status(platform::StatusCode::kInvalidOperation,
                                "a height field in use cannot change its grid size");
    const size_t count = size_t(desc.rows) * desc.columns;
    m_Rows = desc.rows;
    m_Columns = desc.columns;
    m_Samples.assign(desc.samples, desc.samples + count);
    m_SolverHeights.resize(count);
    m_Minimum = std::numeric_limits<float>::infinity();
    m_Maximum = -std::numeric_limits<float>::infinity();
    for (uint32_t row = 0; row < m_Rows; ++row)
        for (uint32_t column = 0; column < m_Columns; ++column)
        {
            // The low 16 bits hold a signed height: 0x0003FFFE gives -2.
            const float height = float(int16_t(uint16_t(m_Samples[size_t(row) * m_Columns + column] & 0xFFFFu)));
            // Transposes the grid: with 2 rows and 3 columns, row 0, column 1 moves from index 1
            // to index 2.
            m_SolverHeights[size_t(column) * m_Rows + row] = height;
            m_Minimum = std::min(m_Minimum, height);
            m_Maximum = std::max(m_Maximum, height);
        }
    return platform::Status();
}

HeightField* PhysicsSDK::CreateHeightField(const HeightFieldDesc& desc)
{
    // Checked here too because LoadFromDesc refuses without reporting. A new field has no
    // references, so the grid-size refusal cannot occur.
    if (!HeightField::IsValidDesc(desc))
    {
        Report(platform::StatusCode::kInvalidArgument, "The height field description has no valid grid");
        return nullptr;
    }
    std::unique_ptr<HeightField> field(new HeightField());
    if (!field->LoadFromDesc(desc).IsOk())
        return nullptr;
    m_HeightFields.push_back(std::move(field));
    return m_HeightFields.back().get();
}

bool PhysicsSDK::OwnsHeightField(const HeightField* field) const { return HoldsResource(m_HeightFields, field); }

platform::Status PhysicsSDK::ReleaseHeightField(HeightField& field)
{
    return ReleaseHeldResource(*this, m_HeightFields, field, "The height field does not belong to this SDK",
                               "A height field cannot be released while shapes use it");
}
}
