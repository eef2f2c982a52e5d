// Binding an Animator's hashed curves to fields: native component fields through per-class tables,
// script fields through per-script-class tables, game-object activation, custom bindings, and the
// reads and writes of bound values.

#include "Runtime/Animation/binding/GenericAnimationBinding.h"
#include "Runtime/Core/Utilities/CallbackArray.h"
#include "Runtime/Serialize/TypeTree.h"
#include "tests/Runtime/Animation/LegacyAnimationTestSupport.h"

#include <gtest/gtest.h>

using legacyanimtest::SecondScript;

namespace
{
GenericBinding FloatBinding(uint32_t path, int classID, const char* attribute, int script = 0)
{
    GenericBinding binding;
    binding.path = path;
    binding.attribute = AnimationBindings::HashText(attribute);
    binding.classID = static_cast<uint16_t>(classID);
    binding.script.SetInstanceID(script);
    return binding;
}

// Records what the registry asks of it; refuses a component when told to.
class RecordingBinding : public IAnimationBinding
{
public:
    float GetFloatValue(const BoundTarget&) const override { return value; }
    void SetFloatValue(const BoundTarget&, float v) const override { value = v; }
    void SetPPtrValue(const BoundTarget&, int32_t id) const override { reference = id; }
    int32_t GetPPtrValue(const BoundTarget&) const override { return reference; }
    bool GenerateBinding(const char*, bool, GenericBinding&) const override { return false; }
    int BindValue(Object&, const GenericBinding&, BoundTarget& bound) const override
    {
        if (refuse)
            return kNotBound;
        bound.SetBoundIndex(7);
        return kFloatValue;
    }
    bool refuse = false;
    mutable float value = 0.0f;
    mutable int32_t reference = 0;
};
}  // namespace

class GenericBindingTest : public LegacyAnimationTest
{
protected:
    void TearDown() override
    {
        AnimationBindings::ClearScriptFieldTables();
        LegacyAnimationTest::TearDown();
    }
};

// The value type code and bind type of float and reference curves on native classes and game objects.
TEST_F(GenericBindingTest, NativeFieldsAndActivationBindByTable)
{
    GameObject& root = Node("root");
    GameObject& child = Node("child", &root);
    Animation& animation = AddAnimation(root, {});
    const uint32_t childPath = AnimationBindings::HashText("child");
    struct Case
    {
        GenericBinding binding;
        Transform* transform;
        bool reference;
        int result;
        int bindType;
        Object* target;
    };
    const Case cases[] = {
        {FloatBinding(0, 4, "m_LocalPosition.y"), root.GetTransform(), false, 100002, kBoundFloatField, root.GetTransform()},
        {FloatBinding(0, 111, "m_PlayAutomatically"), root.GetTransform(), false, 100001, kBoundBoolField, &animation},
        // A UInt8 without the boolean flag, an int, a missing field, no such component on the object.
        {FloatBinding(0, 111, "m_Enabled"), root.GetTransform(), false, -1, kBoundUnbound, nullptr},
        {FloatBinding(0, 111, "m_WrapMode"), root.GetTransform(), false, -1, kBoundUnbound, nullptr},
        {FloatBinding(0, 111, "m_NoSuchField"), root.GetTransform(), false, -1, kBoundUnbound, nullptr},
        {FloatBinding(childPath, 111, "m_PlayAutomatically"), child.GetTransform(), false, -1, kBoundUnbound, nullptr},
        // A reference curve on a plain native field is refused.
        {FloatBinding(0, 111, "m_PlayAutomatically"), root.GetTransform(), true, -1, kBoundUnbound, nullptr},
        // Animator curves drive parameters: no target, float code.
        {FloatBinding(0, 95, "Speed"), root.GetTransform(), false, 100002, kBoundUnbound, nullptr},
        // Activation: never the animated root's own game object; a child's binds.
        {FloatBinding(0, 1, "m_IsActive"), root.GetTransform(), false, -1, kBoundUnbound, nullptr},
        {FloatBinding(childPath, 1, "m_IsActive"), child.GetTransform(), false, 100001, kBoundGameObjectActive, &child},
        {FloatBinding(childPath, 1, "m_Layer"), child.GetTransform(), false, -1, kBoundUnbound, nullptr},
    };
    for (const Case& c : cases)
    {
        BoundTarget bound;
        AnimationBindings::Registry* registry = GetAnimationBindings();
        const int result = c.reference ? AnimationBindings::BindReferenceCurve(registry, c.binding, *c.transform, bound)
                                       : AnimationBindings::BindFloatCurve(registry, c.binding, *c.transform, bound);
        EXPECT_EQ(result, c.result) << c.binding.attribute;
        EXPECT_EQ(bound.bindType, c.bindType) << c.binding.attribute;
        EXPECT_EQ(bound.targetObject, c.target) << c.binding.attribute;
    }
    // This program never runs the start-up callbacks: its first binding made the registry, which the
    // accessor answers from then on.
    EXPECT_NE(GetAnimationBindings(), nullptr);
    // One table per class, built on first use and kept.
    const FieldBindingTable* transformTable = AnimationBindings::GetClassFieldTable(4);
    ASSERT_NE(transformTable, nullptr);
    EXPECT_EQ(transformTable->classID, 4);
    for (int i = 1; i < transformTable->count; ++i)
        EXPECT_LT(transformTable->entries[i - 1].attribute, transformTable->entries[i].attribute);
}

