// Animation of a renderer's material slots and of its materials' property values through the bindings
// the Renderer class registers.

#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Meshes/Renderers/RendererAnimationBinding.h"
#include "Runtime/Meshes/Renderers/RendererMaterialAnimationBinding.h"
#include "Runtime/Meshes/Renderers/SpriteRenderer.h"
#include "Runtime/Player/Modules/GenericBinding.h"
#include "Runtime/Shaders/GlobalShaderState.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/Shader.h"
#include "tests/Runtime/Meshes/Renderers/RendererTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    // The defaults double as expected values in the read tests: 0.75 for _Glow, 0.5 and 0.25 for
    // the green and blue of _Color, 3 for the z of _Offset. Changing a number here means changing
    // those tests. The four components of _Offset all differ, so a read of the wrong component
    // shows up.
    const char* const kGlowShader = R"(Shader "Test/Glow" {
        Properties {
            _Color ("Color", Color) = (1, 0.5, 0.25, 1)
            _Glow ("Glow", Float) = 0.75
            _Offset ("Offset", Vector) = (1, 2, 3, 4)
        }
        SubShader { Pass { } } })";
    // Shares no property name with the glow shader, so a renderer holding both materials shows
    // which one answered a read.
    const char* const kPlainShader = R"(Shader "Test/Plain" {
        Properties { _Tint ("Tint", Color) = (0, 1, 0, 1) }
        SubShader { Pass { } } })";

    // Gives each test one material of each shader, helpers that build renderers, and helpers that
    // take an attribute text through the two steps of an animation binding: text to
    // GenericBinding, then GenericBinding plus renderer to BoundTarget.
    class RendererBindingTest : public RendererTest
    {
    protected:
        void AddTestClasses() override
        {
            // NewMaterial produces shaders and materials, and TearDown searches for both by class
            // ID, so both classes have to be registered.
            Shader::AddToClassRegistry();
            Material::AddToClassRegistry();
        }
        void SetUp() override
        {
            RendererTest::SetUp();
            // The global shader state is set up before NewMaterial loads the first shader.
            Prismel::InitializeGlobalState();
            glow = NewMaterial(kGlowShader);
            plain = NewMaterial(kPlainShader);
        }
        void TearDown() override
        {
            // Tests never free what NewMaterial makes; everything is found here by class instead.
            // Both searches finish before the first object is destroyed, so the loop does not
            // depend on a search over objects that are going away. Materials are looked up before
            // the shaders they were made from.
            std::vector<Object*> live;
            FindObjectsOfClass(Material::kClassID, &live, false);
            FindObjectsOfClass(Shader::kClassID, &live, false);
            for (Object* object : live)
                DestroySingleObject(object);
            // Runs after the shader objects are gone and before the base fixture closes down, the
            // reverse of the order in SetUp.
            ShaderSystem::Cleanup();
            RendererTest::TearDown();
        }

        // Each call loads a shader of its own, even for a text used before, so two materials from
        // kPlainShader have equal properties but separate shaders. The text must be set before
        // PostLoad, and the material is created only from the loaded shader.
        Material* NewMaterial(const char* text)
        {
            Shader* shader = Produce<Shader>();
            shader->SetScriptText(text);
            shader->PostLoad(0);
            return Material::CreateMaterial(shader, 0);
        }
        MeshRenderer& RendererWith(std::initializer_list<Material*> materials)
        {
            MeshRenderer& renderer = RendererOf(MakeGameObject());
            // The slots must exist before they are filled, so the count comes first. Materials
            // keep the order of the list: {plain, glow} puts plain in slot 0 and glow in slot 1,
            // which the read order test depends on.
            renderer.SetMaterialCount(int(materials.size()));
            int slot = 0;
            for (Material* material : materials)
                renderer.SetMaterialAt(slot++, PPtr<Material>(material));
            return renderer;
        }
        // The record that binding the attribute text on the renderer gives; the test fails when the
        // text is refused or the renderer is not bound.
        BoundTarget Bind(int bindingIndex, Renderer& renderer, const char* attribute, bool isObjectReference,
                         int expectedType)
        {
            GenericBinding binding;
            binding.classID = Renderer::kClassID;
            binding.customType = uint8_t(bindingIndex);
            binding.isPPtrCurve = isObjectReference;
            // EXPECT rather than ASSERT, since gtest's ASSERT macros cannot be used in a function
            // that returns a value. After a refusal the helper therefore still goes on to bind the
            // record, and a second failure may follow the first.
            EXPECT_TRUE(AnimationBindings::GetBinding(bindingIndex)->GenerateBinding(attribute, isObjectReference, binding))
                << attribute;
            BoundTarget bound;
            // The result tells what kind of value the curve drives: Material::kClassID for a slot,
            // 100002 for a material property, and -1 when nothing was bound.
            EXPECT_EQ(AnimationBindings::BindCustomValue(bindingIndex, renderer, binding, bound), expectedType);
            return bound;
        }
        BoundTarget BindProperty(Renderer& renderer, const char* attribute)
        {
            return Bind(RendererMaterialAnimationBinding::kBindingIndex, renderer, attribute, false, 100002);
        }
        // Dereferences the registered binding without a check, so it must not be called between
        // Renderer::CleanupClass and the next Register, when GetBinding returns null.
        static const IAnimationBinding& PropertyBinding()
        {
            return *AnimationBindings::GetBinding(RendererMaterialAnimationBinding::kBindingIndex);
        }

        // Made anew for each test and destroyed by the class search in TearDown, not through these
        // pointers.
        Material* glow = nullptr;
        Material* plain = nullptr;
    };

    TEST_F(RendererBindingTest, BothBindingsServeEveryRendererClassAndGoWithTheClass)
    {
        for (int index : {RendererAnimationBinding::kBindingIndex, RendererMaterialAnimationBinding::kBindingIndex})
        {
            ASSERT_NE(AnimationBindings::GetBinding(index), nullptr) << index;
            EXPECT_EQ(AnimationBindings::GetBindingClassID(index), Renderer::kClassID) << index;
        }
        // A derived renderer binds; a component of another class does not, and its record stays as it was.
        GameObject& sprite = MakeGameObject({SpriteRenderer::kClassID});
        auto& spriteRenderer = *static_cast<SpriteRenderer*>(sprite.FindComponentOfExactClass(SpriteRenderer::kClassID));
        BoundTarget bound = BindProperty(spriteRenderer, "material._Glow");
        EXPECT_EQ(bound.targetObject, &spriteRenderer);
        EXPECT_EQ(bound.bindType, RendererMaterialAnimationBinding::kBindingIndex);
        GenericBinding binding;
        BoundTarget untouched;
        // An arbitrary mark: if the refused bind below wrote to the record, the 7 would be gone.
        untouched.targetPtr = 7;
        // A Transform is a component but not a Renderer, so the slot binding must turn it down
        // with -1.
        EXPECT_EQ(AnimationBindings::BindCustomValue(RendererAnimationBinding::kBindingIndex, *sprite.GetTransform(),
                                                     binding, untouched),
                  -1);
        EXPECT_EQ(untouched.targetPtr, 7u);
        EXPECT_EQ(untouched.targetObject, nullptr);

        Renderer::CleanupClass();
        EXPECT_EQ(AnimationBindings::GetBinding(RendererAnimationBinding::kBindingIndex), nullptr);
        EXPECT_EQ(AnimationBindings::GetBinding(RendererMaterialAnimationBinding::kBindingIndex), nullptr);
        // The same sprite renderer bound successfully above; now it gets -1 because no binding is
        // left at this index.
        EXPECT_EQ(AnimationBindings::BindCustomValue(RendererAnimationBinding::kBindingIndex, spriteRenderer, binding,
                                                     untouched),
                  -1);
        // The registrations are looked up by index alone and outlive the fixture, so they are put
        // back here. Otherwise later tests in the same process would dereference a null binding.
        RendererAnimationBinding::Register();
        RendererMaterialAnimationBinding::Register();
    }

    TEST_F(RendererBindingTest, MaterialSlotAttributes)
    {
        struct Case
        {
            const char* text;
            bool isObjectReference;
            bool accepted;
            // Compared only for accepted texts; a refused text must leave the record's attribute
            // alone.
            uint32_t slot;
        };
        // An accepted text needs the exact prefix, a number that is not negative and the closing
        // bracket, and the curve must be an object reference. What follows the bracket is ignored,
        // so "data[12]tail" still means slot 12.
        const Case cases[] = {
            {"m_Materials.Array.data[0]", true, true, 0},
            {"m_Materials.Array.data[3]", true, true, 3},
            {"m_Materials.Array.data[12]tail", true, true, 12},
            // The number is read as atol reads it: no digits give 0.
            {"m_Materials.Array.data[x]", true, true, 0},
            {"m_Materials.Array.data[3]", false, false, 0},
            {"m_Materials.Array.data[-1]", true, false, 0},
            {"m_Materials.Array.data[2", true, false, 0},
            {"m_Materials.Array.dat[2]", true, false, 0},
            {"m_Sprite", true, false, 0},
            {"", true, false, 0},
        };
        const IAnimationBinding& binding = *AnimationBindings::GetBinding(RendererAnimationBinding::kBindingIndex);
        for (const Case& c : cases)
        {
            GenericBinding record;
            // A value no case yields, so a refused text that still wrote to the attribute would be
            // caught.
            record.attribute = 99;
            EXPECT_EQ(binding.GenerateBinding(c.text, c.isObjectReference, record), c.accepted) << c.text;
            EXPECT_EQ(record.attribute, c.accepted ? c.slot : 99u) << c.text;
        }
    }

    TEST_F(RendererBindingTest, ASlotCurveSwapsThatSlotOnlyAndOutsideTheListDoesNothing)
    {
        MeshRenderer& renderer = RendererWith({glow, plain});
        Material* other = NewMaterial(kPlainShader);
        const IAnimationBinding& binding = *AnimationBindings::GetBinding(RendererAnimationBinding::kBindingIndex);

        const BoundTarget second = Bind(RendererAnimationBinding::kBindingIndex, renderer,
                                        "m_Materials.Array.data[1]", true, Material::kClassID);
        // For a slot curve the bound index is the slot number itself, with no bits packed into it.
        EXPECT_EQ(second.GetBoundIndex(), 1);
        // Object curves carry instance IDs, not pointers, in both directions.
        EXPECT_EQ(binding.GetPPtrValue(second), plain->GetInstanceID());
        binding.SetPPtrValue(second, other->GetInstanceID());
        EXPECT_EQ(renderer.GetMaterial(1).GetInstanceID(), other->GetInstanceID());
        EXPECT_EQ(renderer.GetMaterial(0).GetInstanceID(), glow->GetInstanceID());
        EXPECT_EQ(binding.GetPPtrValue(second), other->GetInstanceID());

        const BoundTarget third = Bind(RendererAnimationBinding::kBindingIndex, renderer,
                                       "m_Materials.Array.data[2]", true, Material::kClassID);
        // Slot 2 of a renderer with two materials binds without complaint, because the range is
        // checked on each read and write and not at binding. The write neither grows the list nor
        // lands in another slot, and the read gives 0.
        binding.SetPPtrValue(third, glow->GetInstanceID());
        EXPECT_EQ(renderer.GetMaterialCount(), 2);
        EXPECT_EQ(binding.GetPPtrValue(third), 0);
        // A slot number too large for an int is no slot either.
        const BoundTarget huge = Bind(RendererAnimationBinding::kBindingIndex, renderer,
                                      "m_Materials.Array.data[4294967295]", true, Material::kClassID);
        binding.SetPPtrValue(huge, glow->GetInstanceID());
        EXPECT_EQ(binding.GetPPtrValue(huge), 0);
        // Slot 1 still holds the material written first, so neither write outside the list was
        // redirected to the last slot.
        EXPECT_EQ(renderer.GetMaterial(1).GetInstanceID(), other->GetInstanceID());
        // A float read through the slot binding answers 0, as the slot holds an object and not a
        // number.
        EXPECT_EQ(binding.GetFloatValue(second), 0.0f);
    }

    TEST_F(RendererBindingTest, MaterialPropertyAttributes)
    {
        struct Case
        {
            const char* text;
            bool isObjectReference;
            bool accepted;
            const char* name;
            // Index of the letter after the dot: r or x is 0, a or w is 3. It stays 0 for a name
            // without a dot.
            uint32_t component;
            // 0 for a vector component, 1 for a colour component, 2 for a plain float. The letters
            // alone decide between 0 and 1, as no renderer or shader is at hand when the text is
            // parsed.
            uint32_t kind;
        };
        // The refused texts cover an object reference curve, a suffix of two letters, none or an
        // unknown one, more than one dot after the prefix, and a missing or misspelt "material."
        // prefix.
        const Case cases[] = {
            {"material._Glow", false, true, "_Glow", 0, 2},
            {"material._Color.r", false, true, "_Color", 0, 1},
            {"material._Color.a", false, true, "_Color", 3, 1},
            {"material._Offset.x", false, true, "_Offset", 0, 0},
            {"material._Offset.w", false, true, "_Offset", 3, 0},
            {"material._Glow", true, false, "", 0, 0},
            {"material._Color.ab", false, false, "", 0, 0},
            {"material._Color.", false, false, "", 0, 0},
            {"material._Color.q", false, false, "", 0, 0},
            {"material.a.b.c", false, false, "", 0, 0},
            {"_Color.r", false, false, "", 0, 0},
            {"materials._Color", false, false, "", 0, 0},
        };
        for (const Case& c : cases)
        {
            GenericBinding record;
            record.attribute = 5;
            EXPECT_EQ(PropertyBinding().GenerateBinding(c.text, c.isObjectReference, record), c.accepted) << c.text;
            // The attribute packs three fields: the name hash in the low 28 bits, the component in
            // bits 28 and 29, the kind in bits 30 and 31. For "material._Color.a" the top part is
            // (3 << 28) | (1 << 30), which is 0x70000000. A refused text leaves the 5 set above.
            const uint32_t expected =
                c.accepted ? HashPropertyName(c.name) | (c.component << 28) | (c.kind << 30) : 5u;
            EXPECT_EQ(record.attribute, expected) << c.text;
        }
    }

    TEST_F(RendererBindingTest, BindingFindsTheInternedPropertyAndAnUnknownHashBindsToNone)
    {
        MeshRenderer& renderer = RendererWith({glow});
        // Parsing interns the name: its id replaces the hash, the component and kind bits stay.
        const BoundTarget animated = BindProperty(renderer, "material._Animated.b");
        // Component b is 2 and a colour is kind 1, so the id sits under the top bits 0x60000000.
        // No material here has _Animated; binding asks only for the name, not for a material that
        // uses it.
        EXPECT_EQ(uint32_t(animated.GetBoundIndex()),
                  uint32_t(FastPropertyName("_Animated").GetId()) | (2u << 28) | (1u << 30));

        // A hash that no interned name has, as a clip made elsewhere may hold.
        GenericBinding binding;
        // Built by hand because passing the text through GenerateBinding would intern the name and
        // spoil the case. The kind is 2, a plain float.
        binding.attribute = (HashPropertyName("_NeverInterned") & 0x0FFFFFFF) | (2u << 30);
        BoundTarget unknown;
        ASSERT_EQ(AnimationBindings::BindCustomValue(RendererMaterialAnimationBinding::kBindingIndex, renderer,
                                                     binding, unknown),
                  100002);
        // All 28 low bits set stands for no property, while the kind bits survive: 0x8FFFFFFF in
        // full. Binding still reports 100002, so callers cannot tell from the result that the name
        // is unknown.
        EXPECT_EQ(uint32_t(unknown.GetBoundIndex()), 0x0FFFFFFFu | (2u << 30));
        EXPECT_EQ(PropertyBinding().GetFloatValue(unknown), 0.0f);
        PropertyBinding().SetFloatValue(unknown, 3.0f);
        EXPECT_EQ(renderer.GetPropertyBlock(), nullptr) << "nothing to write to";
    }

    TEST_F(RendererBindingTest, ReadsComeFromTheBlockThenTheFirstMaterialWithTheProperty)
    {
        // The order matters: plain comes first and has only _Tint, so the _Glow, _Color and
        // _Offset reads must go on to the second slot.
        MeshRenderer& renderer = RendererWith({plain, glow});
        struct Case
        {
            const char* attribute;
            float value;
        };
        // Nothing in a block yet: the second material answers, the first lacks the properties.
        const Case fromMaterial[] = {
            {"material._Glow", 0.75f},     {"material._Color.g", 0.5f}, {"material._Color.b", 0.25f},
            {"material._Offset.z", 3.0f},  {"material._Tint.g", 1.0f},  {"material._Missing", 0.0f},
            {"material._Missing.x", 0.0f},
        };
        // A property that neither material has still binds, and then reads as 0 both as a float
        // and as a component.
        for (const Case& c : fromMaterial)
            EXPECT_FLOAT_EQ(PropertyBinding().GetFloatValue(BindProperty(renderer, c.attribute)), c.value) << c.attribute;
        EXPECT_EQ(renderer.GetPropertyBlock(), nullptr) << "reads make no block";
    }

    TEST_F(RendererBindingTest, WritesGoToTheRenderersOwnBlockAndLeaveTheSharedMaterial)
    {
        // Both renderers share the one glow material, so a write that reached the material would
        // also show on the neighbour.
        MeshRenderer& animated = RendererWith({glow});
        MeshRenderer& neighbour = RendererWith({glow});
        EXPECT_EQ(animated.GetCustomPropertiesHash(), 0u);

        struct Case
        {
            const char* attribute;
            float written;
            int rows, cols;
        };
        // Each written value differs from the shader's default (0.75, 0.5 and 4), or the check
        // against the neighbour would prove nothing.
        const Case cases[] = {
            {"material._Glow", 0.2f, 1, 1},
            {"material._Color.g", 0.9f, 1, 4},
            {"material._Offset.w", -2.0f, 1, 4},
        };
        // Zero is the hash of a renderer without a block, so the first write has to change it as
        // well.
        uint32_t lastHash = 0;
        for (const Case& c : cases)
        {
            const BoundTarget bound = BindProperty(animated, c.attribute);
            PropertyBinding().SetFloatValue(bound, c.written);
            EXPECT_FLOAT_EQ(PropertyBinding().GetFloatValue(bound), c.written) << c.attribute;
            EXPECT_NE(animated.GetCustomPropertiesHash(), lastHash) << c.attribute << ": the hash follows the values";
            lastHash = animated.GetCustomPropertiesHash();
            // The neighbour still reads the shared material.
            const float shared = PropertyBinding().GetFloatValue(BindProperty(neighbour, c.attribute));
            EXPECT_NE(shared, c.written) << c.attribute;
        }
        ASSERT_NE(animated.GetPropertyBlock(), nullptr);
        EXPECT_EQ(animated.GetCustomProperties(), animated.GetPropertyBlock()) << "the block drawn with";
        // Three writes to three names make three entries; a component write stores a whole vector
        // under its name.
        EXPECT_EQ(animated.GetPropertyBlock()->GetPropertyCount(), 3u);
        const float* color = animated.GetPropertyBlock()->FindVector(FastPropertyName("_Color"));
        ASSERT_NE(color, nullptr);
        // Only green was written. The other components are zero and not the material's 1, 0.25 and
        // 1, so a clip that animates one channel does not inherit the rest from the material.
        EXPECT_EQ(std::vector<float>(color, color + 4), (std::vector<float>{0, 0.9f, 0, 0}))
            << "a new component record starts at zero";
        EXPECT_FLOAT_EQ(glow->GetFloat(FastPropertyName("_Glow")), 0.75f);
        EXPECT_EQ(neighbour.GetPropertyBlock(), nullptr);
    }

    TEST_F(RendererBindingTest, ColourComponentsAreStoredLinearAndReadBackInGamma)
    {
        // Switches the colour space query to linear for the scope of this test, so the conversion
        // does not reach other tests.
        ScopedInstall<ActiveColorSpaceQuery> linear(gActiveColorSpaceQuery, &LinearColorSpace);
        MeshRenderer& renderer = RendererWith({glow});
        const BoundTarget red = BindProperty(renderer, "material._Color.r");
        PropertyBinding().SetFloatValue(red, 0.5f);
        const float* stored = renderer.GetPropertyBlock()->FindVector(FastPropertyName("_Color"));
        ASSERT_NE(stored, nullptr);
        // The sRGB curve takes 0.5 to ((0.5 + 0.055) / 1.055) ^ 2.4, about 0.214. The read below
        // applies the inverse, so a curve gets back the value it wrote, within rounding.
        EXPECT_NEAR(stored[0], 0.2140f, 1e-3f);
        EXPECT_NEAR(PropertyBinding().GetFloatValue(red), 0.5f, 1e-3f);
        // A vector component is stored as given.
        const BoundTarget x = BindProperty(renderer, "material._Offset.x");
        // Kind 0 skips the conversion even in linear space, so 0.5 is stored as 0.5.
        PropertyBinding().SetFloatValue(x, 0.5f);
        EXPECT_FLOAT_EQ(renderer.GetPropertyBlock()->FindVector(FastPropertyName("_Offset"))[0], 0.5f);
    }
}  // namespace
