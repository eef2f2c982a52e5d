/*
 * Merges the generic bindings of a controller's clips into one ordered list of values and records,
 * per clip, which curve feeds each value. Control runs in a fixed order: MergeClipBindings
 * classifies bindings as animated or constant over the whole clip list,
 * BuildControllerAnimationSet then numbers them by value type, and only after that can
 * FillCurveMaps translate a clip's curve positions into those numbers. The shared BindingMap
 * carries status and index between these steps. Value constants, layer masks and parameter links
 * are derived from the numbered lists, and the result must be released with the allocator that
 * built it.
 */
#include "Runtime/Animation/binding/ControllerAnimationSet.h"

#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animation/clip/ClipMuscleConstant.h"
#include "Runtime/Animation/sorvik/ControllerConstant.h"
#include "Runtime/Animation/sorvik/PortTable.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace sorvik
{
namespace
{
    constexpr uint16_t kTransformClassID = 4;
    constexpr uint16_t kAnimatorClassID = 95;
    constexpr uint8_t kParameterCustomType = 8;
    constexpr uint32_t kNoValueType = 10;

    enum BindingStatus : uint8_t
    {
        // State of a freshly inserted map entry. MergeClipBindings moves it on to kConstant or
        // kAnimated before it returns, so the ordering passes in BuildControllerAnimationSet need
        // not look for it.
        kNotSeenConstant = 0,
        kConstant = 2,
        kAnimated = 3
    };

    // Decides both the order of the values and which bindings of different clips count as the same
    // one. Two transform bindings are equal when attribute and path match, whatever their other
    // fields hold. Other bindings must agree in class, curve kind, custom type, path, script and
    // attribute.
    struct BindingOrder
    {
        bool operator()(const GenericBinding& a, const GenericBinding& b) const
        {
            if (a.classID == kTransformClassID && b.classID == kTransformClassID)
            {
                // Attribute comes before path, so positions, rotations and scales form separate
                // runs in the map.
                if (a.attribute != b.attribute)
                    return a.attribute < b.attribute;
                return a.path < b.path;
            }
            // Transform bindings first.
            const int32_t classA = a.classID == kTransformClassID ? -1 : static_cast<int32_t>(a.classID);
            // The cast to a signed type lets -1 sort below every real class ID.
            const int32_t classB = b.classID == kTransformClassID ? -1 : static_cast<int32_t>(b.classID);
            if (classA != classB)
                return classA < classB;
            if (a.isPPtrCurve != b.isPPtrCurve)
                return a.isPPtrCurve < b.isPPtrCurve;
            if (a.customType != b.customType)
                return a.customType < b.customType;
            if (a.path != b.path)
                return a.path < b.path;
            if (a.script.GetInstanceID() != b.script.GetInstanceID())
                return a.script.GetInstanceID() < b.script.GetInstanceID();
            return a.attribute < b.attribute;
        }
    };

    // What the merge learns about one binding. The index is a position among values of the same
    // type, not in the whole list, and stays -1 for bindings that take no value. The four floats
    // are enough for the widest value, a quaternion, and matter only while the status is
    // kConstant.
    struct BindingInfo
    {
        uint32_t valueType = kNoValueType;
        int32_t index = -1;
        uint32_t curveCount = 1;
        uint8_t status = kNotSeenConstant;
        float constants[4] = {};
    };

    using BindingMap = std::map<GenericBinding, BindingInfo, BindingOrder>;

    // Number of consecutive float curves a binding occupies in its clip. Curve positions are
    // running sums of this: a position, a rotation and a float start at curves 0, 3 and 7. Both
    // walks over a clip's bindings must use it, or the positions they compute would differ.
    uint32_t CurveCountOf(const GenericBinding& binding)
    {
        if (binding.classID != kTransformClassID)
            return 1;
        return binding.attribute == 2 ? 4 : (binding.attribute == 1 || binding.attribute == 3) ? 3 : 1;
    }

    // The value type of a binding: transform attributes 1-3 are positions, rotations and scales; other
    // transform attributes and parameter-driving curves of custom type 8 take no value.
    uint32_t ValueTypeOf(const GenericBinding& binding)
    {
        if (binding.classID == kTransformClassID)
        {
            switch (binding.attribute)
            {
                case 1: return kPositionType;
                case 2: return kQuaternionType;
                case 3: return kScaleType;
                default: return kNoValueType;
            }
        }
        if (binding.isPPtrCurve != 0)
            return kIntType;
        if (binding.classID == kAnimatorClassID && binding.customType == kParameterCustomType)
            return kNoValueType;
        return kFloatType;
    }

    // Returns -1 for kNoValueType, which FillCurveMaps takes as a sign to step over the curves
    // without mapping them.
    int CurveMapOf(uint32_t valueType)
    {
        switch (valueType)
        {
            case kPositionType: return AnimationSet::kPositionMap;
            case kQuaternionType: return AnimationSet::kQuaternionMap;
            case kScaleType: return AnimationSet::kScaleMap;
            case kFloatType: return AnimationSet::kFloatMap;
            case kIntType: return AnimationSet::kIntMap;
            default: return -1;
        }
    }

    // Borrowed pointers for one clip slot. A null data pointer marks a slot without usable clip
    // data, which the later loops skip.
    struct ClipSource
    {
        AnimationClip* clip = nullptr;
        const ClipMuscleConstant* constant = nullptr;
        const Clip* data = nullptr;
    };

    // Returns null both for an empty vector and for a failed allocation, so callers take the
    // element count from the returned pointer rather than from the vector.
    template<class T>
    T* CopyToAllocator(const std::vector<T>& values, memory::Allocator& allocator, size_t alignment)
    {
        if (values.empty())
            return nullptr;
        T* copy = static_cast<T*>(allocator.Allocate(sizeof(T) * values.size(), alignment));
        if (copy != nullptr)
            std::memcpy(static_cast<void*>(copy), values.data(), sizeof(T) * values.size());
        return copy;
    }

    // Merges one clip's bindings into the map: a binding whose curves lie past the clip's data contributes
    // nothing (and neither do the ones after it, which start later still).
    void MergeClipBindings(const ClipSource& source, BindingMap& bindings)
    {
        const Clip& clip = *source.data;
        // Curves are numbered streamed first, then dense, then constant, so this sum is where the
        // constant ones begin. With 4 streamed, 3 dense and 7 constant curves, a binding at s = 7
        // reads its value from the start of the constant data.
        const uint64_t sampled = uint64_t(clip.m_StreamedClip.curveCount) + clip.m_DenseClip.m_CurveCount;
        const uint64_t total = GetClipCurveCount(clip);
        uint64_t s = 0;
        for (const GenericBinding& binding : source.clip->m_GenericBindings)
        {
            const uint32_t curveCount = CurveCountOf(binding);
            if (s + curveCount > total)
                break;
            BindingInfo& info = bindings[binding];
            info.curveCount = curveCount;
            // Only transform bindings can be constant. Any other binding counts as animated even
            // if its curve lies in the clip's constant data.
            if (s < sampled || binding.classID != kTransformClassID)
                info.status = kAnimated;
            else if (info.status != kAnimated)
            {
                const float* values = clip.m_ConstantClip.data.begin() + (s - sampled);
                // The first constant value is remembered and later clips are compared with it bit
                // for bit. If two clips both hold (0, 1, 0) the binding stays constant; if the
                // second holds (0, 2, 0) it becomes animated. Since bits are compared, 0.0 and
                // -0.0 also count as different. A clip without the binding does not affect its
                // status.
                if (info.status == kNotSeenConstant)
                {
                    std::memcpy(info.constants, values, sizeof(float) * curveCount);
                    info.status = kConstant;
                }
                else if (std::memcmp(info.constants, values, sizeof(float) * curveCount) != 0)
                    info.status = kAnimated;
            }
            s += curveCount;
        }
    }

    // The clip's five curve maps and its curve count to evaluate. A curve index beyond what the int16
    // maps hold leaves -1 for that value, with a report.
    void FillCurveMaps(const ClipSource& source, const BindingMap& bindings, const uint32_t valueCounts[AnimationSet::kCurveMapCount],
                       AnimationSet::Clip& entry, memory::Allocator& allocator)
    {
        for (int map = 0; map < AnimationSet::kCurveMapCount; ++map)
        {
            if (valueCounts[map] == 0)
                continue;
            entry.m_CurveMaps[map] = static_cast<int16_t*>(allocator.Allocate(sizeof(int16_t) * valueCounts[map], 2));
            // -1 means that this clip has no curve for the value, so the map has to be filled
            // before the walk below sets the entries that exist.
            if (entry.m_CurveMaps[map] != nullptr)
                std::fill(entry.m_CurveMaps[map], entry.m_CurveMaps[map] + valueCounts[map], int16_t(-1));
        }
        const uint64_t total = GetClipCurveCount(*source.data);
        uint64_t s = 0;
        uint64_t lastAnimated = 0;
        bool overflowed = false;
        for (const GenericBinding& binding : source.clip->m_GenericBindings)
        {
            const uint32_t curveCount = CurveCountOf(binding);
            // The same cut-off as in MergeClipBindings, so both walks stop at the same binding.
            if (s + curveCount > total)
                break;
            const auto found = bindings.find(binding);
            if (found != bindings.end())
            {
                const BindingInfo& info = found->second;
                const int map = CurveMapOf(info.valueType);
                if (map >= 0 && info.index >= 0 && entry.m_CurveMaps[map] != nullptr)
                {
                    if (s <= INT16_MAX)
                        entry.m_CurveMaps[map][info.index] = static_cast<int16_t>(s);
                    else
                        overflowed = true;
                }
                s += curveCount;
                // The count reaches to the end of the last animated binding and so includes
                // constant ones lying before it. With an animated position, a constant rotation
                // and an animated float it is 3 + 4 + 1 = 8; without the float it would be 3.
                if (info.status == kAnimated)
                    lastAnimated = s;
            }
            else
                s += curveCount;
        }
        uint64_t curveCountToEvaluate = lastAnimated;
        // Curves named by the muscle clip's index array must be evaluated too, even when they lie
        // past the last animated binding. An index of -1 becomes 0 and changes nothing. Widening
        // before the addition keeps the largest int32 index from overflowing.
        for (int32_t index : source.constant->m_IndexArray)
            curveCountToEvaluate = std::max<uint64_t>(curveCountToEvaluate, static_cast<uint64_t>(int64_t(index) + 1));
        entry.m_TotalUsedCurves = static_cast<int32_t>(std::min<uint64_t>(curveCountToEvaluate, INT32_MAX));
        // Reported after the loop, so a clip gives one warning however many of its curves are out
        // of range.
        if (overflowed)
        {
            const std::string message = FormatToString(
                "The animation clip '%s' has more curves than an animator controller can map; the curves past index %d are not played.",
                source.clip->GetName(), INT16_MAX);
            LogDiagnostic(message.c_str(), 0, "", __LINE__, kLogModeWarning, source.clip->GetInstanceID(), 0);
        }
    }
}

// Returns null when the constant is null or when the animation set or the result object cannot be
// allocated. A failed copy of a binding list is milder: the result is still returned, with that
// list null and its count zero.
ControllerAnimationSet* BuildControllerAnimationSet(const ControllerConstant* constant, const std::vector<PPtr<AnimationClip>>& clips,
                                                    memory::Allocator& allocator)
{
    if (constant == nullptr)
        return nullptr;
    AnimationSet* set = CreateAnimationSet(*constant, static_cast<uint32_t>(clips.size()), allocator);
    if (set == nullptr)
        return nullptr;
    set->m_PPtrStride = 4;

    // Shares its index with clips and m_ClipArray. Unusable clips keep their slot, so clip indices
    // do not shift.
    std::vector<ClipSource> sources(set->m_ClipCount);
    for (uint32_t i = 0; i < set->m_ClipCount; ++i)
    {
        AnimationSet::Clip& entry = set->m_ClipArray[i];
        entry.m_ClipIndex = static_cast<int32_t>(i);
        AnimationClip* clip = clips[i];
        const ClipMuscleConstant* muscle = clip != nullptr ? clip->GetMuscleClipConstant() : nullptr;
        entry.m_Clip = const_cast<ClipMuscleConstant*>(muscle);
        if (muscle == nullptr || muscle->m_Clip.IsNull())
            continue;
        sources[i] = ClipSource{clip, muscle, muscle->m_Clip.Get()};
        // Points into the clip's own storage rather than at a copy, as m_Clip does, so the clip
        // must outlive the set and its mapping must not be reallocated meanwhile.
        entry.m_PPtrCurveMapping = clip->m_PPtrCurveMapping.empty() ? nullptr : clip->m_PPtrCurveMapping.data();
        entry.m_PPtrCurveMappingCount = static_cast<uint32_t>(clip->m_PPtrCurveMapping.size());
    }

    // Every clip has to be merged before any index is given out, because a later clip can still
    // turn a constant binding into an animated one.
    BindingMap bindings;
    for (const ClipSource& source : sources)
        if (source.data != nullptr)
            MergeClipBindings(source, bindings);

    // Iterators rather than copies, so the type and index written through them below are what
    // FillCurveMaps later finds in the map.
    std::vector<BindingMap::iterator> ordered;
    // Animated bindings go first, then constant ones, each group in map order. This makes the
    // animated transforms a prefix of the transform list. With position P animated, position Q
    // constant and rotation R animated, the order is P, R, Q.
    for (uint8_t status : {kAnimated, kConstant})
        for (auto it = bindings.begin(); it != bindings.end(); ++it)
            if (it->second.status == status)
                ordered.push_back(it);

    uint32_t counters[kLastType + 1] = {};
    std::vector<GenericBinding> floatBindings;
    std::vector<GenericBinding> referenceBindings;
    std::vector<TransformBinding> transformBindings;
    std::vector<float> constantValues;
    uint64_t animatedTransforms = 0;
    for (BindingMap::iterator it : ordered)
    {
        const GenericBinding& binding = it->first;
        BindingInfo& info = it->second;
        info.valueType = ValueTypeOf(binding);
        if (info.valueType == kNoValueType)
            continue;
        // Each type counts on its own: in the order P, R, Q above, P is position 0, R is rotation
        // 0 and Q is position 1.
        info.index = static_cast<int32_t>(counters[info.valueType]++);
        if (binding.classID == kTransformClassID)
        {
            transformBindings.push_back(TransformBinding{binding.path, binding.attribute});
            // As animated bindings come first, the list size at the last of them is the length of
            // the animated prefix, 2 in the example.
            if (info.status == kAnimated)
                animatedTransforms = transformBindings.size();
            else
                constantValues.insert(constantValues.end(), info.constants, info.constants + info.curveCount);
        }
        else if (info.valueType == kIntType)
            referenceBindings.push_back(binding);
        else
            floatBindings.push_back(binding);
    }

    // Must follow the order of the map constants that CurveMapOf returns, because FillCurveMaps
    // uses one index for both the counts and the maps.
    const uint32_t valueCounts[AnimationSet::kCurveMapCount] = {counters[kPositionType], counters[kQuaternionType], counters[kScaleType],
                                                                counters[kFloatType], counters[kIntType]};
    for (uint32_t i = 0; i < set->m_ClipCount; ++i)
        if (sources[i].data != nullptr)
            FillCurveMaps(sources[i], bindings, valueCounts, set->m_ClipArray[i], allocator);

    // The value constant: floats, integers, then the transform values in transform-list order.
    const uint32_t valueCount = static_cast<uint32_t>(floatBindings.size() + referenceBindings.size() + transformBindings.size());
    set->m_AnimatedValues = CreateValueArrayConstant(kFloatType, valueCount, allocator);
    // The count is checked as well, so nothing is written unless there is room for the full list.
    if (set->m_AnimatedValues != nullptr && set->m_AnimatedValues->m_ValueArray.m_Count == valueCount)
    {
        ValueConstant* values = set->m_AnimatedValues->m_ValueArray.begin();
        uint32_t v = 0;
        for (uint32_t i = 0; i < floatBindings.size(); ++i, ++v)
            values[v] = ValueConstant{floatBindings[i].attribute, 0, kFloatType, i};
        for (uint32_t i = 0; i < referenceBindings.size(); ++i, ++v)
            values[v] = ValueConstant{referenceBindings[i].attribute, 0, kIntType, i};
        // Counting again per type over the same list gives the indices already stored in the
        // binding map, so curve maps and value constants agree.
        uint32_t transformCounters[kLastType + 1] = {};
        for (const TransformBinding& transform : transformBindings)
        {
            const uint32_t type = transform.m_Attribute == 3 ? kScaleType : transform.m_Attribute == 2 ? kQuaternionType : kPositionType;
            // Transform values are identified by path, not by attribute as the floats are, which
            // is what lets the layer masks below match them against skeleton paths.
            values[v++] = ValueConstant{transform.m_Path, 0, type, transformCounters[type]++};
        }
    }

    // Layer masks.
    if (set->m_LayerMasks != nullptr && set->m_AnimatedValues != nullptr)
    {
        for (uint32_t l = 0; l < set->m_LayerCount; ++l)
        {
            ValueArrayMask* mask = CreateValueArrayMask(set->m_AnimatedValues, allocator);
            set->m_LayerMasks[l] = mask;
            if (mask == nullptr)
                continue;
            const SkeletonMask* skeletonMask = constant->m_LayerArray[l]->m_SkeletonMask.Get();
            // A missing or empty skeleton mask lets every value through.
            const bool maskAll = skeletonMask == nullptr || skeletonMask->m_Data.m_Count == 0;
            for (const ValueConstant& value : set->m_AnimatedValues->m_ValueArray)
            {
                // Float values pass in every layer, as a skeleton mask only names transform paths.
                // A transform value passes only if an element with its path has a weight above
                // zero; a listed path with weight 0 stays masked out.
                bool flag = maskAll || value.m_Type == kFloatType;
                if (!flag)
                    for (const SkeletonMaskElement& element : skeletonMask->m_Data)
                        if (element.m_Weight > 0.0f && element.m_PathHash == value.m_ID)
                            flag = true;
                OffsetPtrArray<bool>* part = nullptr;
                switch (value.m_Type)
                {
                    case kFloatType: part = &mask->m_FloatValues; break;
                    case kIntType: part = &mask->m_IntValues; break;
                    case kPositionType: part = &mask->m_PositionValues; break;
                    case kQuaternionType: part = &mask->m_QuaternionValues; break;
                    case kScaleType: part = &mask->m_ScaleValues; break;
                    default: break;
                }
                // The mask is addressed by the index within the value's type, and the bound check
                // skips parts that have no such entry.
                if (part != nullptr && value.m_Index < part->m_Count)
                    (*part)[value.m_Index] = flag;
            }
        }
    }

    // Parameters driven by curves on the Animator.
    if (set->m_ValueToCurveMap != nullptr)
        for (uint32_t i = 0; i < floatBindings.size(); ++i)
            if (floatBindings[i].classID == kAnimatorClassID)
            {
                // Looks the curve's attribute up among the controller's parameters. A negative
                // result means that no parameter has this ID, and the curve then drives none. The
                // stored i is also the index among the float values.
                const int32_t parameter = FindValueIndex(constant->m_Values.Get(), floatBindings[i].attribute);
                if (parameter >= 0 && static_cast<uint32_t>(parameter) < set->m_ControllerValueCount)
                    set->m_ValueToCurveMap[parameter] = static_cast<int32_t>(i);
            }

    const int32_t gravity = FindValueIndex(set->m_AnimatedValues, GetNodePortID(kGravityWeightPort));
    // The lookup covers values of all types, so the type is checked before the result is used as a
    // float. What is stored is the index among floats, not the position in the whole array.
    if (gravity >= 0 && set->m_AnimatedValues->m_ValueArray[gravity].m_Type == kFloatType)
        set->m_GravityWeightIndex = static_cast<int32_t>(set->m_AnimatedValues->m_ValueArray[gravity].m_Index);

    ControllerAnimationSet* result = allocator.Construct<ControllerAnimationSet>(8);
    if (result == nullptr)
    {
        // Nothing owns the animation set yet at this point, so it has to be destroyed here or it
        // would leak.
        DestroyAnimationSet(set, allocator);
        return nullptr;
    }
    result->m_FloatBindings = CopyToAllocator(floatBindings, allocator, 8);
    result->m_FloatBindingCount = result->m_FloatBindings != nullptr ? floatBindings.size() : 0;
    result->m_ReferenceBindings = CopyToAllocator(referenceBindings, allocator, 8);
    result->m_ReferenceBindingCount = result->m_ReferenceBindings != nullptr ? referenceBindings.size() : 0;
    result->m_TransformBindings = CopyToAllocator(transformBindings, allocator, 4);
    result->m_TransformBindingCount = result->m_TransformBindings != nullptr ? transformBindings.size() : 0;
    // Drops to zero along with the list when copying the transform bindings failed, so the prefix
    // never exceeds the list.
    result->m_AnimatedTransformCount = std::min<uint64_t>(animatedTransforms, result->m_TransformBindingCount);
    result->m_ConstantValues = CopyToAllocator(constantValues, allocator, 4);
    result->m_ConstantValueCount = result->m_ConstantValues != nullptr ? constantValues.size() : 0;
    result->m_AnimationSet = set;
    return result;
}

// Accepts null. The arrays and the animation set are released before the object that holds their
// pointers, and arrays that were empty or failed to allocate are skipped.
void DestroyControllerAnimationSet(ControllerAnimationSet* set, memory::Allocator& allocator)
{
    if (set == nullptr)
        return;
    for (void* array : {static_cast<void*>(set->m_FloatBindings), static_cast<void*>(set->m_ReferenceBindings),
                        static_cast<void*>(set->m_TransformBindings), static_cast<void*>(set->m_ConstantValues)})
        if (array != nullptr)
            allocator.Deallocate(array);
    DestroyAnimationSet(set->m_AnimationSet, allocator);
    allocator.Deallocate(set);
}
}
