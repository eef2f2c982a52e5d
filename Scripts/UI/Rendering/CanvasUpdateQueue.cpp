/*
 * Keeps two rebuild queues behind one lazily made instance and empties both in RunUpdate, which
 * that instance hooks to the canvases' will-render event. The static entry points fill or trim the
 * queues, and the two rebuilding flags decide which requests are refused while a queue is walked.
 * RunUpdate drops dead elements, sorts the layout queue by depth, then has RunStages call Rebuild
 * stage by stage. The definitions at the end describe the types to the managed runtime.
 */
#include "Scripts/UI/Rendering/CanvasUpdateQueue.h"

#include "Platform/Dorvan/Exceptions.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Engine/UI/Canvas.h"

namespace VornaEngine::UI
{
CanvasUpdateQueue* CanvasUpdateQueue::s_Instance = nullptr;

namespace
{
// A root gives 0 and its grandchild 2. A null transform also gives 0, so it sorts level with the
// roots.
int32_t CountAncestorsOfElement(Transform* transform)
{
    if (transform == nullptr)
        return 0;
    int32_t count = 0;
    for (Transform* parent = transform->GetParent(); parent != nullptr; parent = parent->GetParent())
        ++count;
    return count;
}

bool IsGoneFromQueue(IRebuildElement* element)
{
    return element == nullptr || element->IsDead();
}

// The format must contain %s: without it find returns npos and replace throws std::out_of_range.
void LogRefusedElement(const char* format, IRebuildElement* element)
{
    std::string message = format;
    const size_t at = message.find("%s");
    message.replace(at, 2, CanvasUpdateQueue::ElementText(element));
    Debug::LogLevel2(dorvan::NewStringUtf8(message));
}

constexpr const char* kRefusedGraphicQueueing =
    "%s was not queued for a graphic rebuild: the graphic rebuild of this frame is running.";
constexpr const char* kRefusedDequeueing = "%s was not taken out of its rebuild queue: that queue is being rebuilt.";
}  // namespace

CanvasUpdateQueue* CanvasUpdateQueue::get_Instance()
{
    if (s_Instance == nullptr)
    {
        StaticClass();
        auto* queue = dorvan::New<CanvasUpdateQueue>();
        queue->layoutQueue = IndexedList<IRebuildElement>::New();
        queue->graphicQueue = IndexedList<IRebuildElement>::New();
        // Set once both queues exist, so a caller that gets the instance does not meet a null
        // queue.
        s_Instance = queue;
        Canvas::AddWillRenderCanvasesHandler(WillRenderCanvasesHandler::Bind<&CanvasUpdateQueue::RunUpdate>());
    }
    return s_Instance;
}

// Has no refusal: a request made during the layout stages joins the running pass, while one made
// during the graphic stages waits for the next RunUpdate, as the layout queue has been cleared by
// then.
void CanvasUpdateQueue::QueueLayoutRebuild(IRebuildElement* element)
{
    get_Instance()->layoutQueue->Add(element);
}

void CanvasUpdateQueue::QueueGraphicRebuild(IRebuildElement* element)
{
    CanvasUpdateQueue* queue = get_Instance();
    if (queue->rebuildingGraphics)
    {
        LogRefusedElement(kRefusedGraphicQueueing, element);
        return;
    }
    queue->graphicQueue->Add(element);
}

void CanvasUpdateQueue::DequeueRebuild(IRebuildElement* element)
{
    // Each queue goes by its own flag. During the layout stages the element stays in the layout
    // queue but still leaves the graphic queue.
    CanvasUpdateQueue* queue = get_Instance();
    if (queue->rebuildingLayout)
        LogRefusedElement(kRefusedDequeueing, element);
    else
        queue->layoutQueue->Remove(element);
    if (queue->rebuildingGraphics)
        LogRefusedElement(kRefusedDequeueing, element);
    else
        queue->graphicQueue->Remove(element);
}

bool CanvasUpdateQueue::IsRebuildingLayout()
{
    return get_Instance()->rebuildingLayout;
}

bool CanvasUpdateQueue::IsRebuildingGraphics()
{
    return get_Instance()->rebuildingGraphics;
}

// Negative when a is nearer the root: depths 1 and 3 give -2, which puts parents before their
// children. Neither element may be null.
int32_t CanvasUpdateQueue::CompareLayoutDepth(IRebuildElement* a, IRebuildElement* b)
{
    return CountAncestorsOfElement(a->GetTransform()) - CountAncestorsOfElement(b->GetTransform());
}

// Repeats the liveness test at each step, because an earlier rebuild of the same update can
// destroy an element that is still queued.
bool CanvasUpdateQueue::IsValidForUpdate(IRebuildElement* element)
{
    if (element == nullptr)
        return false;
    if (auto* engineObject = dynamic_cast<VornaEngine::Object*>(element))
        return VornaEngine::Object::IsAlive(engineObject);
    return true;
}

std::string CanvasUpdateQueue::ElementText(IRebuildElement* element)
{
    if (element == nullptr)
        return "null";
    if (auto* engineObject = dynamic_cast<VornaEngine::Object*>(element))
        return dorvan::ToUtf8(engineObject->ToString());
    return element->RebuildText();
}

void CanvasUpdateQueue::RunStages(IndexedList<IRebuildElement>* queue, RebuildStage first, RebuildStage last)
{
    // The stage is the outer loop, so the whole queue finishes one stage before the next begins.
    // An element queued during Layout still gets AfterLayout but has missed BeforeLayout.
    for (int32_t stage = static_cast<int32_t>(first); stage <= static_cast<int32_t>(last); ++stage)
    {
        // The count is read at every step: elements queued by a rebuild join the stage in progress.
        for (int32_t i = 0; i < queue->Count(); ++i)
        {
            IRebuildElement* element = queue->Get(i);
            if (!IsValidForUpdate(element))
                continue;
            // Caught per element, so one managed exception does not cost the others their turn.
            // The failing element is still called in the later stages.
            try
            {
                element->Rebuild(static_cast<RebuildStage>(stage));
            }
            catch (const dorvan::ManagedThrow& thrown)
            {
                Debug::LogException(thrown.Get(), element->GetTransform());
            }
        }
    }
}

void CanvasUpdateQueue::RunUpdate()
{
    CanvasUpdateQueue* queue = get_Instance();
    // Must come before the sort, because CompareLayoutDepth calls GetTransform without a null
    // check.
    queue->layoutQueue->RemoveAll(&IsGoneFromQueue);
    queue->graphicQueue->RemoveAll(&IsGoneFromQueue);

    queue->rebuildingLayout = true;
    queue->layoutQueue->Sort(&CompareLayoutDepth);
    queue->RunStages(queue->layoutQueue, RebuildStage::BeforeLayout, RebuildStage::AfterLayout);
    queue->layoutQueue->Clear();
    queue->rebuildingLayout = false;

    // Raised only after the layout pass, so graphics queued by a layout rebuild are accepted and
    // rebuilt in this same update.
    queue->rebuildingGraphics = true;
    queue->RunStages(queue->graphicQueue, RebuildStage::BeforeRender, RebuildStage::LateBeforeRender);
    queue->graphicQueue->Clear();
    queue->rebuildingGraphics = false;
}

DORVAN_DEFINE_INTERFACE(IRebuildElement, "VornaEngine.UI", "IRebuildElement", kUIAssemblyName)
{
    c.AbstractMethod<void(RebuildStage)>("Rebuild");
    c.AbstractMethod<Transform*()>("GetTransform");
    c.AbstractMethod<bool()>("IsDead");
}

DORVAN_DEFINE_CLASS(CanvasUpdateQueue, "VornaEngine.UI", "CanvasUpdateQueue", kUIAssemblyName, dorvan::Object)
{
    c.Flags(dorvan::kTypeSealed);
    c.Field("layoutQueue", &CanvasUpdateQueue::layoutQueue, dorvan::kFieldPrivate);
    c.Field("graphicQueue", &CanvasUpdateQueue::graphicQueue, dorvan::kFieldPrivate);
    c.Field("rebuildingLayout", &CanvasUpdateQueue::rebuildingLayout, dorvan::kFieldPrivate);
    c.Field("rebuildingGraphics", &CanvasUpdateQueue::rebuildingGraphics, dorvan::kFieldPrivate);
    c.StaticField("s_Instance", &CanvasUpdateQueue::s_Instance, dorvan::kFieldPrivate);
    c.Method<&CanvasUpdateQueue::RunUpdate>("RunUpdate");
}
}  // namespace VornaEngine::UI

// The numbers repeat the C++ enum and must change with it. RunStages counts through them, so each
// pass needs consecutive values: 0 to 2 for layout, 3 and 4 for graphics.
DORVAN_DEFINE_ENUM(VornaEngine::UI::RebuildStage, "VornaEngine.UI", "RebuildStage", VornaEngine::UI::kUIAssemblyName)
{
    c.Constant("BeforeLayout", 0, dorvan::kFieldPublic);
    c.Constant("Layout", 1, dorvan::kFieldPublic);
    c.Constant("AfterLayout", 2, dorvan::kFieldPublic);
    c.Constant("BeforeRender", 3, dorvan::kFieldPublic);
    c.Constant("LateBeforeRender", 4, dorvan::kFieldPublic);
}
