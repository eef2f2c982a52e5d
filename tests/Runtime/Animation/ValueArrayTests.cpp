/*
 * Tests typed value arrays: a constant lists entries by type and slot, arrays hold the values per
 * type, and masks choose which of them an operation touches. ValueFixture builds a constant and
 * owns the arrays and masks made from it. The tests go from creation and copying to blending,
 * layering, differences and copies through maps, mostly with results worked out by hand. The last
 * two compare the loops with a plain one-element calculation, so their formulas must round in the
 * same order as the code under test.
 */
#include "Runtime/Animation/sorvik/AnimatorRuntime.h"
#include "Runtime/Animation/sorvik/ValueArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace sorvik;

namespace
{
    // A constant with the listed types in order; each entry indexes its own typed part in order of
    // appearance, and its ID is 100 + its position.
    struct ValueFixture
    {
        // Must be the allocator for each Destroy call below, as the objects came from it.
        memory::SorvikAllocator heap{kMemAnimation};
        ValueArrayConstant* constant = nullptr;
        // Pointers, so the references handed out by NewArray stay valid while the list grows.
        std::vector<ValueArray*> arrays;
        std::vector<ValueArrayMask*> masks;

        explicit ValueFixture(std::vector<uint32_t> types)
        {
            constant = CreateValueArrayConstant(kFloatType, static_cast<uint32_t>(types.size()), heap);
            // Next free slot per type, indexed by the type value itself, so a type passed in must
            // be below 16.
            uint32_t next[16] = {};
            for (uint32_t i = 0; i < types.size(); ++i)
            {
                // A trigger is stored as a bool and counts on in that part: in kEveryType the bool
                // gets slot 0 and the trigger slot 1.
                const uint32_t part = types[i] == kTriggerType ? kBoolType : types[i];
                constant->m_ValueArray[i].m_Type = types[i];
                constant->m_ValueArray[i].m_ID = 100 + i;
                constant->m_ValueArray[i].m_Index = next[part]++;
            }
        }
        ~ValueFixture()
        {
            for (ValueArray* values : arrays)
                DestroyValueArray(values, heap);
            for (ValueArrayMask* mask : masks)
                DestroyValueArrayMask(mask, heap);
            DestroyValueArrayConstant(constant, heap);
        }
        ValueArray& NewArray()
        {
            arrays.push_back(CreateValueArray(constant, heap));
            return *arrays.back();
        }
        ValueArrayMask& NewMask(bool value)
        {
            masks.push_back(CreateValueArrayMask(constant, heap));
            FillValueArrayMask(*masks.back(), value);
            return *masks.back();
        }
    };

    const std::vector<uint32_t> kEveryType = {kFloatType, kIntType, kBoolType, kPositionType, kQuaternionType, kScaleType, kTriggerType};

    void ExpectNear4(const float4& actual, const float4& expected, float tolerance = 1e-5f)
    {
        EXPECT_NEAR(actual.x, expected.x, tolerance);
        EXPECT_NEAR(actual.y, expected.y, tolerance);
        EXPECT_NEAR(actual.z, expected.z, tolerance);
        EXPECT_NEAR(actual.w, expected.w, tolerance);
    }

    // Writes slot 0 of five types, so the constant needs at least one entry of each. Bools are
    // left alone.
    void SetAll(ValueArray& values, float f, int32_t i, float4 p, float4 q, float4 s)
    {
        values.m_FloatValues[0] = f;
        values.m_IntValues[0] = i;
        values.m_PositionValues[0] = p;
        values.m_QuaternionValues[0] = q;
        values.m_ScaleValues[0] = s;
    }

    // The sine and cosine of 45°: {0, 0, kHalfSqrt2, kHalfSqrt2} is a quarter turn about Z.
    const float kHalfSqrt2 = std::sqrt(0.5f);
}

