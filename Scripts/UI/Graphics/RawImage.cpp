/*
 * Draws a texture, or part of it, as a single quad of four vertices. SampledPixelSize gives the
 * shown part's size in whole pixels; SizeToContent writes that size to the rectangle, while
 * FillVertices uses it only to shorten the quad for odd sizes. The setters compare before they
 * store, so setting the same value again causes no rebuild. The navigation record and its mode
 * enum are registered here as well.
 */
#include "Scripts/UI/Graphics/RawImage.h"

#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/Engine/UI/RectTransform.h"

#include <cmath>

namespace VornaEngine::UI
{
Navigation Navigation::standard()
{
    // Value-initialised, so the four targets start as null.
    Navigation navigation{};
    navigation.navMode = NavigationMode::Automatic;
    return navigation;
}

void RawImage::Ctor()
{
    // Texture coordinates from 0 to 1 on both axes: the whole texture.
    sampleRect = Rect(0.0f, 0.0f, 1.0f, 1.0f);
    MaskableUiGraphic::Ctor();
}

void RawImage::set_sourceTexture(Texture* value)
{
    if (VornaEngine::Object::CompareBaseObjects(sourceTexture, value))
        return;
    sourceTexture = value;
    // The quad depends on the texture's size and the renderer on the texture itself, so both are
    // dirtied.
    MarkVerticesDirty();
    MarkMaterialDirty();
}

void RawImage::set_sampleRect(Rect value)
{
    if (sampleRect == value)
        return;
    sampleRect = value;
    MarkVerticesDirty();
}

Texture* RawImage::get_mainTexture()
{
    // The white texture leaves the vertex colour as it is, so an image without a texture draws as
    // a plain rectangle in its own colour.
    return VornaEngine::Object::IsAlive(sourceTexture) ? sourceTexture : static_cast<Texture*>(WhiteTexture());
}

void RawImage::SampledPixelSize(Texture* texture, int32_t& width, int32_t& height) const
{
    // A width of 5 sampled over 0.5 gives 2.5 and rounds to 2; a width of 7 gives 3.5 and rounds
    // to 4.
    width = static_cast<int32_t>(std::nearbyint(static_cast<float>(Texture::Internal_GetWidth(texture)) * sampleRect.width));
    height = static_cast<int32_t>(std::nearbyint(static_cast<float>(Texture::Internal_GetHeight(texture)) * sampleRect.height));
}

void RawImage::SizeToContent()
{
    Texture* texture = get_mainTexture();
    if (texture == nullptr)
        return;
    int32_t width = 0, height = 0;
    SampledPixelSize(texture, width, height);
    RectTransform* rect = get_rectTransform();
    // With both anchors at one point the size delta is the rectangle's size itself; with anchors
    // apart it would be added to the span between them.
    rect->SetAnchorMax(rect->GetAnchorMin());
    rect->SetSizeDelta(Vector2(static_cast<float>(width), static_cast<float>(height)));
}

void RawImage::FillVertices(VertexList* vertices)
{
    Texture* texture = get_mainTexture();
    if (texture == nullptr)
        return;
    int32_t w = 0, h = 0;
    SampledPixelSize(texture, w, h);
    // An odd size draws w / (w + 1) of the rectangle so the quad covers a whole number of pixel pairs; a
    // size of 0 (which would give 0 / 0) draws all of it.
    const float fx = w == 0 ? 1.0f : static_cast<float>(w) / static_cast<float>(w + (w & 1));
    // A height of 5 gives 5 / 6, a height of 4 gives 4 / 4 = 1.
    const float fy = h == 0 ? 1.0f : static_cast<float>(h) / static_cast<float>(h + (h & 1));
    RectTransform* rect = get_rectTransform();
    const Vector2 pivot = rect->GetPivot();
    const Rect r = rect->GetRect();
    // Positions are relative to the pivot. With a pivot of 0.5 and a rectangle 100 wide, x0 is
    // -50; a sampled width of 99 makes fx 0.99 and x1 49 instead of 50.
    const float x0 = (0.0f - pivot.x) * r.width, y0 = (0.0f - pivot.y) * r.height;
    const float x1 = (fx - pivot.x) * r.width, y1 = (fy - pivot.y) * r.height;
    const Color32 vertexColor(color);
    const Rect uv = sampleRect;
    vertices->Clear();
    // The corners go lower left, upper left, upper right, lower right, and each texture coordinate
    // must keep to the same corner or the picture is flipped or twisted.
    vertices->Add(MakeVertex(x0, y0, vertexColor, Vector2(uv.xMin(), uv.yMin())));
    vertices->Add(MakeVertex(x0, y1, vertexColor, Vector2(uv.xMin(), uv.yMax())));
    vertices->Add(MakeVertex(x1, y1, vertexColor, Vector2(uv.xMax(), uv.yMax())));
    vertices->Add(MakeVertex(x1, y0, vertexColor, Vector2(uv.xMax(), uv.yMin())));
}

DORVAN_DEFINE_VALUE_TYPE(Navigation, "VornaEngine.UI", "Navigation", kUIAssemblyName)
{
    // Stored as part of its selectable.
    c.Flags(dorvan::kTypeSerializable);
    c.Field("navMode", &Navigation::navMode, dorvan::kFieldPrivate).Attribute<SerializeField>().FormerName("mode");
    c.Field("upTarget", &Navigation::upTarget, dorvan::kFieldPrivate).Attribute<SerializeField>().FormerName("selectOnUp");
    c.Field("downTarget", &Navigation::downTarget, dorvan::kFieldPrivate).Attribute<SerializeField>().FormerName("selectOnDown");
    c.Field("leftTarget", &Navigation::leftTarget, dorvan::kFieldPrivate).Attribute<SerializeField>().FormerName("selectOnLeft");
    c.Field("rightTarget", &Navigation::rightTarget, dorvan::kFieldPrivate).Attribute<SerializeField>().FormerName("selectOnRight");
}

DORVAN_DEFINE_CLASS(RawImage, "VornaEngine.UI", "RawImage", kUIAssemblyName, MaskableUiGraphic)
{
    c.Field("sourceTexture", &RawImage::sourceTexture, dorvan::kFieldPrivate).Attribute<SerializeField>().FormerName("m_Tex");
    c.Field("sampleRect", &RawImage::sampleRect, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Constructor<&RawImage::Ctor>();
}
}  // namespace VornaEngine::UI

DORVAN_DEFINE_ENUM(VornaEngine::UI::NavigationMode, "VornaEngine.UI", "NavigationMode", VornaEngine::UI::kUIAssemblyName)
{
    // The numbers repeat those of the C++ enum by hand, so the two lists must change together.
    c.Constant("None", 0, dorvan::kFieldPublic);
    c.Constant("Horizontal", 1, dorvan::kFieldPublic);
    c.Constant("Vertical", 2, dorvan::kFieldPublic);
    c.Constant("Automatic", 3, dorvan::kFieldPublic);
    c.Constant("Explicit", 4, dorvan::kFieldPublic);
}
