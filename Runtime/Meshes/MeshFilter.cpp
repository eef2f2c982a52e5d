/*
 * Keeps a game object's mesh reference and passes it on to the object's MeshRenderer and, through
 * an installed hook, to its particle emitter. The reference here is the source and the receivers
 * hold copies. Loading and added components go through AssignMeshToRenderer, which skips a
 * renderer that already has the mesh; setters go through SetSharedMesh, which hands it over each
 * time.
 */
#include "Runtime/Meshes/MeshFilter.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Loading/UnusedAssetCollector.h"
#include "Runtime/Player/PlayerClassList.h"
#include "Runtime/Serialize/FieldRenames.h"

namespace
{
    constexpr uint32_t kMeshReferenceMetaFlags = 0x800;
}

constinit InstallSlot<MeshEmitterMeshHandOff> gMeshEmitterMeshHandOff;

void MeshFilter::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &MeshFilter::RegisterClass, &MeshFilter::InitializeClass, nullptr, nullptr);
}

void MeshFilter::RegisterClass()
{
    RegisterClassAfterBase<MeshFilter, Component>(&ProduceObjectOfClass<MeshFilter>, false);
}

void MeshFilter::InitializeClass()
{
    // The unused-asset collector follows the game object and the mesh.
    RegisterUnusedAssetReferenceReader(kClassID, [](Object& object, UnusedAssetMarkFunction* mark, void* collector) {
        const MeshFilter& filter = static_cast<const MeshFilter&>(object);
        mark(collector, filter.GetGameObjectInstanceID());
        mark(collector, filter.GetSharedMeshReference().GetInstanceID());
    });
    // Data that calls the field m_LodMesh is read into m_Mesh.
    RegisterFieldRename("MeshFilter", "m_LodMesh", "m_Mesh");
    // The message leads to AssignMeshToRenderer, so a renderer that joins the game object after
    // the filter can still receive the mesh.
    RegisterMessageCallback(kClassID, kDidAddComponent, &MeshFilter::OnDidAddComponentMessage, kClassIDComponent);
}

void MeshFilter::OnDidAddComponentMessage(Object* receiver, int, MessageData&)
{
    static_cast<MeshFilter*>(receiver)->AssignMeshToRenderer();
}

IMPLEMENT_OBJECT_TRANSFER(MeshFilter)

template<class TransferFunction>
void MeshFilter::TransferFields(TransferFunction& transfer)
{
    Component::TransferFields(transfer);
    transfer.Transfer(m_Mesh, "m_Mesh", kMeshReferenceMetaFlags);
}

void MeshFilter::PostLoad(int awakeMode)
{
    Component::PostLoad(awakeMode);
    AssignMeshToRenderer();
}

void MeshFilter::SetSharedMesh(PPtr<Mesh> mesh)
{
    m_Mesh = mesh;
    GameObject* gameObject = GetGameObjectPtr();
    // A filter without a game object just keeps the reference; PostLoad or the component message
    // can pass it on later.
    if (gameObject == nullptr)
        return;
    // The lookup wants exactly a MeshRenderer, so other renderer classes are not given the mesh.
    if (auto* renderer = static_cast<MeshRenderer*>(gameObject->FindComponentOfExactClass(MeshRenderer::kClassID)))
        renderer->SetSharedMesh(mesh);
    if (MeshEmitterMeshHandOff* handOff = gMeshEmitterMeshHandOff.Get())
        handOff(*gameObject, mesh, false);
}

void MeshFilter::AssignMeshToRenderer()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    auto* renderer = static_cast<MeshRenderer*>(gameObject->FindComponentOfExactClass(MeshRenderer::kClassID));
    if (renderer != nullptr && renderer->GetSharedMeshReference() != m_Mesh)
        renderer->SetSharedMesh(m_Mesh);
    if (MeshEmitterMeshHandOff* handOff = gMeshEmitterMeshHandOff.Get())
        handOff(*gameObject, m_Mesh, true);
}

Mesh* MeshFilter::GetInstantiatedMesh()
{
    Mesh* instance = InstantiateMeshForOwner(m_Mesh, *this);
    // The IDs differ only when a new mesh was made. An instance already owned, or an empty mesh
    // claimed in place, keeps its ID and needs no new hand-over.
    if (instance != nullptr && instance->GetInstanceID() != m_Mesh.GetInstanceID())
        SetSharedMesh(instance);
    return instance;
}

void MeshFilter::SetMesh(Mesh* mesh)
{
    SetSharedMesh(PPtr<Mesh>(mesh));
}