TEST(ValueArray, ConstantsArraysAndMasksAreSizedByTypeWithTheirStartValues)
{
    ValueFixture fixture(kEveryType);
    ValueArray& values = fixture.NewArray();
    EXPECT_EQ(values.m_BoolValues.m_Count, 2u);  // bool and trigger share the bool part
    EXPECT_EQ(values.m_IntValues.m_Count, 1u);
    EXPECT_EQ(values.m_FloatValues.m_Count, 1u);
    EXPECT_EQ(values.m_PositionValues.m_Count, 1u);
    EXPECT_EQ(values.m_QuaternionValues.m_Count, 1u);
    EXPECT_EQ(values.m_ScaleValues.m_Count, 1u);
    EXPECT_FALSE(values.m_BoolValues[0]);
    EXPECT_EQ(values.m_IntValues[0], 0);
    EXPECT_EQ(values.m_FloatValues[0], 0.0f);
    EXPECT_EQ(values.m_PositionValues[0], (float4{0, 0, 0, 0}));
    // Rotations start as the identity and scales as one, so an unwritten value is a neutral
    // transform and not a collapsed one.
    EXPECT_EQ(values.m_QuaternionValues[0], (float4{0, 0, 0, 1}));
    EXPECT_EQ(values.m_ScaleValues[0], (float4{1, 1, 1, 1}));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(values.m_QuaternionValues.begin()) % 16, 0u);
    EXPECT_TRUE(ValueArrayMatchesConstant(values, *fixture.constant));

    ValueArrayMask& mask = fixture.NewMask(false);
    // Masks have no bool part, even though the constant has two entries that are stored as bools.
    EXPECT_EQ(mask.m_BoolValues.m_Count, 0u);
    EXPECT_TRUE(mask.m_BoolValues.m_Data.IsNull());
    EXPECT_EQ(mask.m_IntValues.m_Count + mask.m_FloatValues.m_Count + mask.m_PositionValues.m_Count +
                  mask.m_QuaternionValues.m_Count + mask.m_ScaleValues.m_Count,
              5u);

    // With bools and triggers alone there is nothing for a mask to select, so each part is empty
    // even when filled with true.
    ValueFixture boolsOnly({kBoolType, kTriggerType});
    ValueArrayMask& empty = boolsOnly.NewMask(true);
    for (const OffsetPtrArray<bool>* part : {&empty.m_BoolValues, &empty.m_IntValues, &empty.m_FloatValues, &empty.m_PositionValues,
                                             &empty.m_QuaternionValues, &empty.m_ScaleValues})
        EXPECT_EQ(part->m_Count, 0u);

    // The entries get slots 0, 1, 2 in order and ID 0. This and the constants below are not owned
    // by the fixture, so the test destroys them itself.
    ValueArrayConstant* made = CreateValueArrayConstant(kPositionType, 3, fixture.heap);
    EXPECT_EQ(made->m_ValueArray[2].m_Type, kPositionType);
    EXPECT_EQ(made->m_ValueArray[2].m_Index, 2u);
    EXPECT_EQ(made->m_ValueArray[2].m_ID, 0u);
    ValueArrayConstant* copy = CopyValueArrayConstant(fixture.constant, 2, fixture.heap);
    ASSERT_EQ(copy->m_ValueArray.m_Count, 2u);
    EXPECT_EQ(copy->m_ValueArray[1].m_ID, 101u);
    ValueArrayConstant* none = CreateValueArrayConstant(kFloatType, 0, fixture.heap);
    EXPECT_TRUE(none->m_ValueArray.m_Data.IsNull());
    DestroyValueArrayConstant(none, fixture.heap);
    DestroyValueArrayConstant(copy, fixture.heap);
    DestroyValueArrayConstant(made, fixture.heap);
    DestroyValueArrayConstant(nullptr, fixture.heap);
    DestroyValueArray(nullptr, fixture.heap);
    DestroyValueArrayMask(nullptr, fixture.heap);
}

TEST(ValueArray, FindValueIndexAndConsistencyChecks)
{
    ValueFixture fixture(kEveryType);
    // The result is the entry's position, 103 - 100, not its slot within a type.
    EXPECT_EQ(FindValueIndex(fixture.constant, 103), 3);
    EXPECT_EQ(FindValueIndex(fixture.constant, 999), -1);
    // A null or empty constant counts as not found.
    EXPECT_EQ(FindValueIndex(nullptr, 103), -1);
    ValueArrayConstant empty;
    EXPECT_EQ(FindValueIndex(&empty, 0), -1);

    EXPECT_TRUE(IsValueArrayConstantConsistent(*fixture.constant));
    fixture.constant->m_ValueArray[0].m_Index = 1;  // the only float would index past its part
    EXPECT_FALSE(IsValueArrayConstantConsistent(*fixture.constant));
    // Put back first, so the next check fails because of the shared slot alone.
    fixture.constant->m_ValueArray[0].m_Index = 0;
    fixture.constant->m_ValueArray[6].m_Index = 0;  // trigger and bool on one slot
    EXPECT_FALSE(IsValueArrayConstantConsistent(*fixture.constant));
}

