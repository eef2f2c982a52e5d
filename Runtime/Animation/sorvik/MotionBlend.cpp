/*
 * Combines motion outputs by copy, weighted blend, lerp or additive layering. Each operation first
 * turns the root flag, the humanoid flag and the body mask into a selection of field groups, then
 * runs one small function over the selected xforms. The gravity weight is handled separately,
 * together with the delta group. MixLayerMotion is the step per layer: it starts the output from
 * layer 0 and folds later layers into it, so layers must come in order.
 */
#include "Runtime/Animation/sorvik/AnimatorRuntime.h"
#include "Runtime/Animation/sorvik/HumanPoseOps.h"

#include <algorithm>
#include <cmath>

// Copying, blending and lerping motion outputs over the parts a layer may affect, and mixing a layer's
// motion into the avatar's.
namespace sorvik
{
namespace
{
    // Which groups of a motion output an operation touches.
    struct MotionSelection
    {
        bool delta = false;     // m_DX and the gravity weight
        bool frames = false;    // m_MotionX, m_MotionStartX, m_MotionStopX
        bool previous = false;  // m_PrevRootX, m_PrevLeftFootX, m_PrevRightFootX
        bool target = false;    // m_TargetX
    };

    MotionSelection SelectMotionParts(bool rootInMask, bool humanoid, uint64_t bodyMask)
    {
        MotionSelection s;
        // The body mask counts for humanoids alone. A humanoid with the root bit set but
        // rootInMask false gets delta and target, while the motion frames stay untouched.
        const bool root = humanoid && (bodyMask & HumanPoseMaskBit(kMaskRootBit)) != 0;
        s.delta = rootInMask || root;
        s.frames = rootInMask;
        s.previous = humanoid && HumanPoseMaskHasLegMuscles(bodyMask);
        s.target = root;
        return s;
    }

    // Calls f(destination field, source field) for every selected xform.
    template<class D, class S, class F>
    void ForSelectedXforms(D& destination, S& source, const MotionSelection& s, F f)
    {
        if (s.delta)
            f(destination.m_DX, source.m_DX);
        if (s.frames)
        {
            f(destination.m_MotionX, source.m_MotionX);
            f(destination.m_MotionStartX, source.m_MotionStartX);
            f(destination.m_MotionStopX, source.m_MotionStopX);
        }
        if (s.previous)
        {
            f(destination.m_PrevRootX, source.m_PrevRootX);
            f(destination.m_PrevLeftFootX, source.m_PrevLeftFootX);
            f(destination.m_PrevRightFootX, source.m_PrevRightFootX);
        }
        if (s.target)
            f(destination.m_TargetX, source.m_TargetX);
    }

