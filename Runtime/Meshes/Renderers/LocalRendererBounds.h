#pragma once

class AABB;
class GameObject;

// The box of what the game object shows, in its own local space, for components that fit themselves to
// it (colliders, the character controller, joints, navigation agents and obstacles): the first renderer's
// local bounds, brought up to date and carried through the renderer's world matrix into the object's
// space, while the object is active and the renderer enabled; otherwise the mesh filter's mesh bounds.
// False, with a zero box, when there is neither.
bool CalculateLocalRendererBounds(GameObject& gameObject, AABB& box);
