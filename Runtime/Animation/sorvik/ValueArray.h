#pragma once

#include "Runtime/Animation/sorvik/ConstantBlob.h"
#include "Runtime/Animation/sorvik/Memory.h"

#include <cstdint>

// Value arrays at run time: building value-array constants, value arrays and masks, and every operation
// that walks the typed arrays of arrays laid out by one constant in lockstep.
namespace sorvik
{
    // Per value, whether an operation applies; the same six typed parts as a ValueArray. A mask built from a
    // constant never selects bools or triggers: its bool part stays empty.
    struct ValueArrayMask
    {
        OffsetPtrArray<bool> m_BoolValues;
        OffsetPtrArray<bool> m_IntValues;
        OffsetPtrArray<bool> m_FloatValues;
        OffsetPtrArray<bool> m_PositionValues;
        OffsetPtrArray<bool> m_QuaternionValues;
        OffsetPtrArray<bool> m_ScaleValues;
    };

    ValueArrayConstant* CreateValueArrayConstant(uint32_t type, uint32_t count, memory::Allocator& allocator);
    void InitValueArrayConstant(ValueArrayConstant* constant, uint32_t type, uint32_t count, memory::Allocator& allocator);
    ValueArrayConstant* CopyValueArrayConstant(const ValueArrayConstant* source, uint32_t count, memory::Allocator& allocator);
    void DestroyValueArrayConstant(ValueArrayConstant* constant, memory::Allocator& allocator);

    ValueArray* CreateValueArray(const ValueArrayConstant* constant, memory::Allocator& allocator);
    void DestroyValueArray(ValueArray* values, memory::Allocator& allocator);
    ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant* constant, memory::Allocator& allocator);
    void DestroyValueArrayMask(ValueArrayMask* mask, memory::Allocator& allocator);

    // The element count a value array built for the constant has of each typed part (bools and triggers
    // share the bool part); used by the checks of loaded constants.
    struct ValueArrayCounts
    {
        uint32_t bools = 0, ints = 0, floats = 0, positions = 0, quaternions = 0, scales = 0;
    };
    ValueArrayCounts CountValueArrayConstant(const ValueArrayConstant& constant);
    // True when every entry's m_Index lies below the count of its type and no two entries of one typed part
    // share an index, so that every value array built for the constant can be indexed by it.
    bool IsValueArrayConstantConsistent(const ValueArrayConstant& constant);
    // True when the value array has exactly the typed counts the constant asks for.
    bool ValueArrayMatchesConstant(const ValueArray& values, const ValueArrayConstant& constant);

    int32_t FindValueIndex(const ValueArrayConstant* constant, uint32_t id);

    void CopyValueArray(const ValueArray& source, ValueArray& destination);
    void CopyValueArrayMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask);
    void FillValueArrayMask(ValueArrayMask& mask, bool value);
    void CopyValueArrayMask(ValueArrayMask& destination, const ValueArrayMask& source);
    void OrValueArrayMask(ValueArrayMask& destination, const ValueArrayMask& source);
    void AndValueArrayMask(ValueArrayMask& destination, const ValueArrayMask& source);
    void InvertValueArrayMask(ValueArrayMask& mask);

    void BlendValueArrays(const ValueArray* defaults, ValueArray& destination, const ValueArray* const* arrays, const float* weights,
                          uint32_t count, const ValueArrayMask& mask);
    void MixLayerValues(const ValueArray& defaults, const ValueArray& layerValues, const ValueArrayMask& mask, bool additive,
                        ValueArray& output, ValueArrayMask& unwritten, float weight);
    void SubtractValueArray(const ValueArray& reference, ValueArray& values, const ValueArrayMask& mask);
    void AddValueArrayDelta(const ValueArray& start, const ValueArray& stop, ValueArray& values, const ValueArrayMask& mask, float factor);

    void CopyValuesByParameterMap(const ValueArrayConstant& bindingConstant, const ValueArray& bindingValues,
                                  const ValueArrayConstant& parameterConstant, ValueArray& parameterValues, const int32_t* map);
    void CopyValuesByBindingMap(const ValueArrayConstant& parameterConstant, const ValueArray& parameterValues,
                                const ValueArrayConstant& bindingConstant, ValueArray& bindingValues, const int32_t* map);

    // Quaternions are (x, y, z, w), w the scalar part; the product is the Hamilton product.
    float4 QuaternionMultiply(const float4& a, const float4& b);
    float4 QuaternionConjugate(const float4& q);
    float4 Normalize(const float4& v);
    float Dot(const float4& a, const float4& b);

    xform XformWeight(const xform& x, float weight);
    xform XformBlend(const xform& a, const xform& b, float weight);
}
