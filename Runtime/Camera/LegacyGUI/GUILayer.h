#pragma once

// The legacy GUI layer: flat texts and textures drawn over a camera's image. An element's transform
// position is a point in normalized viewport space (x and y 0..1 across the camera); its z only orders
// the drawing. Enabled, active elements are listed in one registry whose adds and removes are queued
// and applied when a layer renders. Main thread only.

#include "Runtime/Camera/CameraClassList.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Player/Behaviour.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Scripting/ScriptingApi.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class Font;
class Material;

class GUIElement : public Behaviour
{
public:
    VORNA_ENGINE_CLASS(GUIElement)

    explicit GUIElement(MemoryLabel label) : Behaviour(label) {}
    int GetClassID() const override { return kClassID; }
    static void AddToClassRegistry();
    static void RegisterClass();

    // The camera rectangle is the camera's pixel rectangle without the window offset.
    virtual void RenderGUIElement(const Rectf& cameraRect) = 0;
    // In pixels, origin at the bottom left.
    virtual Rectf GetScreenRect(const Rectf& cameraRect) = 0;
    // Left and bottom edges inside, right and top edges outside.
    bool HitTest(const Vector2f& point, const Rectf& cameraRect);

protected:
    void AddToManager() override;
    void RemoveFromManager() override;
};

// The members' set nodes come from a block pool of their own, so that elements joining and leaving do
// not touch the general heap.
class GUIElementRegistry
{
public:
    using MemberSet = std::set<int, std::less<int>, PoolNodeAllocator<int>>;

    GUIElementRegistry();
    GUIElementRegistry(const GUIElementRegistry&) = delete;
    GUIElementRegistry& operator=(const GUIElementRegistry&) = delete;

    void RequestAdd(int instanceID) { m_Pending.emplace_back(true, instanceID); }
    void RequestRemove(int instanceID) { m_Pending.emplace_back(false, instanceID); }
    // Applies the requests in order and empties the list.
    void ApplyPendingChanges();
    const MemberSet& GetMembers() const { return m_Members; }
    size_t GetPendingCount() const { return m_Pending.size(); }
    const MemoryPool& GetNodePool() const { return m_NodePool; }

private:
    // Declared before the set, which allocates from it and must go first.
    MemoryPool m_NodePool;
    MemberSet m_Members;
    std::vector<std::pair<bool, int>> m_Pending;
};

// Exists from the GUILayer class's initialisation hook to its clean-up hook; null otherwise.
GUIElementRegistry* GetGUIElementRegistry();

class GUILayer : public Behaviour
{
public:
    VORNA_ENGINE_CLASS(GUILayer)

    explicit GUILayer(MemoryLabel label) : Behaviour(label) {}
    int GetClassID() const override { return kClassID; }
    static void AddToClassRegistry();
    static void RegisterClass();
    static void InitializeClass();
    static void CleanupClass();

    // Applies the queued registry changes, then draws the elements in the camera's culling layers in
    // ascending z.
    void Render();
    // The element under the screen position (pixels) with the greatest z; none outside the camera's
    // viewport and never one in layer 2. Queued registry changes are not applied.
    GUIElement* HitTest(const Vector2f& screenPosition);

protected:
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

class GUIText : public GUIElement
{
public:
    VORNA_ENGINE_CLASS(GUIText)

    explicit GUIText(MemoryLabel label) : GUIElement(label) {}
    int GetClassID() const override { return kClassID; }
    void ResetToDefaults() override;
    DECLARE_OBJECT_TRANSFER()

    static void AddToClassRegistry();
    static void RegisterClass();

    void RenderGUIElement(const Rectf& cameraRect) override;
    Rectf GetScreenRect(const Rectf& cameraRect) override;
    // m_Font and m_Material, completed from the font's default material and the built-in default font;
    // both null when no font can be had.
    std::pair<Font*, Material*> GetFontAndMaterial();

    void SetText(const std::string& text) { m_Text = text; }
    const std::string& GetText() const { return m_Text; }
    void SetAnchor(int16_t anchor) { m_Anchor = anchor; }
    void SetAlignment(int16_t alignment) { m_Alignment = alignment; }
    void SetPixelOffset(const Vector2f& offset) { m_PixelOffset = offset; }
    void SetLineSpacing(float spacing) { m_LineSpacing = spacing; }
    void SetTabSize(float size) { m_TabSize = size; }
    void SetFont(PPtr<Font> font) { m_Font = font; }
    void SetMaterial(PPtr<Material> material) { m_Material = material; }
    void SetFontSize(int size) { m_FontSize = size; }
    void SetFontStyle(int style) { m_FontStyle = style; }
    void SetColor(ColorRGBA32 color) { m_Color = color; }
    void SetPixelCorrect(bool value) { m_PixelCorrect = value; }
    void SetRichText(bool value) { m_RichText = value; }

private:
    struct Layout;
    bool PrepareLayout(Layout& layout);

    std::string m_Text;
    int16_t m_Anchor = 0;
    int16_t m_Alignment = 0;
    Vector2f m_PixelOffset{0.0f, 0.0f};
    float m_LineSpacing = 1.0f;
    float m_TabSize = 4.0f;
    PPtr<Font> m_Font;
    PPtr<Material> m_Material;
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    ColorRGBA32 m_Color{255, 255, 255, 255};
    bool m_PixelCorrect = true;
    bool m_RichText = true;
};

// The managed call "VornaEngine.GUILayer::INTERNAL_CALL_HitTest" (listed with the camera's calls): the
// element under the position's x and y, or null; a layer without its engine object raises.
ScriptingObjectPtr GUILayer_CUSTOM_INTERNAL_CALL_HitTest(ScriptingObjectPtr self, const Vector3f* position);
