/*
 * Issues the whole panel again on each OnGUI call: labels and a button through the automatic
 * layout, then a box and a window at fixed rectangles. The window's contents come from DrawWindow,
 * which is passed as a bound delegate and not called directly.
 */
#include "Scripts/Sample/GUIPanel.h"

#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/IMGUI/GUI.h"
#include "Scripts/Engine/IMGUI/GUILayoutUtility.h"
#include "Scripts/Engine/IMGUI/GUISkin.h"
#include "Scripts/Engine/IMGUI/GUIStyle.h"
#include "Scripts/Sample/SampleAssembly.h"

namespace VornaSample
{
namespace VE = VornaEngine;

void GUIPanel::OnGUI()
{
    VE::GUILayout::Label(dorvan::NewStringUtf8("Vorna"), VE::GUILayout::Options({VE::GUILayout::Height(kLabelHeight)}));
    VE::GUILayout::Label(dorvan::NewStringUtf8("Immediate GUI"),
                         VE::GUILayout::Options({VE::GUILayout::Height(kLabelHeight)}));
    // Button both places the control and reports the press, so the message is logged only in a
    // pass where it returns true.
    if (VE::GUILayout::Button(dorvan::NewStringUtf8("Press"),
                              VE::GUILayout::Options({VE::GUILayout::Width(kButtonWidth),
                                                      VE::GUILayout::Height(kButtonHeight)})))
        VE::Debug::Log(dorvan::NewStringUtf8(kPressedMessage));
    VE::GUI::Box(kBoxRect, VE::GUIContent::Temp(dorvan::NewStringUtf8("Box")), VE::GUI::GetSkin()->GetBox());
    VE::GUI::Window(kWindowID, kWindowRect, VE::GUI::WindowFunction::Bind<&GUIPanel::DrawWindow>(this),
                    dorvan::NewStringUtf8("Window"));
}

// The id goes unused, because only the one window opened in OnGUI is given this callback.
void GUIPanel::DrawWindow(int32_t)
{
    VE::GUILayout::Label(dorvan::NewStringUtf8("Inside"), VE::GUILayout::Options({VE::GUILayout::Height(kLabelHeight)}));
}

DORVAN_DEFINE_CLASS(GUIPanel, "VornaSample", "GUIPanel", kSampleAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&GUIPanel::Ctor>();
    c.Method<&GUIPanel::OnGUI>("OnGUI");
}
}  // namespace VornaSample