// Writes report a change only when the stored value changed; booleans are true outside
// [-0.001, 0.001]; activation and custom writes report unchanged.
TEST_F(GenericBindingTest, BoundReadsAndWrites)
{
    GameObject& root = Node("root");
    GameObject& child = Node("child", &root);
    Animation& animation = AddAnimation(root, {});

    BoundTarget position;
    ASSERT_EQ(AnimationBindings::BindFloatCurve(GetAnimationBindings(), FloatBinding(0, 4, "m_LocalPosition.y"), *root.GetTransform(), position), 100002);
    EXPECT_TRUE(WriteBoundFloat(position, 2.5f));
    EXPECT_FLOAT_EQ(root.GetTransform()->GetLocalPosition().y, 2.5f);
    EXPECT_FALSE(WriteBoundFloat(position, 2.5f));
    EXPECT_FLOAT_EQ(ReadBoundFloat(position), 2.5f);

    BoundTarget flag;
    ASSERT_EQ(AnimationBindings::BindFloatCurve(GetAnimationBindings(), FloatBinding(0, 111, "m_PlayAutomatically"), *root.GetTransform(), flag), 100001);
    const struct
    {
        float value;
        bool stored;
    } flagCases[] = {{0.0f, false}, {0.0011f, true}, {0.001f, false}, {-0.0011f, true}, {-0.001f, false}, {1.0f, true}};
    for (const auto& c : flagCases)
    {
        const bool before = animation.GetPlayAutomatically();
        EXPECT_EQ(WriteBoundFloat(flag, c.value), before != c.stored) << c.value;
        EXPECT_EQ(animation.GetPlayAutomatically(), c.stored) << c.value;
        EXPECT_EQ(ReadBoundFloat(flag), c.stored ? 1.0f : 0.0f);
    }

    BoundTarget active;
    ASSERT_EQ(AnimationBindings::BindFloatCurve(GetAnimationBindings(), FloatBinding(AnimationBindings::HashText("child"), 1, "m_IsActive"),
                                                *child.GetTransform(), active), 100001);
    EXPECT_FALSE(WriteBoundFloat(active, 0.0005f));
    EXPECT_FALSE(child.IsActive());
    EXPECT_EQ(ReadBoundFloat(active), 0.0f);
    EXPECT_FALSE(WriteBoundFloat(active, 2.0f));
    EXPECT_TRUE(child.IsActive());
    EXPECT_EQ(ReadBoundFloat(active), 1.0f);
}

