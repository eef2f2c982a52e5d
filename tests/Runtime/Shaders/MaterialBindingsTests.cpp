/*
 * Calls the material's internal calls the way managed code reaches them and checks what each does
 * to the native Material. A test resolves a call by its registered name, casts it to a function
 * type, and passes a wrapper that is tied to its native object only by an instance ID. Results are
 * then read from the Material itself, so a call that answers well but changes nothing is caught.
 * Managed exceptions arrive as C++ throws, which a helper turns into a class name and message. The
 * fixture must start the runtime and register the calls before a test resolves one.
 */
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "tests/Runtime/Shaders/ShaderAssetTestSupport.h"
#include "tests/support/ConsoleCapture.h"

#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/Exceptions.h"
#include "Platform/Dorvan/Runtime.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace materialbindingstest
{
// Gives the calls a managed object to take as self or as an argument. Its m_InstanceID is written
// either by WrapperOf, for an existing native object, or by a creation call.
class MaterialWrapper : public dorvan::EngineObjectWrapper
{
    DORVAN_CLASS(MaterialWrapper)
};
DORVAN_DEFINE_CLASS(MaterialWrapper, "Test", "MaterialWrapper", "Test.Shaders", dorvan::Object) {}

namespace
{
// The Transparent queue tag is what makes the render queue test expect 3000. The properties give
// one colour, one float and one texture.
const char* const kLitShader = R"(Shader "Test/Lit" {
    Properties {
        _Color ("Color", Color) = (1, 0.5, 0.25, 1)
        _Shininess ("Shininess", Range(0, 1)) = 0.7
        _MainTex ("Base", 2D) = "white" {}
    }
    SubShader { Tags { "Queue"="Transparent" } Pass { } }
    FallBack Off })";

// Shares no property with the lit shader, so finding _Tint on a material proves that the change of
// shader took effect.
const char* const kOtherShader = R"(Shader "Test/Other" {
    Properties { _Tint ("Tint", Color) = (0, 1, 0, 1) }
    SubShader { Pass { } } })";

// The class name and message of the managed exception the body raises; empty when it raises none.
template<class Body>
std::pair<std::string, std::string> Raised(Body&& body)
{
    // Only ManagedThrow is caught. Another C++ exception passes through and fails the test instead
    // of being mistaken for a managed one.
    try
    {
        body();
    }
    catch (const dorvan::ManagedThrow& thrown)
    {
        dorvan::Exception* exception = thrown.Get();
        return {exception->GetClass()->name, dorvan::ToUtf8(exception->GetMessage())};
    }
    // Two empty strings compare unequal to an expected class name, so a call that wrongly raises
    // nothing fails the check.
    return {};
}

class MaterialBindingsTest : public ShaderAssetTest
{
protected:
    void SetUp() override
    {
        // The runtime comes first because the tests allocate managed wrappers and strings in it.
        dorvan_start_runtime("DORVAN Root Domain");
        ShaderAssetTest::SetUp();
        // Must run before Call, which finds an implementation only by its registered name.
        RegisterInternalCalls(kShaderInternalCalls);
        MakeErrorShader();
        lit = NewShader(kLitShader);
    }
    // The implementation registered under the managed name, as a function of the given type.
    template<class Function>
    Function* Call(const char* name)
    {
        const void* function = dorvan_codegen_resolve_internal_call(name);
        // An ASSERT macro cannot be used in a function that returns a value, so an unknown name is
        // reported here and the null pointer is still returned.
        EXPECT_NE(function, nullptr) << name;
        // Nothing checks the cast. The Function type a test writes must match the registered
        // implementation exactly, or the call has undefined behaviour.
        return reinterpret_cast<Function*>(const_cast<void*>(function));
    }
    // Each call allocates a new wrapper, so two wrappers of one object differ as pointers and
    // share only the ID. Tests therefore compare IDs, not wrappers.
    ScriptingObjectPtr WrapperOf(Object& object)
    {
        auto* wrapper = dorvan::New<MaterialWrapper>();
        wrapper->m_InstanceID = object.GetInstanceID();
        return wrapper;
    }
    // The engine material bound to a new managed material by one of the creation calls.
    template<class Create>
    Material* Created(Create create, ScriptingObjectPtr argument)
    {
        // This wrapper gets no ID here. The creation call has to store one in it, and the lookup
        // below finds the native material through that ID.
        ScriptingObjectPtr self = dorvan::New<MaterialWrapper>();
        create(self, argument);
        // The cast gives null when the ID leads to an object of another class, which callers catch
        // with ASSERT_NE.
        return dynamic_cast<Material*>(FindObjectInRegistry(ScriptingWrapperGetInstanceID(self)));
    }