    xform ClearedBlendXform()
    {
        // A start value for summing: the zero quaternion adds nothing to the first source. Scale
        // starts at one because the blend never accumulates it.
        xform x;
        x.t = {0.0f, 0.0f, 0.0f, 0.0f};
        x.q = {0.0f, 0.0f, 0.0f, 0.0f};
        x.s = {1.0f, 1.0f, 1.0f, 1.0f};
        return x;
    }
}

void MotionOutputCopy(MotionOutput& destination, const MotionOutput& source, bool rootInMask, bool humanoid, uint64_t bodyMask)
{
    const MotionSelection s = SelectMotionParts(rootInMask, humanoid, bodyMask);
    ForSelectedXforms(destination, source, s, [](xform& d, const xform& x) { d = x; });
    if (s.delta)
        destination.m_GravityWeight = source.m_GravityWeight;
}

void MotionOutputBlend(MotionOutput& destination, const MotionOutput* const* sources, const float* weights, uint32_t count, bool rootInMask,
                       bool humanoid, uint64_t bodyMask)
{
    // All eight xforms are cleared whatever the selection, so unselected ones lose their old
    // values. The destination must therefore not be one of the sources.
    for (xform* x : {&destination.m_DX, &destination.m_MotionX, &destination.m_MotionStartX, &destination.m_MotionStopX, &destination.m_PrevRootX,
                     &destination.m_PrevLeftFootX, &destination.m_PrevRightFootX, &destination.m_TargetX})
        *x = ClearedBlendXform();
    destination.m_GravityWeight = 0.0f;
    const MotionSelection s = SelectMotionParts(rootInMask, humanoid, bodyMask);
    float sum = 0.0f;
    for (uint32_t i = 0; i < count; ++i)
    {
        const float w = weights[i];
        sum += w;
        ForSelectedXforms(destination, *sources[i], s, [w](xform& d, const xform& x) {
            d.t = d.t + x.t * w;
            // q and -q are the same rotation, so a source pointing away from the sum is
            // subtracted. Identity and its negative at 0.5 each add up to w = 1 instead of
            // cancelling out.
            d.q = Dot4(d.q, x.q) < 0.0f ? d.q - x.q * w : d.q + x.q * w;
        });
        if (s.delta)
            destination.m_GravityWeight += w * sources[i]->m_GravityWeight;
    }
    // Missing weight goes to the identity rotation: weights summing to 0.6 add 0.4 to w before
    // normalizing. Translations get no such filling and simply stay smaller.
    const float rest = std::clamp(1.0f - sum, 0.0f, 1.0f);
    // The destination doubles as the source here just to visit the selected fields.
    ForSelectedXforms(destination, destination, s, [rest](xform& d, const xform&) {
        d.q.w += rest;
        d.q = QuatNormalize(d.q);
    });
    // Unlike the translations, this is a true average: values 1 and 0 at weight 0.25 each give
    // 0.25 / 0.5 = 0.5. A zero sum skips the division.
    if (s.delta && sum > 0.0f)
        destination.m_GravityWeight /= sum;
}

void MotionOutputLerp(MotionOutput& destination, const MotionOutput& source, bool rootInMask, bool humanoid, uint64_t bodyMask, float weight)
{
    // A full weight copies exactly, without rounding. NaN takes the same path, which keeps it out
    // of the interpolated fields.
    if (weight >= 1.0f || std::isnan(weight))
    {
        MotionOutputCopy(destination, source, rootInMask, humanoid, bodyMask);
        return;
    }
    const MotionSelection s = SelectMotionParts(rootInMask, humanoid, bodyMask);
    ForSelectedXforms(destination, source, s, [weight](xform& d, const xform& x) {
        d.t = d.t + (x.t - d.t) * weight;
        d.q = QuatLerp(d.q, x.q, weight);
        d.s = d.s + (x.s - d.s) * weight;
    });
    if (s.delta)
        destination.m_GravityWeight += (source.m_GravityWeight - destination.m_GravityWeight) * weight;
}

void MixLayerMotion(const MotionOutput& layerMotion, uint32_t layerIndex, bool additive, MotionOutput& output, bool rootInMask, bool humanoid,
                    uint64_t bodyMask, float weight)
{
    // The base layer replaces the whole output; mask, weight and the additive flag have no effect
    // on it.
    if (layerIndex == 0)
    {
        output = layerMotion;
        return;
    }
    // Written as a negation so that a NaN weight also leaves the output unchanged.
    if (!(weight > 0.0f))
        return;
    if (!additive)
    {
        MotionOutputLerp(output, layerMotion, rootInMask, humanoid, bodyMask, weight);
        return;
    }
    const MotionSelection s = SelectMotionParts(rootInMask, humanoid, bodyMask);
    // The weighted layer xform is applied on the right, in the space of the motion gathered so
    // far, so the order of additive layers matters.
    ForSelectedXforms(output, layerMotion, s, [weight](xform& d, const xform& x) { d = XformMul(d, XformWeighted(x, weight)); });
    if (s.delta)
        output.m_GravityWeight += layerMotion.m_GravityWeight * weight;
}
}