// Hand-made trees: the not-animatable flag, the boolean UInt8 flag, nested paths and offsets.
TEST(GenericBindingTable, TypeTreeWalkRules)
{
    TypeTree root;
    auto add = [](TypeTree& parent, const char* name, const char* type, int offset, uint32_t flags) -> TypeTree& {
        parent.m_Children.emplace_back();
        TypeTree& node = parent.m_Children.back();
        node.m_Name = name;
        node.m_Type = type;
        node.m_ByteOffset = offset;
        node.m_MetaFlag = flags;
        return node;
    };
    add(root, "m_Speed", "float", 8, 0);
    add(root, "m_ApplyRootMotion", "bool", 12, 0x800000);
    add(root, "m_Visible", "UInt8", 13, 0x100);
    add(root, "m_Count", "UInt8", 14, 0);
    add(root, "m_Detached", "float", -1, 0);
    TypeTree& nested = add(root, "m_Box", "Box", 16, 0);
    add(nested, "width", "float", 16, 0);
    add(nested, "frozen", "float", 20, 0x800000);

    FieldBindingTable* table = AnimationBindings::BuildFieldBindingTable(root, 42, nullptr);
    ASSERT_EQ(table->count, 3);
    EXPECT_EQ(table->classID, 42);
    EXPECT_EQ(table->scriptClass, nullptr);
    EXPECT_EQ(reinterpret_cast<char*>(table->entries), reinterpret_cast<char*>(table + 1)) << "one allocation";
    struct Expected
    {
        const char* path;
        int offset;
        int bindType;
    };
    const Expected expected[] = {{"m_Speed", 8, kBoundFloatField}, {"m_Visible", 13, kBoundBoolField}, {"m_Box.width", 16, kBoundFloatField}};
    for (const Expected& e : expected)
    {
        char object[32] = {};
        Object* owner = reinterpret_cast<Object*>(object);
        GenericBinding binding;
        binding.attribute = AnimationBindings::HashText(e.path);
        BoundTarget bound;
        const int result = AnimationBindings::BindField(*table, binding, object, *owner, false, bound);
        EXPECT_EQ(result, e.bindType == kBoundFloatField ? 100002 : 100001) << e.path;
        EXPECT_EQ(bound.bindType, e.bindType) << e.path;
        EXPECT_EQ(bound.targetPtr, reinterpret_cast<uintptr_t>(object + e.offset)) << e.path;
    }
    for (int i = 1; i < table->count; ++i)
        EXPECT_LT(table->entries[i - 1].attribute, table->entries[i].attribute);
    AnimationBindings::FreeFieldBindingTable(table);
}

// Custom bindings: the registered binding resolves the component; a refusal leaves the caller's record
// untouched; writes go through the binding and report unchanged.
TEST_F(GenericBindingTest, CustomBindingsResolveThroughTheRegistry)
{
    constexpr int kIndex = 23;
    IAnimationBinding* const previous = AnimationBindings::GetBinding(kIndex);
    const int previousClass = AnimationBindings::GetBindingClassID(kIndex);
    RecordingBinding custom;
    AnimationBindings::RegisterBinding(111, kIndex, &custom);

    GameObject& root = Node("root");
    Animation& animation = AddAnimation(root, {});
    GenericBinding binding = FloatBinding(0, 111, "anything");
    binding.customType = kIndex;
    BoundTarget bound;
    EXPECT_EQ(AnimationBindings::BindFloatCurve(GetAnimationBindings(), binding, *root.GetTransform(), bound), 100002);
    EXPECT_EQ(bound.bindType, kIndex);
    EXPECT_EQ(bound.customBinding, &custom);
    EXPECT_EQ(bound.targetObject, &animation);
    EXPECT_EQ(bound.GetBoundIndex(), 7);
    EXPECT_FALSE(WriteBoundFloat(bound, 4.0f));
    EXPECT_EQ(custom.value, 4.0f);
    EXPECT_EQ(ReadBoundFloat(bound), 4.0f);
    EXPECT_FALSE(WriteBoundReference(bound, 99));
    EXPECT_EQ(ReadBoundReference(bound), 99);

    custom.refuse = true;
    BoundTarget untouched;
    EXPECT_EQ(AnimationBindings::BindReferenceCurve(GetAnimationBindings(), binding, *root.GetTransform(), untouched), -1);
    EXPECT_EQ(untouched.bindType, 0);
    EXPECT_EQ(untouched.customBinding, nullptr);
    binding.customType = 24;  // nothing of ours registered there in this program unless scripting did
    if (AnimationBindings::GetBinding(24) == nullptr)
        EXPECT_EQ(AnimationBindings::BindFloatCurve(GetAnimationBindings(), binding, *root.GetTransform(), untouched), -1);

    AnimationBindings::RegisterBinding(previousClass, kIndex, previous);
}

