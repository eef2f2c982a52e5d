#pragma once

// Raycasters over the scene's colliders: the 3D one reports physics colliders nearest first, the 2D one
// reports 2D colliders with the sorting keys of their renderers. Both cast from the camera on their own
// object (else the main camera) and only within the layers that camera draws.

#include "Scripts/Engine/Physics/PhysicsObjects.h"
#include "Scripts/UI/EventSystem/RaycasterBase.h"

namespace VornaEngine::UI
{
class PhysicsRaycaster : public RaycasterBase
{
    DORVAN_CLASS(PhysicsRaycaster)
public:
    Camera* m_EventCamera;
    int32_t hitLayers;

    void Ctor();

    Camera* rayCamera() override;
    // The event camera's depth truncated, or 16777215 without a live camera.
    int32_t depth();
    // The camera's culling mask within hitLayers, or every layer without a live camera.
    int32_t effectiveHitLayers();
    int32_t get_hitLayers() const { return hitLayers; }
    void set_hitLayers(int32_t value) { hitLayers = value; }
    void Raycast(PointerEventInfo* eventData, dorvan::List<RaycastInfo>* results) override;

protected:
    // The ray through the pointer and the camera's clip range; false without a live event camera.
    bool PointerRay(PointerEventInfo* eventData, Ray& ray, float& length);

private:
    static dorvan::Array<RaycastHit>* s_SortScratch;
};

class Physics2DRaycaster : public PhysicsRaycaster
{
    DORVAN_CLASS(Physics2DRaycaster)
public:
    void Raycast(PointerEventInfo* eventData, dorvan::List<RaycastInfo>* results) override;
};
}  // namespace VornaEngine::UI
