/*
 * Turns the running game's widgets into boxes in screen pixels, judges their layout and compares
 * captured frames with stored pictures. WalkWidgets fixes one ScreenFrame from the fit factor and
 * the two camera positions, and AddWidget then fills a WidgetBox for each visible widget it finds
 * under the known roots. LayoutFaults works on that list alone, without touching the game again,
 * so the list and the screen size given to it must belong to the same moment. Its checks lean on
 * three values set during the walk: the path (who stands below whom), the screen, and the drawing
 * order. The picture functions at the end work only on files.
 */
#include "tests/FarmPlay/LayoutCheck.h"

#include "Platform/Dorvan/Runtime.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Engine/Physics/PhysicsObjects.h"
#include "Scripts/Game/Fit/ScreenFit.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Kit/Elements/UIElement.h"
#include "Scripts/Kit/Interaction/UIButton.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "Scripts/Kit/UI/UIInput.h"
#include "Scripts/Kit/UI/UISpriteWidget.h"
#include "Scripts/Kit/UI/UITextureWidget.h"
#include "VornaTestPaths.h"
#include "tests/tools/databuilder/SceneRunSupport.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

namespace farmplay
{
namespace Literals = FarmGame::Literals;
using VornaEngine::GameObject;
using VornaEngine::Transform;
using VornaEngine::Vector3;

// The shared part must be wider and higher than the margin: x ranges 0 to 10 and 8 to 20 share 2,
// which passes a margin of 1.5. With margin 0, boxes that merely touch do not overlap.
bool ScreenBox::Overlaps(const ScreenBox& other, double margin) const
{
    return std::min(right, other.right) - std::max(left, other.left) > margin &&
           std::min(bottom, other.bottom) - std::max(top, other.top) > margin;
}

// The margin widens this box on each side, so with 1.5 a box from 0 to 100 still contains one that
// ends at 101.5.
bool ScreenBox::Contains(const ScreenBox& other, double margin) const
{
    return other.left >= left - margin && other.right <= right + margin && other.top >= top - margin &&
           other.bottom <= bottom + margin;
}

// Coordinates are cut to whole pixels, not rounded: 10.9 is written as 10.
std::string ScreenBox::Text() const
{
    return "(" + std::to_string(int(left)) + ", " + std::to_string(int(top)) + ")-(" + std::to_string(int(right)) + ", " +
           std::to_string(int(bottom)) + ")";
}

namespace
{
// The interface's layer; everything else is the field's, drawn first by the field's camera.
constexpr int kInterfaceLayer = 5;
// The roots the widgets stand under: the interface, the field's two views, the field's background.
const char* const kWidgetRoots[] = {Literals::kUiRootName, "Root References", "Field"};
// Its position is the centre of the screen for widgets outside the interface layer.
const char* const kFieldCameraName = "Field Camera";

// Climbs from the object to the scene root and puts each parent's name in front: "Label", then
// "Buy/Label", then "Shop/Buy/Label". Siblings of the same name get the same path, and the checks
// that compare paths cannot tell them apart.
std::string PathOf(Transform* transform)
{
    std::string path;
    for (Transform* at = transform; at != nullptr; at = at->GetParent())
        path = dorvan::ToUtf8(at->GetName()) + (path.empty() ? "" : "/" + path);
    return path;
}

// The sprite's own opacity in the game's atlas (a sprite of another atlas counts as opaque).
double AtlasOpacity(const std::string& sprite)
{
    // The table holds alpha from 0 to 255, so an entry of 51 gives 0.2.
    for (const Literals::AtlasColour& entry : Literals::kAtlasColours)
        if (sprite == entry.sprite)
            return entry.a / 255.0;
    return 1.0;
}

// Maps world positions to pixels: the camera's place falls on the middle of the screen, and the
// factor is pixels per world unit. On a screen 800 wide with factor 2 and the camera at x 0, world
// x -100 lands at 400 - 200 = 200.
struct ScreenFrame
{
    int width;
    int height;
    float factor;
    Vector3 kitCamera;
    Vector3 fieldCamera;

