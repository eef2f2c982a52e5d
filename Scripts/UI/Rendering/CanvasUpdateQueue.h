#pragma once

// Collects, during a frame, the elements whose layout or whose mesh and material must be rebuilt, and
// rebuilds them all once, on the canvases' will-render event: every layout stage first (elements nearer
// the root first), then every graphic stage.

#include "Scripts/UI/UIAssembly.h"
#include "Scripts/UI/Utility/IndexedList.h"

#include <string>

namespace VornaEngine
{
class Transform;
}

namespace VornaEngine::UI
{
enum class RebuildStage : int32_t
{
    BeforeLayout = 0,
    Layout = 1,
    AfterLayout = 2,
    BeforeRender = 3,
    LateBeforeRender = 4,
};
}  // namespace VornaEngine::UI

DORVAN_DECLARE_ENUM(VornaEngine::UI::RebuildStage)

namespace VornaEngine::UI
{
// What the queue rebuilds. An element ignores the stages it has nothing to do in.
class IRebuildElement
{
    DORVAN_CLASS(IRebuildElement)
public:
    virtual ~IRebuildElement() = default;
    virtual void Rebuild(RebuildStage stage) = 0;
    // Sorts the layout queue and is the context of a logged exception.
    virtual Transform* GetTransform() = 0;
    virtual bool IsDead() = 0;
    // The text that names the element in a message (engine objects use their own text form).
    virtual std::string RebuildText() { return "element"; }
};

class CanvasUpdateQueue : public dorvan::Object
{
    DORVAN_CLASS(CanvasUpdateQueue)
public:
    IndexedList<IRebuildElement>* layoutQueue;
    IndexedList<IRebuildElement>* graphicQueue;
    bool rebuildingLayout;
    bool rebuildingGraphics;

    // Made on first use; making it adds RunUpdate to the canvases' will-render event for good.
    static CanvasUpdateQueue* get_Instance();

    static void QueueLayoutRebuild(IRebuildElement* element);
    // Refused (one error in the log) while the graphic stages run.
    static void QueueGraphicRebuild(IRebuildElement* element);
    // Refused per queue (one error each) while that queue's stages run; the element then stays queued.
    static void DequeueRebuild(IRebuildElement* element);
    static bool IsRebuildingLayout();
    static bool IsRebuildingGraphics();
    static void RunUpdate();

    // Ancestors of a's transform minus those of b's.
    static int32_t CompareLayoutDepth(IRebuildElement* a, IRebuildElement* b);
    static bool IsValidForUpdate(IRebuildElement* element);
    // The element's text for a message: an object's own text form.
    static std::string ElementText(IRebuildElement* element);

private:
    void RunStages(IndexedList<IRebuildElement>* queue, RebuildStage first, RebuildStage last);

    static CanvasUpdateQueue* s_Instance;
};
}  // namespace VornaEngine::UI
