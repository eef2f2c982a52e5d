#pragma once

// The two drivers that copy a stored alpha or colour onto their object's widget every frame, so that an
// engine animation can animate a widget.

#include "Scripts/Kit/Elements/UIElement.h"

namespace Kiru
{
class UIPanel;

class UIAlphaDriver : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UIAlphaDriver)
public:
    float alpha;
    UIElement* m_Widget;
    UIPanel* m_Panel;

    void Ctor();
    void OnEnable();
    void LateUpdate();
};

class UIColorDriver : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UIColorDriver)
public:
    VornaEngine::Color color;
    UIElement* m_Widget;

    void Ctor();
    void OnEnable();
    void LateUpdate();
};
}  // namespace Kiru