    ScreenBox Box(Vector3 a, Vector3 b, bool field) const
    {
        const Vector3 camera = field ? fieldCamera : kitCamera;
        const double x0 = width / 2.0 + (a.x - camera.x) * factor, x1 = width / 2.0 + (b.x - camera.x) * factor;
        // World y grows upwards and screen y downwards, hence the minus.
        const double y0 = height / 2.0 - (a.y - camera.y) * factor, y1 = height / 2.0 - (b.y - camera.y) * factor;
        // The flip swaps top and bottom, so the corners are sorted again; Overlaps and Contains
        // need left <= right and top <= bottom.
        return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
    }
};

// An object that is not found counts as standing at the origin, so the walk goes on with an
// unshifted frame.
Vector3 CameraPlace(const char* name)
{
    GameObject* object = GameObject::Find(dorvan::NewStringUtf8(name));
    return VornaEngine::Object::IsAlive(object) ? object->GetTransform()->GetPosition() : Vector3(0, 0, 0);
}

// Adds at most one box. Nothing is listed before the last line, so an early return leaves the
// widget out of every later check.
void AddWidget(Kiru::UIElement* widget, const ScreenFrame& frame, std::vector<WidgetBox>& out)
{
    // A widget without a draw call is not on the screen, and the order computed below reads the
    // draw call's render queue.
    if (!widget->GetEnabled() || widget->finalAlpha < 0.01f || widget->drawCall == nullptr)
        return;
    GameObject* object = widget->GetCachedGameObject();
    Transform* transform = widget->GetCachedTransform();
    // The layer picks the camera for the coordinates, while the screen's name below comes from the
    // path.
    const bool field = object->GetLayer() != kInterfaceLayer;
    WidgetBox box;
    box.path = PathOf(transform);
    const std::string root = std::string(Literals::kUiRootName) + "/";
    // Finding the root's name at position 0 means the path starts with it; the slash keeps out a
    // root whose name only begins the same way.
    if (box.path.rfind(root, 0) == 0)
    {
        // From "Shop/Buy/Label" this takes "Shop"; a name without a slash is taken whole.
        const std::string below = box.path.substr(root.size());
        box.screen = below.substr(0, below.find('/'));
    }
    else
        box.screen = "Field";
    dorvan::Array<Vector3>* corners = widget->GetWorldCorners();
    // Two opposite corners are enough, since Box sorts them.
    box.box = frame.Box((*corners)[0], (*corners)[2], field);
    box.opacity = widget->finalAlpha;
    if (Kiru::UILabel* label = dorvan::As<Kiru::UILabel>(widget))
    {
        box.kind = WidgetBox::Kind::kLabel;
        box.text = dorvan::ToUtf8(label->get_text());
        Kiru::UIMeshGeometry* geometry = label->geometry;
        // A label that prints nothing is dropped here, even one with a collider. Later checks
        // count on it: every listed label has text and a real printed box.
        if (box.text.empty() || geometry == nullptr || geometry->verts == nullptr || geometry->verts->count == 0)
            return;
        // The bounds start inside out, so the first vertex replaces both.
        Vector3 low(1e9f, 1e9f, 0), high(-1e9f, -1e9f, 0);
        for (int32_t i = 0; i < geometry->verts->count; ++i)
        {
            // Vertices are in the label's own space and must be brought into the world before Box
            // can place them.
            const Vector3 v = transform->TransformPoint(geometry->verts->Get(i));
            low = Vector3(std::min(low.x, v.x), std::min(low.y, v.y), 0);
            high = Vector3(std::max(high.x, v.x), std::max(high.y, v.y), 0);
        }
        box.printed = frame.Box(low, high, field);
    }
    else if (Kiru::UISpriteWidget* sprite = dorvan::As<Kiru::UISpriteWidget>(widget))
    {
        box.kind = WidgetBox::Kind::kSprite;
        box.sprite = dorvan::ToUtf8(sprite->GetSpriteName());
        // Both opacities count: a widget faded to 0.5 with a sprite of 0.8 covers with 0.4.
        box.opacity *= AtlasOpacity(box.sprite);
    }
    else if (dorvan::As<Kiru::UITextureWidget>(widget) != nullptr)
        box.kind = WidgetBox::Kind::kTexture;
    VornaEngine::BoxCollider* collider = object->GetComponent<VornaEngine::BoxCollider>();
    // A window's own background with a collider only keeps touches from what lies behind it: it stays a
    // window, not a control.
    const bool windowBack = box.kind == WidgetBox::Kind::kSprite &&
                            (box.sprite == Literals::kWindowSprite || box.sprite == "panel" || box.sprite == "popup");
    box.control = VornaEngine::Object::IsAlive(collider) && collider->GetEnabled() && !windowBack;
    Kiru::UIInput* input = object->GetComponent<Kiru::UIInput>();
    if (VornaEngine::Object::IsAlive(input))
    {
        // Set even when the collider is missing or disabled; such an input is no control, and the
        // control checks pass it by. The label's path stays empty when the input has no live
        // label.
        box.input = true;
        if (VornaEngine::Object::IsAlive(input->label))
            box.inputLabel = PathOf(input->label->GetCachedTransform());
    }
    box.button = box.control && !box.input;
    const long long camera = field ? 0 : 1;
    // Packs three keys so that one comparison orders them: camera from bit 40, render queue from
    // bit 20, depth in the low 20 bits. Adding 2^19 keeps negative depths positive and in order:
    // -3 becomes 524285 and 5 becomes 524293. Depth must stay within -524288 to 524287 and the
    // queue below 2^20, or one key would spill into the next.
    box.order = (camera << 40) | (static_cast<long long>(widget->drawCall->GetRenderQueue()) << 20) |
                static_cast<long long>(widget->GetDepth() + (1 << 19));
    out.push_back(box);
}

// True only for real descendants, never for the path itself. The slash test tells
// "Shop/Buy/Label", which is below "Shop/Buy", from "Shop/Buyer", which is not. The size test
// comes first so that the index is valid.
bool Below(const std::string& path, const std::string& ancestor)
{
    return path.size() > ancestor.size() && path.compare(0, ancestor.size(), ancestor) == 0 && path[ancestor.size()] == '/';
}

// A framed sprite is a mere background: it does not count as a button's picture, and when it is no
// control it counts as a window.
bool Framed(const std::string& sprite)
{
    for (const Literals::FramedSprite& framed : Literals::kFramedSprites)
        if (sprite == framed.sprite)
            return true;
    return false;
}

// The box of what a widget shows: a label's printed text, any other widget's own box.
const ScreenBox& Shown(const WidgetBox& widget)
{
    return widget.kind == WidgetBox::Kind::kLabel ? widget.printed : widget.box;
}

// Names a widget in a fault line: path without the interface root, text if it has one, and the box
// it was judged by.
std::string Name(const WidgetBox& widget)
{
    std::string name = widget.path;
    const std::string root = std::string(Literals::kUiRootName) + "/";
    if (name.rfind(root, 0) == 0)
        name = name.substr(root.size());
    if (!widget.text.empty())
        name += " \"" + widget.text + "\"";
    return name + " " + Shown(widget).Text();
}
}  // namespace

std::vector<WidgetBox> WalkWidgets(int screenWidth, int screenHeight)
{
    // Factor and cameras are read once, so all boxes share one frame; a camera moving during the
    // walk would not be seen.
    const ScreenFrame frame{screenWidth, screenHeight,
                            FarmGame::ScreenFitCamera::FitFactor(0, float(screenWidth), float(screenHeight),
                                                                 Literals::kReferenceWidth, Literals::kReferenceHeight, 1.0f),
                            CameraPlace(Literals::kUiRootName), CameraPlace(kFieldCameraName)};
    std::vector<WidgetBox> widgets;
    for (const char* rootName : kWidgetRoots)
    {
        GameObject* root = GameObject::Find(dorvan::NewStringUtf8(rootName));
        // A root that is absent now is skipped, and the others are still walked.
        if (!VornaEngine::Object::IsAlive(root))
            continue;
        dorvan::Array<Kiru::UIElement*>* found = root->GetComponentsInChildren<Kiru::UIElement>(false);
        for (size_t i = 0; i < found->Length(); ++i)
            AddWidget((*found)[i], frame, widgets);
    }
    return widgets;
}

// Runs its checks one after another, each adding lines: single widgets, controls, pairs, windows
// over other screens, the popup. The map of controls keeps pointers into the given list, which
// must stay unchanged meanwhile.
std::vector<std::string> LayoutFaults(const std::vector<WidgetBox>& widgets, int screenWidth, int screenHeight)
{
    std::vector<std::string> faults;
    const ScreenBox screen{0, 0, double(screenWidth), double(screenHeight)};
    // Half a pixel of rounding either way; a pixel and a half of overlap is seen.
    constexpr double kMargin = 1.5;
    // One reference pixel on this screen.
    const double unit = FarmGame::ScreenFitCamera::FitFactor(0, float(screenWidth), float(screenHeight),
                                                             Literals::kReferenceWidth, Literals::kReferenceHeight, 1.0f);
    // Ink overhang grows with the picture: at factor 2 the margin is 3 pixels, at 0.5 it stays at
    // 1.5.
    const double glyphMargin = std::max(kMargin, 1.5 * unit);
    // How far a caption may stand from its input.
    const double beside = 12 * unit;

    // The widget each control object shows itself with (its first).
    std::map<std::string, const WidgetBox*> controls;
    // Several widgets of one object share its path; the first in walking order stands for the
    // control, so that one button is not reported against itself.
    for (const WidgetBox& widget : widgets)
        if (widget.control && controls.count(widget.path) == 0)
            controls[widget.path] = &widget;
    // Compares addresses, so it must be given elements of the list, not copies. Testing w.control
    // first matters: every control's path is in the map, while the lookup would add an empty entry
    // for any other path.
    const auto isTextOrControl = [&](const WidgetBox& w) {
        return w.kind == WidgetBox::Kind::kLabel || (w.control && controls[w.path] == &w);
    };

    // A label below nested controls is measured against each of them. For an input only its own
    // text label is held to the box.
    for (const WidgetBox& widget : widgets)
    {
        // The field's backdrop is wider than a portrait screen by design; all else is seen whole.
        if (widget.path.find("Field Background") == std::string::npos && !screen.Contains(Shown(widget), kMargin))
            faults.push_back("off the screen: " + Name(widget));
        // A glyph's ink may reach a pixel or two past its advance at the label's ends.
        if (widget.kind == WidgetBox::Kind::kLabel && !widget.box.Contains(widget.printed, glyphMargin))
            faults.push_back("text outside its label " + widget.box.Text() + ": " + Name(widget));
        // A button's caption lies on the button, an input's text in its box (its caption beside it).
        if (widget.kind == WidgetBox::Kind::kLabel)
            for (const auto& [path, control] : controls)
                if (Below(widget.path, path) && (!control->input || widget.path == control->inputLabel) &&
                    !control->box.Contains(widget.printed, kMargin))
                    faults.push_back("text outside its control " + Name(*control) + ": " + Name(widget));
    }

    for (const auto& [path, control] : controls)
    {
        if (control->input)
        {
            // A label with text beside the input: left of it on its line, or just above it.
            bool labelled = false;
            for (const WidgetBox& label : widgets)
            {
                // The typed text is no caption, and a caption on another screen does not help this
                // input.
                if (label.kind != WidgetBox::Kind::kLabel || label.path == control->inputLabel || label.screen != control->screen)
                    continue;
                const ScreenBox& a = label.printed;
                const ScreenBox& b = control->box;
                // The gap must be under 12 reference pixels and the two must share some height. At
                // factor 2 that is 24 pixels: a label ending at 190 names an input starting at
                // 200, one ending at 170 does not.
                const bool leftOf = a.right <= b.left + kMargin && b.left - a.right < beside &&
                                    std::min(a.bottom, b.bottom) - std::max(a.top, b.top) > 0;
                const bool above = a.bottom <= b.top + kMargin && b.top - a.bottom < beside &&
                                   std::min(a.right, b.right) - std::max(a.left, b.left) > 0;
                labelled = labelled || leftOf || above;
            }
            if (!labelled)
                faults.push_back("an input without a label: " + Name(*control));
            continue;
        }
        // A button shows a caption (a label with text below it) or a picture (its own or a child's).
        bool shown = (control->kind == WidgetBox::Kind::kSprite && !Framed(control->sprite)) ||
                     control->kind == WidgetBox::Kind::kTexture;
        // Any label below the button is enough, because labels without text never reach the list.
        for (const WidgetBox& part : widgets)
            if (Below(part.path, path) && (part.kind == WidgetBox::Kind::kLabel ||
                                           part.kind == WidgetBox::Kind::kTexture ||
                                           (part.kind == WidgetBox::Kind::kSprite && !Framed(part.sprite))))
                shown = true;
        if (!shown)
            faults.push_back("a button without a caption or a picture: " + Name(*control));
    }

    // Texts on texts and controls on controls.
    for (size_t i = 0; i < widgets.size(); ++i)
        for (size_t j = i + 1; j < widgets.size(); ++j)
        {
            const WidgetBox& a = widgets[i];
            const WidgetBox& b = widgets[j];
            if (!isTextOrControl(a) || !isTextOrControl(b) || !Shown(a).Overlaps(Shown(b), kMargin))
                continue;
            // A text over a control of the same screen is neither case and is let pass, as a
            // caption lies on its button.
            const bool texts = a.kind == WidgetBox::Kind::kLabel && b.kind == WidgetBox::Kind::kLabel;
            const bool bothControls = a.kind != WidgetBox::Kind::kLabel && b.kind != WidgetBox::Kind::kLabel;
            if (a.screen == b.screen)
            {
                // A control inside another, or a text below another, overlaps it by its build and
                // is no fault.
                if ((texts || bothControls) && !Below(a.path, b.path) && !Below(b.path, a.path))
                    faults.push_back(std::string(texts ? "two texts" : "two controls") + " on one another: " + Name(a) +
                                     " and " + Name(b));
                continue;
            }
            // The popup lies over any screen for its moment; only what is drawn over it is wrong (below).
            if (a.screen == Literals::kPopupWindowPath || b.screen == Literals::kPopupWindowPath)
                continue;
            // Of two screens, an opaque window drawn between them (the upper one's, or one it lies on)
            // hides what lies below.
            const WidgetBox& lower = a.order < b.order ? a : b;
            const WidgetBox& upper = a.order < b.order ? b : a;
            // Keeps the most opaque of the windows that cover the lower widget whole, so one
            // opaque window is enough among translucent ones. Two translucent windows are not
            // added up.
            const WidgetBox* cover = nullptr;
            for (const WidgetBox& back : widgets)
                if (back.screen != lower.screen && !back.control && back.kind != WidgetBox::Kind::kLabel &&
                    back.order > lower.order && back.order < upper.order && back.box.Contains(Shown(lower), kMargin) &&
                    (cover == nullptr || back.opacity > cover->opacity))
                    cover = &back;
            // With equal orders neither is surely on top, so no window can be said to lie between
            // them.
            if (a.order == b.order || cover == nullptr)
                faults.push_back("two screens drawn into one another: " + Name(a) + " and " + Name(b));
            else if (cover->opacity < 0.99)
                faults.push_back("a translucent window " + Name(*cover) + " shows " + Name(lower) + " under " + Name(upper));
        }

    // A window drawn over another screen's text or control covers it whole and opaque, or not at all
    // (unless a window below it hides that already).
    const auto isWindow = [](const WidgetBox& w) {
        return !w.control && w.kind == WidgetBox::Kind::kSprite && Framed(w.sprite);
    };
    // Looks for a single opaque window strictly between the item and the given order. An item
    // hidden that way is not reported again for each window drawn higher up.
    const auto hiddenBelow = [&](const WidgetBox& item, long long before) {
        for (const WidgetBox& back : widgets)
            if (isWindow(back) && back.screen != item.screen && back.order > item.order && back.order < before &&
                back.opacity >= 0.99 && back.box.Contains(Shown(item), kMargin))
                return true;
        return false;
    };
    for (const WidgetBox& window : widgets)
    {
        if (!isWindow(window) || window.screen == Literals::kPopupWindowPath)
            continue;
        for (const WidgetBox& item : widgets)
        {
            if (!isTextOrControl(item) || item.screen == window.screen || item.order >= window.order ||
                !Shown(item).Overlaps(window.box, kMargin) || hiddenBelow(item, window.order))
                continue;
            // With a window from 0 to 100, a text from 90 to 120 is partly covered: they share 10
            // pixels, and 120 lies beyond 101.5.
            if (!window.box.Contains(Shown(item), kMargin))
                faults.push_back("partly under the window " + Name(window) + ": " + Name(item));
            else if (window.opacity < 0.99)
                faults.push_back("showing through the translucent window " + Name(window) + ": " + Name(item));
        }
    }

    // Nothing over the popup.
    const std::string popup = Literals::kPopupWindowPath;
    // Stricter than the checks above: any widget counts, an equal order counts as over, and the
    // margin is 0.
    for (const WidgetBox& shownPopup : widgets)
        if (shownPopup.screen == popup)
            for (const WidgetBox& other : widgets)
                if (other.screen != popup && other.order >= shownPopup.order && Shown(other).Overlaps(Shown(shownPopup), 0))
                    faults.push_back("drawn over the popup: " + Name(other) + " over " + Name(shownPopup));
    std::sort(faults.begin(), faults.end());
    // Removes only neighbouring repeats, so the lines must be sorted first.
    faults.erase(std::unique(faults.begin(), faults.end()), faults.end());
    return faults;
}
namespace
{
// The share of pixels that differ visibly between two frames of one size (1 when the sizes differ).
double DifferingShare(const SceneShot& a, const SceneShot& b)
{
    // Frames without width count as wholly different, which also keeps the division below from a
    // zero width.
    if (a.width != b.width || a.height != b.height || a.width == 0)
        return 1.0;
    size_t differing = 0;
    // Steps over four bytes a pixel and compares red, green and blue; alpha is left out. A channel
    // may differ by 24, so 100 against 124 is the same and 100 against 125 is not.
    for (size_t i = 0; i + 3 < a.rgba.size(); i += 4)
        for (size_t c = 0; c < 3; ++c)
            if (std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])) > 24)
            {
                ++differing;
                // One channel is enough; going on would count the pixel up to three times.
                break;
            }
    return double(differing) / double(size_t(a.width) * size_t(a.height));
}
}  // namespace

