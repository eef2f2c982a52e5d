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
        queue->m_LayoutQueue = IndexedList<IRebuildElement>::New();
        queue->m_GraphicQueue = IndexedList<IRebuildElement>::New();
        s_Instance = queue;
        Canvas::AddWillRenderCanvasesHandler(WillRenderCanvasesHandler::Bind<&CanvasUpdateQueue::RunUpdate>());
    }
    return s_Instance;
}

void CanvasUpdateQueue::QueueLayoutRebuild(IRebuildElement* element)
{
    get_Instance()->m_LayoutQueue->Add(element);
}

void CanvasUpdateQueue::QueueGraphicRebuild(IRebuildElement* element)
{
    CanvasUpdateQueue* queue = get_Instance();
    if (queue->m_RebuildingGraphics)
    {
        LogRefusedElement(kRefusedGraphicQueueing, element);
        return;
    }
    queue->m_GraphicQueue->Add(element);
}

void CanvasUpdateQueue::DequeueRebuild(IRebuildElement* element)
{
    CanvasUpdateQueue* queue = get_Instance();
    if (queue->m_RebuildingLayout)
        LogRefusedElement(kRefusedDequeueing, element);
    else
        queue->m_LayoutQueue->Remove(element);
    if (queue->m_RebuildingGraphics)
        LogRefusedElement(kRefusedDequeueing, element);
    else
        queue->m_GraphicQueue->Remove(element);
}

bool CanvasUpdateQueue::IsRebuildingLayout()
{
    return get_Instance()->m_RebuildingLayout;
}

bool CanvasUpdateQueue::IsRebuildingGraphics()
{
    return get_Instance()->m_RebuildingGraphics;
}

int32_t CanvasUpdateQueue::CompareLayoutDepth(IRebuildElement* a, IRebuildElement* b)
{
    return CountAncestorsOfElement(a->GetTransform()) - CountAncestorsOfElement(b->GetTransform());
}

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
    for (int32_t stage = static_cast<int32_t>(first); stage <= static_cast<int32_t>(last); ++stage)
    {
        // The count is read at every step: elements queued by a rebuild join the stage in progress.
        for (int32_t i = 0; i < queue->Count(); ++i)
        {
            IRebuildElement* element = queue->Get(i);
            if (!IsValidForUpdate(element))
                continue;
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
    queue->m_LayoutQueue->RemoveAll(&IsGoneFromQueue);
    queue->m_GraphicQueue->RemoveAll(&IsGoneFromQueue);

    queue->m_RebuildingLayout = true;
    queue->m_LayoutQueue->Sort(&CompareLayoutDepth);
    queue->RunStages(queue->m_LayoutQueue, RebuildStage::BeforeLayout, RebuildStage::AfterLayout);
    queue->m_LayoutQueue->Clear();
    queue->m_RebuildingLayout = false;

    queue->m_RebuildingGraphics = true;
    queue->RunStages(queue->m_GraphicQueue, RebuildStage::BeforeRender, RebuildStage::LateBeforeRender);
    queue->m_GraphicQueue->Clear();
    queue->m_RebuildingGraphics = false;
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
    c.Field("m_LayoutQueue", &CanvasUpdateQueue::m_LayoutQueue, dorvan::kFieldPrivate);
    c.Field("m_GraphicQueue", &CanvasUpdateQueue::m_GraphicQueue, dorvan::kFieldPrivate);
    c.Field("m_RebuildingLayout", &CanvasUpdateQueue::m_RebuildingLayout, dorvan::kFieldPrivate);
    c.Field("m_RebuildingGraphics", &CanvasUpdateQueue::m_RebuildingGraphics, dorvan::kFieldPrivate);
    c.StaticField("s_Instance", &CanvasUpdateQueue::s_Instance, dorvan::kFieldPrivate);
    c.Method<&CanvasUpdateQueue::RunUpdate>("RunUpdate");
}
}  // namespace VornaEngine::UI

DORVAN_DEFINE_ENUM(VornaEngine::UI::RebuildStage, "VornaEngine.UI", "RebuildStage", VornaEngine::UI::kUIAssemblyName)
{
    c.Constant("BeforeLayout", 0, dorvan::kFieldPublic);
    c.Constant("Layout", 1, dorvan::kFieldPublic);
    c.Constant("AfterLayout", 2, dorvan::kFieldPublic);
    c.Constant("BeforeRender", 3, dorvan::kFieldPublic);
    c.Constant("LateBeforeRender", 4, dorvan::kFieldPublic);
}
