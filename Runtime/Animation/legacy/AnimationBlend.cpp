// The blend of a legacy Animation component: curve targets kept in step with the states, per-property
// weights from the states' weights and layers, the weighted sums written into the bound properties, the
// additive states on top, then the transform notifications.

#include "Runtime/Animation/legacy/Animation.h"

#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Transform.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Weights must be strictly above this to count. It is applied to a state's own weight, to the
// total before the division, and to the final weight of a property.
constexpr float kBlendWeightEpsilon = 0.0001f;

bool TakesPartNormally(const AnimationState& state, size_t index)
{
    // Blend mode 0 is the normal, weighted mode; mode 1 is left to ApplyAdditiveStates. The index
    // is checked against the curve count before the table is read, because a state's table may be
    // shorter than the target list or not allocated.
    return state.GetClip() != nullptr && state.GetEnabled() && state.GetWeight() > kBlendWeightEpsilon &&
           state.GetBlendMode() == 0 && index < state.GetCurveCount() &&
           const_cast<AnimationState&>(state).GetCurves()[index] != nullptr;
}

// Scratch arrays of the weight computation: on the stack for the usual handful of states, on the heap
// beyond.
template<class T>
class BlendScratch
{
public:
    explicit BlendScratch(size_t count)
    {
        // Up to 64 entries stay inline. Inline entries start uninitialised while heap entries
        // start at zero, so users must write an entry before reading it.
        if (count > kInline)
        {
            m_Heap.resize(count);
            m_Data = m_Heap.data();
        }
    }
    T& operator[](size_t i) { return m_Data[i]; }

private:
    static constexpr size_t kInline = 64;
    T m_Inline[kInline];
    std::vector<T> m_Heap;
    // Points into the object itself by default, so an instance must not be copied: the copy would
    // still refer to the original's array.
    T* m_Data = m_Inline;
};

// The per-property weights of n states (see the layer rule below); include says which take part.
template<class Included>
void ComputeBlendWeights(AnimationState* const* states, size_t count, Included included, float* weights)
{
    // Expects the states in descending layer order, as SortStates leaves them, since groups are
    // numbered in the order met and earlier groups are served first. The weights written either
    // sum to 1 or are all 0.
    BlendScratch<float> sums(count);
    BlendScratch<int> groups(count);
    int group = -1;
    for (size_t k = 0; k < count; ++k)
    {
        // Group -1 marks a state that takes no part; it adds nothing to the sums and gets weight
        // 0.
        groups[k] = -1;
        if (!included(k))
            continue;
        if (group < 0)
            group = 0;
        else if (k > 0 && states[k]->GetLayer() != states[k - 1]->GetLayer())
            ++group;
        groups[k] = group;
    }
    const size_t groupCount = static_cast<size_t>(group + 1);
    for (size_t g = 0; g < groupCount; ++g)
        sums[g] = 0.0f;
    for (size_t k = 0; k < count; ++k)
        if (groups[k] >= 0)
            sums[static_cast<size_t>(groups[k])] += states[k]->GetWeight();
    // A higher layer takes as much of the whole as its weights sum to; lower layers share what is left.
    BlendScratch<float> scales(count);
    float remaining = 1.0f;
    for (size_t g = 0; g < groupCount; ++g)
    {
        // Example with two groups whose weights sum to 0.25 and 1: the first has scale 1 and
        // leaves 0.75, the second has scale 0.75 and leaves 0. A group summing to more than 1 is
        // scaled down instead: two states of 0.6 sum to 1.2 and get 0.5 each, with nothing left
        // for later groups.
        scales[g] = remaining / std::max(sums[g], 1.0f);
        remaining = std::max(remaining - remaining * sums[g], 0.0f);
    }
    float total = 0.0f;
    for (size_t k = 0; k < count; ++k)
    {
        weights[k] = groups[k] >= 0 ? states[k]->GetWeight() * scales[static_cast<size_t>(groups[k])] : 0.0f;
        total += weights[k];
    }
    // Dividing by the total makes the weights sum to 1 even when the states do not fill the whole.
    // A single state of weight 0.25 thus gets weight 1 and sets the property outright; it is not
    // mixed with the value already there. A total near zero gives zeros, avoiding the division.
    for (size_t k = 0; k < count; ++k)
        weights[k] = total > kBlendWeightEpsilon ? weights[k] / total : 0.0f;
}

