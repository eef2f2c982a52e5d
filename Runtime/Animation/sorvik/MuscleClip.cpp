/*
 * Turns sampled muscle clip curves into a human pose and root motion. Curves are reached through
 * slots: an index array maps each slot to a clip curve, with -1 for an absent one. Play times
 * become clip times, the root or motion curves become motion frames, and the step between the
 * previous and current frame becomes the delta. For humans, GetClipPreviousRootAndFeet must fill
 * the output before ComputeHumanClipPoseAndMotion, which reads those fields and then overwrites
 * the feet. BuildMuscleCurveTable has to run before the curve names or IDs are used.
 */
#include "Runtime/Animation/sorvik/MuscleClip.h"

#include "Runtime/Animation/sorvik/HumanPoseOps.h"
#include "Runtime/Animation/sorvik/MuscleSpace.h"
#include "Runtime/Animation/sorvik/PortTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace sorvik
{
namespace
{
    // Names are indexed by slot, but the IDs end up sorted by hash, so entry i there is not slot
    // i; each entry carries its own slot.
    char g_MuscleCurveNames[kClipMuscleSlotCount][kMuscleCurveNameSize];
    MuscleCurveID g_MuscleCurveIDs[kClipMuscleSlotCount];

    void SetCurveName(int slot, const char* a, const char* b = "", const char* c = "", const char* d = "")
    {
        // Joins up to four parts; a name too long for the buffer is cut and still terminated.
        std::snprintf(g_MuscleCurveNames[slot], kMuscleCurveNameSize, "%s%s%s%s", a, b, c, d);
    }

    const char* const kSlotLanes[7] = {"T.x", "T.y", "T.z", "Q.x", "Q.y", "Q.z", "Q.w"};

    // Seven slots from one group at a clip time; -1 slots take 0 and the identity rotation lanes.
    xform EvaluateSlotGroup(const ClipMuscleConstant& constant, ClipMemory& memory, int first, float time)
    {
        const Clip* clip = constant.m_Clip.Get();
        // Lanes without a curve keep these defaults, so a null clip yields no translation and the
        // identity rotation.
        float lanes[7] = {0, 0, 0, 0, 0, 0, 1};
        for (int i = 0; i < 7; ++i)
        {
            const int32_t index = constant.m_IndexArray[first + i];
            if (index != -1 && clip != nullptr)
                lanes[i] = EvaluateClipAtIndex(*clip, time, memory, uint32_t(index));
        }
        xform x;
        x.t = {lanes[0], lanes[1], lanes[2], 0.0f};
        // The four rotation lanes are sampled as separate curves, so together they need not have
        // unit length.
        x.q = QuatNormalize({lanes[3], lanes[4], lanes[5], lanes[6]});
        return x;
    }

    // Reads the human pose slots through get(curveIndex).
    template<class Get>
    void ReadHumanPose(const ClipMuscleConstant& constant, HumanPose& pose, Get get)
    {
        // get is called for mapped slots alone, so a missing curve never indexes the caller's
        // array with -1.
        auto value = [&](int slot, float fallback) {
            const int32_t index = constant.m_IndexArray[slot];
            return index == -1 ? fallback : get(index);
        };
        auto group = [&](int first, xform& x) {
            x.t = {value(first, 0), value(first + 1, 0), value(first + 2, 0), 0.0f};
            x.q = QuatNormalize({value(first + 3, 0), value(first + 4, 0), value(first + 5, 0), value(first + 6, 1)});
        };
        group(kRootSlot, pose.m_RootX);
        // group writes translation and rotation only. The root's scale is set here, while the
        // goals keep the scale the caller's pose had.
        pose.m_RootX.s = {1, 1, 1, 1};
        for (int g = 0; g < kLastGoal; ++g)
            group(kFirstGoalSlot + 7 * g, pose.m_GoalArray[g].m_X);
        for (int k = 0; k < kBodyMuscleCount; ++k)
            pose.m_DoFArray[k] = value(kFirstMuscleSlot + k, 0);
        for (int k = 0; k < kHandMuscleCount; ++k)
        {
            pose.m_LeftHandPose.m_DoFArray[k] = value(kLeftHandMuscleSlot + k, 0);
            pose.m_RightHandPose.m_DoFArray[k] = value(kRightHandMuscleSlot + k, 0);
        }
    }

    // Keeps the turn about the vertical axis and drops any tilt: a pure x rotation becomes the
    // identity, a pure y rotation is unchanged.
    float4 VerticalTwist(const float4& q) { return QuatNormalize({0.0f, q.y, 0.0f, q.w}); }

    // Steps 1 to 5 of the motion frame: vertical twist, original orientation, orientation offset, height
    // and original position. height and startHeight stand for the y of x and of the start.
    xform MotionFrameCore(const ClipMuscleConstant& c, const xform& x, const xform& start, float height, float startHeight)
    {
        xform r = x;
        r.q = VerticalTwist(x.q);
        // Makes the heading relative to the start's, so that the start itself faces along the
        // identity before the offset is added.
        if (c.m_KeepOriginalOrientation)
            r.q = QuatMul(QuatConj(VerticalTwist(start.q)), r.q);
        // Converts degrees to half an angle in radians. An offset of 90 gives h = 0.785 and tan 1,
        // and (0, 1, 0, 1) normalizes to a quarter turn. The clamp stops just short of a quarter
        // circle, where the tangent would blow up, so offsets saturate near 180 degrees either
        // way.
        const float h = std::clamp(c.m_OrientationOffsetY * 0.017453292f * 0.5f, -1.5707954f, 1.5707954f);
        r.q = QuatMul(QuatNormalize({0.0f, std::tan(h), 0.0f, 1.0f}), r.q);
        r.t.y = height + c.m_Level;
        // With the flag the height is measured from the start: height 1.2, start 1.0 and level 0.1
        // give 0.3, otherwise 1.3.
        if (c.m_KeepOriginalPositionY)
            r.t.y -= startHeight;
        if (c.m_KeepOriginalPositionXZ)
        {
            r.t.x -= start.t.x;
            r.t.z -= start.t.z;
        }
        return r;
    }
    xform MotionFrameHeights(const ClipMuscleConstant& c, const xform& x, const xform& start, float height, float startHeight)
    {
        xform r = MotionFrameCore(c, x, start, height, startHeight);
        // The start put through the same steps supplies the constant for locked channels. A locked
        // channel no longer moves in the frame, so its movement remains in the pose, which is
        // later expressed relative to that frame.
        const xform s = MotionFrameCore(c, start, start, startHeight, startHeight);
        if (c.m_LoopBlendOrientation)
            r.q = s.q;
        if (c.m_LoopBlendPositionY)
            r.t.y = s.t.y;
        if (c.m_LoopBlendPositionXZ)
        {
            r.t.x = s.t.x;
            r.t.z = s.t.z;
        }
        return r;
    }

    // The lowest of the body's height and its feet's when the clip takes its height from the feet.
    float BodyHeight(const ClipMuscleConstant& c, const xform& body, const xform& leftFoot, const xform& rightFoot)
    {
        if (!c.m_HeightFromFeet)
            return body.t.y;
        // The feet are stored relative to the body and must be carried through it before their
        // heights can be compared.
        return std::min({body.t.y, XformMul(body, leftFoot).t.y, XformMul(body, rightFoot).t.y});
    }

    xform FrameDelta(const ClipMuscleConstant& c, const xform& previous, const xform& current, const xform& start, const xform& stop,
                     float vp, float vc, float rawPrevious, float rawCurrent, bool masks)
    {
        // Keeps its default value when no time has passed. A clip that does not loop compares the
        // raw times; past its end both clamp to the same frame, and the delta comes out as no
        // movement.
        xform d;
        if (c.m_LoopTime)
        {
            // A jump of more than half the cycle is taken as a wrap. From 0.9 to 0.1 the path runs
            // from previous to stop, then from start to current; from 0.1 to 0.9 it runs backwards
            // through start and stop. A direct difference would undo the whole clip's travel.
            // Steps must therefore stay under half a cycle to be read in the right direction.
            if (std::fabs(vc - vp) > 0.5f && vp > vc)
                d = XformMul(XformMul(XformMul(XformInverse(previous), stop), XformInverse(start)), current);
            else if (std::fabs(vc - vp) > 0.5f && vp < vc)
                d = XformMul(XformMul(XformMul(XformInverse(previous), start), XformInverse(stop)), current);
            else if (vc != vp)
                d = XformInvMul(previous, current);
        }
        else if (rawCurrent != rawPrevious)
            d = XformInvMul(previous, current);
        const float w = d.q.w == 0.0f ? 0.000001f : d.q.w;
        const float r = Reciprocal(w);
        d.q = QuatNormalize({d.q.x * r, d.q.y * r, d.q.z * r, 1.0f});
        d.s = {1, 1, 1, 1};
        // Reduces the delta to a heading and forces the locked channels to exactly no movement.
        // Human clips with their own motion curves pass false and keep the full delta.
        if (masks)
        {
            d.q = VerticalTwist(d.q);
            if (c.m_LoopBlendPositionY)
                d.t.y = 0.0f;
            if (c.m_LoopBlendPositionXZ)
                d.t.x = d.t.z = 0.0f;
            if (c.m_LoopBlendOrientation)
                d.q = kQuatIdentity;
        }
        return d;
    }

    float LeafCycleOffset(const ClipMuscleConstant& c, const ClipMuscleInput& input) { return c.m_CycleOffset + input.m_CycleOffset; }
    // Returns the time to sample at and writes the normalized position to value, which FrameDelta
    // and the loop blend use.
    float LeafClipTime(const ClipMuscleConstant& c, const ClipMuscleInput& input, float& value, float time)
    {
        return ComputeClipTime(c.m_LoopTime, input.m_Reverse, value, time, c.m_StartTime, c.m_StopTime, LeafCycleOffset(c, input));
    }

    void MirrorXform(xform& x)
    {
        // Reflects across the plane x = 0: the sideways offset changes sign, and so do turns about
        // y and z, while a turn about x stays.
        x.t = {-x.t.x, x.t.y, x.t.z, x.t.w};
        x.q = {x.q.x, -x.q.y, -x.q.z, x.q.w};
    }
}

void InitMotionOutput(MotionOutput& output) { output = MotionOutput(); }

// Works in a fixed order: names first, then their hashes, then the sort, because each step reads
// the result of the one before.
void BuildMuscleCurveTable()
{
    SetCurveName(0, "MotionT.x"), SetCurveName(1, "MotionT.y"), SetCurveName(2, "MotionT.z");
    SetCurveName(3, "MotionQ.x"), SetCurveName(4, "MotionQ.y"), SetCurveName(5, "MotionQ.z"), SetCurveName(6, "MotionQ.w");
    for (int i = 0; i < 7; ++i)
        SetCurveName(kRootSlot + i, "Root", kSlotLanes[i]);
    // This order must match the goal indices, since the position in the list selects the goal's
    // seven slots.
    static constexpr int kGoalBones[kLastGoal] = {kLeftFoot, kRightFoot, kLeftHand, kRightHand};
    for (int g = 0; g < kLastGoal; ++g)
        for (int i = 0; i < 7; ++i)
            SetCurveName(kFirstGoalSlot + 7 * g + i, GetHumanBoneName(kGoalBones[g]), kSlotLanes[i]);
    for (int k = 0; k < kBodyMuscleCount; ++k)
        SetCurveName(kFirstMuscleSlot + k, kBodyMuscleNames[k]);
    for (int f = 0; f < 5; ++f)
        for (int m = 0; m < 4; ++m)
        {
            // Four muscles per finger lie side by side, so finger 2, muscle 1 is at offset 4 * 2 +
            // 1 = 9 in either hand.
            SetCurveName(kLeftHandMuscleSlot + 4 * f + m, "LeftHand.", HandFingerName(f), ".", HandFingerMuscleName(m));
            SetCurveName(kRightHandMuscleSlot + 4 * f + m, "RightHand.", HandFingerName(f), ".", HandFingerMuscleName(m));
        }
    for (int slot = 0; slot < kClipMuscleSlotCount; ++slot)
        g_MuscleCurveIDs[slot] = MuscleCurveID{uint32_t(slot), ComputeNameCRC32(g_MuscleCurveNames[slot])};
    std::sort(std::begin(g_MuscleCurveIDs), std::end(g_MuscleCurveIDs),
              [](const MuscleCurveID& a, const MuscleCurveID& b) { return a.m_ID < b.m_ID; });
}

// The slot is not range-checked; it must be from 0 to kClipMuscleSlotCount - 1.
const char* GetMuscleCurveName(int slot) { return g_MuscleCurveNames[slot]; }
const MuscleCurveID* GetMuscleCurveIDs() { return g_MuscleCurveIDs; }

namespace
{
    // The fractional part std::modf gives, to the bit (the sign of x; a signed zero for whole numbers and
    // infinities; NaN for NaN), without the library call: below 2^23 the truncation to an integer is
    // exact and so is the difference.
    float FractionalPart(float x)
    {
        // The negated test sends NaN here too. From 2^23 upwards a float has no fractional bits,
        // so the result is a signed zero.
        if (!(std::fabs(x) < 8388608.0f))
            return x != x ? x : std::copysign(0.0f, x);
        // -2.25 gives -0.25; copysign matters for whole numbers, where -3 must give -0 and the
        // subtraction gives +0.
        return std::copysign(x - float(int32_t(x)), x);
    }
}

float ComputeClipTime(bool loop, bool reverse, float& normalizedValue, float normalizedTime, float startTime, float stopTime, float cycleOffset)
{
    float v;
    if (loop)
        v = FractionalPart(normalizedTime + cycleOffset);
    else
        v = std::clamp(normalizedTime, 0.0f, 1.0f);
    if (reverse)
        v = 1.0f - v;
    normalizedValue = v;
    return startTime + (stopTime - startTime) * v;
}

xform EvaluateClipMotionX(const ClipMuscleConstant& constant, ClipMemory& memory, float time)
{
    return EvaluateSlotGroup(constant, memory, kMotionSlot, time);
}
xform EvaluateClipRootX(const ClipMuscleConstant& constant, ClipMemory& memory, float time)
{
    return EvaluateSlotGroup(constant, memory, kRootSlot, time);
}
// The result is relative to the body root; callers multiply it by a root xform to place it.
xform EvaluateClipGoalX(const ClipMuscleConstant& constant, ClipMemory& memory, int goal, float time)
{
    return EvaluateSlotGroup(constant, memory, kFirstGoalSlot + 7 * goal, time);
}

uint32_t GetClipCurveCount(const ClipMuscleConstant& constant)
{
    const Clip* clip = constant.m_Clip.Get();
    return clip != nullptr ? GetClipCurveCount(*clip) : 0;
}

// One mapped slot out of the seven is enough; the remaining lanes then take their defaults.
bool ClipHasMotionCurves(const ClipMuscleConstant& constant)
{
    for (int i = 0; i < 7; ++i)
        if (constant.m_IndexArray[kMotionSlot + i] != -1)
            return true;
    return false;
}

void ComputeGenericRootMotion(const ClipMuscleConstant& c, const ClipMuscleInput& input, MotionOutput& output, ClipMemory& memory)
{
    output.m_DX = IdentityXform();
    output.m_MotionX = IdentityXform();
    // The first motion slot decides for the group. Without it the delta and motion stay at the
    // identity, and the start and stop fields are left as they were.
    if (c.m_IndexArray[kMotionSlot] == -1)
        return;
    float vp, vc;
    const float tp = LeafClipTime(c, input, vp, input.m_PreviousTime);
    const float tc = LeafClipTime(c, input, vc, input.m_Time);
    const xform& s = c.m_MotionStartX;
    // There are no feet to consider here, so the height is the xform's own y.
    auto frame = [&](const xform& x) { return MotionFrameHeights(c, x, s, x.t.y, s.t.y); };
    const xform start = frame(s), stop = frame(c.m_MotionStopX);
    const xform previous = frame(EvaluateClipMotionX(c, memory, tp));
    const xform current = frame(EvaluateClipMotionX(c, memory, tc));
    output.m_MotionX = current;
    output.m_MotionStartX = start;
    output.m_MotionStopX = stop;
    output.m_DX = FrameDelta(c, previous, current, start, stop, vp, vc, input.m_PreviousTime, input.m_Time, true);
}

void GetHumanPoseFromValues(const ClipMuscleConstant& constant, const ClipOutput& values, HumanPose& pose)
{
    // Indices are used unchecked, so values must hold the curves of this same clip.
    ReadHumanPose(constant, pose, [&](int32_t index) { return values.m_Values[index]; });
}

void GetHumanPoseFromStartValues(const ClipMuscleConstant& constant, const OffsetPtrArray<ValueDelta>& deltas, HumanPose& pose)
{
    const ValueDelta* entries = deltas.m_Data.Get();
    // Builds the pose from the stored start of each curve, without sampling the clip.
    ReadHumanPose(constant, pose, [&](int32_t index) { return entries[index].m_Start; });
}

void GetClipPreviousRootAndFeet(const ClipMuscleConstant& c, const ClipMuscleInput& input, MotionOutput& output, ClipMemory& memory)
{
    float vp;
    const float tp = LeafClipTime(c, input, vp, input.m_PreviousTime);
    // Stored raw: the feet are still relative to the body, and no loop blend or motion frame is
    // applied yet.
    output.m_PrevRootX = EvaluateClipRootX(c, memory, tp);
    output.m_PrevLeftFootX = EvaluateClipGoalX(c, memory, kLeftFootGoal, tp);
    output.m_PrevRightFootX = EvaluateClipGoalX(c, memory, kRightFootGoal, tp);
}

void ComputeHumanClipPoseAndMotion(const ClipMuscleConstant& c, const ClipMuscleInput& input, const ClipOutput& values,
                                   MotionOutput& output, HumanPose& pose, ClipMemory& memory)
{
    float wp, wc;
    const float tp = LeafClipTime(c, input, wp, input.m_PreviousTime);
    const float tc = LeafClipTime(c, input, wc, input.m_Time);
    // Two mirrors cancel out: a clip flagged as mirrored and played mirrored comes out unmirrored.
    const bool mirror = c.m_Mirror != input.m_Mirror;

    GetHumanPoseFromValues(c, values, pose);
    const xform rootX = pose.m_RootX;
    xform goals[kLastGoal];
    for (int g = 0; g < kLastGoal; ++g)
        goals[g] = pose.m_GoalArray[g].m_X;
    // These are inputs left by GetClipPreviousRootAndFeet, copied before the feet are overwritten
    // below.
    const xform rp = output.m_PrevRootX, lfp = output.m_PrevLeftFootX, rfp = output.m_PrevRightFootX;

    const HumanPose& delta = c.m_DeltaPose;
    const xform& start = c.m_StartX;
    // The delta pose takes the stop to the start, stop * delta = start, so its inverse recovers
    // the stop from the start. The feet follow the same rule.
    const xform stop = XformMul(start, XformInverse(delta.m_RootX));
    const xform stopLeftFoot = XformMul(c.m_LeftFootStartX, XformInverse(delta.m_GoalArray[kLeftFootGoal].m_X));
    const xform stopRightFoot = XformMul(c.m_RightFootStartX, XformInverse(delta.m_GoalArray[kRightFootGoal].m_X));

    const bool hasMotion = ClipHasMotionCurves(c);
    const float startHeight = BodyHeight(c, start, c.m_LeftFootStartX, c.m_RightFootStartX);
    auto frame = [&](const xform& body, const xform& leftFoot, const xform& rightFoot) {
        return MotionFrameHeights(c, body, start, BodyHeight(c, body, leftFoot, rightFoot), startHeight);
    };
    xform mc, mp, ms, me;
    // Motion curves are used as they are. Without them the frames are derived from the body and
    // feet, with the start as the common reference.
    if (hasMotion)
    {
        mc = EvaluateClipMotionX(c, memory, tc);
        mp = EvaluateClipMotionX(c, memory, tp);
        ms = c.m_MotionStartX;
        me = c.m_MotionStopX;
    }
    else
    {
        mc = frame(rootX, goals[0], goals[1]);
        mp = frame(rp, lfp, rfp);
        ms = frame(start, c.m_LeftFootStartX, c.m_RightFootStartX);
        me = frame(stop, stopLeftFoot, stopRightFoot);
    }
    output.m_MotionX = mc;
    output.m_DX = FrameDelta(c, mp, mc, ms, me, wp, wc, input.m_PreviousTime, input.m_Time, !hasMotion);

    // Expresses the body relative to the motion frame, so that motion times pose gives back the
    // sampled body.
    xform root = XformInvMul(mc, rootX);
    xform previousRoot = XformInvMul(mp, rp);
    xform previousLeft = lfp, previousRight = rfp;
    const bool loopBlend = c.m_LoopTime && c.m_LoopBlend;
    xform y;
    if (loopBlend)
    {
        // The correction that takes the stop's root within its frame to the start's. It is
        // weighted by the cycle position: nothing at 0, half at 0.5, and all of it at 1, where the
        // last pose meets the first. Goals and muscles are closed the same way with their own
        // deltas.
        y = XformInvMul(XformInvMul(me, stop), XformInvMul(ms, start));
        root = XformMul(root, XformWeighted(y, wc));
        for (int g = 0; g < kLastGoal; ++g)
            goals[g] = XformMul(goals[g], XformWeighted(delta.m_GoalArray[g].m_X, wc));
        for (int k = 0; k < kBodyMuscleCount; ++k)
            pose.m_DoFArray[k] += wc * delta.m_DoFArray[k];
        for (int k = 0; k < kHandMuscleCount; ++k)
        {
            pose.m_LeftHandPose.m_DoFArray[k] += wc * delta.m_LeftHandPose.m_DoFArray[k];
            pose.m_RightHandPose.m_DoFArray[k] += wc * delta.m_RightHandPose.m_DoFArray[k];
        }
        // The previous pose needs the weight of its own time, wp, or the previous feet would not
        // match the pose shown then.
        previousRoot = XformMul(previousRoot, XformWeighted(y, wp));
        previousLeft = XformMul(lfp, XformWeighted(delta.m_GoalArray[kLeftFootGoal].m_X, wp));
        previousRight = XformMul(rfp, XformWeighted(delta.m_GoalArray[kRightFootGoal].m_X, wp));
    }
    // From here on the goals are relative to the motion frame rather than the body, so they must
    // be blended before this step.
    pose.m_RootX = root;
    for (int g = 0; g < kLastGoal; ++g)
        pose.m_GoalArray[g].m_X = XformMul(root, goals[g]);
    output.m_PrevLeftFootX = XformMul(previousRoot, previousLeft);
    output.m_PrevRightFootX = XformMul(previousRoot, previousRight);

    // Target part at the target time, taken from the other side when mirrored.
    int part = std::clamp(input.m_TargetIndex, 0, 5);
    // Parts 2 to 5 are the goals in left and right pairs, so flipping the lowest bit swaps sides:
    // 2 with 3, 4 with 5.
    if (mirror && part >= 2)
        part ^= 1;
    xform body, motion, partGoal;
    float wt = 1.0f;
    // Negative for parts 0 and 1, so it is used only behind a test for part >= 2.
    const int goalIndex = part - 2;
    // The end is handled apart because a looping clip would fold time 1 back to 0 and sample the
    // start. wt keeps its 1, the full loop correction.
    if (input.m_TargetTime == 1.0f)
    {
        body = stop;
        if (part == 0)
            motion = hasMotion ? c.m_MotionStopX
                               : frame(stop, EvaluateClipGoalX(c, memory, kLeftFootGoal, c.m_StopTime),
                                       EvaluateClipGoalX(c, memory, kRightFootGoal, c.m_StopTime));
        if (part >= 2)
            partGoal = EvaluateClipGoalX(c, memory, goalIndex, c.m_StopTime);
    }
    else
    {
        const float t = LeafClipTime(c, input, wt, input.m_TargetTime);
        // With motion curves the motion target needs no body; the other cases sample the root
        // first, since the frame and goals build on it.
        if (part == 0 && hasMotion)
            motion = EvaluateClipMotionX(c, memory, t);
        else
            body = EvaluateClipRootX(c, memory, t);
        if (part == 0 && !hasMotion)
            motion = frame(body, EvaluateClipGoalX(c, memory, kLeftFootGoal, t), EvaluateClipGoalX(c, memory, kRightFootGoal, t));
        if (part >= 2)
            partGoal = EvaluateClipGoalX(c, memory, goalIndex, t);
    }
    if (loopBlend)
    {
        // The target gets the loop correction for its own time, so it agrees with the pose that
        // will be shown then. A motion target is left uncorrected.
        body = XformMul(body, XformWeighted(y, wt));
        if (part >= 2)
            partGoal = XformMul(partGoal, XformWeighted(delta.m_GoalArray[goalIndex].m_X, wt));
    }
    const xform target = part == 0 ? motion : (part == 1 ? body : XformMul(body, partGoal));
    // The target is given relative to the current motion frame, like the goals in the pose.
    output.m_TargetX = XformInvMul(mc, target);

    // Mirroring comes last because everything above works in the clip's unmirrored space.
    if (mirror)
    {
        HumanPoseMirror(pose);
        MirrorXform(output.m_DX);
        MirrorXform(output.m_TargetX);
        // After the reflection, feet get a half turn about y and hands a half turn about z. The
        // earlier side swap stays within each pair, so part < 4 still means a foot.
        if (part >= 2)
            output.m_TargetX.q = QuatNormalize(QuatMul(output.m_TargetX.q, part < 4 ? float4{0, 1, 0, 0} : float4{0, 0, 1, 0}));
        // The reflected left foot is the right one, so the two trade places before each is
        // mirrored and given the same half turn as a foot target.
        std::swap(output.m_PrevLeftFootX, output.m_PrevRightFootX);
        for (xform* foot : {&output.m_PrevLeftFootX, &output.m_PrevRightFootX})
        {
            MirrorXform(*foot);
            foot->q = QuatNormalize(QuatMul(foot->q, {0, 1, 0, 0}));
        }
    }
}
}
