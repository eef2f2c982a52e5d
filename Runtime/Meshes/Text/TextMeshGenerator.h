#pragma once

// Finished text meshes, kept between frames and shared by everything that draws the same text with the
// same settings (text meshes, GUI text and GUI styles). A generator is found by its whole key; the first
// made wins when several match. Generators not used for more than 5 frames are collected once a frame,
// and all of them go when a font texture is rebuilt and at shutdown.

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Meshes/Text/UTF16String.h"

#include <cstdint>
#include <vector>

class ChannelAssignments;
class Font;
class Mesh;

class TextMeshGenerator
{
public:
    // Anchors 0-8: upper, middle, lower x left, centre, right. Anchor 9 (on a lookup) accepts any anchor
    // and alignment; alignment 3 takes the alignment from the anchor's column. A null font means the
    // built-in "Arial.ttf"; null only when there is no font at all.
    static TextMeshGenerator* Get(const UTF16String& text, Font* font, int anchor, int alignment, bool richText,
                                  bool pixelCorrect, uint32_t color, int fontSize, float wrapWidth, float tabSize,
                                  float lineSpacing, int fontStyle);
    // Destroys the generators unused for more than 5 frames.
    static void GarbageCollect();
    static void FlushAll();
    static size_t GetGeneratorCount();
    // The built-in default font, looked up once and kept while it lives; null when there is none.
    static Font* GetDefaultFont();

    // Where the text starts inside r by the anchor.
    Vector2f GetTextOffset(const Rectf& r) const;
    Vector2f GetCursorPosition(const Rectf& r, int index) const;
    // Draws the mesh at once from the device's dynamic buffer; marks the generator used.
    void DrawMesh(const ChannelAssignments& channels);

    Mesh* GetMesh() const;
    const Rectf& GetRect() const { return m_Rect; }
    int GetAnchor() const { return m_Anchor; }
    int GetAlignment() const { return m_Alignment; }
    int GetLastUsedFrame() const { return m_LastUsedFrame; }
    const std::vector<Vector2f>& GetCursorPositions() const { return m_Cursor; }

    TextMeshGenerator(const TextMeshGenerator&) = delete;
    TextMeshGenerator& operator=(const TextMeshGenerator&) = delete;

private:
    struct Key;
    struct Index;
    TextMeshGenerator() = default;
    ~TextMeshGenerator();
    void Build(Font& font);
    uint64_t KeyHash() const;
    static Index& GetIndex();

    // The 24-byte vertex of the drawn mesh: position, colour, uv0.
    struct Vertex
    {
        Vector3f position;
        uint32_t color;
        Vector2f uv;
    };

    float m_WrapWidth = 0.0f;
    int m_Anchor = 0;
    int m_Alignment = 0;
    float m_LineSpacing = 1.0f;
    float m_TabSize = 4.0f;
    bool m_RichText = false;
    int m_FontID = 0;
    int m_FontSize = 0;
    int m_FontStyle = 0;
    uint32_t m_Color = 0xFFFFFFFFu;
    bool m_PixelCorrect = false;
    UTF16String m_Text;
    uint64_t m_Hash = 0;
    uint64_t m_Serial = 0;

    Rectf m_Rect;
    PPtr<Mesh> m_Mesh;
    std::vector<Vertex> m_Vertices;
    std::vector<uint16_t> m_AllIndices;
    std::vector<Vector2f> m_Cursor;
    int m_LastUsedFrame = 0;
};
