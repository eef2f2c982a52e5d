#pragma once

#include "Runtime/Core/Utilities/InstallSlot.h"
#include "Runtime/Meshes/MeshesClassList.h"
#include "Runtime/Player/Component.h"

namespace Vorna { class GameObject; }
using Vorna::GameObject;
class Mesh;

// Hands a filter's mesh to the mesh particle emitter of its game object (the particle module installs
// it): on every assignment, and after loading only when the emitter holds another mesh.
using MeshEmitterMeshHandOff = void(GameObject& gameObject, PPtr<Mesh> mesh, bool onlyWhenDifferent);
extern InstallSlot<MeshEmitterMeshHandOff> gMeshEmitterMeshHandOff;

// Names the mesh its game object shows and hands it to the game object's MeshRenderer. Draws nothing.
class MeshFilter : public Component
{
public:
    VORNA_ENGINE_CLASS(MeshFilter)

    explicit MeshFilter(MemoryLabel label) : Component(label) {}
    ~MeshFilter() override {}

    void PostLoad(int awakeMode) override;
    int GetClassID() const override { return kClassID; }

    static void AddToClassRegistry();
    static void RegisterClass();
    static void InitializeClass();

    DECLARE_OBJECT_TRANSFER()

    // Stores the reference and hands it to the renderer every time, without comparing.
    void SetSharedMesh(PPtr<Mesh> mesh);
    PPtr<Mesh> GetSharedMeshReference() const { return m_Mesh; }
    // Hands the mesh to the renderer when the renderer holds another one.
    void AssignMeshToRenderer();
    // The filter's own instance of its mesh, made on first use (the script property "mesh").
    Mesh* GetInstantiatedMesh();
    void SetMesh(Mesh* mesh);

private:
    static void OnDidAddComponentMessage(Object* receiver, int messageIndex, MessageData& data);

    PPtr<Mesh> m_Mesh;
};
