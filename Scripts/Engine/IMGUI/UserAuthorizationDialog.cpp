/*
 * Asks the user to allow or deny a request, in a window drawn with a skin built from scratch.
 * Start loads the icon and centres the window; after that each OnGUI pass builds a skin, makes it
 * current, issues the window, puts the previous skin back and schedules its own for destruction.
 * DrawWindow is handed over as the window's callback and looks up a style by name in the current
 * skin, so the skin has to outlive the OnGUI call. The buttons' answers go straight to Application
 * and nothing is stored here.
 */
#include "Scripts/Engine/IMGUI/UserAuthorizationDialog.h"

#include "Platform/Dorvan/Exceptions.h"
#include "Scripts/Engine/Application/Application.h"
#include "Scripts/Engine/Assets/Resources.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/IMGUI/GUI.h"
#include "Scripts/Engine/IMGUI/GUILayoutUtility.h"
#include "Scripts/Engine/IMGUI/GUISkin.h"
#include "Scripts/Engine/IMGUI/GUIStyle.h"
#include "Scripts/Engine/Math/Color.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"
#include "Scripts/Engine/Rendering/Drawables.h"

namespace VornaEngine
{
namespace
{
constexpr Color kDialogTextColor(0.9f, 0.9f, 0.9f, 1.0f);
// Tints the content row only, at 70% opacity; DrawWindow sets white again before the buttons.
constexpr Color kDialogContentBackground(0.9f, 0.9f, 0.9f, 0.7f);
// TextAnchor values.
constexpr TextAnchor kDialogUpperLeft = TextAnchor::UpperLeft;
constexpr TextAnchor kDialogUpperCenter = TextAnchor::UpperCenter;
// The style the content row draws with.
constexpr const char* kDialogContentStyle = "box";

// Nothing is cached here: OnGUI asks for its backgrounds again on every pass, while the icon is
// kept in m_Icon by Start.
Texture2D* LoadDialogTexture(const char* name)
{
    VornaEngine::Object* resource = Resources::GetBuiltinResource(
        dorvan::GetReflectionType(Texture2D::StaticClass()), dorvan::NewStringUtf8(name));
    return dorvan::As<Texture2D>(resource);
}

// The order is left, right, top, bottom, so in 8, 8, 18, 8 the 18 is the top. A style's offsets
// are views into its native record, so the setters change the style itself.
void SetDialogOffset(RectOffset* offset, int32_t left, int32_t right, int32_t top, int32_t bottom)
{
    offset->SetLeft(left);
    offset->SetRight(right);
    offset->SetTop(top);
    offset->SetBottom(bottom);
}
}  // namespace

// Modes other than 1 to 3 get the general question. The result is a string literal, so the caller
// never frees it.
const char* UserAuthorizationDialog::RequestText(int32_t mode)
{
    switch (mode)
    {
    case 1:
        return "Allow access to your camera?";
    case 2:
        return "Allow access to your microphone?";
    case 3:
        return "Allow access to your camera\nand your microphone?";
    default:
        return "Allow what this application asks for?";
    }
}

void UserAuthorizationDialog::Start()
{
    m_Icon = LoadDialogTexture(kIconName);
    const int32_t width = Screen::GetWidth();
    const int32_t height = Screen::GetHeight();
    // One dimension too small is enough to refuse. The method goes on after the reply, so the
    // rectangle is set in either case.
    if (width < kWidth || height < kHeight)
    {
        Debug::LogLevel2(dorvan::NewStringUtf8(kScreenTooSmall));
        Application::ReplyToUserAuthorizationRequest(false, false);
    }
    // 192 and 77 are the halves of 385 and 155 rounded down, which keeps the corner on whole
    // pixels. A 1024 x 768 screen gives 512 - 192 = 320 and 384 - 77 = 307; a screen of exactly
    // 385 x 155 gives 0, 0.
    m_WindowRect = Rect(float(width / 2 - 192), float(height / 2 - 77), float(kWidth), float(kHeight));
}

void UserAuthorizationDialog::OnGUI()
{
    GUISkin* previous = GUI::GetSkin();
    // Made from the class itself: the skin's script asset is a built-in that may not be loaded yet.
    GUISkin* skin = dorvan::As<GUISkin>(
        ScriptableObject::CreateInstanceFromType(dorvan::GetReflectionType(GUISkin::StaticClass())));
    if (skin == nullptr)
        dorvan::RaiseNullReference();
    // A missing box style is taken as the sign that the skin has no styles yet. The slots below
    // are used without a null test, so they must be filled by now.
    if (skin->GetBox() == nullptr)
        skin->Apply();

    // Slots are picked by number: 1 box, 2 button, 4 label, 7 window. The numbers must stay in
    // step with the skin's own order.
    GUIStyle* box = skin->GetSlot(1);
    box->GetNormal()->SetBackground(LoadDialogTexture(kBoxBackgroundName));
    box->GetNormal()->SetTextColor(kDialogTextColor);
    SetDialogOffset(box->GetPadding(), 6, 6, 4, 4);
    SetDialogOffset(box->GetBorder(), 6, 6, 6, 6);
    SetDialogOffset(box->GetMargin(), 4, 4, 4, 4);

    GUIStyle* button = skin->GetSlot(2);
    button->GetNormal()->SetBackground(LoadDialogTexture(kButtonBackgroundName));
    button->GetHover()->SetBackground(LoadDialogTexture(kButtonHoverName));
    button->GetActive()->SetBackground(LoadDialogTexture(kButtonActiveName));
    button->GetNormal()->SetTextColor(kDialogTextColor);
    // Full white against 0.9 in the other two states, so the caption brightens under the pointer.
    button->GetHover()->SetTextColor(Color::white());
    button->GetActive()->SetTextColor(kDialogTextColor);
    SetDialogOffset(button->GetBorder(), 6, 6, 6, 6);
    SetDialogOffset(button->GetPadding(), 8, 8, 4, 4);
    SetDialogOffset(button->GetMargin(), 4, 4, 4, 4);

    GUIStyle* label = skin->GetSlot(4);
    label->GetNormal()->SetTextColor(kDialogTextColor);
    SetDialogOffset(label->GetPadding(), 6, 6, 4, 4);
    SetDialogOffset(label->GetMargin(), 4, 4, 4, 4);
    label->SetAlignment(kDialogUpperLeft);

    GUIStyle* window = skin->GetSlot(7);
    window->GetNormal()->SetBackground(LoadDialogTexture(kWindowBackgroundName));
    window->GetNormal()->SetTextColor(Color::white());
    SetDialogOffset(window->GetBorder(), 8, 8, 18, 8);
    // The top padding of 20 leaves room for the title above the controls. The content offset below
    // lifts the title by 18, to 20 - 18 = 2 pixels from the top.
    SetDialogOffset(window->GetPadding(), 8, 8, 20, 5);
    window->SetAlignment(kDialogUpperCenter);
    window->SetContentOffset(Vector2(0.0f, -18.0f));

    GUI::SetSkin(skin);
    // The returned rectangle is kept and passed in again on the next pass.
    m_WindowRect = GUI::Window(0, m_WindowRect, GUI::WindowFunction::Bind<&UserAuthorizationDialog::DrawWindow>(this),
                               dorvan::NewStringUtf8(kTitle));
    // Puts the caller's skin back so that other GUI code does not draw with the dialog's.
    GUI::SetSkin(previous);
    // The skin is made again on the next pass; this one goes at the end of the frame, after the
    // window drew with it.
    VornaEngine::Object::Destroy(skin);
}

void UserAuthorizationDialog::DrawWindow(int32_t)
{
    // Asked for on each call, so the question follows the pending request.
    const int32_t mode = Application::GetUserAuthorizationRequestMode();

    GUILayout::FlexibleSpace();
    GUI::SetBackgroundColor(kDialogContentBackground);
    // The name is looked up in the current skin, so this finds the box style set up in OnGUI only
    // while that skin is current.
    GUILayout::BeginHorizontal(GUIStyle::FromName(dorvan::NewStringUtf8(kDialogContentStyle)), nullptr);
    // Flexible spaces on both sides of an item share the free room and so centre it: icon and
    // question across the row, and each within its own column. Every Begin needs its End in the
    // same order.
    GUILayout::FlexibleSpace();
    GUILayout::BeginVertical(nullptr);
    GUILayout::FlexibleSpace();
    GUILayout::Label(m_Icon, nullptr);
    GUILayout::FlexibleSpace();
    GUILayout::EndVertical();
    GUILayout::FlexibleSpace();
    GUILayout::BeginVertical(nullptr);
    GUILayout::FlexibleSpace();
    GUILayout::Label(dorvan::NewStringUtf8(RequestText(mode)), nullptr);
    GUILayout::FlexibleSpace();
    GUILayout::EndVertical();
    GUILayout::FlexibleSpace();
    GUILayout::EndHorizontal();
    GUILayout::FlexibleSpace();

    // Without this the buttons would take the content row's tint.
    GUI::SetBackgroundColor(Color::white());
    GUILayout::BeginHorizontal(nullptr);
    // The first argument grants, the second remembers the answer. An answer does not leave the
    // method, so the layout groups still close.
    if (GUILayout::Button(dorvan::NewStringUtf8(kDenyCaption), nullptr))
        Application::ReplyToUserAuthorizationRequest(false, false);
    // Takes up the free width: Deny stays at the left, the two granting buttons go to the right
    // with a fixed gap of 5 between them.
    GUILayout::FlexibleSpace();
    if (GUILayout::Button(dorvan::NewStringUtf8(kAlwaysAllowCaption), nullptr))
        Application::ReplyToUserAuthorizationRequest(true, true);
    GUILayout::Space(5.0f);
    if (GUILayout::Button(dorvan::NewStringUtf8(kAllowCaption), nullptr))
        Application::ReplyToUserAuthorizationRequest(true, false);
    GUILayout::EndHorizontal();
    GUILayout::FlexibleSpace();
}

// Only Start and OnGUI are listed as methods; DrawWindow is reached through the bound callback
// instead. The fields are known to the runtime as windowRect and warningIcon, not by their C++
// names.
DORVAN_DEFINE_CLASS(UserAuthorizationDialog, "VornaEngine", "UserAuthorizationDialog", kEngineAssemblyName,
                    ScriptBehaviour)
{
    c.Field("windowRect", &UserAuthorizationDialog::m_WindowRect, dorvan::kFieldPrivate);
    c.Field("warningIcon", &UserAuthorizationDialog::m_Icon, dorvan::kFieldPrivate);
    c.Constructor<&UserAuthorizationDialog::Ctor>();
    c.Method<&UserAuthorizationDialog::Start>("Start");
    c.Method<&UserAuthorizationDialog::OnGUI>("OnGUI");
}

void RegisterUserAuthorizationDialogClass()
{
    dorvan::RegisterClasses({&UserAuthorizationDialog::StaticClass});
}
}  // namespace VornaEngine
