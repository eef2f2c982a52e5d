#pragma once

// Text assets, shaders and materials as scripts use them; all state lives in the engine's asset.

#include "Scripts/Engine/Math/Color.h"
#include "Scripts/Engine/Math/Vector.h"
#include "Scripts/Engine/Objects/EngineObject.h"

namespace VornaEngine
{
class Texture;

class TextAsset : public Object
{
    DORVAN_CLASS(TextAsset)
public:
    // The text up to its first zero byte.
    dorvan::String* GetText();
    // Every stored byte, in a new array.
    dorvan::Array<uint8_t>* GetBytes();
    dorvan::String* ToString() { return GetText(); }
};

class Shader : public Object
{
    DORVAN_CLASS(Shader)
public:
    // Null when no shader of the name (or of its built-in alternative name) is loaded.
    static Shader* Find(dorvan::String* name);
    // The same name always gives the same id; a null name gives -1.
    static int32_t PropertyToID(dorvan::String* name);
};

class Material : public Object
{
    DORVAN_CLASS(Material)
public:
    // The properties of the built-in shaders' main colour and main texture.
    static constexpr const char* kMainColorName = "_Color";
    static constexpr const char* kMainTextureName = "_MainTex";

    void CtorWithShader(Shader* shader);
    void CtorWithMaterial(Material* source);

    Shader* GetShader();
    void SetShader(Shader* shader);
    Color GetColor();
    void SetColor(Color color);
    Color GetColor(dorvan::String* propertyName);
    Color GetColor(int32_t nameID);
    void SetColor(dorvan::String* propertyName, Color color);
    void SetColor(int32_t nameID, Color color);
    void SetVector(dorvan::String* propertyName, Vector4 vector);
    void SetVector(int32_t nameID, Vector4 vector);
    Texture* GetMainTexture();
    void SetMainTexture(Texture* texture);
    Texture* GetTexture(dorvan::String* propertyName);
    Texture* GetTexture(int32_t nameID);
    void SetTexture(dorvan::String* propertyName, Texture* texture);
    void SetTexture(int32_t nameID, Texture* texture);
    void SetMainTextureOffset(Vector2 offset);
    void SetMainTextureScale(Vector2 scale);
    void SetTextureOffset(dorvan::String* propertyName, Vector2 offset);
    void SetTextureScale(dorvan::String* propertyName, Vector2 scale);
    void SetFloat(dorvan::String* propertyName, float value);
    void SetFloat(int32_t nameID, float value);
    // Stored as a float: integers beyond 2^24 round.
    void SetInt(dorvan::String* propertyName, int32_t value);
    bool HasProperty(dorvan::String* propertyName);
    bool HasProperty(int32_t nameID);
    int32_t GetRenderQueue();
    void SetRenderQueue(int32_t queue);
    void CopyPropertiesFromMaterial(Material* source);
    void EnableKeyword(dorvan::String* keyword);
    dorvan::Array<dorvan::String*>* GetShaderKeywords();

    // Made on first use and kept.
    static dorvan::String* s_MainColorName;
    static dorvan::String* s_MainTextureName;
};
}  // namespace VornaEngine
