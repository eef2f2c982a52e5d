#include "Runtime/Animation/binding/LegacyCurveBinding.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Player/RectTransform.h"
#include "tests/Runtime/Animation/LegacyAnimationTestSupport.h"

#include <cmath>
#include <cstring>

namespace
{
class LegacyBindingTest : public LegacyAnimationTest
{
protected:
    // A playing state of the component with the weight and layer given, no fade.
    static AnimationState& Weighted(Animation& animation, const char* name, float weight, int layer = 0)
    {
        AnimationState& state = *animation.GetState(name);
        state.SetLayer(layer);
        state.SetEnabled(true);
        state.SetWeightNow(weight, false);
        return state;
    }
};

// One index per distinct (path, class, attribute, script) across clips; the hash ignores the class, the
// equality does not.
TEST_F(LegacyBindingTest, KeysGetOneIndexEachInFirstInsertionOrder)
{
    CurveKeyMap map;
    InitCurveKeyMap(map);
    auto key = [](const char* path, int classID, const char* attribute, int script = 0) {
        CurveKey result(path, classID, attribute, script, 0);
        result.CalculateHash();
        return result;
    };
    EXPECT_EQ(InsertCurveKey(map, key("arm", 4, "m_LocalPosition")), 0);
    EXPECT_EQ(InsertCurveKey(map, key("arm", 4, "m_LocalRotation")), 1);
    std::string samePathCopy = "arm";
    EXPECT_EQ(InsertCurveKey(map, key(samePathCopy.c_str(), 4, "m_LocalPosition")), 0) << "texts compare by content";
    EXPECT_EQ(InsertCurveKey(map, key("arm", 23, "m_LocalPosition")), 2) << "another class is another key";
    EXPECT_EQ(InsertCurveKey(map, key("arm", 114, "speed", 8)), 3);
    EXPECT_EQ(InsertCurveKey(map, key("arm", 114, "speed", 10)), 4) << "another script is another key";
    EXPECT_EQ(map.size(), 5u);

    CurveKey a = key("", 1, "");
    EXPECT_GE(a.hash, 2u) << "0 and 1 are the table's own keys";
    EXPECT_EQ(key("arm", 4, "x").hash, key("arm", 99, "x").hash);
    EXPECT_EQ(ElfHash("abc"), ((((uint32_t('a') << 4) + 'b') << 4) + 'c'));
}

// Transform curves bind to the transforms their paths name; a curve on the root and one on a child mark
// both, but only the root is notified; a child alone is listed itself; a missing path stays unbound.
TEST_F(LegacyBindingTest, TransformCurvesBindByPathAndListTheTopmostAffectedTransforms)
{
    GameObject& root = Node("root");
    GameObject& arm = Node("arm", &root);
    GameObject& hand = Node("hand", &arm);
    AnimationClip& both = Clip("both");
    AddPositionCurve(both, "arm", 0, Vector3f(0, 0, 0), 1, Vector3f(1, 0, 0));
    AddRotationCurve(both, "arm/hand", Quaternionf(0, 0, 0, 1));
    AddPositionCurve(both, "ghost", 0, Vector3f(0, 0, 0), 1, Vector3f(1, 0, 0));
    Animation& animation = AddAnimation(root, {&both});
    animation.Play("both", 0);
    Advance(animation, 0.5);
    ASSERT_EQ(animation.GetCurveTargets().size(), 4u);
    EXPECT_EQ(animation.GetCurveTargets()[0].GetKind(), kCurveLocalRotation);
    EXPECT_EQ(animation.GetCurveTargets()[0].targetObject, hand.GetTransform());
    EXPECT_EQ(animation.GetCurveTargets()[1].targetObject, root.GetTransform());
    EXPECT_EQ(animation.GetCurveTargets()[2].targetObject, arm.GetTransform());
    EXPECT_EQ(animation.GetCurveTargets()[3].GetKind(), kCurveUnbound);
    EXPECT_EQ(animation.GetAffectedTransforms(), std::vector<Transform*>{root.GetTransform()});
    EXPECT_EQ(animation.GetChannelMask(), 1 | 2);
    EXPECT_NEAR(X(arm), 0.5f, 1e-5f);

    GameObject& other = Node("other");
    GameObject& child = Node("child", &other);
    AnimationClip& childOnly = Clip("childOnly", 0, 0, 0);
    AddPositionCurve(childOnly, "child", 0, Vector3f(0, 0, 0), 1, Vector3f(2, 0, 0));
    Animation& second = AddAnimation(other, {&childOnly});
    second.Play("childOnly", 0);
    Advance(second, 0.25);
    EXPECT_EQ(second.GetAffectedTransforms(), std::vector<Transform*>{child.GetTransform()});
    EXPECT_EQ(second.GetChannelMask(), 1);
    EXPECT_NEAR(X(child), 0.5f, 1e-5f);
}

// A rect transform is a transform: its position, rotation and scale curves bind to its channels.
TEST_F(LegacyBindingTest, RectTransformCurvesBindToTheTransformChannels)
{
    GameObject& root = Node("root");
    GameObject* panel = Produce<GameObject>();
    panel->SetName("panel");
    AddComponentWithScriptClass(*panel, RectTransform::kClassID);
    panel->SetActive(true);
    ASSERT_EQ(panel->GetTransform()->GetClassID(), RectTransform::kClassID);
    panel->GetTransform()->SetParent(root.GetTransform(), Transform::kLocalPositionStays);
    AnimationClip& slide = Clip("slide", 0, 0.0f, 1.0f, 0.0f, 1.0f, "panel");
    Animation& animation = AddAnimation(root, {&slide});
    animation.Play("slide", 0);
    Advance(animation, 0.5);
    ASSERT_EQ(animation.GetCurveTargets().size(), 1u);
    EXPECT_EQ(animation.GetCurveTargets()[0].GetKind(), kCurveLocalPosition);
    EXPECT_EQ(animation.GetAffectedTransforms(), std::vector<Transform*>{panel->GetTransform()});
    EXPECT_NEAR(X(*panel), 0.5f, 1e-5f);
}

// Serialized fields: a float, a bool and the activation bind and are written (booleans true outside
// [-0.001, 0.001]); a UInt8 without the boolean flag and an int do not bind.
TEST_F(LegacyBindingTest, FieldsBindByTypeAndBooleansUseAThreshold)
{
    GameObject& root = Node("root");
    GameObject& child = Node("child", &root);
    Animation& animation = AddAnimation(root, {});
    LegacyTypeTreeCache& cache = GetLegacyTypeTreeCache();
    struct Case
    {
        int classID;
        Object* object;
        const char* attribute;
        uint32_t kind;
    };
    const Case cases[] = {
        {4, root.GetTransform(), "m_LocalPosition.y", kCurveFloatField},
        {4, root.GetTransform(), "m_LocalScale", kCurveLocalScale},
        {111, &animation, "m_PlayAutomatically", kCurveBoolField},
        {111, &animation, "m_Enabled", kCurveUnbound},
        {111, &animation, "m_WrapMode", kCurveUnbound},
        {111, &animation, "m_NoSuchField", kCurveUnbound},
        {1, &child, "m_IsActive", kCurveGameObjectActive},
    };
    for (const Case& c : cases)
    {
        CurveTarget target;
        const bool bound = CalculateCurveTarget(cache, c.classID, *c.object, c.attribute, target);
        EXPECT_EQ(bound, c.kind != kCurveUnbound) << c.attribute;
        EXPECT_EQ(target.GetKind(), c.kind) << c.attribute;
        if (!bound)
            continue;
        target.targetObject = c.object;
        if (c.kind == kCurveFloatField)
        {
            EXPECT_TRUE(SetCurveTargetFloat(target, 3.5f));
            EXPECT_FLOAT_EQ(root.GetTransform()->GetLocalPosition().y, 3.5f);
        }
        else if (c.kind == kCurveBoolField)
        {
            EXPECT_TRUE(SetCurveTargetFloat(target, 0.0005f));
            EXPECT_FALSE(animation.GetPlayAutomatically());
            EXPECT_TRUE(SetCurveTargetFloat(target, -0.002f));
            EXPECT_TRUE(animation.GetPlayAutomatically());
        }
        else if (c.kind == kCurveGameObjectActive)
        {
            EXPECT_TRUE(SetCurveTargetFloat(target, 0.0009f));
            EXPECT_FALSE(child.IsActive());
            EXPECT_TRUE(SetCurveTargetFloat(target, 1.0f));
            EXPECT_TRUE(child.IsActive());
        }
    }
    CurveTarget reference;
    reference.kind = kCurveMaterialReference;
    EXPECT_FALSE(SetCurveTargetFloat(reference, 1.0f)) << "reference kinds are bound but never written";
}

// Material attributes: "[1].prop" selects slot 1; component letters pick the component; "r" must be
// the last character while "a" may be followed by more.
TEST_F(LegacyBindingTest, MaterialAttributeForms)
{
    GameObject& root = Node("root");
    struct Case
    {
        const char* attribute;
        bool bound;
        uint32_t kind;
        intptr_t slot;
        uint32_t component;
    };
    const Case cases[] = {
        {"_Glossiness", true, kCurveMaterialFloat, 0, 0},
        {"[1]._Glossiness", true, kCurveMaterialFloat, 1, 0},
        {"[2]._Color.g", true, kCurveMaterialColor, 2, 1},
        {"_Color.a", true, kCurveMaterialColor, 0, 3},
        {"_Color.alpha", true, kCurveMaterialColor, 0, 3},
        {"_Color.r", true, kCurveMaterialColor, 0, 0},
        {"_Color.red", false, kCurveUnbound, 0, 0},
        {"_Offset.w", true, kCurveMaterialColor, 0, 3},
        {"_MainTex_ST.sx", true, kCurveMaterialScaleOffset, 0, 0},
        {"_MainTex_ST.sy", true, kCurveMaterialScaleOffset, 0, 1},
        {"_MainTex_ST.ox", true, kCurveMaterialScaleOffset, 0, 2},
        {"_MainTex_ST.oy", true, kCurveMaterialScaleOffset, 0, 3},
        {"_Color.q", false, kCurveUnbound, 0, 0},
        {"[3]", false, kCurveUnbound, 0, 0},
    };
    for (const Case& c : cases)
    {
        CurveTarget target;
        EXPECT_EQ(CalculateCurveTarget(GetLegacyTypeTreeCache(), 21, *root.GetTransform(), c.attribute, target), c.bound)
            << c.attribute;
        EXPECT_EQ(target.GetKind(), c.kind) << c.attribute;
        if (!c.bound)
            continue;
        EXPECT_EQ(reinterpret_cast<intptr_t>(target.targetPointer), c.slot) << c.attribute;
        EXPECT_EQ(target.kind >> 28, c.component) << c.attribute;
        EXPECT_EQ((target.kind >> 4) & 0xFFFFFF, static_cast<uint32_t>(target.propertyId) & 0xFFFFFF) << c.attribute;
    }
}

// The blend: one state alone at full value whatever its weight; two states of a layer by their weights;
// a property a state does not animate is not diluted by it; a single-key curve writes nothing; a higher
// layer takes its share first.
TEST_F(LegacyBindingTest, WeightsNormalisePerPropertyAndLayersTakeTheirShare)
{
    GameObject& root = Node("root");
    GameObject& other = Node("other", &root);
    GameObject& still = Node("still", &root);
    AnimationClip& a = Clip("a", 2, 0, 1, 10, 10);
    AnimationClip& b = Clip("b", 2, 0, 1, 20, 20);
    AddPositionCurve(a, "other", 0, Vector3f(4, 0, 0), 1, Vector3f(4, 0, 0));
    Vector3Curve single;
    single.path = "still";
    single.curve.m_Curve.push_back(KeyframeTpl<Vector3f>(0.0f, Vector3f(9, 9, 9)));
    a.m_PositionCurves.push_back(single);
    Animation& animation = AddAnimation(root, {&a, &b});
    still.GetTransform()->SetLocalPositionInternal(Vector3f(1, 1, 1));

    Weighted(animation, "a", 0.5f);
    animation.Sample();
    EXPECT_FLOAT_EQ(X(root), 10.0f);
    Weighted(animation, "a", 0.2f);
    Weighted(animation, "b", 0.6f);
    animation.Sample();
    EXPECT_NEAR(X(root), 0.25f * 10 + 0.75f * 20, 1e-4f);
    EXPECT_FLOAT_EQ(X(other), 4.0f) << "only a animates it";
    EXPECT_FLOAT_EQ(X(still), 1.0f) << "a single key writes nothing";

    Weighted(animation, "a", 0.3f, 1);
    Weighted(animation, "b", 1.0f, 0);
    animation.Sample();
    EXPECT_NEAR(X(root), 0.3f * 10 + 0.7f * 20, 1e-4f);
}

// Rotations from q and -q by equal weights do not cancel.
TEST_F(LegacyBindingTest, OppositeQuaternionsDoNotCancel)
{
    GameObject& root = Node("root");
    AnimationClip& a = Clip("a", 2, 0, 0);
    AnimationClip& b = Clip("b", 2, 0, 0);
    const float s = std::sqrt(0.5f);
    AddRotationCurve(a, "", Quaternionf(0, s, 0, s));
    AddRotationCurve(b, "", Quaternionf(0, -s, 0, -s));
    a.PostLoad(kAwakeFromCode);
    b.PostLoad(kAwakeFromCode);
    Animation& animation = AddAnimation(root, {&a, &b});
    Weighted(animation, "a", 0.5f);
    Weighted(animation, "b", 0.5f);
    animation.Sample();
    const Quaternionf q = root.GetTransform()->GetLocalRotation();
    EXPECT_NEAR(std::fabs(q.y), s, 1e-5f);
    EXPECT_NEAR(std::fabs(q.w), s, 1e-5f);
}

// An additive state adds its change from the first key on top of the normal blend.
TEST_F(LegacyBindingTest, AdditiveStatesAddTheirChangeFromTheFirstKey)
{
    GameObject& root = Node("root");
    AnimationClip& base = Clip("base", 2, 0, 1, 10, 10);
    AnimationClip& lean = Clip("lean", 2, 0, 1, 1, 3);
    Animation& animation = AddAnimation(root, {&base, &lean});
    Weighted(animation, "base", 1.0f);
    AnimationState& additive = Weighted(animation, "lean", 0.5f);
    additive.SetBlendMode(1);
    additive.SetTime(0.5);
    animation.Sample();
    EXPECT_NEAR(X(root), 10.0f + 0.5f * (2.0f - 1.0f), 1e-4f);
}

// 32 taking-part states use the masked blend, 33 the unmasked one, with the same result.
TEST_F(LegacyBindingTest, ThirtyThreeStatesFallBackToTheUnmaskedBlend)
{
    for (int count : {32, 33})
    {
        GameObject& root = Node("root");
        std::vector<AnimationClip*> clips;
        for (int i = 0; i < count; ++i)
        {
            const std::string name = "clip" + std::to_string(i);
            clips.push_back(&Clip(name.c_str(), 2, 0, 1, float(i), float(i)));
        }
        Animation& animation = AddAnimation(root, {});
        std::vector<PPtr<AnimationClip>> references;
        for (AnimationClip* clip : clips)
        {
            PPtr<AnimationClip> reference;
            reference.SetInstanceID(clip->GetInstanceID());
            references.push_back(reference);
        }
        animation.SetClips(references);
        for (int i = 0; i < count; ++i)
            Weighted(animation, clips[size_t(i)]->GetName(), 1.0f);
        animation.Sample();
        EXPECT_EQ(animation.LastBlendUsedAllStates(), count == 33);
        EXPECT_NEAR(X(root), (count - 1) / 2.0f, 1e-3f) << count;
    }
}

// A destroyed bound object makes the next blend rebind before it writes; Sample with every state
// stopped writes nothing.
TEST_F(LegacyBindingTest, DestroyedTargetsAreReboundAndStoppedStatesWriteNothing)
{
    GameObject& root = Node("root");
    GameObject& arm = Node("arm", &root);
    AnimationClip& clip = Clip("clip", 2);
    AddPositionCurve(clip, "arm", 0, Vector3f(5, 0, 0), 1, Vector3f(5, 0, 0));
    Animation& animation = AddAnimation(root, {&clip});
    animation.Play("clip", 0);
    Advance(animation, 0.5);
    EXPECT_FLOAT_EQ(X(arm), 5.0f);
    DestroyObjectImmediate(&arm);
    GameObject& newArm = Node("arm", &root);
    Advance(animation, 0.1);
    EXPECT_FLOAT_EQ(X(newArm), 5.0f);

    animation.GetState("clip")->Stop();
    root.GetTransform()->SetLocalPositionInternal(Vector3f(-1, 0, 0));
    animation.Sample();
    EXPECT_FLOAT_EQ(X(root), -1.0f);
}

// A float curve that names a transform channel shares the key of the channel but never drives it: its
// value type is not the channel's.
TEST_F(LegacyBindingTest, AFloatCurveNamingATransformChannelDrivesNothing)
{
    GameObject& root = Node("root");
    AnimationClip& clip = Clip("clip", 2, 0, 0);
    AddFloatCurve(clip, "", 4, "m_LocalPosition", 7, 7);
    AddFloatCurve(clip, "", 4, "m_LocalPosition.z", 3, 3);
    clip.PostLoad(kAwakeFromCode);
    Animation& animation = AddAnimation(root, {&clip});
    Weighted(animation, "clip", 1.0f);
    animation.Sample();
    EXPECT_FLOAT_EQ(X(root), 0.0f);
    EXPECT_FLOAT_EQ(root.GetTransform()->GetLocalPosition().z, 3.0f);
}
}  // namespace

