/*
 * Shows a component's text by filling a mesh of its own and handing it to the MeshRenderer on the
 * same GameObject. UpdateMesh does the main work: it fetches a generator for the current text and
 * settings, then copies the generator's mesh through a matrix that scales, flips and places it.
 * Loading an active object and RefreshAll both lead there, while ApplyToMeshRenderer only assigns
 * the mesh. GetMesh creates that mesh on first use, so either path may come first.
 */
#include "Runtime/Meshes/Text/TextMesh.h"

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Graphics/GeometryUtilities.h"
#include "Runtime/Meshes/Fonts/Font.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Meshes/Text/TextMeshGenerator.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/PlayerClassList.h"

#include <vector>

TextMesh::TextMesh(MemoryLabel label) : Component(label) {}

TextMesh::~TextMesh()
{
    // The mesh from GetMesh belongs to this component and goes with it; there is none if GetMesh
    // was never called.
    if (Mesh* mesh = m_Mesh)
        DestroySingleObject(mesh);
}

void TextMesh::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &TextMesh::RegisterClass, &TextMesh::InitializeClass, nullptr, nullptr);
}

void TextMesh::RegisterClass()
{
    RegisterClassAfterBase<TextMesh, Component>(&ProduceObjectOfClass<TextMesh>, false);
}

void TextMesh::InitializeClass()
{
    RegisterMessageCallback(kClassID, kDidAddComponent, &TextMesh::OnDidAddComponentMessage, kClassIDComponent);
}

void TextMesh::OnDidAddComponentMessage(Object* receiver, int, MessageData&)
{
    // Only hands the mesh over; the glyphs are not rebuilt here.
    static_cast<TextMesh*>(receiver)->ApplyToMeshRenderer();
}

void TextMesh::ResetToDefaults()
{
    Component::ResetToDefaults();
    // Covers these fields only: text, font, font size, style, colour and the rich text flag keep
    // their values.
    m_OffsetZ = 0.0f;
    m_CharacterSize = 1.0f;
    m_Anchor = 0;
    m_Alignment = 0;
    m_LineSpacing = 1.0f;
    m_TabSize = 4.0f;
}

IMPLEMENT_OBJECT_TRANSFER(TextMesh)

template<class TransferFunction>
void TextMesh::TransferFields(TransferFunction& transfer)
{
    // For a transfer that streams values without names, the order of these calls and the Align
    // steps is the data layout, so reading and writing must share it.
    Component::TransferFields(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Text, "m_Text");
    transfer.Align();
    transfer.Transfer(m_OffsetZ, "m_OffsetZ");
    transfer.Transfer(m_CharacterSize, "m_CharacterSize");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_Anchor, "m_Anchor");
    transfer.Transfer(m_Alignment, "m_Alignment");
    transfer.Transfer(m_TabSize, "m_TabSize");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_RichText, "m_RichText");
    transfer.Align();
    transfer.Transfer(m_Font, "m_Font");
    transfer.Transfer(m_Color, "m_Color");
}

void TextMesh::PostLoad(int awakeMode)
{
    Component::PostLoad(awakeMode);
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActiveInHierarchy())
    {
        ApplyToMeshRenderer();
        UpdateMesh();
    }
}

// Can return null when creation fails, so callers test the result. Once stored in m_Mesh, the same
// mesh is refilled by each update and the renderer's reference stays valid.
Mesh* TextMesh::GetMesh()
{
    if (Mesh* mesh = m_Mesh)
        return mesh;
    auto* mesh = static_cast<Mesh*>(ProduceObject(Mesh::kClassID, 0, kMemGeometry, kCreateObjectDefault));
    if (mesh == nullptr)
        return nullptr;
    mesh->ResetToDefaults();
    mesh->PostLoad(4);
    mesh->SetHideFlags(kHideFlagsHideAndDontSave);
    m_Mesh = PPtr<Mesh>(mesh);
    return mesh;
}

Font* TextMesh::GetFont() const
{
    if (Font* font = m_Font)
        return font;
    return TextMeshGenerator::GetDefaultFont();
}

// Does nothing for an inactive object; UpdateMesh has no such test and assigns the mesh
// regardless.
void TextMesh::ApplyToMeshRenderer()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    auto* renderer = static_cast<MeshRenderer*>(gameObject->FindComponentOfExactClass(MeshRenderer::kClassID));
    if (renderer == nullptr)
        return;
    if (Mesh* mesh = GetMesh())
        renderer->SetSharedMesh(PPtr<Mesh>(mesh));
}

void TextMesh::UpdateMesh()
{
    Mesh* mesh = GetMesh();
    if (mesh == nullptr)
        return;
    Font* font = GetFont();
    TextMeshGenerator* generator =
        font != nullptr ? TextMeshGenerator::Get(UTF16String(m_Text.c_str()), font, m_Anchor, m_Alignment, m_RichText,
                                                 false, m_Color.GetUInt32(), m_FontSize, 0.0f, m_TabSize, m_LineSpacing,
                                                 m_FontStyle)
                        : nullptr;
    Mesh* source = generator != nullptr ? generator->GetMesh() : nullptr;
    if (source == nullptr)
    {
        // No font anywhere: nothing to show.
        mesh->Clear(false);
        mesh->SetBounds(AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)));
    }
    else
    {
        const float width = generator->GetRect().width, height = generator->GetRect().height;
        const Vector2f offset = generator->GetTextOffset(Rectf(0.0f, 0.0f, -width, 2.0f * height));
        const float scale = font->GetPixelScale() * m_CharacterSize;
        // Centred lines lie around x 0 and right-aligned ones end there, so half or all of the
        // width is added back: a centred width of 100 spans -50 .. 50 and becomes 0 .. 100 before
        // the anchor offset.
        float shiftX = offset.x;
        if (m_Alignment == 1)
            shiftX += width * 0.5f;
        else if (m_Alignment == 2)
            shiftX += width;
        Matrix4x4f matrix;
        matrix.SetIdentity();
        // The layout's y grows downwards, hence the negative y scale. The x and y offsets are in
        // layout units and scaled too, while m_OffsetZ is applied as it is: at scale 0.1 a shiftX
        // of 50 moves the mesh by 5.
        matrix.Get(0, 0) = scale;
        matrix.Get(1, 1) = -scale;
        matrix.Get(2, 2) = scale;
        matrix.Get(0, 3) = shiftX * scale;
        matrix.Get(1, 3) = offset.y * scale;
        matrix.Get(2, 3) = m_OffsetZ;
        mesh->CopyTransformedFrom(*source, matrix);
        AABB bounds;
        // The bounds read here are treated as still those of the source, so they take the same
        // matrix as the vertices.
        TransformAABB(mesh->GetBounds(), matrix, bounds);
        mesh->SetBounds(bounds);
    }
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    if (auto* renderer = static_cast<MeshRenderer*>(gameObject->FindComponentOfExactClass(MeshRenderer::kClassID)))
        renderer->SetSharedMesh(PPtr<Mesh>(mesh));
}

void TextMesh::RefreshAll()
{
    std::vector<Object*> objects;
    FindObjectsOfClass(kClassID, &objects, false);
    // By instance ID: a rebuild inside this walk may refresh (and never destroys) text meshes again.
    std::vector<int> ids;
    ids.reserve(objects.size());
    for (Object* object : objects)
        ids.push_back(object->GetInstanceID());
    // Each id is resolved just before use, and one that yields no object is skipped.
    for (int id : ids)
        if (TextMesh* textMesh = PPtr<TextMesh>(id))
            textMesh->UpdateMesh();
}