// Script fields: one table per script class shared by its behaviours; floats and booleans by address
// in the managed instance; an int is not animatable; a reference field takes only objects of its class.
TEST_F(GenericBindingTest, ScriptFieldsShareOneTablePerClass)
{
    GameObject& first = Node("first");
    GameObject& second = Node("second");
    ScriptBehaviour& a = Attach(first, SecondScript::StaticClass());
    ScriptBehaviour& b = Attach(second, SecondScript::StaticClass());
    Animation& animation = AddAnimation(first, {});
    ASSERT_NE(a.GetInstance(), nullptr);
    const int script = a.GetScriptInstanceID();

    BoundTarget speedA, speedB, ready, count;
    EXPECT_EQ(AnimationBindings::BindFloatCurve(GetAnimationBindings(), FloatBinding(0, 114, "speed", script), *first.GetTransform(), speedA), 100002);
    EXPECT_EQ(AnimationBindings::BindFloatCurve(GetAnimationBindings(), FloatBinding(0, 114, "speed", script), *second.GetTransform(), speedB), 100002);
    EXPECT_EQ(AnimationBindings::GetScriptFieldTableCount(), 1);
    EXPECT_EQ(speedA.targetObject, &a);
    EXPECT_EQ(speedB.targetObject, &b);
    EXPECT_TRUE(WriteBoundFloat(speedA, 1.5f));
    EXPECT_TRUE(WriteBoundFloat(speedB, -3.0f));
    EXPECT_EQ(static_cast<SecondScript*>(static_cast<void*>(a.GetInstance()))->speed, 1.5f);
    EXPECT_EQ(static_cast<SecondScript*>(static_cast<void*>(b.GetInstance()))->speed, -3.0f);

    EXPECT_EQ(AnimationBindings::BindFloatCurve(GetAnimationBindings(), FloatBinding(0, 114, "ready", script), *first.GetTransform(), ready), 100001);
    EXPECT_TRUE(WriteBoundFloat(ready, 1.0f));
    EXPECT_TRUE(static_cast<SecondScript*>(static_cast<void*>(a.GetInstance()))->ready);
    EXPECT_EQ(AnimationBindings::BindFloatCurve(GetAnimationBindings(), FloatBinding(0, 114, "count", script), *first.GetTransform(), count), -1);
    EXPECT_EQ(count.bindType, 0);
    // A script id that is not a script asset binds nothing.
    BoundTarget notScript;
    EXPECT_EQ(AnimationBindings::BindFloatCurve(GetAnimationBindings(), FloatBinding(0, 114, "speed", animation.GetInstanceID()),
                                                *first.GetTransform(), notScript), -1);

    BoundTarget player, playerAsFloat;
    GenericBinding playerBinding = FloatBinding(0, 114, "player", script);
    playerBinding.isPPtrCurve = 1;
    EXPECT_EQ(AnimationBindings::BindFloatCurve(GetAnimationBindings(), playerBinding, *first.GetTransform(), playerAsFloat), -1);
    EXPECT_EQ(playerAsFloat.bindType, 0);
    EXPECT_EQ(playerAsFloat.targetObject, nullptr);
    ASSERT_EQ(AnimationBindings::BindReferenceCurve(GetAnimationBindings(), playerBinding, *first.GetTransform(), player), 111);
    EXPECT_EQ(ReadBoundReference(player), 0);
    EXPECT_TRUE(WriteBoundReference(player, animation.GetInstanceID()));
    EXPECT_EQ(ReadBoundReference(player), animation.GetInstanceID());
    EXPECT_FALSE(WriteBoundReference(player, animation.GetInstanceID()));
    // A transform is not an Animation: the field keeps its object.
    EXPECT_FALSE(WriteBoundReference(player, first.GetTransform()->GetInstanceID()));
    EXPECT_EQ(ReadBoundReference(player), animation.GetInstanceID());
    EXPECT_TRUE(WriteBoundReference(player, 0));
    EXPECT_EQ(ReadBoundReference(player), 0);

    // The animation-cleanup callbacks drop the script tables.
    GetRuntimeCallbackArrays()[kCallbackAnimationCleanup].Invoke();
    EXPECT_EQ(AnimationBindings::GetScriptFieldTableCount(), 0);
}