namespace
{
class LegacyBlendShapeTest : public LegacyAnimationTest
{
protected:
    void RegisterFixtureClasses() override
    {
        LegacyAnimationTest::RegisterFixtureClasses();
        RegisterMeshClasses();
    }
};

// "blendShape." and a channel name on a skinned mesh renderer drives that channel's weight; a name the
// mesh lacks stays unbound.
TEST_F(LegacyBlendShapeTest, BlendShapeCurvesDriveTheChannelOfTheirName)
{
    GameObject& root = Node("root");
    Mesh* mesh = Produce<Mesh>();
    BlendShapeData& shapes = mesh->GetBlendShapeDataForWriting();
    shapes.channels.resize(2);
    shapes.channels[0].name = "smile";
    shapes.channels[1].name = "frown";
    auto* renderer =
        static_cast<SkinnedMeshRenderer*>(AddComponentWithScriptClass(root, SkinnedMeshRenderer::kClassID));
    ASSERT_NE(renderer, nullptr);
    renderer->SetMesh(PPtr<Mesh>(mesh->GetInstanceID()));
    AnimationClip& clip = Clip("clip", 2, 0, 0);
    AddFloatCurve(clip, "", SkinnedMeshRenderer::kClassID, "blendShape.frown", 40, 60);
    AddFloatCurve(clip, "", SkinnedMeshRenderer::kClassID, "blendShape.wink", 40, 60);
    clip.PostLoad(kAwakeFromCode);
    Animation& animation = AddAnimation(root, {&clip});
    animation.Play("clip", 0);
    Advance(animation, 0.5);
    ASSERT_EQ(animation.GetCurveTargets().size(), 2u);
    EXPECT_EQ(animation.GetCurveTargets()[0].kind, 1u * 16 + kCurveBlendShape);
    EXPECT_EQ(animation.GetCurveTargets()[1].GetKind(), kCurveUnbound);
    EXPECT_FLOAT_EQ(renderer->GetBlendShapeWeight(1), 50.0f);
    EXPECT_FLOAT_EQ(renderer->GetBlendShapeWeight(0), 0.0f);
}

// Culled by renderers: with none visible the component is in no list; a renderer of its hierarchy that
// becomes visible updates it at once with the current time; a destroyed renderer leaves the watch list.
TEST_F(LegacyBlendShapeTest, CullingFollowsTheRenderersOfTheHierarchy)
{
    GameObject& root = Node("root");
    GameObject& body = Node("body", &root);
    auto* renderer =
        static_cast<SkinnedMeshRenderer*>(AddComponentWithScriptClass(body, SkinnedMeshRenderer::kClassID));
    AnimationClip& clip = Clip("move", 2);
    Animation& animation = AddAnimation(root, {&clip});
    animation.SetCullingType(Animation::kBasedOnRenderers);
    animation.Play("move", 0);
    ASSERT_EQ(animation.GetWatchedRenderers(), std::vector<Renderer*>{renderer});
    EXPECT_FALSE(animation.ManagerNode().IsLinked());
    Tick(0.25);
    renderer->BecameVisible();
    EXPECT_TRUE(animation.ManagerNode().IsLinked());
    EXPECT_NEAR(X(root), 0.25f, 1e-5f) << "updated when it became visible";
    renderer->BecameInvisible();
    EXPECT_FALSE(animation.ManagerNode().IsLinked());
    renderer->BecameVisible();
    DestroyObjectImmediate(renderer);
    EXPECT_TRUE(animation.GetWatchedRenderers().empty());
    EXPECT_FALSE(animation.ManagerNode().IsLinked());
}
}  // namespace
