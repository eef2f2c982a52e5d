/*
 * Carries script calls on text assets, shaders and materials to the engine through internal calls,
 * and registers the three classes with the managed runtime at the end. Most calls by property name
 * first turn the name into an id with Shader::PropertyToID, then go to the overload taking an id,
 * which makes the engine call. Texture offset and scale differ: they hand the name itself to the
 * engine. The main colour and main texture accessors enter these same paths with one of two fixed
 * names. Apart from the bound calls, those two strings are the only state kept here, and all
 * materials share them.
 */
#include "Scripts/Engine/Assets/Materials.h"

#include "Platform/Dorvan/InternalCall.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"
#include "Scripts/Engine/Sprites/Sprite.h"

namespace VornaEngine
{
using dorvan::InternalCall;

// Null until an accessor below first needs the name. Both are also registered as static fields of
// the managed class, so the runtime and this code look at the same storage.
dorvan::String* Material::s_MainColorName = nullptr;
dorvan::String* Material::s_MainTextureName = nullptr;

namespace
{
// Creating the string here rather than in the static initialiser puts the managed allocation off
// until a call needs it, when the runtime is already up. Later calls return the same object.
dorvan::String* MainColorName()
{
    if (Material::s_MainColorName == nullptr)
        Material::s_MainColorName = dorvan::NewStringUtf8(Material::kMainColorName);
    return Material::s_MainColorName;
}

dorvan::String* MainTextureName()
{
    if (Material::s_MainTextureName == nullptr)
        Material::s_MainTextureName = dorvan::NewStringUtf8(Material::kMainTextureName);
    return Material::s_MainTextureName;
}
}  // namespace

// The wrappers here share one pattern: the static is constructed on the first call and reused
// afterwards, and its string names the engine function to bind. The template signature must be
// kept in step with that function by hand, because the compiler cannot compare it with the string.
// An instance method passes this as the first argument.
dorvan::String* TextAsset::GetText()
{
    static InternalCall<dorvan::String*(TextAsset*)> s_Call("VornaEngine.TextAsset::get_text()");
    return s_Call(this);
}

dorvan::Array<uint8_t>* TextAsset::GetBytes()
{
    static InternalCall<dorvan::Array<uint8_t>*(TextAsset*)> s_Call("VornaEngine.TextAsset::get_bytes()");
    return s_Call(this);
}

Shader* Shader::Find(dorvan::String* name)
{
    static InternalCall<Shader*(dorvan::String*)> s_Call("VornaEngine.Shader::Find(System.String)");
    return s_Call(name);
}

// The name overloads of Material depend on this lookup. They do not test its result, so a null
// name travels on as id -1 to the engine call.
int32_t Shader::PropertyToID(dorvan::String* name)
{
    static InternalCall<int32_t(dorvan::String*)> s_Call("VornaEngine.Shader::PropertyToID(System.String)");
    return s_Call(name);
}

// The managed object already exists when this runs; the engine function takes it as an explicit
// first parameter and creates the engine's material for it.
void Material::CtorWithShader(Shader* shader)
{
    static InternalCall<void(Material*, Shader*)> s_Call(
        "VornaEngine.Material::Internal_CreateWithShader(VornaEngine.Material,VornaEngine.Shader)");
    s_Call(this, shader);
}

void Material::CtorWithMaterial(Material* source)
{
    static InternalCall<void(Material*, Material*)> s_Call(
        "VornaEngine.Material::Internal_CreateWithMaterial(VornaEngine.Material,VornaEngine.Material)");
    s_Call(this, source);
}

Shader* Material::GetShader()
{
    static InternalCall<Shader*(Material*)> s_Call("VornaEngine.Material::get_shader()");
    return s_Call(this);
}

void Material::SetShader(Shader* shader)
{
    static InternalCall<void(Material*, Shader*)> s_Call("VornaEngine.Material::set_shader(VornaEngine.Shader)");
    s_Call(this, shader);
}

// Makes two engine calls: the lookup of the main colour's id, then the read by that id.
Color Material::GetColor()
{
    return GetColor(MainColorName());
}

void Material::SetColor(Color color)
{
    SetColor(MainColorName(), color);
}

// The id is looked up again on each call. Code that reads one property often can keep the id from
// Shader::PropertyToID, which is stable for a name, and use the overload below.
Color Material::GetColor(dorvan::String* propertyName)
{
    return GetColor(Shader::PropertyToID(propertyName));
}

Color Material::GetColor(int32_t nameID)
{
    static InternalCall<Color(Material*, int32_t)> s_Call("VornaEngine.Material::GetColor(System.Int32)");
    return s_Call(this, nameID);
}

void Material::SetColor(dorvan::String* propertyName, Color color)
{
    SetColor(Shader::PropertyToID(propertyName), color);
}

// Both SetVector overloads and the other two SetColor overloads end here, so this is the single
// place where a colour or vector reaches the engine.
void Material::SetColor(int32_t nameID, Color color)
{
    static InternalCall<void(Material*, int32_t, Color*)> s_Call(
        "VornaEngine.Material::INTERNAL_CALL_SetColor(VornaEngine.Material,System.Int32,VornaEngine.Color&)");
    // The engine function takes the colour by reference, so it gets the address of a local, which
    // is valid only until this method returns.
    Color copy = color;
    s_Call(this, nameID, &copy);
}

// A vector is sent as a colour with its components in the order x, y, z, w: (1, 2, 3, 4) becomes
// Color(1, 2, 3, 4). Nothing is clamped on this side, and a vector and a colour set under one name
// go through the same engine call.
void Material::SetVector(dorvan::String* propertyName, Vector4 vector)
{
    SetColor(propertyName, Color(vector.x, vector.y, vector.z, vector.w));
}

void Material::SetVector(int32_t nameID, Vector4 vector)
{
    SetColor(nameID, Color(vector.x, vector.y, vector.z, vector.w));
}

Texture* Material::GetMainTexture()
{
    return GetTexture(MainTextureName());
}

void Material::SetMainTexture(Texture* texture)
{
    SetTexture(MainTextureName(), texture);
}

Texture* Material::GetTexture(dorvan::String* propertyName)
{
    return GetTexture(Shader::PropertyToID(propertyName));
}

Texture* Material::GetTexture(int32_t nameID)
{
    static InternalCall<Texture*(Material*, int32_t)> s_Call("VornaEngine.Material::GetTexture(System.Int32)");
    return s_Call(this, nameID);
}

void Material::SetTexture(dorvan::String* propertyName, Texture* texture)
{
    SetTexture(Shader::PropertyToID(propertyName), texture);
}

void Material::SetTexture(int32_t nameID, Texture* texture)
{
    static InternalCall<void(Material*, int32_t, Texture*)> s_Call(
        "VornaEngine.Material::SetTexture(System.Int32,VornaEngine.Texture)");
    s_Call(this, nameID, texture);
}

void Material::SetMainTextureOffset(Vector2 offset)
{
    SetTextureOffset(MainTextureName(), offset);
}

void Material::SetMainTextureScale(Vector2 scale)
{
    SetTextureScale(MainTextureName(), scale);
}

// Passes the name as a string, so no id lookup takes place, and the offset by address as SetColor
// does.
void Material::SetTextureOffset(dorvan::String* propertyName, Vector2 offset)
{
    static InternalCall<void(Material*, dorvan::String*, Vector2*)> s_Call(
        "VornaEngine.Material::INTERNAL_CALL_SetTextureOffset(VornaEngine.Material,System.String,"
        "VornaEngine.Vector2&)");
    Vector2 copy = offset;
    s_Call(this, propertyName, &copy);
}

void Material::SetTextureScale(dorvan::String* propertyName, Vector2 scale)
{
    static InternalCall<void(Material*, dorvan::String*, Vector2*)> s_Call(
        "VornaEngine.Material::INTERNAL_CALL_SetTextureScale(VornaEngine.Material,System.String,"
        "VornaEngine.Vector2&)");
    Vector2 copy = scale;
    s_Call(this, propertyName, &copy);
}

void Material::SetFloat(dorvan::String* propertyName, float value)
{
    SetFloat(Shader::PropertyToID(propertyName), value);
}

void Material::SetFloat(int32_t nameID, float value)
{
    static InternalCall<void(Material*, int32_t, float)> s_Call(
        "VornaEngine.Material::SetFloat(System.Int32,System.Single)");
    s_Call(this, nameID, value);
}

// Converts and then takes the SetFloat path, so there is no separate integer call: 3 is sent as
// 3.0, while 16777217 has no exact float and arrives as 16777216.
void Material::SetInt(dorvan::String* propertyName, int32_t value)
{
    SetFloat(propertyName, static_cast<float>(value));
}

bool Material::HasProperty(dorvan::String* propertyName)
{
    return HasProperty(Shader::PropertyToID(propertyName));
}

bool Material::HasProperty(int32_t nameID)
{
    static InternalCall<bool(Material*, int32_t)> s_Call("VornaEngine.Material::HasProperty(System.Int32)");
    return s_Call(this, nameID);
}

int32_t Material::GetRenderQueue()
{
    static InternalCall<int32_t(Material*)> s_Call("VornaEngine.Material::get_renderQueue()");
    return s_Call(this);
}

// The number goes to the engine as given, with no range check here.
void Material::SetRenderQueue(int32_t queue)
{
    static InternalCall<void(Material*, int32_t)> s_Call("VornaEngine.Material::set_renderQueue(System.Int32)");
    s_Call(this, queue);
}

// The receiver is the material written to; source is the one read.
void Material::CopyPropertiesFromMaterial(Material* source)
{
    static InternalCall<void(Material*, Material*)> s_Call(
        "VornaEngine.Material::CopyPropertiesFromMaterial(VornaEngine.Material)");
    s_Call(this, source);
}

void Material::EnableKeyword(dorvan::String* keyword)
{
    static InternalCall<void(Material*, dorvan::String*)> s_Call("VornaEngine.Material::EnableKeyword(System.String)");
    s_Call(this, keyword);
}

dorvan::Array<dorvan::String*>* Material::GetShaderKeywords()
{
    static InternalCall<dorvan::Array<dorvan::String*>*(Material*)> s_Call(
        "VornaEngine.Material::get_shaderKeywords()");
    return s_Call(this);
}

DORVAN_DEFINE_CLASS(TextAsset, "VornaEngine", "TextAsset", kEngineAssemblyName, Object)
{
    c.Method<&TextAsset::GetText>("get_text");
    c.Method<&TextAsset::GetBytes>("get_bytes");
    // ToString is the one method marked virtual here. It returns GetText, so both names give the
    // same text.
    c.Method<&TextAsset::ToString>("ToString", dorvan::kMethodVirtual);
}

DORVAN_DEFINE_CLASS(Shader, "VornaEngine", "Shader", kEngineAssemblyName, Object)
{
    c.Method<&Shader::Find>("Find");
    c.Method<&Shader::PropertyToID>("PropertyToID");
}

DORVAN_DEFINE_CLASS(Material, "VornaEngine", "Material", kEngineAssemblyName, Object)
{
    c.StaticField("s_MainColorName", &Material::s_MainColorName, dorvan::kFieldPrivate);
    c.StaticField("s_MainTextureName", &Material::s_MainTextureName, dorvan::kFieldPrivate);
    // Both constructors carry the runtime name .ctor and are told apart by their parameter type,
    // Shader or Material.
    c.Method<&Material::CtorWithShader>(".ctor");
    c.Method<&Material::CtorWithMaterial>(".ctor");
    c.Method<&Material::GetShader>("get_shader");
    c.Method<&Material::SetShader>("set_shader");
    // The casts select one overload, since the address of an overloaded method is ambiguous by
    // itself. The overloads taking an int32_t id are not registered in this list, so they serve
    // C++ callers.
    c.Method<static_cast<Color (Material::*)()>(&Material::GetColor)>("get_color");
    c.Method<static_cast<void (Material::*)(Color)>(&Material::SetColor)>("set_color");
    c.Method<static_cast<Color (Material::*)(dorvan::String*)>(&Material::GetColor)>("GetColor");
    c.Method<static_cast<void (Material::*)(dorvan::String*, Color)>(&Material::SetColor)>("SetColor");
    c.Method<static_cast<void (Material::*)(dorvan::String*, Vector4)>(&Material::SetVector)>("SetVector");
    c.Method<&Material::GetMainTexture>("get_mainTexture");
    c.Method<&Material::SetMainTexture>("set_mainTexture");
    c.Method<static_cast<Texture* (Material::*)(dorvan::String*)>(&Material::GetTexture)>("GetTexture");
    c.Method<static_cast<void (Material::*)(dorvan::String*, Texture*)>(&Material::SetTexture)>("SetTexture");
    c.Method<&Material::SetMainTextureOffset>("set_mainTextureOffset");
    c.Method<&Material::SetMainTextureScale>("set_mainTextureScale");
    c.Method<&Material::SetTextureOffset>("SetTextureOffset");
    c.Method<&Material::SetTextureScale>("SetTextureScale");
    c.Method<static_cast<void (Material::*)(dorvan::String*, float)>(&Material::SetFloat)>("SetFloat");
    c.Method<&Material::SetInt>("SetInt");
    c.Method<static_cast<bool (Material::*)(dorvan::String*)>(&Material::HasProperty)>("HasProperty");
    c.Method<&Material::GetRenderQueue>("get_renderQueue");
    c.Method<&Material::SetRenderQueue>("set_renderQueue");
    c.Method<&Material::CopyPropertiesFromMaterial>("CopyPropertiesFromMaterial");
    c.Method<&Material::EnableKeyword>("EnableKeyword");
    c.Method<&Material::GetShaderKeywords>("get_shaderKeywords");
}
}  // namespace VornaEngine
