// KiruTools' walks over the hierarchy: activation, parents and roots, layers, new children and destruction.

#include "Scripts/Engine/Application/Application.h"
#include "Scripts/Engine/Math/Quaternion.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Kit/Tools/KiruTools.h"

namespace Kiru
{
using VornaEngine::Behaviour;
using VornaEngine::Component;
using EngineObject = VornaEngine::Object;

// Reads and changes the object tree by walking transforms. GetRoot, IsChild and FindInParents
// climb parent links, while Activate in compatibility mode, SetLayer and SetChildLayer recurse
// into children. GetActive, IsChild and FindInParents answer false or null for a dead object,
// whereas the methods that set activation or layers, and GetRoot, put their argument through
// NullCheck. New children are parented before they are placed, and the two destroy calls choose
// between immediate and ordinary destruction by how the application runs.
bool KiruTools::GetActive(Behaviour* behaviour)
{
    return EngineObject::IsAlive(behaviour) && behaviour->GetEnabled() && behaviour->GetGameObject()->GetActiveInHierarchy();
}

bool KiruTools::GetActive(GameObject* gameObject)
{
    // The hierarchy flag is asked, so an object that is switched on itself but sits under an
    // inactive parent answers false.
    return EngineObject::IsAlive(gameObject) && gameObject->GetActiveInHierarchy();
}

void KiruTools::SetActiveSelf(GameObject* gameObject, bool state)
{
    dorvan::NullCheck(gameObject)->SetActive(state);
}

void KiruTools::Activate(Transform* transform, bool compatibilityMode)
{
    SetActiveSelf(dorvan::NullCheck(transform)->GetGameObject(), true);
    if (!compatibilityMode)
        return;
    const int32_t children = transform->GetChildCount();
    // One child whose own flag is on is enough to leave all the children as they are. With
    // children on and off nothing more changes; with both off, both are activated and the same
    // test is repeated below each.
    for (int32_t i = 0; i < children; ++i)
        if (transform->GetChild(i)->GetGameObject()->GetActiveSelf())
            return;
    for (int32_t i = 0; i < children; ++i)
        Activate(transform->GetChild(i), true);
}

void KiruTools::Deactivate(Transform* transform)
{
    SetActiveSelf(dorvan::NullCheck(transform)->GetGameObject(), false);
}

void KiruTools::SetActiveChildren(GameObject* gameObject, bool state)
{
    Transform* transform = dorvan::NullCheck(gameObject)->GetTransform();
    const int32_t children = transform->GetChildCount();
    for (int32_t i = 0; i < children; ++i)
    {
        // Activate is called without compatibility mode, so only direct children are switched and
        // deeper objects keep their own flags.
        if (state)
            Activate(transform->GetChild(i));
        else
            Deactivate(transform->GetChild(i));
    }
}

KiruTools::GameObject* KiruTools::GetRoot(GameObject* gameObject)
{
    Transform* transform = dorvan::NullCheck(gameObject)->GetTransform();
    // The variable trails one step behind the climb and ends on the last transform that exists. An
    // object without a parent is its own root.
    for (Transform* parent = transform->GetParent(); parent != nullptr; parent = parent->GetParent())
        transform = parent;
    return transform->GetGameObject();
}

bool KiruTools::IsChild(Transform* parent, Transform* child)
{
    if (!EngineObject::IsAlive(parent) || !EngineObject::IsAlive(child))
        return false;
    // The climb starts at the child itself, so a transform counts as its own child, and an
    // ancestor at any distance matches.
    for (Transform* current = child; current != nullptr; current = current->GetParent())
        if (EngineObject::OpEquality(current, parent))
            return true;
    return false;
}

void KiruTools::SetLayer(GameObject* gameObject, int32_t layer)
{
    // The object itself is set here too, unlike in SetChildLayer, which starts with the children.
    dorvan::NullCheck(gameObject)->SetLayer(layer);
    Transform* transform = gameObject->GetTransform();
    const int32_t children = transform->GetChildCount();
    for (int32_t i = 0; i < children; ++i)
        SetLayer(transform->GetChild(i)->GetGameObject(), layer);
}

void KiruTools::SetChildLayer(Transform* transform, int32_t layer)
{
    const int32_t children = dorvan::NullCheck(transform)->GetChildCount();
    for (int32_t i = 0; i < children; ++i)
    {
        Transform* child = transform->GetChild(i);
        // The recursive call sets only what lies below its argument, so each child's own layer has
        // to be set here first.
        child->GetGameObject()->SetLayer(layer);
        SetChildLayer(child, layer);
    }
}

Component* KiruTools::FindInParents(GameObject* gameObject, dorvan::Class* klass)
{
    if (!EngineObject::IsAlive(gameObject))
        return nullptr;
    // The object's own component wins over those above it, and the climb below returns the nearest
    // match. GetComponent takes a reflection type, so the class is converted first.
    Component* found = gameObject->GetComponent(dorvan::GetReflectionType(klass));
    if (EngineObject::IsAlive(found))
        return found;
    // A game object whose transform is gone (taken apart while it is destroyed, or read from a file without
    // one) has no parents to look in.
    Transform* transform = gameObject->GetTransform();
    if (!EngineObject::IsAlive(transform))
        return nullptr;
    for (Transform* parent = transform->GetParent(); EngineObject::IsAlive(parent); parent = parent->GetParent())
    {
        found = parent->GetGameObject()->GetComponent(dorvan::GetReflectionType(klass));
        if (EngineObject::IsAlive(found))
            return found;
    }
    return nullptr;
}

Component* KiruTools::FindInParents(Transform* transform, dorvan::Class* klass)
{
    if (!EngineObject::IsAlive(transform))
        return nullptr;
    // Continues with the transform's game object, so a component beside the transform is found
    // before one on a parent.
    return FindInParents(transform->GetGameObject(), klass);
}

KiruTools::GameObject* KiruTools::AddChild(GameObject* parent, bool)
{
    GameObject* child = GameObject::New(nullptr);
    if (EngineObject::IsAlive(parent))
    {
        Transform* transform = child->GetTransform();
        // The parent is set before the local values, because they are measured against it and a
        // later change of parent could alter them. Without a live parent the new object stays at
        // the top level with its initial placement and layer.
        transform->SetParent(parent->GetTransform());
        transform->SetLocalPosition(Vector3(0.0f, 0.0f, 0.0f));
        transform->SetLocalRotation(VornaEngine::Quaternion::identity());
        transform->SetLocalScale(Vector3(1.0f, 1.0f, 1.0f));
        child->SetLayer(parent->GetLayer());
    }
    return child;
}

KiruTools::GameObject* KiruTools::AddChild(GameObject* parent, GameObject* prefab)
{
    GameObject* clone = dorvan::As<GameObject>(EngineObject::Clone(prefab));
    // The clone is null when the copy is not a game object, and that null is returned to the
    // caller. With a dead parent the clone is returned unparented, placed as it was copied.
    if (clone != nullptr && EngineObject::IsAlive(parent))
    {
        Transform* transform = clone->GetTransform();
        transform->SetParent(parent->GetTransform());
        transform->SetLocalPosition(Vector3(0.0f, 0.0f, 0.0f));
        transform->SetLocalRotation(VornaEngine::Quaternion::identity());
        transform->SetLocalScale(Vector3(1.0f, 1.0f, 1.0f));
        // Only the clone's top object takes the parent's layer. Objects below it keep the layers
        // they were copied with; SetLayer would change those too.
        clone->SetLayer(parent->GetLayer());
    }
    return clone;
}

void KiruTools::Destroy(EngineObject* object)
{
    if (!EngineObject::IsAlive(object))
        return;
    if (VornaEngine::Application::GetIsPlaying())
    {
        // Detaching removes the object from its parent's children at once, so child counts and
        // walks no longer meet it even if the destruction itself is carried out later. For a
        // component the cast gives null, and its object stays where it is.
        if (GameObject* gameObject = dorvan::As<GameObject>(object))
            gameObject->GetTransform()->SetParent(nullptr);
        EngineObject::Destroy(object);
    }
    else
        EngineObject::DestroyImmediate(object);
}

void KiruTools::DestroyImmediate(EngineObject* object)
{
    if (!EngineObject::IsAlive(object))
        return;
    // The test here is for the editor, not for play, so in the editor destruction is immediate
    // even while playing. Elsewhere the ordinary call is used, without the detaching that
    // KiruTools::Destroy does.
    if (VornaEngine::Application::GetIsEditor())
        EngineObject::DestroyImmediate(object);
    else
        EngineObject::Destroy(object);
}
}  // namespace Kiru
