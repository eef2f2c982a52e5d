/*
 * Creates, copies, masks and blends arrays of animation values that are split by type into bool,
 * int, float, position, quaternion and scale parts. A constant lists the entries; an entry's type
 * picks the part and its m_Index the slot inside that part, so counting the entries by type gives
 * the part sizes used when values and masks are created. A mask runs parallel to the values, with
 * one flag per slot, and decides which slots an operation may touch. Blending sums weighted leaves
 * into one array, mixing then lays such arrays over an output layer by layer, and subtract and
 * delta produce or apply differences. Loops run to the shorter of the counts they compare, so a
 * part left empty by a failed allocation is passed over there.
 */
#include "Runtime/Animation/sorvik/ValueArray.h"
#include "Runtime/Animation/sorvik/ValueLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace sorvik
{
namespace
{
    // Allocates uninitialised storage, so callers must fill the elements themselves. An earlier
    // allocation held by the array is overwritten without being freed, which means the array must
    // be empty on entry.
    template<class T>
    void AllocateElements(OffsetPtrArray<T>& array, uint32_t count, size_t alignment, memory::Allocator& allocator)
    {
        // The array is made empty first and gets its count only once memory is there. After a
        // failed allocation the count is still 0, so loops bounded by m_Count do nothing instead
        // of following a null pointer.
        array.m_Count = 0;
        array.m_Data.Set(nullptr);
        if (count == 0)
            return;
        T* elements = static_cast<T*>(allocator.Allocate(sizeof(T) * count, alignment));
        if (elements == nullptr)
            return;
        array.m_Data.Set(elements);
        array.m_Count = count;
    }

    // Accepts a part that was never allocated, and leaves the array empty so that a second call
    // does not free the same block again.
    template<class T>
    void FreeElements(OffsetPtrArray<T>& array, memory::Allocator& allocator)
    {
        if (!array.m_Data.IsNull())
            allocator.Deallocate(array.m_Data.Get());
        array.m_Data.Set(nullptr);
        array.m_Count = 0;
    }

    // The loops below walk raw element pointers taken once: resolving an array per element would keep
    // the compiler from hoisting the resolve past stores to bools, which may alias anything.
    template<class T>
    void FillElements(OffsetPtrArray<T>& array, const T& value)
    {
        T* elements = array.m_Data.Get();
        for (uint32_t i = 0; i < array.m_Count; ++i)
            elements[i] = value;
    }

    // Elements whose flag is false keep the destination's value. The shortest of the three counts
    // is the limit, so with 5 source, 4 destination and 3 mask elements just the first 3 are
    // considered.
    template<class T>
    void CopyElementsMasked(const OffsetPtrArray<T>& source, OffsetPtrArray<T>& destination, const OffsetPtrArray<bool>& mask)
    {
        const uint32_t count = std::min(std::min(source.m_Count, destination.m_Count), mask.m_Count);
        const T* from = source.m_Data.Get();
        T* to = destination.m_Data.Get();
        const bool* selected = mask.m_Data.Get();
        for (uint32_t i = 0; i < count; ++i)
            if (selected[i])
                to[i] = from[i];
    }

    // A non-template overload wins over the template when the arguments match equally well, so
    // float parts come here without the caller asking for it. The result is the same as the
    // template's, worked out several lanes at a time.
    void CopyElementsMasked(const OffsetPtrArray<float>& source, OffsetPtrArray<float>& destination, const OffsetPtrArray<bool>& mask)
    {
        const uint32_t count = std::min(std::min(source.m_Count, destination.m_Count), mask.m_Count);
        const float* from = source.m_Data.Get();
        float* to = destination.m_Data.Get();
        const uint8_t* selected = reinterpret_cast<const uint8_t*>(mask.m_Data.Get());
        uint32_t i = 0;
        // A step is taken only when a full group of lanes remains. The store writes the whole
        // group, so unselected lanes are first loaded from the destination and written back
        // unchanged.
        for (; i + lanes::kFloatStep <= count; i += lanes::kFloatStep)
            lanes::StoreFloats(to + i, lanes::Select(lanes::LoadSelection(selected + i), lanes::LoadFloats(from + i), lanes::LoadFloats(to + i)));
        // Continues from where the steps stopped, covering the elements too few to fill a group.
        for (; i < count; ++i)
            if (selected[i])
                to[i] = from[i];
    }

    // Destination elements beyond the source's count keep their values. memmove allows the two
    // ranges to overlap, so copying an array onto itself works.
    template<class T>
    void CopyElements(const OffsetPtrArray<T>& source, OffsetPtrArray<T>& destination)
    {
        const uint32_t count = std::min(source.m_Count, destination.m_Count);
        // An empty part may have a null data pointer, which must not be handed to memmove even for
        // zero bytes.
        if (count != 0)
            std::memmove(destination.m_Data.Get(), source.m_Data.Get(), sizeof(T) * count);
    }

    // Applies a bitwise operation to matching parts of two masks. The operation gets destination
    // flags as its first argument and source flags as its second, several packed into one 64-bit
    // word, so it must treat the bytes independently: an addition that carries would spill into
    // the neighbouring flag.
    template<class Operation>
    void ForEachMaskPart(ValueArrayMask& destination, const ValueArrayMask& source, Operation operation)
    {
        // Part by part, written out.
        auto combine = [operation](OffsetPtrArray<bool>& to, const OffsetPtrArray<bool>& from) {
            const uint32_t count = std::min(from.m_Count, to.m_Count);
            if (count != 0)
                lanes::CombineBytes(reinterpret_cast<uint8_t*>(to.m_Data.Get()), reinterpret_cast<const uint8_t*>(from.m_Data.Get()), count,
                                    operation);
        };
        combine(destination.m_BoolValues, source.m_BoolValues);
        combine(destination.m_IntValues, source.m_IntValues);
        combine(destination.m_FloatValues, source.m_FloatValues);
        combine(destination.m_PositionValues, source.m_PositionValues);
        combine(destination.m_QuaternionValues, source.m_QuaternionValues);
        combine(destination.m_ScaleValues, source.m_ScaleValues);
    }

    // These helpers work on w as well, so the fourth component of a position or scale goes through
    // the same arithmetic as the other three.
    float4 Add(const float4& a, const float4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
    float4 Sub(const float4& a, const float4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
    float4 Scale(const float4& a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
    // a + c × (b − a)
    float4 Lerp(const float4& a, const float4& b, float c) { return Add(a, Scale(Sub(b, a), c)); }
    // The quaternion's vector part scaled by the weight, the scalar part kept, then normalised: a partial
    // rotation towards q.
    float4 WeightRotation(const float4& q, float weight) { return Normalize({q.x * weight, q.y * weight, q.z * weight, q.w}); }

    // The m_Index of a constant entry inside the typed part of another array, when it is a valid index there.
    template<class T>
    bool CopyTypedValue(const OffsetPtrArray<T>& source, uint32_t sourceIndex, OffsetPtrArray<T>& destination, uint32_t destinationIndex)
    {
        // Both slots are tested before either is read or written. A slot out of range drops the
        // copy and returns false; CopyValueByType ignores that result, so the destination simply
        // keeps its old value.
        if (sourceIndex >= source.m_Count || destinationIndex >= destination.m_Count)
            return false;
        destination[destinationIndex] = source[sourceIndex];
        return true;
    }

    // Triggers have no part of their own: they are stored among the bools, and so share the bool
    // slot numbering. A type not listed here copies nothing.
    void CopyValueByType(uint32_t type, const ValueArray& source, uint32_t sourceIndex, ValueArray& destination, uint32_t destinationIndex)
    {
        switch (type)
        {
            case kBoolType:
            case kTriggerType: CopyTypedValue(source.m_BoolValues, sourceIndex, destination.m_BoolValues, destinationIndex); break;
            case kIntType: CopyTypedValue(source.m_IntValues, sourceIndex, destination.m_IntValues, destinationIndex); break;
            case kFloatType: CopyTypedValue(source.m_FloatValues, sourceIndex, destination.m_FloatValues, destinationIndex); break;
            case kPositionType: CopyTypedValue(source.m_PositionValues, sourceIndex, destination.m_PositionValues, destinationIndex); break;
            case kQuaternionType: CopyTypedValue(source.m_QuaternionValues, sourceIndex, destination.m_QuaternionValues, destinationIndex); break;
            case kScaleType: CopyTypedValue(source.m_ScaleValues, sourceIndex, destination.m_ScaleValues, destinationIndex); break;
            default: break;
        }
    }

    // The map needs one element per destination entry, giving the position of the source entry to
    // read, or a negative number for none. With a map of 2, -1 the first destination entry takes
    // its value from source entry 2 and the second is left alone.
    void CopyByMap(const ValueArrayConstant& sourceConstant, const ValueArray& sourceValues, const ValueArrayConstant& destinationConstant,
                   ValueArray& destinationValues, const int32_t* map)
    {
        if (map == nullptr)
            return;
        for (uint32_t i = 0; i < destinationConstant.m_ValueArray.m_Count; ++i)
        {
            const int32_t mapped = map[i];
            // The negative test comes first because casting -1 to unsigned would turn it into a
            // huge position. Positions past the end of the source are skipped in the same way.
            if (mapped < 0 || static_cast<uint32_t>(mapped) >= sourceConstant.m_ValueArray.m_Count)
                continue;
            const ValueConstant& destination = destinationConstant.m_ValueArray[i];
            const ValueConstant& source = sourceConstant.m_ValueArray[mapped];
            // Types must be equal, not merely share a part: a trigger is not copied to a bool even
            // though both live in the bool values.
            if (destination.m_Type != source.m_Type)
                continue;
            // The map speaks of entry positions, while the values are addressed by slot, hence the
            // step through m_Index on both sides.
            CopyValueByType(destination.m_Type, sourceValues, source.m_Index, destinationValues, destination.m_Index);
        }
    }
}

float Dot(const float4& a, const float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// Divides by the length, so the caller must pass a vector whose length is not zero. For example
// (0, 0, 0, 2) becomes (0, 0, 0, 1).
float4 Normalize(const float4& v)
{
    const float length = std::sqrt(Dot(v, v));
    return Scale(v, 1.0f / length);
}

// For a unit quaternion the conjugate is also the inverse, which is how the subtract and delta
// functions below use it.
float4 QuaternionConjugate(const float4& q) { return {-q.x, -q.y, -q.z, q.w}; }

// The Hamilton product, with the scalar in w. The order of the arguments matters: a times b
// generally differs from b times a, and the callers below rely on placing offsets on the right.
float4 QuaternionMultiply(const float4& a, const float4& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Returns null when the constant itself cannot be allocated. If just its entry array fails, the
// caller gets a constant with no entries, so the entry count tells the two outcomes apart.
ValueArrayConstant* CreateValueArrayConstant(uint32_t type, uint32_t count, memory::Allocator& allocator)
{
    ValueArrayConstant* constant = allocator.Construct<ValueArrayConstant>(8);
    if (constant != nullptr)
        InitValueArrayConstant(constant, type, count, allocator);
    return constant;
}

// Gives the entries a single type and consecutive slots, a layout that
// IsValueArrayConstantConsistent accepts. The IDs are left at 0 for the caller to set. The
// constant must not already own entries, since they would be lost.
void InitValueArrayConstant(ValueArrayConstant* constant, uint32_t type, uint32_t count, memory::Allocator& allocator)
{
    AllocateElements(constant->m_ValueArray, count, 4, allocator);
    for (uint32_t i = 0; i < constant->m_ValueArray.m_Count; ++i)
    {
        ValueConstant& entry = constant->m_ValueArray[i];
        entry.m_ID = 0;
        entry.m_TypeID = 0;
        entry.m_Type = type;
        entry.m_Index = i;
    }
}

// Copies the first count entries, or fewer if the source is shorter: asking for 10 from a source
// of 4 gives 4. A null source gives an empty constant. The entries keep their m_Index unchanged,
// so a shortened copy is not renumbered.
ValueArrayConstant* CopyValueArrayConstant(const ValueArrayConstant* source, uint32_t count, memory::Allocator& allocator)
{
    ValueArrayConstant* constant = allocator.Construct<ValueArrayConstant>(8);
    if (constant == nullptr)
        return nullptr;
    if (source != nullptr && count > source->m_ValueArray.m_Count)
        count = source->m_ValueArray.m_Count;
    // With a null source the count is forced to 0, which also keeps the loop below from reading
    // through the null pointer.
    AllocateElements(constant->m_ValueArray, source != nullptr ? count : 0, 4, allocator);
    for (uint32_t i = 0; i < constant->m_ValueArray.m_Count; ++i)
        constant->m_ValueArray[i] = source->m_ValueArray[i];
    return constant;
}

void DestroyValueArrayConstant(ValueArrayConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    FreeElements(constant->m_ValueArray, allocator);
    allocator.Deallocate(constant);
}

// These totals decide the part sizes in CreateValueArray and the index limits in the consistency
// check, so the grouping of types here must agree with CopyValueByType. Unlisted types are not
// counted and get no storage.
ValueArrayCounts CountValueArrayConstant(const ValueArrayConstant& constant)
{
    ValueArrayCounts counts;
    for (uint32_t i = 0; i < constant.m_ValueArray.m_Count; ++i)
    {
        switch (constant.m_ValueArray[i].m_Type)
        {
            case kBoolType:
            case kTriggerType: ++counts.bools; break;
            case kIntType: ++counts.ints; break;
            case kFloatType: ++counts.floats; break;
            case kPositionType: ++counts.positions; break;
            case kQuaternionType: ++counts.quaternions; break;
            case kScaleType: ++counts.scales; break;
            default: break;
        }
    }
    return counts;
}

// Checks that the slots of each type fill 0 to n-1 without a gap. It is enough to test that an
// index is below n and not yet taken, because n distinct indices below n must cover the whole
// range. Two floats with indices 0 and 1 pass; 0 and 0 fail as a duplicate, 0 and 2 as out of
// range.
bool IsValueArrayConstantConsistent(const ValueArrayConstant& constant)
{
    const ValueArrayCounts counts = CountValueArrayConstant(constant);
    const uint32_t limits[6] = {counts.bools, counts.ints, counts.floats, counts.positions, counts.quaternions, counts.scales};
    std::vector<bool> used[6];
    for (int part = 0; part < 6; ++part)
        used[part].assign(limits[part], false);
    for (uint32_t i = 0; i < constant.m_ValueArray.m_Count; ++i)
    {
        const ValueConstant& entry = constant.m_ValueArray[i];
        int part = -1;
        // Bools and triggers share one set of used slots because they share storage, so a bool and
        // a trigger with the same index collide.
        switch (entry.m_Type)
        {
            case kBoolType:
            case kTriggerType: part = 0; break;
            case kIntType: part = 1; break;
            case kFloatType: part = 2; break;
            case kPositionType: part = 3; break;
            case kQuaternionType: part = 4; break;
            case kScaleType: part = 5; break;
            default: break;
        }
        // Entries of an unlisted type have no storage, so their index is not judged.
        if (part < 0)
            continue;
        if (entry.m_Index >= limits[part] || used[part][entry.m_Index])
            return false;
        used[part][entry.m_Index] = true;
    }
    return true;
}

// Compares part sizes and nothing else: two constants with different IDs or another order of
// entries match the same values as long as the counts per type are equal. It also turns false when
// a part came out empty because its allocation failed.
bool ValueArrayMatchesConstant(const ValueArray& values, const ValueArrayConstant& constant)
{
    const ValueArrayCounts counts = CountValueArrayConstant(constant);
    return values.m_BoolValues.m_Count == counts.bools && values.m_IntValues.m_Count == counts.ints &&
           values.m_FloatValues.m_Count == counts.floats && values.m_PositionValues.m_Count == counts.positions &&
           values.m_QuaternionValues.m_Count == counts.quaternions && values.m_ScaleValues.m_Count == counts.scales;
}

// A null constant gives an array with empty parts. Null is returned only if the array object
// itself cannot be allocated; a part that fails is left with count 0, which
// ValueArrayMatchesConstant can detect afterwards.
ValueArray* CreateValueArray(const ValueArrayConstant* constant, memory::Allocator& allocator)
{
    ValueArray* values = allocator.Construct<ValueArray>(8);
    if (values == nullptr)
        return nullptr;
    const ValueArrayCounts counts = constant != nullptr ? CountValueArrayConstant(*constant) : ValueArrayCounts{};
    AllocateElements(values->m_BoolValues, counts.bools, 1, allocator);
    AllocateElements(values->m_IntValues, counts.ints, 4, allocator);
    AllocateElements(values->m_FloatValues, counts.floats, 4, allocator);
    AllocateElements(values->m_PositionValues, counts.positions, 16, allocator);
    AllocateElements(values->m_QuaternionValues, counts.quaternions, 16, allocator);
    AllocateElements(values->m_ScaleValues, counts.scales, 16, allocator);
    FillElements(values->m_BoolValues, false);
    FillElements(values->m_IntValues, int32_t(0));
    FillElements(values->m_FloatValues, 0.0f);
    FillElements(values->m_PositionValues, float4{0.0f, 0.0f, 0.0f, 0.0f});
    // The identity rotation rather than zeros, because a zero quaternion has no length for
    // Normalize to divide by. Scales likewise start at 1, the value that changes nothing.
    FillElements(values->m_QuaternionValues, float4{0.0f, 0.0f, 0.0f, 1.0f});
    FillElements(values->m_ScaleValues, float4{1.0f, 1.0f, 1.0f, 1.0f});
    return values;
}

void DestroyValueArray(ValueArray* values, memory::Allocator& allocator)
{
    if (values == nullptr)
        return;
    FreeElements(values->m_BoolValues, allocator);
    FreeElements(values->m_IntValues, allocator);
    FreeElements(values->m_FloatValues, allocator);
    FreeElements(values->m_PositionValues, allocator);
    FreeElements(values->m_QuaternionValues, allocator);
    FreeElements(values->m_ScaleValues, allocator);
    allocator.Deallocate(values);
}

ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant* constant, memory::Allocator& allocator)
{
    ValueArrayMask* mask = allocator.Construct<ValueArrayMask>(8);
    if (mask == nullptr)
        return nullptr;
    const ValueArrayCounts counts = constant != nullptr ? CountValueArrayConstant(*constant) : ValueArrayCounts{};
    AllocateElements(mask->m_IntValues, counts.ints, 1, allocator);
    AllocateElements(mask->m_FloatValues, counts.floats, 1, allocator);
    AllocateElements(mask->m_PositionValues, counts.positions, 1, allocator);
    AllocateElements(mask->m_QuaternionValues, counts.quaternions, 1, allocator);
    AllocateElements(mask->m_ScaleValues, counts.scales, 1, allocator);
    // The storage arrives uninitialised, so the flags have to be written before anyone reads them.
    // A new mask selects nothing.
    FillValueArrayMask(*mask, false);
    return mask;
}

void DestroyValueArrayMask(ValueArrayMask* mask, memory::Allocator& allocator)
{
    if (mask == nullptr)
        return;
    FreeElements(mask->m_BoolValues, allocator);
    FreeElements(mask->m_IntValues, allocator);
    FreeElements(mask->m_FloatValues, allocator);
    FreeElements(mask->m_PositionValues, allocator);
    FreeElements(mask->m_QuaternionValues, allocator);
    FreeElements(mask->m_ScaleValues, allocator);
    allocator.Deallocate(mask);
}

// Returns the entry's position in the constant, not its slot in the values; the slot is that
// entry's m_Index. The search is linear, the first of several equal IDs wins, and -1 means not
// found, which CopyByMap treats as no mapping when it appears in a map.
int32_t FindValueIndex(const ValueArrayConstant* constant, uint32_t id)
{
    if (constant == nullptr)
        return -1;
    for (uint32_t i = 0; i < constant->m_ValueArray.m_Count; ++i)
        if (constant->m_ValueArray[i].m_ID == id)
            return static_cast<int32_t>(i);
    return -1;
}

void CopyValueArray(const ValueArray& source, ValueArray& destination)
{
    CopyElements(source.m_BoolValues, destination.m_BoolValues);
    CopyElements(source.m_IntValues, destination.m_IntValues);
    CopyElements(source.m_FloatValues, destination.m_FloatValues);
    CopyElements(source.m_PositionValues, destination.m_PositionValues);
    CopyElements(source.m_QuaternionValues, destination.m_QuaternionValues);
    CopyElements(source.m_ScaleValues, destination.m_ScaleValues);
}

// Slots whose flag is false keep the destination's value, as do slots beyond the end of the mask.
void CopyValueArrayMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask)
{
    CopyElementsMasked(source.m_BoolValues, destination.m_BoolValues, mask.m_BoolValues);
    CopyElementsMasked(source.m_IntValues, destination.m_IntValues, mask.m_IntValues);
    CopyElementsMasked(source.m_FloatValues, destination.m_FloatValues, mask.m_FloatValues);
    CopyElementsMasked(source.m_PositionValues, destination.m_PositionValues, mask.m_PositionValues);
    CopyElementsMasked(source.m_QuaternionValues, destination.m_QuaternionValues, mask.m_QuaternionValues);
    CopyElementsMasked(source.m_ScaleValues, destination.m_ScaleValues, mask.m_ScaleValues);
}

// Flags are written as bytes of exactly 0 or 1, the form that InvertValueArrayMask depends on.
void FillValueArrayMask(ValueArrayMask& mask, bool value)
{
    auto fill = [value](OffsetPtrArray<bool>& part) {
        if (part.m_Count != 0)
            std::memset(part.m_Data.Get(), value ? 1 : 0, part.m_Count);
    };
    fill(mask.m_BoolValues);
    fill(mask.m_IntValues);
    fill(mask.m_FloatValues);
    fill(mask.m_PositionValues);
    fill(mask.m_QuaternionValues);
    fill(mask.m_ScaleValues);
}

void CopyValueArrayMask(ValueArrayMask& destination, const ValueArrayMask& source)
{
    // Ignoring the first argument turns the shared combine loop into a plain copy of the source
    // flags.
    ForEachMaskPart(destination, source, [](uint64_t, uint64_t b) { return b; });
}

void OrValueArrayMask(ValueArrayMask& destination, const ValueArrayMask& source)
{
    ForEachMaskPart(destination, source, [](uint64_t a, uint64_t b) { return a | b; });
}

void AndValueArrayMask(ValueArrayMask& destination, const ValueArrayMask& source)
{
    ForEachMaskPart(destination, source, [](uint64_t a, uint64_t b) { return a & b; });
}

// The constant has the lowest bit of each byte set, so the exclusive or turns a 1 byte into 0 and
// a 0 byte into 1, eight flags at once. The mask is passed as both arguments because the loop
// wants two; the second is ignored.
void InvertValueArrayMask(ValueArrayMask& mask)
{
    ForEachMaskPart(mask, mask, [](uint64_t a, uint64_t) { return a ^ 0x0101010101010101ull; });
}

// The arrays and weights must both hold count elements. Positions, scales and floats become
// weighted sums, rotations a normalised sum, and ints come from one leaf; bool values are left as
// they are. Unselected slots keep their old contents.
void BlendValueArrays(const ValueArray* defaults, ValueArray& destination, const ValueArray* const* arrays, const float* weights,
                      uint32_t count, const ValueArrayMask& mask)
{
    float totalWeight = 0.0f;
    for (uint32_t j = 0; j < count; ++j)
        totalWeight += weights[j];
    // The defaults fill whatever weight the leaves leave open. Weights of 0.5 and 0.25 add up to
    // 0.75, so the defaults come in at 0.25. A total above 1 is not scaled back: two leaves at
    // 0.75 holding position 2 give 3.
    const bool useDefaults = defaults != nullptr && totalWeight < 1.0f;
    const float defaultWeight = 1.0f - totalWeight;

    for (uint32_t i = 0; i < destination.m_PositionValues.m_Count && i < mask.m_PositionValues.m_Count; ++i)
    {
        if (!mask.m_PositionValues[i])
            continue;
        float4 sum{0.0f, 0.0f, 0.0f, 0.0f};
        for (uint32_t j = 0; j < count; ++j)
            sum = Add(sum, Scale(arrays[j]->m_PositionValues[i], weights[j]));
        if (useDefaults)
            sum = Add(sum, Scale(defaults->m_PositionValues[i], defaultWeight));
        destination.m_PositionValues[i] = sum;
    }
    for (uint32_t i = 0; i < destination.m_QuaternionValues.m_Count && i < mask.m_QuaternionValues.m_Count; ++i)
    {
        if (!mask.m_QuaternionValues[i])
            continue;
        float4 sum{0.0f, 0.0f, 0.0f, 0.0f};
        auto accumulate = [&sum](const float4& q, float weight) {
            // q and -q are the same rotation, but adding them would cancel. A quaternion pointing
            // away from the running sum is therefore negated: with a sum of (0, 0, 0, 0.5), adding
            // (0, 0, 0, -1) at weight 0.5 gives w = 1 instead of 0. For the first leaf the sum is
            // zero, so the dot product is 0 and the sign stays positive.
            const float sign = Dot(sum, q) < 0.0f ? -1.0f : 1.0f;
            sum = Add(sum, Scale(q, sign * weight));
        };
        for (uint32_t j = 0; j < count; ++j)
            accumulate(arrays[j]->m_QuaternionValues[i], weights[j]);
        if (useDefaults)
            accumulate(defaults->m_QuaternionValues[i], defaultWeight);
        // A weighted sum of unit quaternions is generally shorter than 1, so the length is
        // restored before it is stored as a rotation.
        destination.m_QuaternionValues[i] = Normalize(sum);
    }
    for (uint32_t i = 0; i < destination.m_ScaleValues.m_Count && i < mask.m_ScaleValues.m_Count; ++i)
    {
        if (!mask.m_ScaleValues[i])
            continue;
        float4 sum{0.0f, 0.0f, 0.0f, 0.0f};
        for (uint32_t j = 0; j < count; ++j)
            sum = Add(sum, Scale(arrays[j]->m_ScaleValues[i], weights[j]));
        if (useDefaults)
            sum = Add(sum, Scale(defaults->m_ScaleValues[i], defaultWeight));
        destination.m_ScaleValues[i] = sum;
    }
    {
        // Floats are the bulk of most bindings. Four values a step, each summed in leaf order as for
        // every other part, selected values only. A destination that is also one of the leaves (or the
        // defaults), or a leaf shorter than the destination, takes the value-by-value loop below.
        const uint32_t floats = std::min(destination.m_FloatValues.m_Count, mask.m_FloatValues.m_Count);
        float* to = destination.m_FloatValues.m_Data.Get();
        const uint8_t* selected = reinterpret_cast<const uint8_t*>(mask.m_FloatValues.m_Data.Get());
        // Stays null when the defaults are not needed, so the loops below test this pointer
        // instead of useDefaults.
        const float* fallback = useDefaults ? defaults->m_FloatValues.m_Data.Get() : nullptr;
        bool aliased = fallback == to;
        for (uint32_t j = 0; j < count; ++j)
            aliased = aliased || arrays[j]->m_FloatValues.m_Data.Get() == to || arrays[j]->m_FloatValues.m_Count < floats;
        // Shared by the stepped and the value-by-value loop: blendSteps advances it by reference,
        // and the last loop carries on from there. If the steps are skipped it is still 0 and the
        // last loop does the whole part.
        uint32_t done = 0;
        // Takes a function that yields a leaf's float pointer, so that the same arithmetic serves
        // both the pointers held in the local array and those looked up on demand.
        auto blendSteps = [&](auto leafFloats) {
            for (; done + lanes::kFloatStep <= floats; done += lanes::kFloatStep)
            {
                lanes::Floats sum = lanes::SplatFloats(0.0f);
                for (uint32_t j = 0; j < count; ++j)
                    sum = sum + lanes::LoadFloats(leafFloats(j) + done) * weights[j];
                if (fallback != nullptr)
                    sum = sum + lanes::LoadFloats(fallback + done) * defaultWeight;
                // The group is stored whole, so the sum is merged with the current contents to
                // keep unselected lanes unchanged.
                lanes::StoreFloats(to + done, lanes::Select(lanes::LoadSelection(selected + done), sum, lanes::LoadFloats(to + done)));
            }
        };
        // The leaves' float arrays resolved once for all the steps, up to a number that fits here.
        constexpr uint32_t kHeldLeaves = 16;
        const float* held[kHeldLeaves];
        // The local array has room for 16 leaves. With more, the pointers are resolved at each use
        // instead, giving the same values with more lookups.
        if (!aliased && count <= kHeldLeaves)
        {
            for (uint32_t j = 0; j < count; ++j)
                held[j] = arrays[j]->m_FloatValues.m_Data.Get();
            blendSteps([&held](uint32_t j) { return held[j]; });
        }
        else if (!aliased)
            blendSteps([arrays](uint32_t j) { return arrays[j]->m_FloatValues.m_Data.Get(); });
        // With 10 floats and four per step, the steps cover 0 to 7 and this loop does 8 and 9.
        for (uint32_t i = done; i < floats; ++i)
        {
            if (!selected[i])
                continue;
            float sum = 0.0f;
            for (uint32_t j = 0; j < count; ++j)
                sum += arrays[j]->m_FloatValues[i] * weights[j];
            if (fallback != nullptr)
                sum += fallback[i] * defaultWeight;
            to[i] = sum;
        }
    }
    // Without leaves there is no heaviest one, and arrays[0] below must not be read. The defaults
    // are not used for ints, so the destination's ints stay as they were.
    if (count == 0)
        return;
    // Ints are taken from a single leaf, since a weighted mean of whole numbers need not be one of
    // them. The strict comparison lets the earliest leaf win a tie: weights 0.4, 0.4 and 0.2 pick
    // leaf 0.
    uint32_t heaviest = 0;
    for (uint32_t j = 1; j < count; ++j)
        if (weights[j] > weights[heaviest])
            heaviest = j;
    for (uint32_t i = 0; i < destination.m_IntValues.m_Count && i < mask.m_IntValues.m_Count; ++i)
        if (mask.m_IntValues[i])
            destination.m_IntValues[i] = arrays[heaviest]->m_IntValues[i];
}

// Called once per layer, with output and unwritten carried from one call to the next. A slot whose
// unwritten flag is set starts from the defaults, otherwise from what earlier layers left. With
// default 1, a first override layer of 3 at weight 0.5 gives 2, and a second of 4 at 0.5 then
// gives 3. Bool values are not mixed here.
void MixLayerValues(const ValueArray& defaults, const ValueArray& layerValues, const ValueArrayMask& mask, bool additive,
                    ValueArray& output, ValueArrayMask& unwritten, float weight)
{
    for (uint32_t i = 0; i < output.m_PositionValues.m_Count && i < mask.m_PositionValues.m_Count; ++i)
    {
        // An unselected slot also keeps its unwritten flag, so a later layer that does select it
        // still starts from the default.
        if (!mask.m_PositionValues[i])
            continue;
        const float4 base = unwritten.m_PositionValues[i] ? defaults.m_PositionValues[i] : output.m_PositionValues[i];
        const float4& layer = layerValues.m_PositionValues[i];
        if (additive)
            output.m_PositionValues[i] = Add(base, Scale(layer, weight));
        else
            output.m_PositionValues[i] = weight < 1.0f ? Lerp(base, layer, weight) : layer;
        unwritten.m_PositionValues[i] = false;
    }
    for (uint32_t i = 0; i < output.m_QuaternionValues.m_Count && i < mask.m_QuaternionValues.m_Count; ++i)
    {
        if (!mask.m_QuaternionValues[i])
            continue;
        const float4 base = unwritten.m_QuaternionValues[i] ? defaults.m_QuaternionValues[i] : output.m_QuaternionValues[i];
        const float4& layer = layerValues.m_QuaternionValues[i];
        // The layer holds an offset as made by SubtractValueArray, conjugate of reference times
        // value, so it goes on the right of the base. With a base equal to the reference and
        // weight 1 the product gives the original value back.
        if (additive)
            output.m_QuaternionValues[i] = QuaternionMultiply(base, WeightRotation(layer, weight));
        else if (weight < 1.0f)
        {
            // Negating the layer when it points away from the base makes the blend take the
            // shorter way round.
            const float4 target = Dot(base, layer) < 0.0f ? Scale(layer, -1.0f) : layer;
            output.m_QuaternionValues[i] = Normalize(Lerp(base, target, weight));
        }
        else
            output.m_QuaternionValues[i] = layer;
        unwritten.m_QuaternionValues[i] = false;
    }
    for (uint32_t i = 0; i < output.m_ScaleValues.m_Count && i < mask.m_ScaleValues.m_Count; ++i)
    {
        if (!mask.m_ScaleValues[i])
            continue;
        const float4 base = unwritten.m_ScaleValues[i] ? defaults.m_ScaleValues[i] : output.m_ScaleValues[i];
        const float4& layer = layerValues.m_ScaleValues[i];
        if (additive)
            output.m_ScaleValues[i] = Add(base, Scale(layer, weight));
        else
            output.m_ScaleValues[i] = weight < 1.0f ? Lerp(base, layer, weight) : layer;
        unwritten.m_ScaleValues[i] = false;
    }
    {
        const uint32_t floats = std::min(output.m_FloatValues.m_Count, mask.m_FloatValues.m_Count);
        // From here on the elements are reached through raw pointers, so the defaults, the layer
        // values and the unwritten flags need at least as many floats as the loop covers.
        float* out = output.m_FloatValues.m_Data.Get();
        const float* fallback = defaults.m_FloatValues.m_Data.Get();
        const float* layer = layerValues.m_FloatValues.m_Data.Get();
        const uint8_t* selected = reinterpret_cast<const uint8_t*>(mask.m_FloatValues.m_Data.Get());
        uint8_t* open = reinterpret_cast<uint8_t*>(unwritten.m_FloatValues.m_Data.Get());
        // The same expression for the whole steps and the last elements, one mode each.
        const uint32_t whole = floats - floats % lanes::kFloatStep;
        // The mode is handed in as a generic function, called with lane groups in the first loop
        // and with single floats in the second, so additive, partial and full override share the
        // code that selects and stores.
        auto mix = [&](auto mixed) {
            for (uint32_t i = 0; i < whole; i += lanes::kFloatStep)
            {
                const lanes::Floats current = lanes::LoadFloats(out + i);
                // The base is picked lane by lane: the default where nothing has been written yet,
                // the current output elsewhere.
                const lanes::Floats base = lanes::Select(lanes::LoadSelection(open + i), lanes::LoadFloats(fallback + i), current);
                lanes::StoreFloats(out + i, lanes::Select(lanes::LoadSelection(selected + i), mixed(lanes::LoadFloats(layer + i), base), current));
            }
            for (uint32_t i = whole; i < floats; ++i)
            {
                const float base = open[i] ? fallback[i] : out[i];
                out[i] = selected[i] ? mixed(layer[i], base) : out[i];
            }
        };
        if (additive)
            mix([weight](auto value, auto base) { return base + value * weight; });
        else if (weight < 1.0f)
            mix([weight](auto value, auto base) { return value * weight + (1.0f - weight) * base; });
        else
            mix([](auto value, auto) { return value; });
        // Clears the unwritten flag of the selected slots and leaves the others. This has to
        // follow the mixing, which still reads the flags to choose its base; cleared earlier, the
        // first layer would build on the output's old contents instead of the defaults.
        lanes::CombineBytes(open, selected, floats, [](uint64_t a, uint64_t b) { return a & ~b; });
    }
    for (uint32_t i = 0; i < output.m_IntValues.m_Count && i < mask.m_IntValues.m_Count; ++i)
    {
        if (!mask.m_IntValues[i])
            continue;
        const int32_t base = unwritten.m_IntValues[i] ? defaults.m_IntValues[i] : output.m_IntValues[i];
        // Ints switch over instead of blending, and additive makes no difference to them. At
        // exactly 0.5 the base stays. The base is stored even when the layer loses, so a slot not
        // written before receives its default and its flag can be cleared.
        output.m_IntValues[i] = weight > 0.5f ? layerValues.m_IntValues[i] : base;
        unwritten.m_IntValues[i] = false;
    }
}

// Turns selected values into offsets from a reference, in the form the additive branches of
// MixLayerValues expect. Bools and ints are left alone.
void SubtractValueArray(const ValueArray& reference, ValueArray& values, const ValueArrayMask& mask)
{
    for (uint32_t i = 0; i < values.m_PositionValues.m_Count && i < mask.m_PositionValues.m_Count; ++i)
        if (mask.m_PositionValues[i])
            values.m_PositionValues[i] = Sub(values.m_PositionValues[i], reference.m_PositionValues[i]);
    // The conjugate of the reference stands on the left, which gives the rotation that, multiplied
    // onto the right of the reference, leads to the value.
    for (uint32_t i = 0; i < values.m_QuaternionValues.m_Count && i < mask.m_QuaternionValues.m_Count; ++i)
        if (mask.m_QuaternionValues[i])
            values.m_QuaternionValues[i] =
                Normalize(QuaternionMultiply(QuaternionConjugate(reference.m_QuaternionValues[i]), values.m_QuaternionValues[i]));
    for (uint32_t i = 0; i < values.m_ScaleValues.m_Count && i < mask.m_ScaleValues.m_Count; ++i)
        if (mask.m_ScaleValues[i])
            values.m_ScaleValues[i] = Sub(values.m_ScaleValues[i], reference.m_ScaleValues[i]);
    for (uint32_t i = 0; i < values.m_FloatValues.m_Count && i < mask.m_FloatValues.m_Count; ++i)
        if (mask.m_FloatValues[i])
            values.m_FloatValues[i] -= reference.m_FloatValues[i];
}

// Adds factor times (start - stop) to the selected values. With a value of 10, start 5, stop 3 and
// factor 0.5 the result is 11. Bools and ints are not changed.
void AddValueArrayDelta(const ValueArray& start, const ValueArray& stop, ValueArray& values, const ValueArrayMask& mask, float factor)
{
    for (uint32_t i = 0; i < values.m_PositionValues.m_Count && i < mask.m_PositionValues.m_Count; ++i)
        if (mask.m_PositionValues[i])
            values.m_PositionValues[i] = Add(values.m_PositionValues[i], Scale(Sub(start.m_PositionValues[i], stop.m_PositionValues[i]), factor));
    for (uint32_t i = 0; i < values.m_QuaternionValues.m_Count && i < mask.m_QuaternionValues.m_Count; ++i)
    {
        if (!mask.m_QuaternionValues[i])
            continue;
        // The rotational counterpart of start minus stop: multiplied onto the right of stop it
        // gives start. The factor then scales it through WeightRotation before it is applied to
        // the value.
        const float4 delta = QuaternionMultiply(QuaternionConjugate(stop.m_QuaternionValues[i]), start.m_QuaternionValues[i]);
        values.m_QuaternionValues[i] = Normalize(QuaternionMultiply(values.m_QuaternionValues[i], WeightRotation(delta, factor)));
    }
    for (uint32_t i = 0; i < values.m_ScaleValues.m_Count && i < mask.m_ScaleValues.m_Count; ++i)
        if (mask.m_ScaleValues[i])
            values.m_ScaleValues[i] = Add(values.m_ScaleValues[i], Scale(Sub(start.m_ScaleValues[i], stop.m_ScaleValues[i]), factor));
    for (uint32_t i = 0; i < values.m_FloatValues.m_Count && i < mask.m_FloatValues.m_Count; ++i)
        if (mask.m_FloatValues[i])
            values.m_FloatValues[i] += (start.m_FloatValues[i] - stop.m_FloatValues[i]) * factor;
}

// Moves values from the binding to the parameters. The map is indexed by parameter entry and holds
// binding entry positions; a null map copies nothing.
void CopyValuesByParameterMap(const ValueArrayConstant& bindingConstant, const ValueArray& bindingValues,
                              const ValueArrayConstant& parameterConstant, ValueArray& parameterValues, const int32_t* map)
{
    CopyByMap(bindingConstant, bindingValues, parameterConstant, parameterValues, map);
}

// The opposite direction, so it needs its own map, indexed by binding entry and holding parameter
// entry positions. The map for the other direction cannot be reused.
void CopyValuesByBindingMap(const ValueArrayConstant& parameterConstant, const ValueArray& parameterValues,
                            const ValueArrayConstant& bindingConstant, ValueArray& bindingValues, const int32_t* map)
{
    CopyByMap(parameterConstant, parameterValues, bindingConstant, bindingValues, map);
}

// Weakens a transform's translation and rotation by the weight. The scale is not weighted: the
// result has scale 1 whatever x.s holds.
xform XformWeight(const xform& x, float weight)
{
    xform result;
    result.t = Scale(x.t, weight);
    result.q = WeightRotation(x.q, weight);
    result.s = float4{1.0f, 1.0f, 1.0f, 1.0f};
    return result;
}

// Goes from a at weight 0 to b at weight 1. The weight is not clamped, so a value outside that
// range extrapolates.
xform XformBlend(const xform& a, const xform& b, float weight)
{
    xform result;
    result.t = Lerp(a.t, b.t, weight);
    // Same sign correction as in the layer mix: without it two nearly equal rotations stored with
    // opposite signs would blend through a sum close to zero.
    const float4 target = Dot(a.q, b.q) < 0.0f ? Scale(b.q, -1.0f) : b.q;
    result.q = Normalize(Lerp(a.q, target, weight));
    result.s = Lerp(a.s, b.s, weight);
    return result;
}
}