// In writing mode nothing is compared and the result is empty, as for a match. The file operations
// here throw when they fail, for instance when the frame's file is missing.
std::string DifferenceFromReference(const std::string& frame, const std::string& folder, const std::string& name)
{
    const std::filesystem::path reference = std::filesystem::path(VORNA_SOURCE_DIR) / "tests/FarmPlay/data" / folder / (name + ".png");
    const char* write = std::getenv("VORNA_WRITE_LAYOUT_PICTURES");
    if (write != nullptr && std::string(write) == "1")
    {
        std::filesystem::create_directories(reference.parent_path());
        std::filesystem::copy_file(frame, reference, std::filesystem::copy_options::overwrite_existing);
        return "";
    }
    const double share = DifferingShare(ReadSceneShot(frame), ReadSceneShot(reference.string()));
    if (share <= 0.01)
        return "";
    const std::filesystem::path kept = std::filesystem::path(VORNA_BINARY_DIR) / (folder + "-pictures") / (name + ".png");
    std::filesystem::create_directories(kept.parent_path());
    std::filesystem::copy_file(frame, kept, std::filesystem::copy_options::overwrite_existing);
    // The share is cut to a tenth of a percent: 0.0234 gives 23, then 2.3.
    return "the frame differs from " + reference.string() + " in " + std::to_string(int(share * 1000) / 10.0) +
           "% of its pixels (this run's frame: " + kept.string() + ")";
}