Quaternionf NormalizedOrIdentity(const Quaternionf& q)
{
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // A sum of rotations can cancel out or be empty; dividing by such a length would produce
    // invalid numbers, so the identity is returned.
    if (length < 0.00001f)
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    return Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
}

Quaternionf MultiplyQuaternions(const Quaternionf& a, const Quaternionf& b)
{
    // The product a * b, which as a rotation applies b first and then a. The order matters to
    // ApplyAdditiveStates, which puts its offset on the right.
    return Quaternionf(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                       a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

// Fields written in place tell their object once per run of consecutive targets on it.
void NotifyPending(Object*& pending, Object* next)
{
    // For targets on objects A, A, B, the first A is only remembered, the second changes nothing,
    // and B triggers the call on A. The last object stays pending until the caller passes null, so
    // each blend loop must end with that call.
    if (pending == next)
        return;
    if (pending != nullptr)
        pending->PostLoad(0);
    pending = next;
}
}  // namespace

void Animation::ValidateCurveTargets()
{
    // Every bound object once (the targets of one transform share it).
    for (const auto& [instanceID, object] : m_BoundObjects)
    {
        // Only the ID is looked up and the stored pointer is merely compared, never followed,
        // since the object may already be destroyed. A different object under the same ID also
        // counts as a mismatch.
        if (FindObjectInRegistry(instanceID) != object)
        {
            // One lost object drops all targets, because they hold raw pointers into the objects
            // they write. Blend looks at the rebind bit right after this and binds again.
            m_CurveTargets.clear();
            m_BoundObjects.clear();
            m_DirtyFlags |= kRebindDirty;
            // The loop's own list has just been emptied, so the walk must not go on.
            return;
        }
    }
}

void Animation::RebuildCurveTargets()
{
    // Works in two passes. The first gathers the keys of the curves of all states' clips into one
    // map, so that clips animating the same property share an index; the second gives each state a
    // table, by that index, of the curves it drives. A target, its mask bits and the states' table
    // slots all rely on this common index.
    CurveKeyMap map;
    InitCurveKeyMap(map);
    GameObject* gameObject = GetGameObjectPtr();
    Transform* root = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (root != nullptr)
    {
        auto insert = [&map](const std::string& path, int classID, const char* attribute, int script, uint32_t& hash) {
            CurveKey key(path.c_str(), classID, attribute, script, hash);
            // Hash 0 means not yet computed. The result is written back into the clip's curve
            // record, so later rebuilds and the lookups of the second pass reuse it.
            if (key.hash == 0)
            {
                key.CalculateHash();
                hash = key.hash;
            }
            InsertCurveKey(map, key);
        };
        for (AnimationState* state : m_States)
        {
            AnimationClip* clip = state->GetClip();
            if (clip == nullptr)
                continue;
            for (QuaternionCurve& record : clip->m_RotationCurves)
                insert(record.path, Transform::kClassID, "m_LocalRotation", 0, record.hash);
            for (Vector3Curve& record : clip->m_PositionCurves)
                insert(record.path, Transform::kClassID, "m_LocalPosition", 0, record.hash);
            for (Vector3Curve& record : clip->m_ScaleCurves)
                insert(record.path, Transform::kClassID, "m_LocalScale", 0, record.hash);
            for (FloatCurve& record : clip->m_FloatCurves)
                insert(record.path, record.classID, record.attribute.c_str(), record.script.GetInstanceID(),
                       record.hash);
        }
        BindCurveKeys(GetLegacyTypeTreeCache(), map, *root, m_CurveTargets, m_AffectedTransforms, m_ChannelMask);
        m_BoundObjects.clear();
        for (const CurveTarget& target : m_CurveTargets)
        {
            // A target without an instance ID has no object to check, so it is left out of the
            // list that ValidateCurveTargets walks.
            if (target.targetInstanceID == 0)
                continue;
            const std::pair<int32_t, Object*> entry(target.targetInstanceID, target.targetObject);
            if (std::find(m_BoundObjects.begin(), m_BoundObjects.end(), entry) == m_BoundObjects.end())
                m_BoundObjects.push_back(entry);
        }

        const size_t keyCount = map.size();
        for (AnimationState* state : m_States)
        {
            // The old table was indexed by the previous map, so it is given up before one with a
            // slot per key of the new map is made.
            state->ReleaseCurves();
            state->AllocateCurves(keyCount);
            AnimationClip* clip = state->GetClip();
            if (clip == nullptr)
                continue;
            // A curve drives an index only when its value type is the one the index's target is written
            // with: a float curve that names a transform channel must never be read as a vector curve.
            auto assign = [&](const std::string& path, int classID, const char* attribute, int script, uint32_t hash,
                              void* curve, int keys, uint32_t expectedKind) {
                // A curve with fewer than two keys is never assigned, so the state has no say over
                // that property. ApplyAdditiveStates also leans on this when it reads key 0
                // without checking.
                if (keys < 2)
                    return;
                auto found = map.find(CurveKey(path.c_str(), classID, attribute, script, hash));
                if (found == map.end())
                    return;
                const size_t index = static_cast<size_t>(found->second);
                const CurveTarget& target = m_CurveTargets[index];
                const uint32_t kind = target.GetKind();
                const bool transformKind = kind == kCurveLocalPosition || kind == kCurveLocalRotation ||
                                           kind == kCurveLocalScale;
                // Float curves pass kCurveUnbound, which here means any kind except the three
                // transform channels. Vector and rotation curves need exactly their own kind, or
                // an unbound target, which is never written. The unchecked casts in
                // WriteBlendedTarget depend on this test.
                if (expectedKind != kCurveUnbound ? (kind != expectedKind && kind != kCurveUnbound) : transformKind)
                    return;
                // A state can be limited to some transforms; the slots of the others are not
                // assigned, so it neither contributes there nor takes weight from other states.
                if (transformKind && !state->ShouldMixTransform(*static_cast<Transform*>(target.targetObject)))
                    return;
                state->GetCurves()[index] = curve;
            };
            for (QuaternionCurve& record : clip->m_RotationCurves)
                assign(record.path, Transform::kClassID, "m_LocalRotation", 0, record.hash, &record.curve,
                       record.curve.GetKeyCount(), kCurveLocalRotation);
            for (Vector3Curve& record : clip->m_PositionCurves)
                assign(record.path, Transform::kClassID, "m_LocalPosition", 0, record.hash, &record.curve,
                       record.curve.GetKeyCount(), kCurveLocalPosition);
            for (Vector3Curve& record : clip->m_ScaleCurves)
                assign(record.path, Transform::kClassID, "m_LocalScale", 0, record.hash, &record.curve,
                       record.curve.GetKeyCount(), kCurveLocalScale);
            for (FloatCurve& record : clip->m_FloatCurves)
                assign(record.path, record.classID, record.attribute.c_str(), record.script.GetInstanceID(),
                       record.hash, &record.curve, record.curve.GetKeyCount(), kCurveUnbound);
        }
    }
    // The curve tables have changed even if the same states are active, so the count is reset to
    // make UpdateActiveStates compute the masks again.
    m_ActiveStateCount = 0;
    m_DirtyFlags &= ~kRebindDirty;
}

void Animation::SortStates()
{
    // Higher layers come first, as ComputeBlendWeights needs. Within a layer the names descend,
    // which gives states with different names a fixed order.
    std::sort(m_States.begin(), m_States.end(), [](const AnimationState* a, const AnimationState* b) {
        if (a->GetLayer() != b->GetLayer())
            return a->GetLayer() > b->GetLayer();
        return a->GetName() > b->GetName();
    });
    m_DirtyFlags &= ~kResortDirty;
    // Mask bits refer to positions in the active list, which follow this order, so they have to be
    // made again.
    m_ActiveStateCount = 0;
}

bool Animation::UpdateActiveStates()
{
    int count = 0;
    bool changed = false;
    for (AnimationState* state : m_States)
    {
        if (state->GetClip() == nullptr || !state->GetEnabled() || state->GetWeight() <= kBlendWeightEpsilon ||
            state->GetBlendMode() != 0)
            continue;
        // A mask has 32 bits, so a 33rd qualifying state cannot be represented. Returning false
        // sends Blend to BlendAllStates, which needs no masks.
        if (count == kMaxActiveStates)
            return false;
        if (m_ActiveStates[count] != state)
            changed = true;
        m_ActiveStates[count++] = state;
    }
    // Masks depend on which states are active, their order and their curves, but not on times or
    // exact weights. An unchanged list can therefore keep them, which saves the walk over all
    // targets in most frames of a steady animation.
    if (!changed && count == m_ActiveStateCount)
        return true;
    m_ActiveStateCount = count;
    for (size_t i = 0; i < m_CurveTargets.size(); ++i)
    {
        uint32_t mask = 0;
        for (int k = 0; k < count; ++k)
        {
            AnimationState* state = m_ActiveStates[k];
            // Bit k stands for m_ActiveStates[k]. If only states 0 and 2 have a curve for this
            // target, its mask is 1 + 4 = 5.
            if (i < state->GetCurveCount() && state->GetCurves()[i] != nullptr)
                mask |= 1u << k;
        }
        m_CurveTargets[i].stateMask = mask;
    }
    return true;
}

void Animation::WriteBlendedTarget(CurveTarget& target, size_t index, AnimationState* const* states,
                                   const float* weights, size_t count, bool requireWeight, Object*& pending)
{
    auto contributes = [&](size_t k) {
        // With requireWeight unset, the caller has already narrowed the list to the states that
        // drive this target. With it set, the list may hold states that take no part, which are
        // told apart by their zero weight, and a target without contributors keeps its value.
        if (index >= states[k]->GetCurveCount() || states[k]->GetCurves()[index] == nullptr)
            return false;
        return !requireWeight || weights[k] > kBlendWeightEpsilon;
    };
    bool any = false;
    switch (target.GetKind())
    {
    case kCurveUnbound:
        return;
    case kCurveLocalPosition:
    case kCurveLocalScale:
    {
        Vector3f sum(0.0f, 0.0f, 0.0f);
        for (size_t k = 0; k < count; ++k)
        {
            if (!contributes(k))
                continue;
            // The table stores untyped pointers; the cast is valid because RebuildCurveTargets
            // assigned the slot only after comparing the curve's type with the target's kind.
            auto* curve = static_cast<AnimationCurveVector3*>(states[k]->GetCurves()[index]);
            const Vector3f value = curve->Evaluate(states[k]->GetWrappedTime());
            sum = sum + value * weights[k];
            any = true;
        }
        if (requireWeight && !any)
            return;
        *static_cast<Vector3f*>(target.targetPointer) = sum;
        // The value was written straight into the transform, so what the transform derives from
        // its scale has to be refreshed here.
        if (target.GetKind() == kCurveLocalScale)
            static_cast<Transform*>(target.targetObject)->UpdateScaleKind();
        return;
    }
    case kCurveLocalRotation:
    {
        Quaternionf sum(0.0f, 0.0f, 0.0f, 0.0f);
        for (size_t k = 0; k < count; ++k)
        {
            if (!contributes(k))
                continue;
            auto* curve = static_cast<AnimationCurveQuaternion*>(states[k]->GetCurves()[index]);
            const Quaternionf q = curve->Evaluate(states[k]->GetWrappedTime());
            // A quaternion and its negative are the same rotation, yet adding them would cancel.
            // Samples pointing away from the running sum are therefore negated: with a sum of (0,
            // 0, 0, 0.5) and a sample of (0, 0, 0, -1) at weight 0.5, the dot is -0.5 and the
            // sum's w becomes 1 instead of 0. The first sample meets a zero sum and keeps its
            // sign.
            const float dot = q.x * sum.x + q.y * sum.y + q.z * sum.z + q.w * sum.w;
            const float w = weights[k] * (dot < 0.0f ? -1.0f : 1.0f);
            sum = Quaternionf(sum.x + w * q.x, sum.y + w * q.y, sum.z + w * q.z, sum.w + w * q.w);
            any = true;
        }
        if (requireWeight && !any)
            return;
        *static_cast<Quaternionf*>(target.targetPointer) = NormalizedOrIdentity(sum);
        return;
    }
    default:
    {
        float sum = 0.0f;
        for (size_t k = 0; k < count; ++k)
        {
            if (!contributes(k))
                continue;
            auto* curve = static_cast<AnimationCurve*>(states[k]->GetCurves()[index]);
            sum += weights[k] * curve->Evaluate(states[k]->GetWrappedTime());
            any = true;
        }
        if (requireWeight && !any)
            return;
        const uint32_t kind = target.GetKind();
        // Called before the write, so the previous object is told once its run is complete, and
        // this one only after its own run. Other kinds do not go through this deferred
        // notification.
        if (kind == kCurveFloatField || kind == kCurveBoolField)
            NotifyPending(pending, target.targetObject);
        SetCurveTargetFloat(target, sum);
        return;
    }
    }
}

void Animation::BlendActiveStates()
{
    float weights[kMaxActiveStates] = {};
    // The states of the current mask and their weights, remade whenever the mask changes.
    AnimationState* masked[kMaxActiveStates];
    float maskedWeights[kMaxActiveStates];
    size_t maskedCount = 0;
    bool computed = false;
    uint32_t computedMask = 0;
    Object* pending = nullptr;
    // Indexed with a copy of each target: a written property (a game object's activation) can run code
    // that empties the targets.
    for (size_t i = 0; i < m_CurveTargets.size(); ++i)
    {
        CurveTarget target = m_CurveTargets[i];
        const uint32_t mask = target.stateMask;
        // No active state drives this property, so its current value is left alone.
        if (mask == 0)
            continue;
        // Weights depend on the set of contributing states, so neighbouring targets with the same
        // mask share one computation.
        if (!computed || mask != computedMask)
        {
            const size_t index = i;
            // The mask is tested first, then the live state again: code run by an earlier write
            // may have disabled a state since the masks were made, and such a state then gets
            // weight 0.
            ComputeBlendWeights(m_ActiveStates, static_cast<size_t>(m_ActiveStateCount),
                                [&](size_t k) { return (mask & (1u << k)) != 0 && TakesPartNormally(*m_ActiveStates[k], index); },
                                weights);
            computed = true;
            computedMask = mask;
            maskedCount = 0;
            for (int k = 0; k < m_ActiveStateCount; ++k)
            {
                if ((mask & (1u << k)) == 0)
                    continue;
                // Packs the masked states together, so a mask of 5 leaves states 0 and 2 at places
                // 0 and 1, and the write loops need not skip the others.
                masked[maskedCount] = m_ActiveStates[k];
                maskedWeights[maskedCount++] = weights[k];
            }
        }
        WriteBlendedTarget(target, i, masked, maskedWeights, maskedCount, false, pending);
    }
    // Tells the last object written in place, which no following target would flush.
    NotifyPending(pending, nullptr);
}

void Animation::BlendAllStates()
{
    std::vector<float> weights(m_States.size());
    Object* pending = nullptr;
    for (size_t i = 0; i < m_CurveTargets.size(); ++i)
    {
        CurveTarget target = m_CurveTargets[i];
        // Unbound targets are skipped before the costly part: without masks, the weights are
        // computed anew for each target over all states.
        if (target.GetKind() == kCurveUnbound)
            continue;
        // A written property can run code that changes the state list. The buffer was sized before
        // the loop, so the count is held to the smaller of the two.
        const size_t count = std::min(weights.size(), m_States.size());
        ComputeBlendWeights(m_States.data(), count, [&](size_t k) { return TakesPartNormally(*m_States[k], i); },
                            weights.data());
        // The full list includes disabled and additive states, hence the demand for a weight above
        // the threshold.
        WriteBlendedTarget(target, i, m_States.data(), weights.data(), count, true, pending);
    }
    NotifyPending(pending, nullptr);
}

void Animation::ApplyAdditiveStates()
{
    std::vector<AnimationState*> additive;
    for (AnimationState* state : m_States)
        if (state->GetBlendMode() == 1 && state->GetClip() != nullptr && state->GetEnabled() &&
            state->GetWeight() > kBlendWeightEpsilon)
            additive.push_back(state);
    if (additive.empty())
        return;
    for (size_t i = 0; i < m_CurveTargets.size(); ++i)
    {
        CurveTarget target = m_CurveTargets[i];
        const uint32_t kind = target.GetKind();
        // Additive blending covers only position, scale and rotation; other properties get nothing
        // from additive states.
        if (kind != kCurveLocalPosition && kind != kCurveLocalScale && kind != kCurveLocalRotation)
            continue;
        bool touched = false;
        for (AnimationState* state : additive)
        {
            if (i >= state->GetCurveCount() || state->GetCurves()[i] == nullptr)
                continue;
            const float w = std::clamp(state->GetWeight(), 0.0f, 1.0f);
            if (kind == kCurveLocalRotation)
            {
                auto* curve = static_cast<AnimationCurveQuaternion*>(state->GetCurves()[i]);
                const Quaternionf sample = curve->Evaluate(state->GetWrappedTime());
                const Quaternionf k0 = curve->GetKey(0).value;
                // The conjugate of the first key times the sample is the rotation made since the
                // first key, so a clip standing at its first key adds nothing.
                Quaternionf d = MultiplyQuaternions(Quaternionf(-k0.x, -k0.y, -k0.z, k0.w), sample);
                // Of the two equal forms, the one with non-negative w is taken, so that the
                // partial rotation below goes the short way round.
                if (d.w < 0.0f)
                    d = Quaternionf(-d.x, -d.y, -d.z, -d.w);
                // Blends from the identity to the offset by weight: 0 gives (0, 0, 0, 1), 1 gives
                // the whole offset. Normalising is needed because a straight mix of two unit
                // quaternions is shorter than 1.
                const Quaternionf r = NormalizedOrIdentity(Quaternionf(w * d.x, w * d.y, w * d.z, 1.0f - w + w * d.w));
                Quaternionf& value = *static_cast<Quaternionf*>(target.targetPointer);
                value = MultiplyQuaternions(value, r);
                touched = true;
            }
            else
            {
                auto* curve = static_cast<AnimationCurveVector3*>(state->GetCurves()[i]);
                const Vector3f sample = curve->Evaluate(state->GetWrappedTime());
                const Vector3f k0 = curve->GetKey(0).value;
                Vector3f& value = *static_cast<Vector3f*>(target.targetPointer);
                // Only the change since the first key is added: with a first key of 1, a sample of
                // 3 and weight 0.5, the value grows by 1.
                value = value + (sample - k0) * w;
            }
        }
        if (kind == kCurveLocalScale)
            static_cast<Transform*>(target.targetObject)->UpdateScaleKind();
        if (kind == kCurveLocalRotation && touched)
        {
            Quaternionf& value = *static_cast<Quaternionf*>(target.targetPointer);
            // Repeated products let the length drift through rounding, so the result is brought
            // back to unit length.
            value = NormalizedOrIdentity(value);
        }
    }
}

void Animation::NotifyAffectedTransforms()
{
    // With m_AnimatePhysics the notification also carries the animated-change bit, on top of the
    // channels found while binding.
    const int mask = m_ChannelMask | (m_AnimatePhysics ? kAnimatedChange : 0);
    // Indexed: a notified component may rebind this animation, which refills the list.
    for (size_t i = 0; i < m_AffectedTransforms.size(); ++i)
        m_AffectedTransforms[i]->SendTransformChanged(mask);
}

void Animation::Blend()
{
    // Must come first: it may set the rebind bit tested next, and the steps after it write through
    // the targets' raw pointers.
    ValidateCurveTargets();
    if ((m_DirtyFlags & kRebindDirty) != 0)
        RebuildCurveTargets();
    // States are not re-sorted while their own walk runs (a handler sampling the component): the walk
    // goes by index.
    if ((m_DirtyFlags & kResortDirty) != 0 && !m_InStateWalk)
        SortStates();
    if (m_CurveTargets.empty())
        return;
    m_LastBlendAllStates = false;
    // The masks are brought up to date before the masked blend uses them. With no active state
    // that blend is skipped, but additive states are still applied.
    if (!UpdateActiveStates())
    {
        m_LastBlendAllStates = true;
        BlendAllStates();
    }
    else if (m_ActiveStateCount != 0)
        BlendActiveStates();
    // Runs after the normal blend because it adds to the values in place; the transforms are
    // notified last, once the final values are written.
    ApplyAdditiveStates();
    NotifyAffectedTransforms();
}
