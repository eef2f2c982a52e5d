/*
 * Ties the shader system to the engine: it registers the shader classes, installs hooks for the
 * player loop and for partial clears, and implements the managed calls on shaders and materials.
 * Apart from the two calls that create a material, the material calls turn the managed self into a
 * Material first, then turn a name or id into a FastPropertyName, forward to the material and wrap
 * an engine object they return. Property ids come from PropertyToID, so a script can intern a name
 * once and pass the number afterwards. InstallShaderModule hands both registration functions to
 * the module list.
 */
#include "Runtime/Shaders/ShaderClasses.h"

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Device/GfxDeviceCreation.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/GameObjectCreation.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/Shaders/CGProgram.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Prismel/PrismelParsedShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// A clear of part of a target draws a quad with the built-in clear shader's pass for the clear flags;
// the shader has one pass per combination of colour, depth and stencil.
constexpr size_t kClearShaderPassCount = 8;

// Answers false when nothing was applied: the clear shader is missing, has no built form or no
// subshader, or its active subshader does not have exactly eight passes. passIndex is not checked
// here, so the caller must keep it in 0 to 7.
bool ApplyBuiltinClearShaderPass(int passIndex)
{
    Shader* shader = Shader::GetClearShader();
    const Prismel::ParsedShader* form = shader != nullptr ? shader->GetParsedForm() : nullptr;
    // The order of the tests matters: the active subshader is asked for only once the form is
    // known to exist and to have a subshader.
    if (form == nullptr || form->GetSubShaders().empty() ||
        form->GetActiveSubShader().GetPassCount() != kClearShaderPassCount)
        return false;
    // The null sheet means that the pass is applied without the properties of a material.
    shader->ApplyPass(shader->GetActiveSubShaderIndex(), passIndex, 0, nullptr);
    return true;
}
} // namespace

void RegisterShaderClasses()
{
    // Installing the function in a slot lets the player loop release queued shaders without naming
    // the Shader class.
    gPlayerLoopHooks.ReleaseQueuedShaders.Install(&Shader::ReleasePendingShaders);
    Shader::AddToClassRegistry();
    CGProgram::AddToClassRegistry();
    Material::AddToClassRegistry();
    ComputeShader::AddToClassRegistry();
    ScriptMapper::AddToClassRegistry();
    gApplyClearShaderPass.Install(&ApplyBuiltinClearShaderPass);
}

// A null string gives -1 without touching the name table.
int32_t ScriptingStringToPropertyName(ScriptingStringPtr name)
{
    if (name == nullptr)
        return FastPropertyName::kNone;
    // The name is handed on as a C string, so a managed string with an embedded null character is
    // interned only up to that character.
    const std::string text = ScriptingStringToCpp(name);
    return FastPropertyName(text.c_str()).GetId();
}

int32_t Shader_CUSTOM_PropertyToID(ScriptingStringPtr name)
{
    return ScriptingStringToPropertyName(name);
}

// The shader of that name as a managed object, or null.
ScriptingObjectPtr Shader_CUSTOM_Find(ScriptingStringPtr name)
{
    if (name == nullptr)
        return nullptr;
    const ScriptMapper* mapper = GetScriptMapper();
    // The managed caller cannot tell a missing script mapper from an unknown name: both come back
    // as null, like a null name.
    Shader* shader = mapper != nullptr ? mapper->FindShader(ScriptingStringToCpp(name)) : nullptr;
    return shader != nullptr ? GetOrCreateScriptingWrapper(shader) : nullptr;
}

namespace
{
FastPropertyName PropertyNameOf(ScriptingStringPtr name)
{
    // For the calls that take a string instead of an id. A null string becomes the property name
    // with id -1 and is still passed to the material.
    return FastPropertyName::FromId(ScriptingStringToPropertyName(name));
}

ScriptingObjectPtr WrapperOrNull(Object* object)
{
    return object != nullptr ? GetOrCreateScriptingWrapper(object) : nullptr;
}

// The managed object exists before its material does, so the new material is connected to self and
// no second wrapper is made. When creation gave null, self stays unconnected. The hook runs last,
// when the material can already be reached from its managed object.
void BindNewMaterial(ScriptingObjectPtr self, Material* material)
{
    if (material == nullptr)
        return;
    ConnectScriptingWrapperToObject(ScriptingObjectToRuntimeObject(self), *material);
    Material::AfterCreateHook(material);
}
} // namespace

void Material_CUSTOM_Internal_CreateWithShader(ScriptingObjectPtr self, ScriptingObjectPtr shader)
{
    // The shader is dereferenced into a pointer, so it must convert to a real object; the shader
    // setter below accepts null instead.
    BindNewMaterial(self, Material::CreateMaterial(&ScriptingObjectToObjectOrThrow<Shader>(shader), 0));
}

void Material_CUSTOM_Internal_CreateWithMaterial(ScriptingObjectPtr self, ScriptingObjectPtr source)
{
    BindNewMaterial(self, Material::CreateMaterialCopy(ScriptingObjectToObjectOrThrow<Material>(source), 0));
}

ScriptingObjectPtr Material_Get_Custom_PropShader(ScriptingObjectPtr self)
{
    return WrapperOrNull(ScriptingObjectToObjectOrThrow<Material>(self).GetShader());
}

void Material_Set_Custom_PropShader(ScriptingObjectPtr self, ScriptingObjectPtr shader)
{
    // Only self has to be a live material. A null shader is passed on as a null pointer, and
    // SetShader decides what that means.
    ScriptingObjectToObjectOrThrow<Material>(self).SetShader(ScriptingObjectToObject<Shader>(shader));
}