bool WriteHalfSizedPart(const std::string& frame, const ScreenBox& box, const std::string& part)
{
    const SceneShot shot = ReadSceneShot(frame);
    // The right edge is clamped from the left one up, so the width cannot be negative; a box
    // wholly beside the frame gets width 0 and the call returns false.
    const int left = std::clamp(int(box.left), 0, shot.width), right = std::clamp(int(box.right), left, shot.width);
    const int top = std::clamp(int(box.top), 0, shot.height), bottom = std::clamp(int(box.bottom), top, shot.height);
    // An odd last column or row is dropped: 101 pixels become 50, and the 2 by 2 blocks never read
    // past the part.
    const int width = (right - left) / 2, height = (bottom - top) / 2;
    if (shot.rgba.empty() || width == 0 || height == 0)
        return false;
    std::vector<uint8_t> half(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
            {
                // Four bytes add up to as much as 1020, more than a byte holds. The mean is cut:
                // 10, 11, 11 and 11 give 43 / 4 = 10.
                int sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        sum += shot.Pixel(left + 2 * x + dx, top + 2 * y + dy)[c];
                half[(size_t(y) * size_t(width) + size_t(x)) * 4 + size_t(c)] = uint8_t(sum / 4);
            }
    // libpng wants the structure zeroed and its version set before use.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(width);
    image.height = uint32_t(height);
    image.format = PNG_FORMAT_RGBA;
    // A row stride of 0 tells libpng that the rows follow one another without gaps, as they do in
    // half.
    return png_image_write_to_file(&image, part.c_str(), 0, half.data(), 0, nullptr) != 0;
}
}  // namespace farmplay
