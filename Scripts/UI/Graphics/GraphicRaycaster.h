#pragma once

// The graphics of each canvas (the registry) and the raycaster that tests a canvas's graphics against a
// pointer, reporting them front-most first.

#include "Platform/Dorvan/CoreLibrary/Dictionary.h"
#include "Scripts/UI/EventSystem/RaycasterBase.h"
#include "Scripts/UI/Utility/IndexedList.h"

namespace VornaEngine
{
class Canvas;
}

namespace VornaEngine::UI
{
class UiGraphic;

enum class BlockingObjectsMode : int32_t
{
    None = 0,
    Colliders2D = 1,
    Colliders3D = 2,
    All = 3,
};
}  // namespace VornaEngine::UI

DORVAN_DECLARE_ENUM(VornaEngine::UI::BlockingObjectsMode)

namespace VornaEngine::UI
{
class GraphicRegistry : public dorvan::Object
{
    DORVAN_CLASS(GraphicRegistry)
public:
    dorvan::Dictionary<Canvas*, IndexedList<UiGraphic>*>* graphicsByCanvas;

    static GraphicRegistry* get_Instance();
    // A null canvas does nothing; a canvas keeps its set once made, even when it empties.
    static void AddGraphic(Canvas* canvas, UiGraphic* graphic);
    static void RemoveGraphic(Canvas* canvas, UiGraphic* graphic);
    // The canvas's own set (read only), or one shared empty set.
    static IndexedList<UiGraphic>* GraphicsOf(Canvas* canvas);

private:
    static GraphicRegistry* s_Instance;
    static IndexedList<UiGraphic>* s_EmptyList;
};

class GraphicRaycaster : public RaycasterBase
{
    DORVAN_CLASS(GraphicRaycaster)
public:
    bool ignoreReversed;
    BlockingObjectsMode blockingMode;
    int32_t blockerLayers;
    Canvas* cachedCanvas;
    dorvan::List<UiGraphic*>* hitGraphics;

    void Ctor();

    bool get_ignoreReversed() const { return StoredBool(ignoreReversed); }
    void set_ignoreReversed(bool value) { ignoreReversed = value; }
    BlockingObjectsMode get_blockingMode() const { return blockingMode; }
    void set_blockingMode(BlockingObjectsMode value) { blockingMode = value; }

    Canvas* canvas();
    void Raycast(PointerEventInfo* eventData, dorvan::List<RaycastInfo>* results) override;
    Camera* rayCamera() override;
    int32_t sortOrderPriority() override;
    int32_t renderOrderPriority() override;

    // The canvas's drawn graphics that hold the point and accept it, greatest depth first, appended.
    static void CollectGraphicHits(Canvas* canvas, Camera* eventCamera, Vector2 pointerPosition, dorvan::List<UiGraphic*>* results);

private:
    static dorvan::List<UiGraphic*>* sortedGraphics;
    static dorvan::Array<UiGraphic*>* s_SortScratch;
};
}  // namespace VornaEngine::UI