    // Taken before and after a refused creation, to show that no material was left behind.
    static size_t MaterialCount()
    {
        std::vector<Object*> materials;
        FindObjectsOfClass(Material::kClassID, &materials, false);
        return materials.size();
    }
    // A std::pair compares as a whole, so one EXPECT_EQ covers both components.
    static std::pair<float, float> Pair(const SavedVector2& value) { return {value.x, value.y}; }
    static const VornaTexEnv& SavedTexEnv(Material& material, FastPropertyName id)
    {
        // at() throws for a property with no saved entry, so the caller first asserts that the
        // entry exists.
        return material.GetSavedProperties().GetTexEnvs().at(id);
    }

    Shader* lit = nullptr;
};

using CreateCall = void(ScriptingObjectPtr, ScriptingObjectPtr);

TEST_F(MaterialBindingsTest, CreationCallsBindANewMaterialAndRefuseANullSource)
{
    auto* withShader = Call<CreateCall>("VornaEngine.Material::Internal_CreateWithShader");
    auto* withMaterial = Call<CreateCall>("VornaEngine.Material::Internal_CreateWithMaterial");

    Material* material = Created(withShader, WrapperOf(*lit));
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetShaderInstanceID(), lit->GetInstanceID());
    EXPECT_EQ(material->GetHideFlags(), 0);
    EXPECT_STREQ(material->GetName(), "Test/Lit");
    // Differs from the shader's default of 0.7, so finding 0.25 in the copy proves it came from
    // the source material and not from the shader.
    material->SetFloat(FastPropertyName("_Shininess"), 0.25f);
    material->EnableKeyword("KEY_A");

    Material* copy = Created(withMaterial, WrapperOf(*material));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, material);
    EXPECT_EQ(copy->GetShaderInstanceID(), lit->GetInstanceID());
    EXPECT_FLOAT_EQ(copy->GetFloat(FastPropertyName("_Shininess")), 0.25f);
    EXPECT_TRUE(copy->GetShaderKeywords().empty()) << "keywords are not copied";

    // Self is a valid wrapper here, so the exception can only be due to the null source. The equal
    // counts show that the call refuses before it leaves a new material registered.
    for (CreateCall* create : {withShader, withMaterial})
    {
        const size_t before = MaterialCount();
        EXPECT_EQ(Raised([&] { create(dorvan::New<MaterialWrapper>(), nullptr); }).first, "NullReferenceException");
        EXPECT_EQ(MaterialCount(), before);
    }
}

TEST_F(MaterialBindingsTest, ShaderAndRenderQueue)
{
    Material* material = Material::CreateMaterial(lit, 0);
    ScriptingObjectPtr self = WrapperOf(*material);
    auto* getShader = Call<ScriptingObjectPtr(ScriptingObjectPtr)>("VornaEngine.Material::get_shader");
    auto* setShader = Call<void(ScriptingObjectPtr, ScriptingObjectPtr)>("VornaEngine.Material::set_shader");
    auto* getQueue = Call<int32_t(ScriptingObjectPtr)>("VornaEngine.Material::get_renderQueue");
    auto* setQueue = Call<void(ScriptingObjectPtr, int32_t)>("VornaEngine.Material::set_renderQueue");

    // This runtime holds no managed engine classes, so no wrapper can be made: the call must answer
    // null rather than fail.
    ScriptingObjectPtr shader = getShader(self);
    EXPECT_TRUE(shader == nullptr || ScriptingWrapperGetInstanceID(shader) == lit->GetInstanceID());

    EXPECT_EQ(getQueue(self), 3000) << "the shader's queue";
    setQueue(self, 1234);
    EXPECT_EQ(getQueue(self), 1234);
    EXPECT_EQ(material->GetCustomRenderQueue(), 1234);
    // A queue of -1 removes the override: the answer goes from 3000 to 1234 and back to the
    // shader's 3000.
    setQueue(self, -1);
    EXPECT_EQ(getQueue(self), 3000);

    Shader* other = NewShader(kOtherShader);
    setShader(self, WrapperOf(*other));
    EXPECT_EQ(material->GetShaderInstanceID(), other->GetInstanceID());
    EXPECT_TRUE(material->HasProperty(FastPropertyName("_Tint")));
    // Unlike a null self, a null shader is a valid argument; the material then holds instance ID
    // 0.
    setShader(self, nullptr);
    EXPECT_EQ(material->GetShaderInstanceID(), 0) << "null is allowed";

    EXPECT_EQ(Raised([&] { getShader(nullptr); }).first, "NullReferenceException");
    EXPECT_EQ(Raised([&] { setQueue(nullptr, 1); }).first, "NullReferenceException");
}

