#pragma once

class AABB;
namespace Vorna { class GameObject; }
using Vorna::GameObject;
struct Vector3f;

// The box of what the game object shows, in its own local space, for components that fit themselves to
// it (colliders, the character controller, joints, navigation agents and obstacles): the first renderer's
// local bounds, brought up to date and carried through the renderer's world matrix into the object's
// space, while the object is active and the renderer enabled; otherwise the mesh filter's mesh bounds.
// False, with a zero box, when there is neither.
bool CalculateLocalRendererBounds(GameObject& gameObject, AABB& box);

// The same box as centre and extents, for the navigation agents' and obstacles' sizing and the obstacles'
// carving boxes (which the transform's own matrix then carries into the world). False, with zeros, when
// the game object shows nothing.
bool CalculateRendererWorldBounds(GameObject& gameObject, Vector3f& centre, Vector3f& extents);

// The local box as centre and extents for a component's game object (null: a component not on one), for
// the colliders' and joints' fit to what their object shows. False, with zeros, when there is nothing.
bool CalculateLocalRendererBounds(GameObject* gameObject, Vector3f& centre, Vector3f& extents);
