#pragma once

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Meshes/MeshesClassList.h"
#include "Runtime/Player/Component.h"

#include <string>

class Font;
class Mesh;
struct MessageData;

// Text shown in the 3D scene. It draws nothing itself: it lays its text out (through the cached text
// meshes), scales the result from pixels to world units with the font's pixel scale, flips it so lines
// run down, puts the anchor at the object's origin, and hands the mesh it owns to the game object's
// MeshRenderer. The mesh is rebuilt after load and whenever a font asks every text mesh to rebuild.
class TextMesh : public Component
{
public:
    VORNA_ENGINE_CLASS(TextMesh)

    explicit TextMesh(MemoryLabel label);
    ~TextMesh() override;

    void PostLoad(int awakeMode) override;
    void ResetToDefaults() override;
    int GetClassID() const override { return kClassID; }
    DECLARE_OBJECT_TRANSFER()

    static void AddToClassRegistry();
    static void RegisterClass();
    static void InitializeClass();

    // The owned mesh, made hidden on first need.
    Mesh* GetMesh();
    // m_Font, else the built-in default font; null when there is neither.
    Font* GetFont() const;
    void UpdateMesh();
    void ApplyToMeshRenderer();
    // Rebuilds every text mesh (after a font texture rebuild).
    static void RefreshAll();

    void SetText(const std::string& text) { m_Text = text; }
    const std::string& GetText() const { return m_Text; }
    void SetFont(PPtr<Font> font) { m_Font = font; }
    void SetOffsetZ(float value) { m_OffsetZ = value; }
    void SetCharacterSize(float value) { m_CharacterSize = value; }
    void SetLineSpacing(float value) { m_LineSpacing = value; }
    void SetAnchor(int16_t value) { m_Anchor = value; }
    void SetAlignment(int16_t value) { m_Alignment = value; }
    void SetTabSize(float value) { m_TabSize = value; }
    void SetFontSize(int value) { m_FontSize = value; }
    void SetFontStyle(int value) { m_FontStyle = value; }
    void SetRichText(bool value) { m_RichText = value; }
    void SetColor(ColorRGBA32 value) { m_Color = value; }

private:
    static void OnDidAddComponentMessage(Object* receiver, int messageIndex, MessageData& data);

    std::string m_Text;
    float m_OffsetZ = 0.0f;
    float m_CharacterSize = 1.0f;
    float m_LineSpacing = 1.0f;
    int16_t m_Anchor = 0;
    int16_t m_Alignment = 0;
    float m_TabSize = 4.0f;
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    bool m_RichText = true;
    PPtr<Font> m_Font;
    ColorRGBA32 m_Color{255, 255, 255, 255};
    PPtr<Mesh> m_Mesh;
};