// Most of these calls name a property by its integer id, while the texture offset and scale calls
// take a managed string.
TEST_F(MaterialBindingsTest, PropertyCallsReachTheSheetAndTheSavedValues)
{
    Material* material = Material::CreateMaterial(lit, 0);
    ScriptingObjectPtr self = WrapperOf(*material);
    const FastPropertyName color("_Color");
    const FastPropertyName shininess("_Shininess");
    const FastPropertyName mainTex("_MainTex");

    auto* setColor =
        Call<void(ScriptingObjectPtr, int32_t, const Vector4f*)>("VornaEngine.Material::INTERNAL_CALL_SetColor");
    auto* getColor = Call<Vector4f(ScriptingObjectPtr, int32_t)>("VornaEngine.Material::GetColor");
    auto* setFloat = Call<void(ScriptingObjectPtr, int32_t, float)>("VornaEngine.Material::SetFloat");
    auto* hasProperty = Call<bool(ScriptingObjectPtr, int32_t)>("VornaEngine.Material::HasProperty");
    auto* setTexture =
        Call<void(ScriptingObjectPtr, int32_t, ScriptingObjectPtr)>("VornaEngine.Material::SetTexture");
    auto* getTexture = Call<ScriptingObjectPtr(ScriptingObjectPtr, int32_t)>("VornaEngine.Material::GetTexture");
    using TexEnvCall = void(ScriptingObjectPtr, ScriptingStringPtr, const Vector2f*);
    auto* setOffset = Call<TexEnvCall>("VornaEngine.Material::INTERNAL_CALL_SetTextureOffset");
    auto* setScale = Call<TexEnvCall>("VornaEngine.Material::INTERNAL_CALL_SetTextureScale");

    // The four components are all different, so a swapped pair would show, and each is exactly
    // representable, so the exact comparison below is fair.
    const Vector4f red(0.75f, 0.25f, 0.5f, 0.125f);
    setColor(self, color.GetId(), &red);
    const Vector4f back = getColor(self, color.GetId());
    EXPECT_EQ(back, red);
    // An unknown property reads as zeros and raises nothing.
    EXPECT_EQ(getColor(self, FastPropertyName("_Missing").GetId()), Vector4f(0, 0, 0, 0));

    setFloat(self, shininess.GetId(), 0.125f);
    EXPECT_FLOAT_EQ(material->GetFloat(shininess), 0.125f);
    EXPECT_TRUE(hasProperty(self, shininess.GetId()));
    EXPECT_FALSE(hasProperty(self, FastPropertyName("_Missing").GetId()));
    // A negative id must answer false as well, not fail.
    EXPECT_FALSE(hasProperty(self, -1));

    Texture2D* texture = Produce<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(4, 4, 4, 0, 1));
    setTexture(self, mainTex.GetId(), WrapperOf(*texture));
    EXPECT_EQ(material->GetTexture(mainTex), texture);
    // As with getShader, null is accepted where no wrapper can be made.
    ScriptingObjectPtr textureWrapper = getTexture(self, mainTex.GetId());
    EXPECT_TRUE(textureWrapper == nullptr || ScriptingWrapperGetInstanceID(textureWrapper) == texture->GetInstanceID());
    setTexture(self, mainTex.GetId(), nullptr);
    EXPECT_EQ(material->GetTexture(mainTex), nullptr) << "null clears";
    EXPECT_EQ(getTexture(self, mainTex.GetId()), nullptr);
    EXPECT_EQ(getTexture(self, FastPropertyName("_Missing").GetId()), nullptr);

    const Vector2f offset(0.5f, 0.25f);
    const Vector2f scale(2.0f, 3.0f);
    setOffset(self, ScriptingStringNew("_MainTex"), &offset);
    setScale(self, ScriptingStringNew("_MainTex"), &scale);
    // Guards the at() lookups in the checks that follow.
    ASSERT_EQ(material->GetSavedProperties().GetTexEnvs().count(mainTex), 1u);
    EXPECT_EQ(Pair(SavedTexEnv(*material, mainTex).m_Offset), std::make_pair(0.5f, 0.25f));
    EXPECT_EQ(Pair(SavedTexEnv(*material, mainTex).m_Scale), std::make_pair(2.0f, 3.0f));
    // A null name reaches no property.
    setOffset(self, nullptr, &scale);
    // The refused call passed scale, so had it reached _MainTex the offset would now read (2, 3).
    EXPECT_EQ(Pair(SavedTexEnv(*material, mainTex).m_Offset), std::make_pair(0.5f, 0.25f));

    EXPECT_EQ(Raised([&] { setFloat(nullptr, shininess.GetId(), 1.0f); }).first, "NullReferenceException");
    EXPECT_EQ(Raised([&] { getColor(nullptr, color.GetId()); }).first, "NullReferenceException");
    EXPECT_EQ(Raised([&] { setOffset(nullptr, ScriptingStringNew("_MainTex"), &offset); }).first,
              "NullReferenceException");
}