void Material_CUSTOM_INTERNAL_CALL_SetColor(ScriptingObjectPtr self, int32_t nameID, const Vector4f* color)
{
    // The colour arrives by address and is read without a null test, so the caller must pass a
    // valid vector.
    ScriptingObjectToObjectOrThrow<Material>(self).SetColor(FastPropertyName::FromId(nameID), *color);
}

Vector4f Material_CUSTOM_GetColor(ScriptingObjectPtr self, int32_t nameID)
{
    return ScriptingObjectToObjectOrThrow<Material>(self).GetColor(FastPropertyName::FromId(nameID));
}

void Material_CUSTOM_SetTexture(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr texture)
{
    // A null texture is a legal argument and reaches the material as a null pointer, while a null
    // self does not get that far.
    ScriptingObjectToObjectOrThrow<Material>(self).SetTexture(FastPropertyName::FromId(nameID),
                                                              ScriptingObjectToObject<Texture>(texture));
}

ScriptingObjectPtr Material_CUSTOM_GetTexture(ScriptingObjectPtr self, int32_t nameID)
{
    return WrapperOrNull(ScriptingObjectToObjectOrThrow<Material>(self).GetTexture(FastPropertyName::FromId(nameID)));
}

void Material_CUSTOM_INTERNAL_CALL_SetTextureOffset(ScriptingObjectPtr self, ScriptingStringPtr name,
                                                    const Vector2f* offset)
{
    // Offset and scale take the property by name, so the string is converted and looked up on each
    // call, unlike the calls that take an id.
    Material& material = ScriptingObjectToObjectOrThrow<Material>(self);
    material.SetTextureOffset(PropertyNameOf(name), offset->x, offset->y);
}

void Material_CUSTOM_INTERNAL_CALL_SetTextureScale(ScriptingObjectPtr self, ScriptingStringPtr name,
                                                   const Vector2f* scale)
{
    Material& material = ScriptingObjectToObjectOrThrow<Material>(self);
    material.SetTextureScale(PropertyNameOf(name), scale->x, scale->y);
}

void Material_CUSTOM_SetFloat(ScriptingObjectPtr self, int32_t nameID, float value)
{
    ScriptingObjectToObjectOrThrow<Material>(self).SetFloat(FastPropertyName::FromId(nameID), value);
}

bool Material_CUSTOM_HasProperty(ScriptingObjectPtr self, int32_t nameID)
{
    return ScriptingObjectToObjectOrThrow<Material>(self).HasProperty(FastPropertyName::FromId(nameID));
}

int32_t Material_Get_Custom_PropRenderQueue(ScriptingObjectPtr self)
{
    // Reads the queue in effect, whereas the setter below compares with and writes the custom
    // queue, so the two need not work on the same value.
    return ScriptingObjectToObjectOrThrow<Material>(self).GetActualRenderQueue();
}

void Material_Set_Custom_PropRenderQueue(ScriptingObjectPtr self, int32_t queue)
{
    Material& material = ScriptingObjectToObjectOrThrow<Material>(self);
    // Assigning the value already stored leaves the material untouched.
    if (material.GetCustomRenderQueue() != queue)
        material.SetCustomRenderQueue(queue);
}

void Material_CUSTOM_CopyPropertiesFromMaterial(ScriptingObjectPtr self, ScriptingObjectPtr source)
{
    Material& material = ScriptingObjectToObjectOrThrow<Material>(self);
    Material* from = ScriptingObjectToObject<Material>(source);
    // A null source is reported as an error and the target keeps its properties; a null self is
    // handled by the throwing conversion above.
    if (from == nullptr)
    {
        ReportError("Trying to copy properties from null material.", __LINE__);
        return;
    }
    material.CopyPropertiesFromMaterial(*from);
}

void Material_CUSTOM_EnableKeyword(ScriptingObjectPtr self, ScriptingStringPtr keyword)
{
    ScriptingObjectToObjectOrThrow<Material>(self).EnableKeyword(ScriptingStringToCpp(keyword));
}

ScriptingArrayPtr Material_Get_Custom_PropShaderKeywords(ScriptingObjectPtr self)
{
    // Builds a new managed array on each call, so a script that changes the array does not change
    // the material's keywords.
    const std::vector<std::string>& keywords = ScriptingObjectToObjectOrThrow<Material>(self).GetShaderKeywords();
    ScriptingClassPtr stringClass = ScriptingClassFromName("mscorlib", "System", "String");
    if (stringClass == nullptr)
        return nullptr;
    // The elements are references to strings, hence the pointer size.
    ScriptingArrayPtr array = ScriptingArrayNew(stringClass, sizeof(void*), keywords.size());
    // The null test in the loop condition covers a failed array allocation, in which case null is
    // returned. Strings are made from pointer and length, so no terminator is searched for.
    for (size_t i = 0; array != nullptr && i < keywords.size(); ++i)
        ScriptingArraySetObjectElement(
            array, i, ScriptingStringNewWithLength(keywords[i].data(), keywords[i].size()));
    return array;
}

namespace
{
const InternalCallBinding kShaderCalls[] = {
#include "Runtime/Shaders/ShaderClasses.calls.inc"
};
}  // namespace

// Constant initialisation makes the bindings usable before dynamic initialisers run in other
// source files. The extern declaration in the header gives this const object external linkage.
constinit const InternalCallBindings kShaderInternalCalls = kShaderCalls;

namespace
{
void RegisterShaderManagedCalls()
{
    AddModuleInternalCalls(kShaderInternalCalls);
}
}  // namespace

void InstallShaderModule()
{
    RegisterModule({&RegisterShaderClasses, &RegisterShaderManagedCalls});
}