TEST(ValueArray, CopiesMasksAndMaskLogic)
{
    ValueFixture fixture(kEveryType);
    ValueArray& source = fixture.NewArray();
    ValueArray& destination = fixture.NewArray();
    SetAll(source, 2.0f, 7, {1, 2, 3, 0}, {0, 1, 0, 0}, {2, 2, 2, 1});
    source.m_BoolValues[1] = true;

    ValueArrayMask& mask = fixture.NewMask(false);
    mask.m_FloatValues[0] = true;
    mask.m_QuaternionValues[0] = true;
    CopyValueArrayMasked(source, destination, mask);
    EXPECT_EQ(destination.m_FloatValues[0], 2.0f);
    EXPECT_EQ(destination.m_QuaternionValues[0], (float4{0, 1, 0, 0}));
    EXPECT_EQ(destination.m_IntValues[0], 0);
    EXPECT_EQ(destination.m_PositionValues[0], (float4{0, 0, 0, 0}));
    EXPECT_FALSE(destination.m_BoolValues[1]);  // masks never select bools

    CopyValueArray(source, destination);
    EXPECT_EQ(destination.m_IntValues[0], 7);
    EXPECT_TRUE(destination.m_BoolValues[1]);

    // Arrays of different constants: only the common prefix of each type.
    ValueFixture wider({kFloatType, kFloatType, kIntType});
    ValueArray& wide = wider.NewArray();
    wide.m_FloatValues[0] = 5.0f;
    wide.m_FloatValues[1] = 6.0f;
    wide.m_IntValues[0] = 9;
    // The target has a single float slot, so 6 is dropped. The source has no positions, so {1, 2,
    // 3} stays from the copy before.
    CopyValueArray(wide, destination);
    EXPECT_EQ(destination.m_FloatValues[0], 5.0f);
    EXPECT_EQ(destination.m_IntValues[0], 9);
    EXPECT_EQ(destination.m_PositionValues[0], (float4{1, 2, 3, 0}));

    ValueArrayMask& other = fixture.NewMask(false);
    other.m_FloatValues[0] = true;
    other.m_IntValues[0] = true;
    ValueArrayMask& result = fixture.NewMask(false);
    // The operations work in place on their first argument, so the lambdas copy a into it before
    // combining it with b. Here a is mask (float, rotation) and b is other (float, int): "or"
    // selects those three types, "and" just the float, and "invert" drops what a selects and picks
    // the int and the position.
    struct Case
    {
        const char* name;
        void (*operation)(ValueArrayMask&, const ValueArrayMask&, const ValueArrayMask&);
        bool floatValue, intValue, quaternionValue, positionValue;
    };
    const Case cases[] = {
        {"copy", [](ValueArrayMask& r, const ValueArrayMask& a, const ValueArrayMask&) { CopyValueArrayMask(r, a); }, true, false, true, false},
        {"or", [](ValueArrayMask& r, const ValueArrayMask& a, const ValueArrayMask& b) { CopyValueArrayMask(r, a); OrValueArrayMask(r, b); },
         true, true, true, false},
        {"and", [](ValueArrayMask& r, const ValueArrayMask& a, const ValueArrayMask& b) { CopyValueArrayMask(r, a); AndValueArrayMask(r, b); },
         true, false, false, false},
        {"invert", [](ValueArrayMask& r, const ValueArrayMask& a, const ValueArrayMask&) { CopyValueArrayMask(r, a); InvertValueArrayMask(r); },
         false, true, false, true},
        {"fill", [](ValueArrayMask& r, const ValueArrayMask&, const ValueArrayMask&) { FillValueArrayMask(r, true); }, true, true, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FillValueArrayMask(result, false);
        c.operation(result, mask, other);
        EXPECT_EQ(result.m_FloatValues[0], c.floatValue);
        EXPECT_EQ(result.m_IntValues[0], c.intValue);
        EXPECT_EQ(result.m_QuaternionValues[0], c.quaternionValue);
        EXPECT_EQ(result.m_PositionValues[0], c.positionValue);
    }
}

TEST(ValueArray, BlendWeighsEveryTypeAndFillsWithDefaults)
{
    ValueFixture fixture({kFloatType, kIntType, kPositionType, kQuaternionType, kScaleType});
    ValueArray& a = fixture.NewArray();
    ValueArray& b = fixture.NewArray();
    ValueArray& c = fixture.NewArray();
    ValueArray& defaults = fixture.NewArray();
    ValueArray& result = fixture.NewArray();
    ValueArrayMask& all = fixture.NewMask(true);
    SetAll(a, 4.0f, 1, {4, 0, 0, 0}, {0, 0, 0, 1}, {4, 4, 4, 4});
    // {0, 0, 0, -1} is the identity with its sign flipped, the same rotation as in a.
    SetAll(b, 8.0f, 2, {0, 8, 0, 0}, {0, 0, 0, -1}, {8, 8, 8, 8});
    SetAll(c, 0.0f, 3, {0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 0});
    SetAll(defaults, 2.0f, 9, {0, 0, 2, 0}, {0, 0, 0, 1}, {2, 2, 2, 2});

    const ValueArray* two[] = {&a, &b};
    // The weights sum to 0.5, so the other half comes from the defaults: 4 · 0.25 + 8 · 0.25 + 2 ·
    // 0.5 = 4 for the float.
    const float quarterWeights[] = {0.25f, 0.25f};
    BlendValueArrays(&defaults, result, two, quarterWeights, 2, all);
    EXPECT_FLOAT_EQ(result.m_FloatValues[0], 1.0f + 2.0f + 1.0f);
    ExpectNear4(result.m_PositionValues[0], {1, 2, 1, 0});
    ExpectNear4(result.m_ScaleValues[0], {1 + 2 + 1, 1 + 2 + 1, 1 + 2 + 1, 1 + 2 + 1});
    // q and -q with equal weights blend to q, not to a zero vector.
    ExpectNear4(result.m_QuaternionValues[0], {0, 0, 0, 1});
    // Ints are picked, not averaged: the input with the largest weight wins, the first one on a
    // tie. The default 9 is not chosen, although the defaults make up half of the blend.
    EXPECT_EQ(result.m_IntValues[0], 1);

    // Without defaults the missing half is simply absent. The sum is not scaled up to full weight:
    // 1 + 2 = 3, not 6.
    BlendValueArrays(nullptr, result, two, quarterWeights, 2, all);
    EXPECT_FLOAT_EQ(result.m_FloatValues[0], 3.0f);
    ExpectNear4(result.m_PositionValues[0], {1, 2, 0, 0});

    const ValueArray* three[] = {&a, &b, &c};
    // b and c tie at 0.4 ahead of a, so the int is b's 2.
    const float integerWeights[] = {0.3f, 0.4f, 0.4f};
    BlendValueArrays(nullptr, result, three, integerWeights, 3, all);
    EXPECT_EQ(result.m_IntValues[0], 2);

    // Unmasked values stay.
    ValueArrayMask& none = fixture.NewMask(false);
    result.m_FloatValues[0] = -1.0f;
    BlendValueArrays(&defaults, result, two, quarterWeights, 2, none);
    EXPECT_EQ(result.m_FloatValues[0], -1.0f);
}

TEST(ValueArray, MixLayerOverridesAddsAndTracksUnwrittenValues)
{
    ValueFixture fixture({kFloatType, kIntType, kPositionType, kQuaternionType, kScaleType});
    ValueArray& defaults = fixture.NewArray();
    ValueArray& layer = fixture.NewArray();
    ValueArray& output = fixture.NewArray();
    ValueArrayMask& all = fixture.NewMask(true);
    ValueArrayMask& unwritten = fixture.NewMask(true);
    SetAll(defaults, 10.0f, 1, {10, 0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1, 1});
    SetAll(layer, 20.0f, 2, {20, 0, 0, 0}, {0, 0, 1, 0}, {3, 3, 3, 3});
    SetAll(output, 99.0f, 5, {99, 0, 0, 0}, {1, 0, 0, 0}, {9, 9, 9, 9});

    // Override at 0.5 over unwritten values blends toward the defaults, not the stale output.
    MixLayerValues(defaults, layer, all, false, output, unwritten, 0.5f);
    // 0.5 · 20 + 0.5 · 10 = 15; the stale 99 would have given 59.5. The rotation below lies
    // halfway between none and 180° about Z, a quarter turn. The call also clears the unwritten
    // flags of what it writes, so a later layer blends with the output and no longer with the
    // defaults.
    EXPECT_FLOAT_EQ(output.m_FloatValues[0], 15.0f);
    ExpectNear4(output.m_PositionValues[0], {15, 0, 0, 0});
    ExpectNear4(output.m_ScaleValues[0], {2, 2, 2, 2});
    ExpectNear4(output.m_QuaternionValues[0], {0, 0, kHalfSqrt2, kHalfSqrt2});
    EXPECT_EQ(output.m_IntValues[0], 1);  // weight exactly 0.5 keeps the base
    EXPECT_FALSE(unwritten.m_FloatValues[0]);
    EXPECT_FALSE(unwritten.m_QuaternionValues[0]);

    // Weight 1 copies the layer even over written values.
    MixLayerValues(defaults, layer, all, false, output, unwritten, 1.0f);
    EXPECT_EQ(output.m_FloatValues[0], 20.0f);
    EXPECT_EQ(output.m_QuaternionValues[0], (float4{0, 0, 1, 0}));
    EXPECT_EQ(output.m_IntValues[0], 2);

    // Additive onto written values.
    SetAll(output, 1.0f, 5, {1, 0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1, 1});
    SetAll(layer, 4.0f, 6, {4, 0, 0, 0}, {0, 0, 1, 0}, {2, 2, 2, 2});
    // The layer is scaled and added to the output: 1 + 4 · 0.5 = 3 for the float and 1 + 2 · 0.5 =
    // 2 for the scale. The defaults play no part, as these values have been written by now.
    MixLayerValues(defaults, layer, all, true, output, unwritten, 0.5f);
    EXPECT_FLOAT_EQ(output.m_FloatValues[0], 3.0f);
    ExpectNear4(output.m_PositionValues[0], {3, 0, 0, 0});
    ExpectNear4(output.m_ScaleValues[0], {2, 2, 2, 2});
    // The layer turns by 180°, where w is 0. Halving the vector part and normalising gives the
    // same 180° again, so half the weight does not mean half the angle here.
    ExpectNear4(output.m_QuaternionValues[0], {0, 0, 1, 0});  // (0,0,0.5,0) normalised
    EXPECT_EQ(output.m_IntValues[0], 5);
}

TEST(ValueArray, DifferenceAndLoopDeltaUndoEachOther)
{
    ValueFixture fixture({kFloatType, kIntType, kPositionType, kQuaternionType, kScaleType});
    ValueArray& reference = fixture.NewArray();
    ValueArray& values = fixture.NewArray();
    ValueArray& identity = fixture.NewArray();
    ValueArrayMask& all = fixture.NewMask(true);
    SetAll(reference, 1.0f, 3, {1, 1, 1, 0}, {0, 0, kHalfSqrt2, kHalfSqrt2}, {1, 2, 3, 1});
    SetAll(values, 5.0f, 8, {2, 3, 4, 0}, {0, 0, 1, 0}, {2, 2, 4, 1});
    // The second argument is changed in place: 5 - 1 = 4 for the float, and the scale is
    // subtracted too, {2, 2, 4} - {1, 2, 3}. Ints stay as they are.
    SubtractValueArray(reference, values, all);
    EXPECT_FLOAT_EQ(values.m_FloatValues[0], 4.0f);
    EXPECT_EQ(values.m_IntValues[0], 8);
    ExpectNear4(values.m_PositionValues[0], {1, 2, 3, 0});
    ExpectNear4(values.m_ScaleValues[0], {1, 0, 1, 0});
    ExpectNear4(values.m_QuaternionValues[0], {0, 0, kHalfSqrt2, kHalfSqrt2});  // 90° left of 180°

    // values += (start − stop) × factor; the rotation delta conj(stop) · start turns the values forward.
    SetAll(values, 0.0f, 0, {0, 0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1, 1});
    // reference is the start and identity, still at its initial values, the stop. The y scale
    // becomes 1 + (2 - 1) · 2 = 3.
    AddValueArrayDelta(reference, identity, values, all, 2.0f);
    EXPECT_FLOAT_EQ(values.m_FloatValues[0], 2.0f);
    ExpectNear4(values.m_PositionValues[0], {2, 2, 2, 0});
    ExpectNear4(values.m_ScaleValues[0], {1, 3, 5, 1});
    // The factor scales the vector part and leaves w, before normalising. A quarter turn doubled
    // this way is 2 · atan(2) ≈ 127°, not 180°.
    const float4 doubled = Normalize({0, 0, 2 * kHalfSqrt2, kHalfSqrt2});
    ExpectNear4(values.m_QuaternionValues[0], doubled);
}

TEST(ValueArray, MapCopiesMoveValuesOfMatchingTypesOnly)
{
    ValueFixture bindings({kFloatType, kPositionType, kIntType, kTriggerType});
    ValueFixture parameters({kFloatType, kIntType, kBoolType, kFloatType});
    ValueArray& bindingValues = bindings.NewArray();
    ValueArray& parameterValues = parameters.NewArray();
    bindingValues.m_FloatValues[0] = 1.5f;
    bindingValues.m_IntValues[0] = 4;
    bindingValues.m_BoolValues[0] = true;

    // parameter 0 <- binding 0 (float), 1 <- 2 (int), 2 <- 3 (trigger vs bool: types differ), 3 <- 1 (float vs position).
    const int32_t parameterMap[] = {0, 2, 3, 1};
    // The map is indexed by target entry and holds source entries; each entry's m_Index then leads
    // to the slot in its type. Where the types differ the target keeps its value. A trigger and a
    // bool count as different although both are stored as bools.
    CopyValuesByParameterMap(*bindings.constant, bindingValues, *parameters.constant, parameterValues, parameterMap);
    EXPECT_EQ(parameterValues.m_FloatValues[0], 1.5f);
    EXPECT_EQ(parameterValues.m_IntValues[0], 4);
    EXPECT_FALSE(parameterValues.m_BoolValues[0]);
    EXPECT_EQ(parameterValues.m_FloatValues[1], 0.0f);

    parameterValues.m_FloatValues[1] = 7.0f;
    parameterValues.m_IntValues[0] = 11;
    // Indexed by binding: binding 0 takes parameter 3 (float slot 1, 7) and binding 2 takes
    // parameter 1 (the int, 11). -1 leaves a binding without a source.
    const int32_t bindingMap[] = {3, -1, 1, -1};
    CopyValuesByBindingMap(*parameters.constant, parameterValues, *bindings.constant, bindingValues, bindingMap);
    EXPECT_EQ(bindingValues.m_FloatValues[0], 7.0f);
    EXPECT_EQ(bindingValues.m_IntValues[0], 11);
}

TEST(ValueArray, XformWeightAndBlend)
{
    xform a;
    a.t = {2, 0, 0, 0};
    a.q = {0, 0, 1, 0};
    a.s = {3, 3, 3, 3};
    const xform weighted = XformWeight(a, 0.5f);
    // The translation is halved, the 180° rotation stays because its w is 0, and the scale comes
    // out as its distance from one, (3 - 1) · 0.5 = 1.
    ExpectNear4(weighted.t, {1, 0, 0, 0});
    ExpectNear4(weighted.q, {0, 0, 1, 0});
    ExpectNear4(weighted.s, {1, 1, 1, 1});

    xform b;
    b.t = {0, 4, 0, 0};
    b.q = {0, 0, -kHalfSqrt2, -kHalfSqrt2};  // same rotation as (0,0,√½,√½): taken the short way
    b.s = {1, 1, 1, 1};
    xform start;
    start.q = {0, 0, kHalfSqrt2, kHalfSqrt2};
    const xform blended = XformBlend(start, b, 0.5f);
    ExpectNear4(blended.t, {0, 2, 0, 0});
    // With equal weights start.q and b.q would cancel to zero if the sign were not turned first.
    ExpectNear4(blended.q, {0, 0, kHalfSqrt2, kHalfSqrt2});
    ExpectNear4(blended.s, {1, 1, 1, 1});
}

// The float and mask loops take several elements a step: at every length around the steps, with
// scattered selections and values, each element comes out as the one-element rule gives it, to the bit.
TEST(ValueArray, FloatAndMaskLoopsMatchTheElementRuleAtEveryLength)
{
    // Lengths 1 to 19 fall below, on and past steps of 4, 8 and 16 elements, so both the steps and
    // the leftovers run.
    for (uint32_t n = 1; n <= 19; ++n)
    {
        SCOPED_TRACE(n);
        ValueFixture fixture(std::vector<uint32_t>(n, kFloatType));
        ValueArray& defaults = fixture.NewArray();
        ValueArray& a = fixture.NewArray();
        ValueArray& b = fixture.NewArray();
        ValueArray& result = fixture.NewArray();
        ValueArrayMask& mask = fixture.NewMask(false);
        ValueArrayMask& open = fixture.NewMask(false);
        ValueArrayMask& combined = fixture.NewMask(false);
        std::vector<float> before(n);
        std::vector<bool> selected(n), unwritten(n);
        for (uint32_t i = 0; i < n; ++i)
        {
            defaults.m_FloatValues[i] = 0.1f * float(i) + 0.3f;
            a.m_FloatValues[i] = 1.7f * float(i) - 2.0f;
            b.m_FloatValues[i] = 0.37f / float(i + 1);
            before[i] = -3.0f - float(i);
            // The two patterns repeat after 3 and 4 elements, so they drift against each other and
            // longer arrays contain each pairing of selected and unwritten. Adding n shifts them
            // from one length to the next.
            selected[i] = (i * 7 + n) % 3 != 0;
            unwritten[i] = (i * 5 + n) % 4 < 2;
            mask.m_FloatValues[i] = selected[i];
            open.m_FloatValues[i] = unwritten[i];
        }
        // Compares the stored bits, because == on floats takes 0 and -0 as equal.
        auto bits = [](float f) {
            uint32_t u;
            std::memcpy(&u, &f, sizeof(u));
            return u;
        };
        auto reset = [&] {
            for (uint32_t i = 0; i < n; ++i)
                result.m_FloatValues[i] = before[i];
        };

        const ValueArray* two[] = {&a, &b};
        const float weights[] = {0.3f, 0.45f};
        reset();
        BlendValueArrays(&defaults, result, two, weights, 2, mask);
        for (uint32_t i = 0; i < n; ++i)
        {
            // Starts at 0, adds the inputs in order and the defaults last, with the weights summed
            // first. Rounding depends on this order, and another grouping could change the last
            // bit.
            float sum = 0.0f;
            sum = sum + a.m_FloatValues[i] * weights[0];
            sum = sum + b.m_FloatValues[i] * weights[1];
            sum = sum + defaults.m_FloatValues[i] * (1.0f - (weights[0] + weights[1]));
            EXPECT_EQ(bits(result.m_FloatValues[i]), bits(selected[i] ? sum : before[i])) << "blend " << i;
        }

        reset();
        CopyValueArrayMasked(a, result, mask);
        for (uint32_t i = 0; i < n; ++i)
            EXPECT_EQ(bits(result.m_FloatValues[i]), bits(selected[i] ? a.m_FloatValues[i] : before[i])) << "copy " << i;

        struct Mix
        {
            bool additive;
            float weight;
        };
        for (const Mix mix : {Mix{true, 0.6f}, Mix{false, 0.6f}, Mix{false, 1.0f}})
        {
            reset();
            // MixLayerValues clears flags in open, so the pattern is restored for each mix.
            for (uint32_t i = 0; i < n; ++i)
                open.m_FloatValues[i] = unwritten[i];
            MixLayerValues(defaults, a, mask, mix.additive, result, open, mix.weight);
            for (uint32_t i = 0; i < n; ++i)
            {
                const float base = unwritten[i] ? defaults.m_FloatValues[i] : before[i];
                const float layer = a.m_FloatValues[i];
                const float mixed = mix.additive ? base + layer * mix.weight
                                                 : (mix.weight < 1.0f ? layer * mix.weight + (1.0f - mix.weight) * base : layer);
                EXPECT_EQ(bits(result.m_FloatValues[i]), bits(selected[i] ? mixed : before[i])) << "mix " << mix.additive << " " << i;
                // A flag survives where the mask did not select the element.
                EXPECT_EQ(open.m_FloatValues[i], unwritten[i] && !selected[i]) << "unwritten " << i;
            }
        }

        struct Logic
        {
            const char* name;
            void (*operation)(ValueArrayMask&, const ValueArrayMask&);
            // The first argument is the target's bit before the operation, the second the bit of
            // the mask passed in.
            bool (*rule)(bool, bool);
        };
        const Logic logic[] = {
            {"copy", CopyValueArrayMask, [](bool, bool y) { return y; }},
            {"or", OrValueArrayMask, [](bool x, bool y) { return x || y; }},
            {"and", AndValueArrayMask, [](bool x, bool y) { return x && y; }},
            {"invert", [](ValueArrayMask& m, const ValueArrayMask&) { InvertValueArrayMask(m); }, [](bool x, bool) { return !x; }},
        };
        for (const Logic& l : logic)
        {
            SCOPED_TRACE(l.name);
            for (uint32_t i = 0; i < n; ++i)
                combined.m_FloatValues[i] = unwritten[i];
            l.operation(combined, mask);
            for (uint32_t i = 0; i < n; ++i)
            {
                // Reads the raw byte: a loop working on several at once must still leave exactly 0
                // or 1, and a read as bool could hide other contents.
                uint8_t byte;
                std::memcpy(&byte, &combined.m_FloatValues[i], 1);
                EXPECT_EQ(byte, uint8_t(l.rule(unwritten[i], selected[i]))) << i;
            }
        }

        // A leaf's binding: mapped floats take their curve, the others the default, and the mask marks
        // the mapped ones.
        std::vector<int16_t> map(n);
        std::vector<float> sampled(n);
        for (uint32_t i = 0; i < n; ++i)
        {
            // Mapped elements take the curves in reverse, so a mix-up of element and curve number
            // shows: for n = 5 element 0 reads curve 4, which is 104. The others get -1 or -2,
            // both of which count as unmapped.
            map[i] = selected[i] ? int16_t(n - 1 - i) : int16_t(-1 - int16_t(i % 2));
            sampled[i] = 100.0f + float(i);
        }
        AnimationSet::Clip clip;
        clip.m_CurveMaps[AnimationSet::kFloatMap] = map.data();
        // Starts with everything selected, so the call has to clear the flags of unmapped elements
        // as well as keep the others.
        FillValueArrayMask(combined, true);
        BindClipValues(defaults, sampled.data(), clip, -1, result, combined);
        for (uint32_t i = 0; i < n; ++i)
        {
            EXPECT_EQ(result.m_FloatValues[i], selected[i] ? sampled[n - 1 - i] : defaults.m_FloatValues[i]) << "bind " << i;
            uint8_t byte;
            std::memcpy(&byte, &combined.m_FloatValues[i], 1);
            EXPECT_EQ(byte, uint8_t(selected[i])) << "bound " << i;
        }
    }
}

// Blends of many leaves (around the number whose arrays the blend holds at once) sum each value over
// the leaves in order, to the bit.
TEST(ValueArray, BlendOfManyLeavesSumsInLeafOrder)
{
    // One more than 8, so a leftover element follows the full steps of 4 or 8.
    const uint32_t n = 9;
    for (uint32_t leaves : {15u, 16u, 17u, 24u})
    {
        SCOPED_TRACE(leaves);
        ValueFixture fixture(std::vector<uint32_t>(n, kFloatType));
        ValueArray& defaults = fixture.NewArray();
        ValueArray& result = fixture.NewArray();
        ValueArrayMask& mask = fixture.NewMask(true);
        std::vector<const ValueArray*> arrays;
        std::vector<float> weights;
        for (uint32_t j = 0; j < leaves; ++j)
        {
            ValueArray& leaf = fixture.NewArray();
            for (uint32_t i = 0; i < n; ++i)
                leaf.m_FloatValues[i] = 0.37f * float(j + 1) - 0.11f * float(i);
            arrays.push_back(&leaf);
            // The sums lie between 0.915 and 0.924, below 1, so the defaults fill the rest. The
            // small term makes neighbouring weights differ, so that leaves cannot trade weights
            // unnoticed.
            weights.push_back(0.9f / float(leaves) + 0.001f * float(j % 3));
        }
        for (uint32_t i = 0; i < n; ++i)
            defaults.m_FloatValues[i] = 2.0f + float(i);
        BlendValueArrays(&defaults, result, arrays.data(), weights.data(), leaves, mask);
        // Added up in leaf order like the values, since the rounding of the total affects the
        // defaults' share.
        float total = 0.0f;
        for (float w : weights)
            total += w;
        for (uint32_t i = 0; i < n; ++i)
        {
            float sum = 0.0f;
            for (uint32_t j = 0; j < leaves; ++j)
                sum = sum + arrays[j]->m_FloatValues[i] * weights[j];
            if (total < 1.0f)
                sum = sum + defaults.m_FloatValues[i] * (1.0f - total);
            EXPECT_EQ(result.m_FloatValues[i], sum) << i;
        }
    }
}
