#pragma once

// A texture (or a sub-rectangle of it in texture coordinates) drawn as one quad; and the navigation
// record every selectable keeps.

#include "Scripts/Engine/Math/Rect.h"
#include "Scripts/UI/Graphics/MaskableUiGraphic.h"

namespace VornaEngine::UI
{
enum class NavigationMode : int32_t
{
    None = 0,
    Horizontal = 1,
    Vertical = 2,
    Automatic = 3,
    Explicit = 4,
};
}  // namespace VornaEngine::UI

DORVAN_DECLARE_ENUM(VornaEngine::UI::NavigationMode)

namespace VornaEngine::UI
{
struct Navigation
{
    DORVAN_CLASS(Navigation)
public:
    // The targets are selectables; they are only ever compared and asked by the selectable itself.
    NavigationMode navMode;
    UiBehaviourBase* upTarget;
    UiBehaviourBase* downTarget;
    UiBehaviourBase* leftTarget;
    UiBehaviourBase* rightTarget;

    // Automatic, no targets.
    static Navigation standard();
};

class RawImage : public MaskableUiGraphic
{
    DORVAN_CLASS(RawImage)
public:
    Texture* sourceTexture;
    Rect sampleRect;

    void Ctor();

    Texture* get_sourceTexture() const { return sourceTexture; }
    void set_sourceTexture(Texture* value);
    Rect get_sampleRect() const { return sampleRect; }
    void set_sampleRect(Rect value);

    Texture* get_mainTexture() override;
    void SizeToContent() override;
    void FillVertices(VertexList* vertices) override;

private:
    // The texture's size times the sample rectangle's, each rounded half to even.
    void SampledPixelSize(Texture* texture, int32_t& width, int32_t& height) const;
};
}  // namespace VornaEngine::UI
