/*
 * Feeds wind to a tree's mesh renderer shortly before it draws. InitializeClass registers a
 * callback for the will-render message, and that callback forwards to OnWillRenderObject, which
 * samples the wind zones over the renderer's world box and leaves the result in the renderer's
 * property block.
 */
#include "Runtime/Terrain/Tree.h"

#include "Runtime/Camera/Wind/WindZone.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

namespace
{
void TreeWillRender(Object* receiver, int, MessageData&)
{
    // The unchecked cast relies on InitializeClass registering this callback under Tree's own
    // class ID.
    static_cast<Tree*>(receiver)->OnWillRenderObject();
}
}

void Tree::OnWillRenderObject()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    auto* renderer = static_cast<MeshRenderer*>(gameObject->FindComponentOfExactClass(MeshRenderer::kClassID));
    if (renderer == nullptr)
        return;
    const WindForce wind = ComputeWindForce(GetWindZoneList(), renderer->GetTransformInfo().worldAABB);
    // Without a transform the force stays in world space.
    Vector3f local(wind.x, wind.y, wind.z);
    if (Transform* transform = gameObject->GetTransform())
        local = transform->InverseTransformDirection(local);
    static const KeptPropertyName kWind("_Wind");
    MaterialPropertyBlock& block = renderer->GetOrCreatePropertyBlock();
    // The block persists between calls, so properties set on it elsewhere are dropped here.
    block.Clear();
    const float values[4] = {local.x, local.y, local.z, wind.turbulence};
    block.AddPropertyVector(kWind, values);
    // Has to follow the write, so that the hash matches the new contents.
    renderer->UpdatePropertyBlockHash();
}

void Tree::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &Tree::RegisterClass, &Tree::InitializeClass, nullptr, nullptr);
}

void Tree::RegisterClass()
{
    RegisterClassAfterBase<Tree, Component>(&ProduceObjectOfClass<Tree>, false);
}

void Tree::InitializeClass()
{
    RegisterMessageCallback(kClassID, kOnWillRenderObject, &TreeWillRender, kMessageParameterNone);
}

IMPLEMENT_OBJECT_TRANSFER(Tree)

template<class TransferFunction>
void Tree::TransferFields(TransferFunction& transfer)
{
    Component::TransferFields(transfer);
}
