/*
 * Subscribes to the canvas system while enabled and, each time the callback runs, rebuilds eight
 * vertices from the current rectangle and hands them to the canvas renderer with a material and
 * texture. OnEnable and OnDisable pair the subscription around one cached delegate.
 */
#include "Scripts/Sample/CanvasQuads.h"

#include "Platform/Dorvan/CoreLibrary/List.h"
#include "Scripts/Engine/UI/RectTransform.h"
#include "Scripts/Sample/SampleAssembly.h"

namespace VornaSample
{
using namespace VornaEngine;

void CanvasQuads::OnEnable()
{
    // Bound once and kept, so OnDisable removes the same delegate object that OnEnable added.
    if (m_Handler == nullptr)
        m_Handler = WillRenderCanvasesHandler::Bind<&CanvasQuads::FillQuads>(this);
    Canvas::AddWillRenderCanvasesHandler(m_Handler);
}

void CanvasQuads::OnDisable()
{
    Canvas::RemoveWillRenderCanvasesHandler(m_Handler);
}

void CanvasQuads::FillQuads()
{
    auto* renderer = GetComponent<CanvasRenderer>();
    auto* rect = dorvan::As<RectTransform>(GetTransform());
    if (renderer == nullptr || rect == nullptr)
        return;
    const Rect area = rect->GetRect();
    // With area.x = -50 and a width of 100, middle is 0: the quads span -50 to 0 and 0 to 50 and
    // share that edge.
    const float middle = area.x + area.width / 2;
    auto* vertices = dorvan::List<UIVertex>::New(8);
    auto addQuad = [&](float left, float right, Color32 color) {
        const float xs[4] = {left, left, right, right};
        const float ys[4] = {area.y, area.y + area.height, area.y + area.height, area.y};
        for (int i = 0; i < 4; ++i)
        {
            // Starting from defaultVertex leaves each field other than position and colour at its
            // default.
            UIVertex vertex = UIVertex::defaultVertex;
            vertex.position = Vector3(xs[i], ys[i], 0);
            vertex.color = color;
            vertices->Add(vertex);
        }
    };
    addQuad(area.x, middle, leftColor);
    addQuad(middle, area.x + area.width, rightColor);
    renderer->SetMaterial(Canvas::GetDefaultCanvasMaterial(), texture);
    renderer->SetVerticesList(vertices);
}

DORVAN_DEFINE_CLASS(CanvasQuads, "VornaSample", "CanvasQuads", kSampleAssemblyName, ScriptBehaviour)
{
    c.Constructor<&CanvasQuads::Ctor>();
    c.Field("leftColor", &CanvasQuads::leftColor);
    c.Field("rightColor", &CanvasQuads::rightColor);
    c.Field("texture", &CanvasQuads::texture);
    c.Field("m_Handler", &CanvasQuads::m_Handler, dorvan::kFieldPrivate);
    c.Method<&CanvasQuads::OnEnable>("OnEnable");
    c.Method<&CanvasQuads::OnDisable>("OnDisable");
    c.Method<&CanvasQuads::FillQuads>("FillQuads");
}
}  // namespace VornaSample