TEST_F(MaterialBindingsTest, KeywordsAndCopyingProperties)
{
    Material* material = Material::CreateMaterial(lit, 0);
    ScriptingObjectPtr self = WrapperOf(*material);
    auto* enable = Call<void(ScriptingObjectPtr, ScriptingStringPtr)>("VornaEngine.Material::EnableKeyword");
    auto* keywords = Call<ScriptingArrayPtr(ScriptingObjectPtr)>("VornaEngine.Material::get_shaderKeywords");
    auto* copyFrom =
        Call<void(ScriptingObjectPtr, ScriptingObjectPtr)>("VornaEngine.Material::CopyPropertiesFromMaterial");

    // A material without keywords answers an empty array, not null, so the length can be read at
    // once.
    ScriptingArrayPtr empty = keywords(self);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(ScriptingArrayLength(empty), 0u);

    enable(self, ScriptingStringNew("KEY_B"));
    // The two escaped bytes are one accented letter in UTF-8. The name passes through a managed
    // string both ways, which a plain ASCII keyword would not test.
    enable(self, ScriptingStringNew("KEY_\xC3\xA9"));
    // Enabling KEY_B again neither adds a second entry nor moves the first: the list stays in the
    // order of first enabling.
    enable(self, ScriptingStringNew("KEY_B"));
    EXPECT_EQ(material->GetShaderKeywords(), (std::vector<std::string>{"KEY_B", "KEY_\xC3\xA9"}));
    ScriptingArrayPtr list = keywords(self);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(ScriptingArrayLength(list), 2u);
    EXPECT_EQ(ScriptingStringToCpp(static_cast<ScriptingStringPtr>(ScriptingArrayGetObjectElement(list, 0))), "KEY_B");
    EXPECT_EQ(ScriptingStringToCpp(static_cast<ScriptingStringPtr>(ScriptingArrayGetObjectElement(list, 1))),
              "KEY_\xC3\xA9");
    EXPECT_NE(keywords(self), list) << "a new array each time";

    Material* source = Material::CreateMaterial(lit, 0);
    source->SetFloat(FastPropertyName("_Shininess"), 0.5f);
    copyFrom(self, WrapperOf(*source));
    EXPECT_FLOAT_EQ(material->GetFloat(FastPropertyName("_Shininess")), 0.5f);

    // Moves the value away from both the copied 0.5 and the default 0.7, so a copy or a reset by
    // the next call would be visible.
    material->SetFloat(FastPropertyName("_Shininess"), 0.75f);
    {
        ConsoleCapture console;
        // A null source is reported to the console and leaves the material alone, whereas a null
        // self raises an exception.
        copyFrom(self, nullptr);
        EXPECT_TRUE(console.HasReport("Trying to copy properties from null material."));
    }
    EXPECT_FLOAT_EQ(material->GetFloat(FastPropertyName("_Shininess")), 0.75f) << "nothing changed";

    EXPECT_EQ(Raised([&] { keywords(nullptr); }).first, "NullReferenceException");
    EXPECT_EQ(Raised([&] { enable(nullptr, ScriptingStringNew("K")); }).first, "NullReferenceException");
    EXPECT_EQ(Raised([&] { copyFrom(nullptr, WrapperOf(*source)); }).first, "NullReferenceException");
}
} // namespace
} // namespace materialbindingstest
