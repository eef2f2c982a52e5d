#include "tools/gamecontent/FarmDescription.h"

#include "Scripts/Game/GameLiterals.h"
#include "tools/gamecontent/GameContent.h"

#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace gamecontent
{
using nlohmann::json;
namespace Literals = FarmGame::Literals;

namespace
{
const char* const kKitAssembly = "Kiru.dll";
const char* const kGameAssembly = "Assembly-CSharp.dll";
const char* const kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

json Vector(float x, float y, float z)
{
    return {{"x", x}, {"y", y}, {"z", z}};
}

json Colour(float r, float g, float b, float a = 1.0f)
{
    return {{"r", r}, {"g", g}, {"b", b}, {"a", a}};
}

json ScriptAsset(const std::string& className, const std::string& nameSpace, const char* assembly)
{
    return {{"class", "ScriptAsset"},
            {"name", className},
            {"fields", {{"m_ClassName", className}, {"m_Namespace", nameSpace}, {"m_AssemblyName", assembly}}}};
}

// A square RGBA texture of the side read from the PNG file, filtered in the mode (0 point, 1 bilinear).
json SquareTextureAsset(const std::string& name, const std::string& png, int size, int filterMode)
{
    return {{"class", "Texture2D"},
            {"name", name},
            {"fields",
             {{"m_Width", size},
              {"m_Height", size},
              {"m_CompleteImageSize", size * size * 4},
              {"m_TextureFormat", 4},
              {"m_ImageCount", 1},
              {"m_TextureDimension", 2},
              {"m_TextureSettings", {{"m_FilterMode", filterMode}}},
              {"image data", {{"png", png}}}}}};
}

json Script(const std::string& className, json fields = json::object())
{
    fields["m_Script"] = className;
    return {{"class", "ScriptBehaviour"}, {"fields", fields}};
}

// The tag number of one of the game's tags (the tag manager lists them from the first user tag).
int TagNumber(const char* tag)
{
    for (size_t i = 0; i < std::size(Literals::kGameTags); ++i)
        if (std::string(Literals::kGameTags[i]) == tag)
            return 20000 + int(i);
    return 0;
}

class Scene
{
public:
    // An object with a transform at the position (under the parent when one is named).
    json& Add(const std::string& name, json position = Vector(0, 0, 0), const std::string& parent = "",
              bool active = true, int layer = 0)
    {
        json transform = {{"class", "Transform"}, {"fields", {{"m_LocalPosition", position}}}};
        if (!parent.empty())
        {
            transform["fields"]["m_Father"] = parent + ":Transform";
            m_Children[parent].push_back(name + ":Transform");
        }
        json object = {{"name", name}, {"components", json::array({transform})}, {"fields", json::object()}};
        if (!active)
            object["fields"]["m_IsActive"] = false;
        if (layer != 0)
            object["fields"]["m_Layer"] = layer;
        m_Objects.push_back(object);
        return m_Objects.back();
    }
    // An object named apart from its key (the name may repeat in the scene; references use the key).
    json& AddKeyed(const std::string& key, const std::string& name, json position, const std::string& parent,
                   bool active = true, int layer = 0)
    {
        json& object = Add(key, std::move(position), parent, active, layer);
        object["key"] = key;
        object["name"] = name;
        return object;
    }
    static void Attach(json& object, json component) { object["components"].push_back(std::move(component)); }
    // The object made under the key (valid until the next object is made).
    json& Objects(const std::string& key)
    {
        for (auto it = m_Objects.end(); it != m_Objects.begin();)
        {
            --it;
            if (it->value("key", (*it)["name"].get<std::string>()) == key)
                return *it;
        }
        return m_Objects.back();
    }

    json Objects()
    {
        for (json& object : m_Objects)
        {
            const auto children = m_Children.find(object.value("key", object["name"].get<std::string>()));
            if (children != m_Children.end())
                object["components"][0]["fields"]["m_Children"] = children->second;
        }
        return m_Objects;
    }

private:
    json m_Objects = json::array();
    std::map<std::string, json> m_Children;
};

// The reference to the object's component of the named script (":2", ":3", ... after the object's first
// script).
std::string ScriptReference(Scene& scene, const std::string& key, const std::string& script)
{
    int ordinal = 0;
    for (const json& component : scene.Objects(key)["components"])
    {
        if (component.value("class", "") != "ScriptBehaviour")
            continue;
        ++ordinal;
        if (component["fields"].value("m_Script", "") == script)
            return key + ":ScriptBehaviour" + (ordinal > 1 ? ":" + std::to_string(ordinal) : std::string());
    }
    throw std::runtime_error("the scene's " + key + " carries no " + script);
}

// A click the scene wires: the button's click calls the method (which takes nothing) of the target
// object's script.
void WireClick(Scene& scene, const std::string& button, const std::string& target, const char* script, const char* method)
{
    const std::string reference = ScriptReference(scene, target, script);
    for (json& component : scene.Objects(button)["components"])
        if (component["fields"].value("m_Script", "") == "UIButton")
        {
            component["fields"]["onClick"] = json::array(
                {{{"target", reference}, {"methodName", method}, {"parameters", json::array()}, {"runOnce", false}}});
            return;
        }
    throw std::runtime_error("the scene's " + button + " is no button");
}

// The interface's layer (the built-in "UI" layer) and the field background's size in reference pixels.
constexpr int kUiLayer = 5;
constexpr int kFieldWidth = 260;
constexpr int kFieldHeight = 330;
constexpr float kFieldY = -5.0f;
// A square larger than any screen in reference pixels (the screen fit keeps each device's screen within
// about twice the reference size), for what must take touches wherever they land.
constexpr int kWholeScreenSide = 4000;
// The second view's panel: its middle and height, in the strip between the field's upper edge and the
// hub's lower one.
constexpr int kViewPanelHeight = 34;
constexpr float kViewPanelY = kFieldY + kFieldHeight / 2.0f + 1 + kViewPanelHeight / 2.0f;
static_assert(kViewPanelY + kViewPanelHeight / 2.0f <= HubLayout::kBarY - HubLayout::kBackHeight / 2.0f,
              "the second view's panel stands clear of the hub");

json FitCamera()
{
    return Script("ScreenFitCamera", {{"fitMode", 0},
                                      {"referenceWidth", Literals::kReferenceWidth},
                                      {"referenceHeight", Literals::kReferenceHeight}});
}

json Sprite(const char* sprite, int width, int height, int depth, int type = 0)
{
    return Script("UISpriteWidget", {{"atlas", "Atlas:ScriptBehaviour"},
                                     {"spriteName", sprite},
                                     {"mType", type},
                                     {"mColor", Colour(1, 1, 1)},
                                     {"mWidth", width},
                                     {"mHeight", height},
                                     {"mDepth", depth}});
}

// --- The login screen: its window over the field, the registration window and the help popup hidden,
// the waiting indicator hidden. Every input has its caption on its left, every button its caption on it.
json AccountLabel(const std::string& text, int width, int depth, int pivot = 4, int size = 16)
{
    return Script("UILabel", {{"mDynamicFont", "DejaVu Sans"},
                              {"mText", text},
                              {"mFontSize", size},
                              {"mColor", Colour(1, 1, 1)},
                              {"mWidth", width},
                              {"mHeight", 24},
                              {"mPivot", pivot},
                              {"mDepth", depth}});
}

// An input field's label: it starts at its place (the field's left side) and keeps to one line, which
// scrolls to the caret while the field is edited and is cut at the field's end otherwise.
json InputLabel(json label)
{
    label["fields"]["mPivot"] = 3;
    label["fields"]["mOverflowMethod"] = 1;
    label["fields"]["mMaxLines"] = 1;
    return label;
}

// A box that takes the touches landing on a widget of this size.
json Collider(int width, int height)
{
    return {{"class", "BoxCollider"}, {"fields", {{"m_Size", Vector(float(width), float(height), 1)}}}};
}

// The login window's rows, in its frame: the inputs' boxes right of their captions.
constexpr int kLoginCaptionWidth = 96;
constexpr float kLoginInputX = LoginLayout::kInputX;
constexpr int kLoginInputWidth = LoginLayout::kInputWidth;

// An input field: a framed box with a collider, its text label as a child (named after the field) and
// its caption left of it (a child too, keyed by its path).
void AddAccountInput(Scene& scene, const std::string& name, const std::string& parent, float x, float y, int depth,
                     const std::string& caption, int kind = 0, int width = kLoginInputWidth)
{
    const int ui = kUiLayer;
    json& field = scene.Add(name, Vector(x, y, 0), parent, true, ui);
    Scene::Attach(field, Sprite(Literals::kInputSprite, width, 26, depth, 1));
    Scene::Attach(field, Collider(width, 26));
    Scene::Attach(field, Script("UIInput", {{"label", name + " Label:ScriptBehaviour"}, {"inputKind", kind}}));
    Scene::Attach(scene.Add(name + " Label", Vector(-width / 2.0f + 5, 0, 0), name, true, ui),
                  InputLabel(AccountLabel("", width - 10, depth + 1)));
    // Its right end just before the box.
    Scene::Attach(scene.AddKeyed(name + "/Caption", "Caption", Vector(-width / 2.0f - 6, 0, 0), name, true, ui),
                  AccountLabel(caption, kLoginCaptionWidth, depth + 1, 5, 15));
}

void AddAccountButton(Scene& scene, const std::string& name, const std::string& parent, float x, float y, int depth,
                      const std::string& caption, int width = 120)
{
    json& button = scene.Add(name, Vector(x, y, 0), parent, true, kUiLayer);
    Scene::Attach(button, Sprite("button", width, 30, depth, 1));
    Scene::Attach(button, Collider(width, 30));
    Scene::Attach(scene.AddKeyed(name + "/Caption", "Caption", Vector(0, 0, 0), name, true, kUiLayer),
                  AccountLabel(caption, width - 8, depth + 1, 4, 15));
}

void AddLoginScreen(Scene& scene, const std::string& root)
{
    const int ui = kUiLayer;
    scene.Add(Literals::kWaitingIndicatorPath, Vector(0, 0, 0), root, false, ui);
    // Over the login window's empty middle, clear of its buttons: what the help is for and the button
    // that goes on to the SMS verification screen.
    json& help = scene.Add(Literals::kSimplePopupPath, Vector(0, Literals::kHelpPopupY, 0), root, false, ui);
    Scene::Attach(help, Sprite("popup", Literals::kHelpPopupWidth, Literals::kHelpPopupHeight, 36, 1));
    json text = AccountLabel(Literals::kSimplePopupText, 280, 37, 4, 15);
    text["fields"]["mHeight"] = 80;  // its four lines
    Scene::Attach(scene.Add(Literals::kSimplePopupLabel, Vector(0, 20, 0), Literals::kSimplePopupPath, true, ui), text);
    AddAccountButton(scene, Literals::kSimplePopupButton, Literals::kSimplePopupPath, 0, -45, 37,
                     Literals::kSimplePopupCaption);
    scene.Add(Literals::kLoginRootPath, Vector(0, 0, 0), root, true, ui);
    const std::string login = Literals::kLoginRootPath;
    const std::string window = std::string(Literals::kLoginWindowPath).substr(login.size() + 1);
    struct
    {
        float x, y;
    } at = {Literals::kLoginWindowX, Literals::kLoginWindowY};
    json& panel = scene.Add(window, Vector(at.x, at.y, 0), login, true, ui);
    Scene::Attach(panel, Sprite(Literals::kWindowSprite, Literals::kLoginWindowWidth, Literals::kLoginWindowHeight, 30, 1));
    Scene::Attach(panel, Collider(Literals::kLoginWindowWidth, Literals::kLoginWindowHeight));
    using Layout = LoginLayout;
    AddAccountInput(scene, Literals::kLoginAccountInput, window, kLoginInputX, Layout::kAccountY, 31,
                    Literals::kLoginAccountCaption);
    AddAccountInput(scene, Literals::kLoginPasswordInput, window, kLoginInputX, Layout::kPasswordY, 31,
                    Literals::kLoginPasswordCaption, 2);
    for (int i = 0; i < 4; ++i)
        AddAccountButton(scene, Literals::kLoginButtons[i], window, Layout::ButtonX(i), Layout::ButtonY(i), 31,
                         Literals::kLoginButtonCaptions[i]);

    // The registration form: five inputs, its code and submit buttons, the countdown beside them.
    const std::string registration = std::string(Literals::kRegisterWindowPath).substr(login.size() + 1);
    json& form = scene.Add(registration, Vector(at.x, at.y, 0), login, false, ui);
    Scene::Attach(form, Sprite(Literals::kWindowSprite, Literals::kLoginWindowWidth, Literals::kLoginWindowHeight, 30, 1));
    Scene::Attach(form, Collider(Literals::kLoginWindowWidth, Literals::kLoginWindowHeight));
    Scene::Attach(form, Script("TweenPosition", {{"from", Vector(at.x, at.y, 0)}, {"to", Vector(at.x, at.y, 0)}}));
    float y = LoginLayout::kAccountY;
    for (int i = 0; i < 5; ++i)
    {
        const char* input = Literals::kRegisterInputs[i];
        const bool secret = i == 1 || i == 2;
        AddAccountInput(scene, input, registration, kLoginInputX, y, 31, Literals::kRegisterInputCaptions[i], secret ? 2 : 0);
        y -= 40;
    }
    AddAccountButton(scene, Literals::kRegisterButtons[0], registration, -75, -10, 31, Literals::kRegisterButtonCaptions[0]);
    // The countdown just right of the code button shows nothing until a code is asked for (its button says
    // "Get code" already).
    Scene::Attach(scene.Add(Literals::kRegisterCountdownLabel, Vector(-5, -10, 0), registration, true, ui),
                  AccountLabel("", 140, 32, 3));
    AddAccountButton(scene, Literals::kSmsPage1Button, registration, -75, -60, 31, Literals::kRegisterSubmitCaption);
    AddAccountButton(scene, Literals::kRegisterButtons[1], registration, 75, -60, 31, Literals::kRegisterButtonCaptions[1]);

    json& screens = scene.Add("Login Screens");
    Scene::Attach(screens, Script("WaitingIndicator"));
    Scene::Attach(screens, Script("WaitingMask"));
    Scene::Attach(screens, Script("LoginPanel"));
    Scene::Attach(screens, Script("SimplePopup"));
    // The help's one button closes it, which goes on to the verification screen.
    Scene::Attach(scene.Objects(Literals::kSimplePopupButton), Script("UIButton"));
    WireClick(scene, Literals::kSimplePopupButton, "Login Screens", "SimplePopup", "Hide");
}

// A sprite of an atlas of square cells: the cell of the index inset by the atlas's one-pixel gutter (the
// pictures leave it clear, so filtering at a sprite's edge takes nothing of its neighbour's), with the
// fixed edge of a nine-slice frame.
json CellSprite(const char* name, int index, int columns, int cell, int border)
{
    return {{"name", name},
            {"x", (index % columns) * cell + 1},
            {"y", (index / columns) * cell + 1},
            {"width", cell - 2},
            {"height", cell - 2},
            {"borderLeft", border},
            {"borderRight", border},
            {"borderTop", border},
            {"borderBottom", border},
            {"paddingLeft", 0},
            {"paddingRight", 0},
            {"paddingTop", 0},
            {"paddingBottom", 0}};
}

json AtlasSprites()
{
    json sprites = json::array();
    int index = 0;
    for (const Literals::AtlasColour& entry : Literals::kAtlasColours)
        sprites.push_back(CellSprite(entry.sprite, index++, Literals::kAtlasColumns, Literals::kAtlasCell, FrameBorder(entry.sprite)));
    return sprites;
}

// The field atlas's growth pictures and slot beds.
json FieldAtlasSprites()
{
    json sprites = json::array();
    for (int index = 0; index < Literals::kFieldSpriteCount; ++index)
        sprites.push_back(CellSprite(Literals::FieldSpriteName(index), index, Literals::kFieldAtlasColumns, Literals::kFieldAtlasCell, 0));
    return sprites;
}

// --- The farm field: the home view's twenty slots and the second view's under the root references,
// the seed panel, mode buttons, level information, second view panel, item bar and windows under the
// interface root, and the field's own atlas.

json Label(const std::string& text, int width, int depth, int size = 16, int pivot = 4)
{
    return Script("UILabel", {{"mDynamicFont", "DejaVu Sans"},
                              {"mText", text},
                              {"mFontSize", size},
                              {"mColor", Colour(1, 1, 1)},
                              {"mWidth", width},
                              {"mHeight", 24},
                              {"mPivot", pivot},
                              {"mDepth", depth}});
}

json FieldSprite(const char* sprite, int width, int height, int depth)
{
    json widget = Sprite(sprite, width, height, depth);
    widget["fields"]["atlas"] = "Field Atlas:ScriptBehaviour";
    return widget;
}

// A button of the interface: a framed sprite that takes touches, its caption on it (a child keyed by its
// path) when it has one.
json& AddButton(Scene& scene, const std::string& name, json position, const std::string& parent, int depth,
                const std::string& caption, int width = 100, int height = 30, bool active = true)
{
    json& button = scene.Add(name, position, parent, active, kUiLayer);
    Scene::Attach(button, Sprite("button", width, height, depth, 1));
    Scene::Attach(button, Collider(width, height));
    Scene::Attach(button, Script("UIButton"));
    if (!caption.empty())
        Scene::Attach(scene.AddKeyed(name + "/Caption", "Caption", Vector(0, 0, 0), name, true, kUiLayer),
                      Label(caption, width - 8, depth + 1, 14));
    return scene.Objects(name);
}

void AddLabel(Scene& scene, const std::string& name, json position, const std::string& parent, int depth,
              const std::string& text = "", int width = 200, int size = 16, int pivot = 4)
{
    Scene::Attach(scene.Add(name, position, parent, true, kUiLayer), Label(text, width, depth, size, pivot));
}

// A window's opaque back on the object (nothing behind it shows through).
void AddWindowBack(json& object, int width, int height, int depth)
{
    Scene::Attach(object, Sprite(Literals::kWindowSprite, width, height, depth, 1));
}

// The last part of a child path.
std::string Leaf(const char* path)
{
    const std::string text = path;
    const size_t slash = text.rfind('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

// The festival's rows in its days window, under the day count: the server's list of what the farm
// brings (a kind and its amount a row), one under the other. The row the list clones stands beside them
// with empty texts (a clone is as active as its original), so it shows nothing.
void AddFestivalRows(Scene& scene, const std::string& days)
{
    Scene::Attach(scene.Add("Item Rows", Vector(0, 160, 0), days, true, kUiLayer),
                  Script("UIGrid", {{"cellWidth", 300.0f}, {"cellHeight", 22.0f}, {"maxPerLine", 1}}));
    Scene::Attach(scene.Add("Item Row", Vector(0, 160, 0), days, true, kUiLayer),
                  Script("ItemRow", {{"kindLabel", "Item Row Kind:ScriptBehaviour"}, {"textLabel", "Item Row Amount:ScriptBehaviour"}}));
    AddLabel(scene, "Item Row Kind", Vector(-60, 0, 0), "Item Row", 62, "", 140, 14);
    AddLabel(scene, "Item Row Amount", Vector(70, 0, 0), "Item Row", 62, "", 100, 14);
}

// The animator's name hash of a state or parameter name (CRC-32).
constexpr uint32_t NameHash(const char* name)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (; *name != 0; ++name)
    {
        crc ^= uint8_t(*name);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}
static_assert(NameHash("Slide") == 3006185830u);

// The festival's prize under the days window's rows: the prize's picture, which its item icon loads by
// the object's name (held still for a second, then bouncing), between the prize's two texts. The icon's
// animator has one looping state, the bounce, and the integer parameter the idle animator sets at random.
void AddFestivalPrize(Scene& scene, json& assets, const std::string& days)
{
    const std::string prize = Literals::kKindNames[Literals::kKindCount - 1];
    const float y = FestivalPrize::kY;
    AddLabel(scene, "Prize Caption", Vector(0, y + 40, 0), days, 62, "Festival prize", 200, 14);
    AddLabel(scene, "Prize Name", Vector(0, y - 40, 0), days, 62, prize, 200, 14);
    json& icon = scene.Add(prize, Vector(0, y, 0), days, true, kUiLayer);
    Scene::Attach(icon, {{"class", "Animator"}, {"fields", {{"m_Controller", "Prize Controller"}, {"m_HasTransformHierarchy", true}}}});
    Scene::Attach(icon, Script("AnimatedItemIcon", {{"labels", json::array({"Prize Caption:ScriptBehaviour", "Prize Name:ScriptBehaviour"})},
                                                    {"icon", "Prize Picture:ScriptBehaviour"}}));
    Scene::Attach(icon, Script("RandomIdleAnimator", {{"idleInterval", 2.0f}}));
    Scene::Attach(scene.Add("Prize Picture", Vector(0, 0, 0), prize, true, kUiLayer),
                  Script("UITextureWidget", {{"mColor", Colour(1, 1, 1)}, {"mWidth", 40}, {"mHeight", 40}, {"mDepth", 63}}));

    // The bounce: the icon's own position (the empty path) up 8 and down again in 0.4 seconds, looping.
    std::vector<float> samples;
    for (float lift : {0.0f, 8.0f, 0.0f})
        for (float value : {0.0f, y + lift, 0.0f})
            samples.push_back(value);
    assets.push_back(
        {{"class", "AnimationClip"},
         {"name", "Prize Bounce"},
         {"fields",
          {{"m_AnimationType", 2},
           {"m_MuscleClipSize", 4096},
           {"m_MuscleClip",
            {{"m_StartTime", 0},
             {"m_StopTime", 0.4},
             {"m_LoopTime", true},
             {"m_IndexArray", std::vector<int>(134, -1)},
             {"m_Clip", {{"data", {{"m_DenseClip", {{"m_FrameCount", 3}, {"m_CurveCount", 3}, {"m_SampleRate", 5}, {"m_SampleArray", samples}}}}}}}}},
           {"m_ClipBindingConstant", {{"genericBindings", {{{"path", 0}, {"attribute", 1}, {"classID", 4}}}}}}}}});
    // One layer, one state machine, one state playing the bounce at its own length.
    json node = {{"data", {{"m_ClipID", 0}, {"m_ClipIndex", 0}, {"m_Duration", 1}}}};
    json tree = {{"data", {{"m_NodeArray", json::array({node})}}}};
    json state = {{"data",
                   {{"m_NameID", NameHash(Literals::kItemAnimationState)},
                    {"m_Speed", 1},
                    {"m_BlendTreeConstantIndexArray", json::array({0})},
                    {"m_LeafInfoArray", json::array({{{"m_IDArray", json::array({0})}, {"m_IndexOffset", 0}}})},
                    {"m_BlendTreeConstantArray", json::array({tree})}}}};
    json machine = {{"data", {{"m_DefaultState", 0}, {"m_MotionSetCount", 1}, {"m_StateConstantArray", json::array({state})}}}};
    json parameter = {{"m_ID", NameHash(Literals::kIdleParameterName)}, {"m_Type", 3}, {"m_Index", 0}};
    json controller = {{"m_LayerArray", json::array({{{"data", {{"m_StateMachineIndex", 0}, {"m_DefaultWeight", 1}}}}})},
                       {"m_StateMachineArray", json::array({machine})},
                       {"m_Values", {{"data", {{"m_ValueArray", json::array({parameter})}}}}},
                       {"m_DefaultValues", {{"data", {{"m_IntValues", json::array({0})}}}}}};
    assets.push_back({{"class", "AnimatorController"},
                      {"name", "Prize Controller"},
                      {"fields", {{"m_ControllerSize", 4096}, {"m_AnimationClips", json::array({"Prize Bounce"})}, {"m_Controller", controller}}}});
}

// The festival button's first tap also starts the tip (the dialog with the tip below the button for a
// while), and with it the result message that follows.
void StartTheFestivalTipOnFirstTap(Scene& scene)
{
    for (json& component : scene.Objects(Literals::kItemMainButton)["components"])
        if (component["fields"].value("m_Script", "") == "UIButton")
            component["fields"]["onClick"] = json::array({{{"target", "Item List:ScriptBehaviour"},
                                                           {"methodName", "StartTipMessage"},
                                                           {"parameters", json::array()},
                                                           {"runOnce", true}}});
}

void AddFarmField(Scene& scene, json& assets, const std::string& folder)
{
    const std::string root = Literals::kUiRootName;
    const int ui = kUiLayer;
    using Layout = FieldLayout;

    // The two views under the root references: panels of the field's layer.
    const std::string refs = "Root References";
    json& home = scene.Add(Literals::kHomeViewName, Vector(0, 0, 0), refs);
    Scene::Attach(home, Script("UIPanel", {{"mDepth", 2}, {"mClipping", 0}}));
    json& second = scene.Add(Literals::kSlotViewName, Vector(0, 0, 0), refs, false);
    Scene::Attach(second, Script("UIPanel", {{"mDepth", 3}, {"mClipping", 0}}));
    json slots = json::array();
    json slots2 = json::array();
    for (int i = 0; i < Literals::kSlotCount; ++i)
    {
        slots.push_back(std::string(Literals::kSlotNamePrefix) + std::to_string(i));
        slots2.push_back(std::string(Literals::kSecondSlotPrefix) + std::to_string(i));
    }
    json& board = scene.Add("Field Board", Vector(0, 0, 0), Literals::kHomeViewName);
    board["fields"]["m_Tag"] = TagNumber(Literals::kSlotHolderTag);
    Scene::Attach(board, Script("SlotRefresher", {{"slots", slots}, {"slots2", slots2}}));
    // The slots' frames are scaled (the items stand at a fixed place in them): their widgets and
    // colliders are sized in the scaled frame.
    const int slotSide = int(float(Literals::kSlotSize) / Literals::kSlotScale);
    const json scale = Vector(Literals::kSlotScale, Literals::kSlotScale, 1);
    for (int i = 0; i < Literals::kSlotCount; ++i)
    {
        const json at = Vector(Literals::SlotX(i), Literals::SlotY(i), 0);
        json& slot = scene.Add(slots[i].get<std::string>(), at, "Field Board");
        slot["components"][0]["fields"]["m_LocalScale"] = scale;
        Scene::Attach(slot, FieldSprite(Literals::kEmptySlotSprite, slotSide, slotSide, 1));
        Scene::Attach(slot, Collider(slotSide, slotSide));
        Scene::Attach(slot, Script("UIButton"));
        Scene::Attach(slot, Script("SlotItem"));
        json& plot = scene.Add(slots2[i].get<std::string>(), at, Literals::kSlotViewName);
        plot["components"][0]["fields"]["m_LocalScale"] = scale;
        Scene::Attach(plot, FieldSprite(Literals::kEmptySlotSprite, slotSide, slotSide, 1));
        Scene::Attach(plot, Script("UIButton"));
        Scene::Attach(plot, Script("SlotItemB"));
    }

    // The seed panel: a page over the field with its tween; each kind's seed button shows the ripe kind,
    // its name and price; a locked kind's lock label stands between its picture and its name.
    scene.Add(Literals::kSeedPanelPath, Vector(0, 0, 0), root, false, ui);
    const std::string window = Leaf(Literals::kSeedPanelTweenPath);
    json& seedWindow = scene.Add(window, Vector(0, 0, 0), Literals::kSeedPanelPath, true, ui);
    AddWindowBack(seedWindow, Layout::kPageWidth, Layout::kPageHeight, 30);
    Scene::Attach(seedWindow, Script("TweenPosition", {{"from", Vector(0, Layout::kPageY - 40, 0)},
                                                       {"to", Vector(0, Layout::kPageY, 0)},
                                                       {"duration", 0.3f}}));
    seedWindow["components"][0]["fields"]["m_LocalPosition"] = Vector(0, Layout::kPageY, 0);
    json prices = json::array();
    for (int k = 1; k <= Literals::kKindCount; ++k)
    {
        // In the window's frame.
        const float x = Layout::SeedX(k), y = Layout::SeedY(k) - Layout::kPageY;
        const std::string seedName = std::string(Literals::kSeedNamePrefix) + std::to_string(k);
        Scene::Attach(AddButton(scene, seedName, Vector(x, y, 0), window, 31, "", Layout::kSeedWidth, Layout::kSeedHeight),
                      Script("SeedButton"));
        Scene::Attach(scene.AddKeyed(seedName + "/Picture", "Picture", Vector(0, 30, 0), seedName, true, ui),
                      Sprite(Literals::kKindSprites[k - 1], 44, 44, 32));
        AddLabel(scene, seedName + " Name", Vector(0, -20, 0), seedName, 33, Literals::kKindNames[k - 1],
                 Layout::kSeedWidth - 2, 11);
        scene.Add(Leaf(Literals::kKindObjectPaths[k - 1]), Vector(x, y, 0), window, false, ui);
        if (k > 1)
            AddLabel(scene, Leaf(Literals::kLockLabelPaths[k - 2]), Vector(x, y, 0), window, 34, Literals::kLockedCaption,
                     Layout::kSeedWidth - 6, 13);
        const std::string price = "Price" + std::to_string(k);
        AddLabel(scene, price, Vector(0, -40, 0), seedName, 33, "", Layout::kSeedWidth - 6, 13);
        prices.push_back(price);
    }
    AddButton(scene, Leaf(Literals::kSeedCloseButtonPath), Vector(0, Layout::kSeedCloseY - Layout::kPageY, 0), window, 31,
              Literals::kCloseCaption, 110);

    // The bar below the field: festival, mode buttons, start; the festival's state above it.
    AddButton(scene, Literals::kModeButtonAPath, Vector(-42, Layout::kBarY, 0), root, 21, Literals::kModeACaption, 72);
    AddButton(scene, Literals::kModeButtonBPath, Vector(38, Layout::kBarY, 0), root, 21, Literals::kModeBCaption, 72);
    json& bar = scene.Add("Festival Bar", Vector(-128, Layout::kBarY, 0), root, true, ui);
    bar["fields"]["m_Tag"] = TagNumber(Literals::kItemBarTag);
    AddButton(scene, Literals::kItemMainButton, Vector(0, 0, 0), "Festival Bar", 21, Literals::kFestivalCaption, 84);
    scene.Add(Literals::kItemBarChild, Vector(30, 12, 0), "Festival Bar", true, ui);
    // The festival's messages stand below the bar, under the lower edge of the windows (the festival's
    // dialog shows with them, and a screen may be open when one comes), above the screen's.
    AddLabel(scene, Literals::kItemStatusLabel, Vector(128, -37, 0), "Festival Bar", 22, "", 340, 14);

    // The second view's panel along the top of the field, under the hub: in the strip between the hub's
    // lower edge and the field's upper one, where the items of the first row end (each stands above its
    // slot, its top at the field's edge), so that it hides none of them. Its two buttons at its ends, its
    // texts between them, the status over the information.
    json& visit = scene.Add(Literals::kViewPanelPath, Vector(0, kViewPanelY, 0), root, false, ui);
    AddWindowBack(visit, Layout::kPageWidth, kViewPanelHeight, 24);
    AddButton(scene, Literals::kViewHomeButton, Vector(-115, 0, 0), Literals::kViewPanelPath, 25, Literals::kVisitHomeCaption,
              100, 26);
    AddButton(scene, Literals::kViewRequestButton, Vector(115, 0, 0), Literals::kViewPanelPath, 25,
              Literals::kVisitRequestCaption, 100, 26);
    Scene::Attach(scene.Add(Literals::kViewEntryList, Vector(0, -8, 0), Literals::kViewPanelPath, true, ui),
                  Script("UITextLog"));
    AddLabel(scene, Literals::kViewStatusLabel, Vector(0, 8, 0), Literals::kViewPanelPath, 26, "", 120, 13);
    AddLabel(scene, Literals::kViewInfoLabel, Vector(0, -8, 0), Literals::kViewPanelPath, 26, "", 120, 12);

    // The festival's windows: its dialog and its days, each a small window over the field's middle.
    scene.Add(Literals::kItemWindowsPath, Vector(0, 0, 0), root, false, ui);
    const std::string dialog = Leaf(Literals::kDialogWindowPath);
    const std::string days = Leaf(Literals::kDaysWindowPath);
    AddWindowBack(scene.Add(dialog, Vector(0, Layout::kPageY, 0), Literals::kItemWindowsPath, false, ui), Layout::kPageWidth,
                  Layout::kPageHeight, 60);
    AddButton(scene, Literals::kDialogCancel, Vector(70, -40, 0), dialog, 61, Literals::kCancelCaption);
    AddButton(scene, Literals::kDialogConfirm, Vector(-70, -40, 0), dialog, 61, Literals::kConfirmCaption);
    AddLabel(scene, Literals::kDialogMessage, Vector(0, 20, 0), dialog, 62, Literals::kDialogQuestionText, 330, 14);
    AddWindowBack(scene.Add(days, Vector(0, Layout::kPageY, 0), Literals::kItemWindowsPath, false, ui), Layout::kPageWidth,
                  Layout::kPageHeight, 60);
    // The days window: the day count at its top, the rows under it, the prize, then the close.
    AddButton(scene, Literals::kDaysCloseButton, Vector(0, -110, 0), days, 61, Literals::kCloseCaption);
    AddLabel(scene, Literals::kDaysLabel, Vector(0, 190, 0), days, 62, "", 330, 14);
    AddFestivalRows(scene, days);
    AddFestivalPrize(scene, assets, days);

    // The confirmation: a page over everything below the hub, the level information's too.
    json& confirm = scene.Add("Confirm Dialog", Vector(0, Layout::kPageY, 0), root, false, ui);
    AddWindowBack(confirm, Layout::kPageWidth, Layout::kPageHeight, 60);
    AddButton(scene, Literals::kLevelConfirmButtonPath, Vector(Layout::kConfirmX, Layout::kConfirmY - Layout::kPageY, 0),
              "Confirm Dialog", 61, Literals::kConfirmCaption, 110);
    AddButton(scene, Literals::kCancelButtonPath, Vector(Layout::kCancelX, Layout::kConfirmY - Layout::kPageY, 0),
              "Confirm Dialog", 61, Literals::kCancelCaption, 110);
    AddLabel(scene, Literals::kNeedLabelPath, Vector(0, Layout::kConfirmY - Layout::kPageY + 50, 0), "Confirm Dialog", 62,
             "", 330, 15);

    // The level information: a small window the panel puts at the clicked slot; its labels in rows (the
    // kind's name, then the following kind's and the two values, each after its caption), its action
    // below them.
    json& level = scene.Add("Level Info", Vector(0, 0, 0), root, true, ui);
    Scene::Attach(level, Script("LevelInfoPanel", {{"confirmDialog", "Confirm Dialog"}}));
    json& info = scene.Add(Literals::kLevelInfoWindowPath, Vector(0, 0, 0), "Level Info", false, ui);
    AddWindowBack(info, Layout::kInfoWidth, Layout::kInfoHeight, 35);
    const std::string infoWindow = Literals::kLevelInfoWindowPath;
    const float left = -Layout::kInfoWidth / 2.0f + 6;
    AddLabel(scene, Leaf(Literals::kInfoKindPath), Vector(0, 42, 0), infoWindow, 37, "", 140, 14);
    AddLabel(scene, "Next Kind Caption", Vector(left, 23, 0), infoWindow, 37, Literals::kInfoNextKindCaption, 40, 13, 3);
    AddLabel(scene, Leaf(Literals::kInfoNextKindPath), Vector(left + 44, 23, 0), infoWindow, 37, "", 94, 13, 3);
    AddLabel(scene, Leaf(Literals::kInfoCaption1Path), Vector(left, 4, 0), infoWindow, 37, "", 66, 13, 3);
    AddLabel(scene, Leaf(Literals::kInfoTotalPath), Vector(left + 70, 4, 0), infoWindow, 37, "", 66, 13, 3);
    AddLabel(scene, Leaf(Literals::kInfoCaption2Path), Vector(left, -15, 0), infoWindow, 37, "", 66, 13, 3);
    AddLabel(scene, Leaf(Literals::kInfoAmountPath), Vector(left + 70, -15, 0), infoWindow, 37, "", 66, 13, 3);
    AddButton(scene, Leaf(Literals::kInfoActionPath), Vector(Layout::kInfoActionX, Layout::kInfoActionY, 0), infoWindow, 36,
              Literals::kInfoActionCaption, Layout::kInfoButtonWidth, 26);
    AddButton(scene, Leaf(Literals::kInfoClosePath), Vector(Layout::kInfoCloseX, Layout::kInfoActionY, 0), infoWindow, 36,
              Literals::kCloseCaption, Layout::kInfoButtonWidth, 26);

    // The field's components.
    Scene::Attach(scene.Add("Tool Panel", Vector(150, 130, 0), root, true, ui),
                  Script("ToolPanel", {{"icon1", "Icon1"}, {"icon2", "Icon2"}, {"icon3", "Icon3"}, {"icon4", "Icon4"}}));
    scene.Add(Literals::kToolPanelChild, Vector(0, 0, 0), "Tool Panel", true, ui);
    // The level icons, hidden until the counters show them: a coin with its level on it each, one under
    // the other.
    for (int i = 1; i <= 4; ++i)
    {
        const std::string icon = "Icon" + std::to_string(i);
        Scene::Attach(scene.Add(icon, Vector(0, -30.0f * i, 0), "Tool Panel", false, ui), Sprite(Literals::kCoinSprite, 26, 26, 12));
        AddLabel(scene, icon + " Level", Vector(0, 0, 0), icon, 13, std::to_string(i), 20, 14);
    }
    // What the icons count, over the first (which every farm has).
    AddLabel(scene, "Level Caption", Vector(0, 24, 0), "Icon1", 13, "Level", 50, 13);
    Scene::Attach(scene.Add("Mode Panel"), Script("ModePanel", {{"priceLabels", prices}}));
    Scene::Attach(scene.Add("Slot Buttons"), Script("SlotButtons"));
    Scene::Attach(scene.Add("Farm Field"), Script("SlotField"));
    Scene::Attach(scene.Add("Item List"),
                  Script("ItemListPanel", {{"rowParent", "Item Rows:Transform"}, {"rowPrefab", "Item Row:ScriptBehaviour"}}));
    Scene::Attach(scene.Add("Confirm State"), Script("ConfirmState"));
    StartTheFestivalTipOnFirstTap(scene);
    // The seed panel's close.
    WireClick(scene, Leaf(Literals::kSeedCloseButtonPath), "Mode Panel", "ModePanel", "HideSeedPanel");

    json& atlas = scene.Add("Field Atlas");
    const json sprites = FieldAtlasSprites();
    Scene::Attach(atlas, Script("UISpriteAtlas", {{"material", "Field Atlas Material"}, {"pixelSize", 1}, {"sprites", sprites}}));

    for (const char* kit : {"UIButton", "UITextLog"})
        assets.push_back(ScriptAsset(kit, "", kKitAssembly));
    for (const char* game : {"SlotRefresher", "SlotItem", "SlotItemB", "SeedButton", "LevelInfoPanel", "ToolPanel",
                             "ModePanel", "SlotButtons", "SlotField", "ItemListPanel", "ConfirmState", "ItemRow",
                             "AnimatedItemIcon", "RandomIdleAnimator"})
        assets.push_back(ScriptAsset(game, "", kGameAssembly));
    const int size = Literals::kFieldAtlasSize;
    assets.push_back(SquareTextureAsset("Field Atlas Texture", folder + "/field-atlas.png", size, 1));
    assets.push_back({{"class", "Material"},
                      {"name", "Field Atlas Material"},
                      {"fields",
                       {{"m_Shader", "Kiru/Unlit/Transparent Colored:kiru shaders"},
                        {"m_SavedProperties",
                         {{"m_TexEnvs",
                           json::array({{{"first", {{"name", "_MainTex"}}},
                                         {"second",
                                          {{"m_Texture", "Field Atlas Texture"},
                                           {"m_Scale", {{"x", 1}, {"y", 1}}},
                                           {"m_Offset", {{"x", 0}, {"y", 0}}}}}}})}}}}}});
}

json StartupScene(const std::string& folder)
{
    Scene scene;
    // The start-up picture fills the screen: the fitted kit camera shows the reference height, and the
    // picture reaches past it and past the widest screen's width.
    const int ui = kUiLayer;
    const std::string root = "Startup Root";
    Scene::Attach(scene.Add(root, Vector(0, 0, 0), "", true, ui), Script("Startup UIPanel", {{"mDepth", 1}, {"mClipping", 0}}));
    json& camera = scene.Add("Startup Camera", Vector(0, 0, -10), root, true, ui);
    Scene::Attach(camera, {{"class", "Camera"},
                           {"fields",
                            {{"m_ClearFlags", 2},
                             {"m_BackGroundColor", Colour(0.1f, 0.1f, 0.1f)},
                             {"m_CullingMask", {{"m_Bits", 1u << ui}}},
                             {"orthographic", true}}}});
    json fit = FitCamera();
    fit["fields"]["m_Script"] = "Startup ScreenFitCamera";
    Scene::Attach(camera, fit);
    const int cover = 2 * int(Literals::kReferenceHeight);
    json picture = Script("Startup UITextureWidget", {{"mColor", Colour(1, 1, 1)}, {"mWidth", cover}, {"mHeight", cover}, {"mDepth", 1}});
    picture["fields"]["texture"] = "Startup Texture";
    Scene::Attach(scene.Add("Startup Picture", Vector(0, 0, 0), root, true, ui), picture);
    json& loader = scene.Add("Loader");
    Scene::Attach(loader, Script("ConfigLoader"));
    Scene::Attach(loader, Script("StartupLoader", {{"levelName", Literals::kGameLevel}}));
    Scene::Attach(scene.Add("Network"), Script("NetManager"));
    json assets = json::array({ScriptAsset("ConfigLoader", "", kGameAssembly), ScriptAsset("StartupLoader", "", kGameAssembly),
                               ScriptAsset("NetManager", "GameNet", kGameAssembly),
                               SquareTextureAsset("Startup Texture", folder + "/" + Literals::kStartupPictureFile,
                                                  Literals::kStartupPictureSize, 1)});
    // The game scene names its own scripts' assets as the classes are named.
    for (const auto& [className, assembly] : {std::pair{"ScreenFitCamera", kGameAssembly}, std::pair{"UIPanel", kKitAssembly},
                                               std::pair{"UITextureWidget", kKitAssembly}})
    {
        json script = ScriptAsset(className, "", assembly);
        script["name"] = std::string("Startup ") + className;
        assets.push_back(script);
    }
    return {{"name", Literals::kStartupLevel}, {"objects", scene.Objects()}, {"assets", assets}};
}

// What a photo slot shows until its photo has loaded: the interface atlas's popup cell (the cells are
// counted from the top, the sprite's rectangle from the texture's bottom), inset by the cell's gutter.
json AtlasCellSprite(const char* name, const char* cellSprite)
{
    int cell = 0;
    while (std::strcmp(Literals::kAtlasColours[cell].sprite, cellSprite) != 0)
        ++cell;
    const int side = Literals::kAtlasCell - 2;
    const int x = (cell % Literals::kAtlasColumns) * Literals::kAtlasCell + 1;
    const int y = Literals::kAtlasSize - (cell / Literals::kAtlasColumns + 1) * Literals::kAtlasCell + 1;
    const json rect = {{"x", x}, {"y", y}, {"width", side}, {"height", side}};
    json vertices = json::array();
    for (const auto& [vx, vy] : {std::pair{0, 0}, std::pair{0, side}, std::pair{side, side}, std::pair{side, 0}})
        vertices.push_back({{"pos", {{"x", vx}, {"y", vy}, {"z", 0}}}});
    return {{"class", "Sprite"},
            {"name", name},
            {"fields",
             {{"m_Rect", rect},
              {"m_PixelsToUnits", 100},
              {"m_RD",
               {{"texture", "Farm Atlas"},
                {"vertices", vertices},
                {"indices", json::array({0, 1, 2, 0, 2, 3})},
                {"textureRect", rect},
                {"textureRectOffset", {{"x", 0}, {"y", 0}}},
                {"settingsRaw", 0}}}}}};
}

// The photo screen and the message form: hidden until a record reply or the write action shows them.
// Buttons carry colliders so that the kit camera's touches reach them.
std::vector<json> AddPhotoScreens(Scene& scene)
{
    const int ui = kUiLayer;
    const std::string root = Literals::kUiRootName;
    // Children share names across groups (the screens find them by group and name); in the description
    // each is named by its path under the window and carries its own name as the object's name.
    const auto child = [&](const std::string& shown, const std::string& parent, json position, bool active = true) -> json& {
        json& made = scene.Add(parent + "/" + shown, position, parent, active, ui);
        made["fields"]["m_Name"] = shown;
        return made;
    };
    // A page below the hub like the screens it opens, drawn over them (a record opens from Mail) and
    // under the message form it opens.
    const std::string panel = Literals::kPhotoPanelPath;
    const float pageY = HubLayout::kScreenY;
    json& window = scene.Add(panel, Vector(0, pageY, 0), root, false, ui);
    Scene::Attach(window, Sprite(Literals::kWindowSprite, HubLayout::kScreenWidth, HubLayout::kScreenHeight, 70, 1));
    Scene::Attach(window, Collider(HubLayout::kScreenWidth, HubLayout::kScreenHeight));
    Scene::Attach(window, Script("TweenPosition", {{"from", Vector(0, pageY - 40, 0)}, {"to", Vector(0, pageY, 0)}, {"duration", 0.2f}}));
    const auto text = [](const std::string& shown, int width, int size, int depth, int pivot) {
        return Script("UILabel", {{"mDynamicFont", "DejaVu Sans"}, {"mText", shown}, {"mFontSize", size}, {"mPivot", pivot},
                                  {"mColor", Colour(1, 1, 1)}, {"mWidth", width}, {"mHeight", 22}, {"mDepth", depth}});
    };
    // The three pictures in a row in the page's top right corner.
    for (int i = 0; i < 3; ++i)
    {
        json& picture = child(Literals::kPhotoPictureNames[i], panel, Vector(90 + 34 * float(i), 196, 0));
        Scene::Attach(picture, Script("UITextureWidget", {{"mColor", Colour(1, 1, 1)}, {"mWidth", 28}, {"mHeight", 28}, {"mDepth", 71}}));
    }
    // Buttons in two rows of three along the page's bottom, each with its caption.
    const auto button = [&](const std::string& name, const std::string& parent, int column, int row, const char* caption) {
        json& made = child(name, parent, Vector(-112 + 112 * float(column), -120 - 50 * float(row), 0));
        Scene::Attach(made, Sprite("button", 104, 36, 74, 1));
        Scene::Attach(made, Collider(104, 36));
        Scene::Attach(child("Caption", parent + "/" + name, Vector(0, 0, 0)), text(caption, 98, 14, 75, 4));
    };
    const auto photo = [&](const std::string& parent, float y, int w, int h, int depth) {
        json& made = child(Literals::kPhotoSlotChildName, parent, Vector(0, y, 0));
        Scene::Attach(made, Script("UIPlainSprite", {{"mColor", Colour(1, 1, 1)}, {"mWidth", w}, {"mHeight", h}, {"mDepth", depth}}));
    };
    // What a group shows, on the page's first line.
    const auto title = [&](const std::string& group, const char* shown) {
        Scene::Attach(child("Title", group, Vector(-160, 196, 0)), text(shown, 240, 16, 73, 3));
    };
    const auto label = [&](const std::string& name, const std::string& parent, float y) {
        Scene::Attach(child(name, parent, Vector(-160, y, 0)), text("", 320, 16, 73, 3));
    };
    // A post's three lines (its text, the name and the third text), from the top line down.
    namespace Post = Literals::PhotoPost;
    const auto postLines = [&](const std::string& layout, float top, float step) {
        child("Labels", layout, Vector(0, 0, 0));
        for (int i = 0; i < 3; ++i)
            label(Leaf(Post::kLabelNames[i]), layout + "/Labels", top - step * float(i));
    };
    // The two object sets of a picture's layout, a line under its title.
    const auto objectSets = [&](const std::string& layout) {
        const char* shown[2] = {"Asked again", "First asked"};
        for (int i = 0; i < 2; ++i)
        {
            const std::string set = layout + "/" + Post::kObjectSetNames[i];
            child(Post::kObjectSetNames[i], layout, Vector(0, 0, 0), false);
            Scene::Attach(child("Note", set, Vector(-160, 172, 0)), text(shown[i], 200, 13, 73, 3));
        }
    };
    // The post's icon between the title and the pictures.
    Scene::Attach(child(Literals::kPhotoIconName, panel, Vector(55, 196, 0)),
                  Script("UIPlainSprite", {{"mColor", Colour(1, 1, 1)}, {"mWidth", 24}, {"mHeight", 24}, {"mDepth", 73}}));

    const std::string info = panel + "/" + Literals::kPhotoGroupInfo;
    child(Literals::kPhotoGroupInfo, panel, Vector(0, 0, 0), false);
    title(info, "A record");
    postLines(info, 150, 40);
    button(Literals::kPhotoConfirmName, info, 0, 0, "OK");
    button(Literals::kPhotoRejectName, info, 1, 0, "Decline");
    button(Literals::kPhotoCloseName, info, 2, 0, Literals::kCloseCaption);

    // The slot's photo in the page's upper part; the large viewer over it, the buttons clear of both.
    const float photoY = 70;
    const std::string slotA = panel + "/" + Literals::kPhotoGroupA;
    child(Literals::kPhotoGroupA, panel, Vector(0, 0, 0), false);
    title(slotA, "Your farm's photo");
    photo(slotA, photoY, 240, 180, 72);
    postLines(slotA, -30, 22);
    objectSets(slotA);
    button(Literals::kPhotoThumbnailName, slotA, 0, 0, "Enlarge");
    button(Literals::kPhotoPickName, slotA, 1, 0, "Pick photo");
    button(Literals::kPhotoCloseName, slotA, 2, 0, "Send photo");
    button(Literals::kPhotoConfirmName, slotA, 0, 1, "OK");
    button(Literals::kPhotoMessageName, slotA, 1, 1, "Message");
    button(Literals::kPhotoNoteName, slotA, 2, 1, "Note");

    const std::string slotB = panel + "/" + Literals::kPhotoGroupB;
    child(Literals::kPhotoGroupB, panel, Vector(0, 0, 0), false);
    title(slotB, "A neighbour's photo");
    photo(slotB, photoY, 240, 180, 72);
    postLines(slotB, -30, 22);
    objectSets(slotB);
    button(Literals::kPhotoThumbnailName, slotB, 0, 0, "Enlarge");
    button(Literals::kPhotoMessageName, slotB, 1, 0, "Message");
    button(Literals::kPhotoCloseName, slotB, 2, 0, Literals::kCloseCaption);

    // The layouts of posts with three to seven pictures: their lines and a close.
    for (int count = 3; count < Post::kLayoutCount; ++count)
    {
        const std::string layout = panel + "/" + Post::kLayoutNames[count];
        child(Post::kLayoutNames[count], panel, Vector(0, 0, 0), false);
        title(layout, ("A post of " + std::to_string(count) + " pictures").c_str());
        postLines(layout, 150, 40);
        button(Literals::kPhotoCloseName, layout, 2, 0, Literals::kCloseCaption);
        Scene::Attach(scene.Objects(layout + "/" + Literals::kPhotoCloseName), Script("UIButton"));
    }

    child("Viewer", panel, Vector(0, 0, 0), false);
    photo(panel + "/Viewer", photoY - 20, 340, 255, 78);

    const std::string form = Literals::kMessageFormRootPath;
    // A page below the hub, over the photo screen that opens it.
    json& formWindow = scene.Add(form, Vector(0, HubLayout::kScreenY, 0), root, false, ui);
    Scene::Attach(formWindow, Sprite(Literals::kWindowSprite, HubLayout::kScreenWidth, HubLayout::kScreenHeight, 80, 1));
    Scene::Attach(formWindow, Collider(HubLayout::kScreenWidth, HubLayout::kScreenHeight));
    Scene::Attach(child("Caption", form, Vector(-150, 62, 0)),
                  Script("UILabel", {{"mDynamicFont", "DejaVu Sans"}, {"mText", "Message"}, {"mFontSize", 14}, {"mPivot", 3},
                                     {"mColor", Colour(1, 1, 1)}, {"mWidth", 200}, {"mHeight", 22}, {"mDepth", 82}}));
    json& inputBox = child(Literals::kMessageInputPath, form, Vector(0, 30, 0));
    Scene::Attach(inputBox, Sprite(Literals::kInputSprite, 300, 34, 81, 1));
    Scene::Attach(inputBox, Script("UIInput", {{"label", form + "/" + Literals::kMessageInputPath + "/Text:ScriptBehaviour"}}));
    Scene::Attach(inputBox, Collider(300, 34));
    Scene::Attach(child("Text", form + "/" + Literals::kMessageInputPath, Vector(-145, 0, 0)),
                  Script("UILabel", {{"mDynamicFont", "DejaVu Sans"}, {"mText", ""}, {"mFontSize", 16}, {"mPivot", 3},
                                     {"mColor", Colour(1, 1, 1)}, {"mWidth", 290}, {"mHeight", 30}, {"mDepth", 82}}));
    json& send = child(Literals::kMessageSendPath, form, Vector(0, -45, 0));
    Scene::Attach(send, Sprite("button", 100, 34, 82, 1));
    Scene::Attach(send, Collider(100, 34));
    Scene::Attach(child("Caption", form + "/" + Literals::kMessageSendPath, Vector(0, 0, 0)),
                  Script("UILabel", {{"mDynamicFont", "DejaVu Sans"}, {"mText", Literals::kSendCaption}, {"mFontSize", 14},
                                     {"mColor", Colour(1, 1, 1)}, {"mWidth", 92}, {"mHeight", 22}, {"mDepth", 83}}));
    // Its close in the top right corner, where the hub's screens have theirs.
    json& close = child(Literals::kMessageClosePath, form, Vector(135, 196, 0));
    Scene::Attach(close, Sprite("button", 60, 28, 82, 1));
    Scene::Attach(close, Collider(60, 28));
    Scene::Attach(child("Caption", form + "/" + Literals::kMessageClosePath, Vector(0, 0, 0)),
                  Script("UILabel", {{"mDynamicFont", "DejaVu Sans"}, {"mText", Literals::kCloseCaption}, {"mFontSize", 14},
                                     {"mColor", Colour(1, 1, 1)}, {"mWidth", 54}, {"mHeight", 22}, {"mDepth", 83}}));

    json layouts = json::array();
    for (const char* layout : Post::kLayoutNames)
        layouts.push_back(panel + "/" + layout);
    Scene::Attach(scene.Add("Photo Screen"),
                  Script("PhotoPanel", {{"placeholderSprite", Literals::kPhotoPlaceholderSprite},
                                        {"iconSprites", Post::kIconSprites},
                                        {"layouts", layouts}}));
    for (int count = 3; count < Post::kLayoutCount; ++count)
        WireClick(scene, panel + "/" + Post::kLayoutNames[count] + "/" + Literals::kPhotoCloseName, "Photo Screen",
                  "PhotoPanel", "Hide");
    Scene::Attach(scene.Add("Message Form Holder"), Script("MessageFormPanel"));

    std::vector<json> assets;
    assets.push_back(AtlasCellSprite(Literals::kPhotoPlaceholderSprite, "popup"));
    for (int kind = 0; kind < Post::kKindCount; ++kind)
        assets.push_back(AtlasCellSprite(Post::kIconSprites[kind], Post::kIconCells[kind]));
    for (const char* kit : {"UITextureWidget", "UIPlainSprite"})
        assets.push_back(ScriptAsset(kit, "", kKitAssembly));
    for (const char* game : {"PhotoPanel", "MessageFormPanel"})
        assets.push_back(ScriptAsset(game, "", kGameAssembly));
    return assets;
}

// --- The hub (the menu bar along the top) and the screens it opens, and the account screens the
// network client's replies fill, each hidden until its button or reply shows it. The screens find their
// parts by path below the interface root, and parts of different screens share names ("Window",
// "Close", "Label", ...), so each object here is keyed by its path below the root.

constexpr float kScreenY = HubLayout::kScreenY;
constexpr int kScreenWidth = HubLayout::kScreenWidth;
constexpr int kScreenHeight = HubLayout::kScreenHeight;
const char* const kChartFillSprite = HubLayout::kChartFillSprite;
constexpr int kMonthBarWidth = 20;
constexpr int kMonthBarHeight = HubLayout::kDayBarHeight;

class InterfaceTree
{
public:
    explicit InterfaceTree(Scene& scene) : m_Scene(scene) {}

    static std::string Key(const std::string& path)
    {
        return path.empty() ? std::string(Literals::kUiRootName) : std::string(Literals::kUiRootName) + "/" + path;
    }
    static std::string Ref(const std::string& path, const char* component = "ScriptBehaviour")
    {
        return Key(path) + ":" + component;
    }

    // A new object at the path (its missing parents made plain, in place). The reference is valid until
    // the next object is made: attach its components first.
    json& Make(const std::string& path, json position = Vector(0, 0, 0), bool active = true)
    {
        const size_t slash = path.rfind('/');
        const std::string parent = slash == std::string::npos ? std::string() : path.substr(0, slash);
        if (!parent.empty() && m_Made.count(parent) == 0)
            Make(parent);
        m_Made.insert(path);
        return m_Scene.AddKeyed(Key(path), slash == std::string::npos ? path : path.substr(slash + 1),
                                std::move(position), Key(parent), active, kUiLayer);
    }

private:
    Scene& m_Scene;
    std::set<std::string> m_Made;
};

// A label whose place is the middle of its left edge.
json PlainLabel(const std::string& text, int width, int depth, int size = 16)
{
    return Script("UILabel", {{"mDynamicFont", "DejaVu Sans"},
                              {"mText", text},
                              {"mFontSize", size},
                              {"mColor", Colour(1, 1, 1)},
                              {"mWidth", width},
                              {"mHeight", 22},
                              {"mPivot", 3},
                              {"mDepth", depth}});
}

json TextureWidget(int width, int height, int depth)
{
    return Script("UITextureWidget", {{"mColor", Colour(1, 1, 1)}, {"mWidth", width}, {"mHeight", height}, {"mDepth", depth}});
}

// A screen's window: the panel sprite with its opening tween (rising into place). Like every window it
// takes the touches that land on it, so that none reaches the field behind it.
void TreeWindow(InterfaceTree& tree, const std::string& path, int depth, int width = kScreenWidth,
                int height = kScreenHeight, float y = kScreenY)
{
    json& window = tree.Make(path, Vector(0, y, 0));
    Scene::Attach(window, Sprite(Literals::kWindowSprite, width, height, depth, 1));
    Scene::Attach(window, Collider(width, height));
    Scene::Attach(window, Script("TweenPosition", {{"from", Vector(0, y - 40, 0)}, {"to", Vector(0, y, 0)}, {"duration", 0.2f}}));
}

// A screen's root, hidden until the game opens it, with its window at the depth.
void HiddenScreen(InterfaceTree& tree, const std::string& root, int depth)
{
    tree.Make(root, Vector(0, 0, 0), false);
    TreeWindow(tree, root + "/" + Literals::kScreenWindowPath, depth);
}

void TreeLabel(InterfaceTree& tree, const std::string& path, float x, float y, int depth, const std::string& text = "",
               int width = 160, int size = 16)
{
    // Labels grow to the right of their place.
    Scene::Attach(tree.Make(path, Vector(x, y, 0)), PlainLabel(text, width, depth, size));
}

// A page line, "Page 1 of 3" from its left end at x: the words around the page and page count labels,
// which hold the bare numbers the page moves read back. The words stand under `words`.
void TreePageLine(InterfaceTree& tree, const std::string& words, const std::string& page, const std::string& count,
                  float x, float y, int depth, const char* countText)
{
    TreeLabel(tree, words + "/Page Caption", x, y, depth, Literals::kPageCaption, 44);
    TreeLabel(tree, page, x + 48, y, depth, "1", 36);
    TreeLabel(tree, words + "/Page Of", x + 88, y, depth, Literals::kPageOfCaption, 22);
    TreeLabel(tree, count, x + 114, y, depth, countText, 40);
}

// A button: a framed sprite that takes touches, with its caption in its middle (hidden until the game
// shows it where not active).
// A click of the button then calls the method of the extra component (the object's third script, after
// the sprite and the button), when one is named.
// A click target elsewhere (`clickTarget`, a component reference) takes the click in place of the extra
// component.
void TreeButton(InterfaceTree& tree, const std::string& path, float x, float y, int depth, const std::string& caption,
                int width = 90, int height = 28, const json& extra = nullptr, int size = 14, bool active = true,
                const char* extraClick = nullptr, const std::string& clickTarget = "")
{
    json& button = tree.Make(path, Vector(x, y, 0), active);
    Scene::Attach(button, Sprite("button", width, height, depth, 1));
    Scene::Attach(button, Collider(width, height));
    json fields = json::object();
    if (extraClick != nullptr)
        fields["onClick"] = json::array({{{"target", clickTarget.empty() ? InterfaceTree::Ref(path) + ":3" : clickTarget},
                                          {"methodName", extraClick},
                                          {"parameters", json::array()},
                                          {"runOnce", false}}});
    Scene::Attach(button, Script("UIButton", fields));
    if (!extra.is_null())
        Scene::Attach(button, extra);
    if (!caption.empty())
    {
        json label = PlainLabel(caption, width - 6, depth + 1, size);
        label["fields"]["mPivot"] = 4;
        Scene::Attach(tree.Make(path + "/Caption", Vector(0, 0, 0)), label);
    }
}

// An input field: a framed box that takes touches, its text on a child label, its caption on a child
// label left of it (captionWidth across) or, with no width, above its left end.
void TreeInput(InterfaceTree& tree, const std::string& path, float x, float y, int depth, int kind = 0, int width = 200,
               const std::string& caption = "", int captionWidth = 0)
{
    json& field = tree.Make(path, Vector(x, y, 0));
    Scene::Attach(field, Sprite(Literals::kInputSprite, width, 26, depth, 1));
    Scene::Attach(field, Collider(width, 26));
    Scene::Attach(field, Script("UIInput", {{"label", InterfaceTree::Ref(path + "/Label")}, {"inputKind", kind}}));
    Scene::Attach(tree.Make(path + "/Label", Vector(-float(width) / 2 + 5, 0, 0)), InputLabel(PlainLabel("", width - 10, depth + 1)));
    if (caption.empty())
        return;
    // Left of the box, its right end just before it; or above the box's left end.
    const json at = captionWidth > 0 ? Vector(-float(width) / 2 - 6, 0, 0) : Vector(-float(width) / 2, 24, 0);
    json label = PlainLabel(caption, captionWidth > 0 ? captionWidth : width, depth + 1, 14);
    if (captionWidth > 0)
        label["fields"]["mPivot"] = 5;
    Scene::Attach(tree.Make(path + "/Caption", at), label);
}

// A bar of the kit (a chart's scroller or a slider's progress bar) on the object, its fill a child sprite
// that the bar crops from the bottom (vertical) or the left to its size or value, over a dark back.
void TreeBar(InterfaceTree& tree, const std::string& path, float x, float y, int width, int height, int depth,
             const char* className, bool vertical)
{
    const bool slider = std::string(className) == "UISlider";
    json fields = {{"mFG", InterfaceTree::Ref(path + "/Fill")}, {"mFill", vertical ? 2 : 0}};
    if (!slider)
    {
        fields["mValue"] = 0.0f;
        fields["mSize"] = 0.0f;
    }
    else
    {
        fields["mValue"] = 1.0f;
        // A knob at the fill's end shows that the bar is dragged.
        fields["thumb"] = InterfaceTree::Ref(path + "/Thumb");
    }
    json& bar = tree.Make(path, Vector(x, y, 0));
    Scene::Attach(bar, Script(className, fields));
    // A slider is pressed and dragged on its bar.
    if (slider)
        Scene::Attach(bar, Collider(width, height));
    Scene::Attach(tree.Make(path + "/Back"), Sprite("popup", width, height, depth, 0));
    Scene::Attach(tree.Make(path + "/Fill"), Sprite(kChartFillSprite, width, height, depth + 1, 0));
    if (slider)
        Scene::Attach(tree.Make(path + "/Thumb", Vector(width / 2.0f, 0, 0)),
                      Sprite(Literals::kCoinSprite, height + 8, height + 8, depth + 2, 0));
}

void AddHub(InterfaceTree& tree)
{
    namespace L = Literals;
    const std::string hub = L::kHubRootPath;
    const float top = HubLayout::kTopY;
    tree.Make(hub, Vector(0, 0, 0));
    Scene::Attach(tree.Make(hub + "/Back", Vector(0, HubLayout::kBarY, 0)),
                  Sprite(HubLayout::kBackSprite, HubLayout::kBackWidth, HubLayout::kBackHeight, 10, 1));
    // The avatar and the buttons open the player's screens: hidden until the login shows them.
    json& avatar = tree.Make(hub + "/" + L::kAvatarPath, Vector(HubLayout::kAvatarX, top, 0), false);
    json picture = TextureWidget(28, 28, 11);
    picture["fields"]["texture"] = "1";  // the default avatar until the server sends the player's
    Scene::Attach(avatar, picture);
    Scene::Attach(avatar, Collider(28, 28));
    TreeLabel(tree, hub + "/" + L::kNameLabelPath, HubLayout::kAvatarX + 20, top, 12, "", 160);
    TreeLabel(tree, hub + "/" + L::kBalanceLabelPath, 20, top, 12, "", 150);
    struct
    {
        const char* path;
        const char* caption;
    } buttons[] = {{L::kStateButtonPath, "State"},     {L::kPagedListButtonPath, "Ranks"},
                   {L::kTransferButtonPath, "Send"},   {L::kDetailButtonPath, "Store"},
                   {L::kFeedbackButtonPath, "Notes"},  {L::kRecordsButtonPath, "Mail"},
                   {L::kSettingsButtonPath, "Setup"}};
    for (size_t i = 0; i < std::size(buttons); ++i)
        TreeButton(tree, hub + "/" + buttons[i].path, HubLayout::ButtonX(int(i)), HubLayout::kButtonsY, 11,
                   buttons[i].caption, HubLayout::kButtonWidth, HubLayout::kButtonHeight, nullptr, 12, false);
    Scene::Attach(tree.Make(hub + "/" + L::kBadgePath, Vector(18, 9, 0), false), Sprite("bar", 8, 8, 14, 0));
}

void AddStatePanel(InterfaceTree& tree)
{
    namespace L = Literals;
    // Above the other screens: the charts open on top of an open screen.
    const std::string root = L::kStateRootPath;
    HiddenScreen(tree, root, 70);
    const float top = kScreenY + kScreenHeight / 2.0f;
    TreeButton(tree, root + "/" + L::kStateDailyButton, -125, top - 30, 72, "Daily");
    TreeButton(tree, root + "/" + L::kStateMonthlyButton, -25, top - 30, 72, "Monthly");
    TreeButton(tree, root + "/" + L::kStateCloseButton, 135, top - 30, 72, L::kCloseCaption, 60);
    const std::string daily = root + "/" + L::kStateDailyPage;
    const std::string monthly = root + "/" + L::kStateMonthlyPage;
    tree.Make(daily, Vector(0, kScreenY, 0));
    tree.Make(monthly, Vector(0, kScreenY, 0), false);
    for (int i = 1; i <= 7; ++i)
    {
        // The page stands at the window's height; the bars are placed in the page's frame.
        const float x = HubLayout::DayBarX(i - 1), y = HubLayout::kDayBarsY - kScreenY;
        const int height = HubLayout::kDayBarHeight;
        TreeBar(tree, daily + "/Day Bar " + std::to_string(i), x, y, HubLayout::kDayBarWidth, height, 72, "UIScroller", true);
        TreeLabel(tree, daily + "/Date " + std::to_string(i), x - 22, y - height / 2.0f - 16, 73, "", 44, 13);
        // Above its bar, until the chart's values move it to the bar.
        TreeLabel(tree, daily + "/" + L::kStateDailyValuePrefix + std::to_string(i), x - 20, y + height / 2.0f + 12, 74, "",
                  40, 12);
    }
    // Twelve columns with a margin to the window's sides; the current year above them.
    for (int i = 1; i <= 12; ++i)
    {
        const float x = -143.0f + 26.0f * float(i - 1);
        const float y = HubLayout::kDayBarsY - kScreenY;
        TreeBar(tree, monthly + "/Month Bar " + std::to_string(i), x, y, kMonthBarWidth, kMonthBarHeight, 72, "UIScroller", true);
        TreeLabel(tree, monthly + "/" + L::kStateMonthlyValuePrefix + std::to_string(i), x - 14, y + kMonthBarHeight / 2.0f + 10,
                  74, "", 28, 10);
    }
    TreeLabel(tree, monthly + "/Year", -40, HubLayout::kDayBarsY - kScreenY + kMonthBarHeight / 2.0f + 34, 73, "", 80);
}

json StatePanelFields()
{
    namespace L = Literals;
    const std::string daily = std::string(L::kStateRootPath) + "/" + L::kStateDailyPage;
    const std::string monthly = std::string(L::kStateRootPath) + "/" + L::kStateMonthlyPage;
    json fields = json::object();
    for (int i = 1; i <= 7; ++i)
    {
        fields["dailyBars" + std::to_string(i)] = InterfaceTree::Ref(daily + "/Day Bar " + std::to_string(i));
        fields["dateLabels" + std::to_string(i)] = InterfaceTree::Ref(daily + "/Date " + std::to_string(i));
    }
    for (int i = 1; i <= 12; ++i)
        fields["monthlyBars" + std::to_string(i)] = InterfaceTree::Ref(monthly + "/Month Bar " + std::to_string(i));
    fields["yearLabel"] = InterfaceTree::Ref(monthly + "/Year");
    return fields;
}

void AddRecordPanel(InterfaceTree& tree)
{
    namespace L = Literals;
    const std::string root = L::kRecordRootPath;
    HiddenScreen(tree, root, 50);
    const float bottom = kScreenY - kScreenHeight / 2.0f;
    TreeButton(tree, root + "/" + L::kPreviousButtonPath, -130, bottom + 22, 52, L::kPreviousCaption, 80);
    TreeButton(tree, root + "/" + L::kNextButtonPath, 130, bottom + 22, 52, L::kNextCaption, 80);
    // Between the page buttons, with room on both sides.
    TreePageLine(tree, root, root + "/" + L::kPageLabelPath, root + "/" + L::kPageCountLabelPath, -77,
                 bottom + 22, 52, "1");
    const std::string rows = root + "/" + L::kRowContainerPath;
    tree.Make(root + "/Window/Scroll", Vector(0, 0, 0));
    // The title left of the close, above the rows.
    TreeLabel(tree, root + "/" + L::kRecordTitlePath, -165, 196, 52, L::kRecordsTitle, 250);
    TreeButton(tree, root + "/" + L::kScreenClosePath, 135, 196, 52, L::kCloseCaption, 60);
    Scene::Attach(tree.Make(rows, Vector(-165, 166, 0)),
                  Script("UIGrid", {{"cellWidth", 330.0f}, {"cellHeight", 19.0f}, {"maxPerLine", 1}}));
    for (int i = 0; i < L::kRecordsPerPage; ++i)
    {
        const std::string row = rows + "/Row " + std::to_string(i);
        tree.Make(row, Vector(0, -19.0f * float(i), 0));
        json& icon = tree.Make(row + "/" + L::kRowIconPath, Vector(8, 0, 0));
        Scene::Attach(icon, TextureWidget(16, 16, 52));
        Scene::Attach(icon, Collider(16, 16));
        Scene::Attach(icon, Script("RecordEntryButton"));
        Scene::Attach(icon, Script("RecordIconMark"));
        TreeLabel(tree, row + "/" + L::kRowCaptionAPath, 20, 0, 52, "", 52, 12);
        TreeLabel(tree, row + "/" + L::kRowTextPath, 74, 0, 52, "", 118, 12);
        TreeLabel(tree, row + "/" + L::kRowCaptionBPath, 194, 0, 52, "", 40, 12);
        TreeLabel(tree, row + "/" + L::kRowNamePath, 236, 0, 52, "", 92, 12);
    }
}

void AddEntryList(InterfaceTree& tree)
{
    namespace L = Literals;
    const std::string root = L::kEntryListRootPath;
    HiddenScreen(tree, root, 50);
    const float top = kScreenY + kScreenHeight / 2.0f, bottom = kScreenY - kScreenHeight / 2.0f;
    TreeButton(tree, root + "/" + L::kEntryCloseButton, 135, top - 22, 52, L::kCloseCaption, 60);
    TreeButton(tree, root + "/" + L::kEntryTabButtonA, -125, top - 22, 52, L::kEntryTabCaptionA);
    TreeButton(tree, root + "/" + L::kEntryTabButtonB, -25, top - 22, 52, L::kEntryTabCaptionB);
    const std::string tabs[2] = {L::kEntryTabA, L::kEntryTabB};
    const char* previous[2] = {L::kEntryPreviousA, L::kEntryPreviousB};
    const char* next[2] = {L::kEntryNextA, L::kEntryNextB};
    for (int tab = 0; tab < 2; ++tab)
    {
        const std::string content = root + "/" + tabs[tab];
        tree.Make(content, Vector(0, 0, 0), tab == 0);
        Scene::Attach(tree.Make(content + "/List", Vector(-170, top - 60, 0)),
                      Script("UIGrid", {{"cellWidth", 340.0f}, {"cellHeight", 18.0f}, {"maxPerLine", 1}}));
        // The name column, then each value column under its kind's picture, between the tab buttons and the
        // first row.
        const auto column = [](int k) { return k == 0 ? 0.0f : 54.0f + 40.0f * float(k - 1); };
        for (int k = 1; k <= 7; ++k)
            Scene::Attach(tree.Make(content + "/" + L::kEntryColumnHeaderPrefix + std::to_string(k),
                                    Vector(-170 + column(k) + 8, top - 44, 0)),
                          Sprite(L::kKindSprites[k - 1], 16, 16, 52, 0));
        TreeLabel(tree, content + "/Totals/Title", -170, bottom + 60, 52, "", 52, 11);
        for (int k = 1; k <= 7; ++k)
            TreeLabel(tree, content + "/Totals/Total " + std::to_string(k), -170 + column(k), bottom + 60, 52, "", 38, 11);
        // The row prototype the list clones, hidden: its row component's labels take the name and the seven values.
        json rowFields = json::object();
        for (int c = 0; c < 8; ++c)
            rowFields["label" + std::to_string(c + 1)] = InterfaceTree::Ref(content + "/Row Prototype/Cell " + std::to_string(c));
        Scene::Attach(tree.Make(content + "/Row Prototype", Vector(0, 0, 0), false),
                      Script(tab == 0 ? "EntryRow" : "EntryRowAlt", rowFields));
        for (int c = 0; c < 8; ++c)
            TreeLabel(tree, content + "/Row Prototype/Cell " + std::to_string(c), column(c), 0, 52, "", c == 0 ? 52 : 38, 11);
        // Each tab's own pair, side by side along the bottom.
        TreeButton(tree, root + "/" + previous[tab], -130 + 174.0f * float(tab), bottom + 22, 52, L::kPreviousCaption, 84);
        TreeButton(tree, root + "/" + next[tab], -44 + 174.0f * float(tab), bottom + 22, 52, L::kNextCaption, 84);
    }
}

json EntryListFields()
{
    namespace L = Literals;
    const std::string root = L::kEntryListRootPath;
    json fields = json::object();
    const std::string tabs[2] = {L::kEntryTabA, L::kEntryTabB};
    const char* suffix[2] = {"A", "B"};
    for (int tab = 0; tab < 2; ++tab)
    {
        const std::string content = root + "/" + tabs[tab];
        fields[std::string("rowPrefab") + suffix[tab]] = InterfaceTree::Ref(content + "/Row Prototype");
        fields[std::string("list") + suffix[tab]] = InterfaceTree::Ref(content + "/List", "Transform");
        fields[std::string("totalTitle") + suffix[tab]] = InterfaceTree::Ref(content + "/Totals/Title");
        json labels = json::array();
        for (int k = 1; k <= 7; ++k)
            labels.push_back(InterfaceTree::Ref(content + "/Totals/Total " + std::to_string(k)));
        fields[std::string("totalLabels") + suffix[tab]] = labels;
    }
    return fields;
}

void AddDetailPanel(InterfaceTree& tree)
{
    namespace L = Literals;
    const std::string root = L::kDetailRootPath;
    HiddenScreen(tree, root, 50);
    TreeLabel(tree, root + "/" + L::kDetailExtraPath, -165, 190, 52, "Holdings", 150);
    TreeButton(tree, root + "/" + L::kDetailCloseButtonPath, 135, 190, 52, L::kCloseCaption, 60);
    // The columns' headers over the rows.
    const float headerX[3] = {-165, -125, -15};
    for (int c = 0; c < 3; ++c)
        TreeLabel(tree, root + "/Window/Header " + std::to_string(c), headerX[c], 160, 52, L::kStoreHeaders[c], c == 0 ? 40 : 100, 13);
    const std::string rows = root + "/" + L::kDetailRowsPath;
    Scene::Attach(tree.Make(rows, Vector(-165, 130, 0)),
                  Script("UIGrid", {{"cellWidth", 330.0f}, {"cellHeight", 42.0f}, {"maxPerLine", 1}}));
    for (int i = 0; i < 7; ++i)
    {
        const std::string row = rows + "/Holding " + std::to_string(i);
        tree.Make(row, Vector(0, -42.0f * float(i), 0));
        Scene::Attach(tree.Make(row + "/" + L::kDetailIconPath, Vector(16, 0, 0)), Sprite(L::kKindSprites[i], 28, 28, 52, 0));
        TreeLabel(tree, row + "/" + L::kDetailValuePath, 40, 0, 52, "", 100);
        TreeLabel(tree, row + "/" + L::kDetailLimitPath, 150, 0, 52, "", 90);
        // Each row's give button carries its own component of the one shared amount dialog.
        TreeButton(tree, row + "/" + L::kDetailButtonChildPath, 290, 0, 52, L::kGiveCaption, 70, 28, Script("AmountDialog"), 14,
                   true, "Show");
    }
    // Below the rows, the daily gift's claim.
    TreeButton(tree, SceneControls::kClaimButtonPath, 0, -178, 52, SceneControls::kClaimCaption, 120,
               28, Script("FixedRequestButton"), 14, true, "OnClick");
    // The amount dialog: a page over the store.
    const std::string dialog = L::kAmountDialogPath;
    tree.Make(dialog, Vector(0, 0, 0), false);
    json& dialogBack = tree.Make(dialog + "/Back", Vector(0, kScreenY, 0));
    Scene::Attach(dialogBack, Sprite(L::kWindowSprite, kScreenWidth, kScreenHeight, 90, 1));
    Scene::Attach(dialogBack, Collider(kScreenWidth, kScreenHeight));
    TreeLabel(tree, dialog + "/Question", -130, kScreenY + 25, 92, "Give all of this kind away?", 260);
    TreeButton(tree, dialog + "/" + L::kAmountConfirmPath, -60, kScreenY - 25, 91, L::kConfirmCaption, 80);
    TreeButton(tree, dialog + "/" + L::kAmountCancelPath, 60, kScreenY - 25, 91, L::kCancelCaption, 80);
}

void AddTransferPanel(InterfaceTree& tree)
{
    namespace L = Literals;
    const std::string root = L::kTransferRootPath;
    HiddenScreen(tree, root, 50);
    const std::string at = root + "/";
    // In the window's frame: the search row under its caption, the result, the amount row.
    TreeInput(tree, at + L::kSearchInputPath, -55, 165, 52, 0, 220, "Account");
    TreeButton(tree, at + L::kSearchButtonPath, 125, 165, 52, "Search", 80);
    TreeButton(tree, at + L::kScreenClosePath, 135, 200, 52, L::kCloseCaption, 60);
    // Each result after its caption, as the user information shows its values.
    float y = 128;
    const char* const results[] = {L::kResultNamePath, L::kResultAccountPath, L::kResultLine3Path, L::kResultLine4Path,
                                   L::kResultExtraPath};
    for (size_t i = 0; i < std::size(results); ++i)
    {
        TreeLabel(tree, at + results[i], -75, y, 52, "", 240);
        TreeLabel(tree, at + results[i] + "/" + L::kInfoCaptionPath, -90, 0, 52, L::kResultCaptions[i], 84, 14);
        y -= 26;
    }
    TreeInput(tree, at + L::kAmountInputPath, -55, -30, 52, 0, 220, "Amount");
    TreeButton(tree, at + L::kTransferButtonChildPath, 125, -30, 52, L::kSendCaption, 80);
    // The password confirmation below the amount.
    tree.Make(at + L::kConfirmDialogPath, Vector(0, 0, 0), false);
    json& confirmBack = tree.Make(at + L::kConfirmDialogPath + "/Back", Vector(0, -140, 0));
    Scene::Attach(confirmBack, Sprite(L::kWindowSprite, 330, 84, 60, 1));
    Scene::Attach(confirmBack, Collider(330, 84));
    TreeInput(tree, at + L::kConfirmPasswordPath, -45, -150, 61, 2, 220, "Password");
    TreeButton(tree, at + L::kConfirmButtonPath, 115, -150, 61, L::kConfirmCaption, 70);
}

void AddSettingsPanel(InterfaceTree& tree)
{
    namespace L = Literals;
    const std::string root = L::kSettingsRootPath;
    HiddenScreen(tree, root, 50);
    const std::string at = root + "/";
    TreeLabel(tree, at + "Window/Effects Caption", -165, 100, 52, "Effects", 100);
    TreeBar(tree, at + L::kEffectSliderPath, 50, 100, 200, 20, 52, "UISlider", false);
    TreeLabel(tree, at + "Window/Music Caption", -165, 50, 52, "Music", 100);
    TreeBar(tree, at + L::kMusicSliderPath, 50, 50, 200, 20, 52, "UISlider", false);
    TreeButton(tree, at + SceneControls::kNoticeButtonName, 0, -40, 52, SceneControls::kNoticeCaption, 140, 28,
               Script("NoticeButton"), 14, true, "ShowNotice");
    TreeButton(tree, at + L::kLeaveButtonPath, 0, -100, 52, "Leave", 100);
    TreeButton(tree, at + L::kScreenClosePath, 135, 190, 52, L::kCloseCaption, 60);
    // The two tips: the message trigger (on an object of its own, active from the scene's start) shows
    // them through the popup.
    Scene::Attach(tree.Make(SceneControls::kMessageTriggerName), Script("MessageTrigger"));
    const std::string trigger = InterfaceTree::Ref(SceneControls::kMessageTriggerName);
    TreeButton(tree, at + SceneControls::kPlantingTipButtonName, -80, -205, 52, SceneControls::kPlantingTipCaption, 140,
               28, nullptr, 14, true, "ShowFirstMessage", trigger);
    TreeButton(tree, at + SceneControls::kHarvestTipButtonName, 80, -205, 52, SceneControls::kHarvestTipCaption, 140,
               28, nullptr, 14, true, "ShowSecondMessage", trigger);
}

// The account screens: user information with its rename, password and picture dialogs, the verification
// pages, the paged list (ranking), the profile form, the ticker and the text (feedback) panel.
void AddAccountScreens(InterfaceTree& tree)
{
    namespace L = Literals;
    struct Part
    {
        const char* path;
        char kind;  // 'l' label, 'i' input, 's' secret input, 'b' button
    };
    struct ScreenParts
    {
        const char* root;
        bool windowed;  // its parts below a tweened "Window"
        std::vector<Part> parts;
    };
    const ScreenParts screens[] = {
        {"User Info", true, {{"Window/Name", 'l'}, {"Window/Account", 'l'}, {"Window/Phone", 'l'}, {"Window/Line4", 'l'},
                             {"Window/Line5", 'l'}, {"Window/Line6", 'l'}, {"Window/Balance", 'l'}, {"Window/Password", 'l'},
                             {"Window/Rename", 'b'}, {"Window/Change Password", 'b'}, {"Window/Change Avatar", 'b'}}},
        {"Rename", true, {{"Window/Name", 'i'}, {"Window/Send", 'b'}, {"Window/Close", 'b'}}},
        {"Change Password", true, {{"Window/Phone", 'i'}, {"Window/Code", 'i'}, {"Window/New Password", 's'},
                                   {"Window/Countdown", 'l'}, {"Window/Code Button", 'b'}, {"Window/Submit", 'b'},
                                   {"Window/Close", 'b'}}},
        {"Pictures", true, {{"Window/Confirm", 'b'}, {"Window/Close", 'b'}}},
        {"Ranking", true, {{"Window/Title", 'l'}, {"Window/Page", 'l'}, {"Window/Pages", 'l'}, {"Window/Previous", 'b'},
                           {"Window/Next", 'b'}, {"Window/Profile", 'b'}}},
        {"Profile Form", true, {{"Window/Caption", 'l'}, {"Window/Account", 'i'}, {"Window/Name", 'i'},
                                {"Window/Password", 's'}, {"Window/Repeat", 's'}, {"Window/Line5", 'i'},
                                {"Window/Phone", 'i'}, {"Window/Line7", 'i'}, {"Window/Line6", 'i'},
                                {"Window/Countdown", 'l'}, {"Window/Send", 'b'}, {"Window/Close", 'b'}}},
        {"Text Panel", true, {{"Window/Input", 'i'}, {"Window/Send", 'b'}, {"Window/Close", 'b'}}},
        {"Verify", false, {{"Code", 'i'}, {"Phone", 'i'}, {"Close", 'b'}, {"Submit", 'b'}}},
        {"Verify Password", false, {{"Password", 's'}, {"Repeat", 's'}, {"Confirm", 'b'}, {"Back", 'b'}}},
    };
    // A user information value's caption by its path.
    const auto infoCaptionOf = [](const std::string& path) -> std::string {
        for (size_t i = 0; i < std::size(L::kInfoLinePaths); ++i)
            if (path == L::kInfoLinePaths[i])
                return L::kInfoLineCaptions[i];
        return path == L::kMaskedLinePath ? L::kInfoMaskedCaption : "";
    };
    // A part's caption by its name (a part without one has none).
    const auto captionOf = [](const std::string& leaf) -> std::string {
        for (const L::PartCaption& entry : L::kPartCaptions)
            if (leaf == entry.part)
                return entry.caption;
        return "";
    };
    // The dialogs the user information and the ranking open stand over them.
    const std::set<std::string> dialogs = {"Rename", "Change Password", "Pictures", "Profile Form"};
    for (const ScreenParts& screen : screens)
    {
        const std::string root = screen.root;
        const int depth = dialogs.count(root) != 0 ? 90 : 50;
        tree.Make(root, Vector(0, 0, 0), false);
        if (screen.windowed)
            TreeWindow(tree, root + "/Window", depth);
        else
        {
            json& frame = tree.Make(root + "/Frame", Vector(0, kScreenY, 0));
            Scene::Attach(frame, Sprite(L::kWindowSprite, kScreenWidth, kScreenHeight, depth, 1));
            Scene::Attach(frame, Collider(kScreenWidth, kScreenHeight));
        }
        float y = kScreenY + kScreenHeight / 2.0f - 30;
        int buttons = 0;
        for (const Part& part : screen.parts)
            buttons += part.kind == 'b' ? 1 : 0;
        // The buttons along the window's bottom, evenly apart.
        const float buttonWidth = buttons >= 3 ? 100.0f : 120.0f;
        float buttonX = -(buttonWidth + 12) * float(buttons - 1) / 2.0f;
        for (const Part& part : screen.parts)
        {
            // The parts' places are in the window's frame where they are below it.
            const bool inWindow = std::string(part.path).rfind("Window/", 0) == 0;
            const float top = inWindow ? y - kScreenY : y;
            const std::string path = root + "/" + part.path;
            const std::string leaf = Leaf(part.path);
            switch (part.kind)
            {
            case 'l':
                // The ranking's title, and its page line, "Page 1 of 1" until the first page comes; the page
                // count's label stands on the page's line.
                if (path == L::kPagedListThird)
                    TreeLabel(tree, path, -165, top, depth + 2, L::kRanksTitle, 250);
                else if (path == L::kPagedListPage)
                    TreePageLine(tree, root + "/Window", path, L::kPagedListPageCount, -165, top, depth + 2, "1");
                else if (path == L::kPagedListPageCount)
                    y += 30;
                else if (root == L::kInfoRootPath)
                {
                    // The value after its caption, both left of the picture.
                    TreeLabel(tree, path, -75, top, depth + 2, "", 165);
                    TreeLabel(tree, path + "/" + L::kInfoCaptionPath, -90, 0, depth + 2, infoCaptionOf(part.path), 84, 14);
                }
                else
                    TreeLabel(tree, path, -165, top, depth + 2, "", 330);
                y -= 30;
                break;
            case 'i':
            case 's':
                TreeInput(tree, path, 55, top, depth + 2, part.kind == 's' ? 2 : 0, 220, captionOf(leaf), 100);
                y -= 34;
                break;
            default:
                TreeButton(tree, path, buttonX, (inWindow ? -kScreenHeight / 2.0f : kScreenY - kScreenHeight / 2.0f) + 30,
                           depth + 2, captionOf(leaf), int(buttonWidth));
                buttonX += buttonWidth + 12;
                break;
            }
        }
    }
    // The verification page's code button, its caption carrying the countdown.
    TreeButton(tree, "Verify/Code Button", 105, kScreenY + 60, 52, "", 120);
    json& countdown = tree.Make("Verify/Code Button/Label", Vector(0, 0, 0));
    json countdownLabel = PlainLabel(L::kCountdownDoneText, 112, 53, 13);
    countdownLabel["fields"]["mPivot"] = 4;
    Scene::Attach(countdown, countdownLabel);
    Scene::Attach(countdown, Script("CodeCountdown"));
    // The ranking's close right of its title; the user information's below its picture.
    TreeButton(tree, std::string(L::kPagedListRoot) + "/" + L::kScreenClosePath, 135, kScreenHeight / 2.0f - 30, 52,
               L::kCloseCaption, 60);
    TreeButton(tree, std::string(L::kInfoRootPath) + "/" + L::kScreenClosePath, 130, 126, 52, L::kCloseCaption, 60);
    // Pictures: the user's (right of its lines) and the chooser's.
    Scene::Attach(tree.Make("User Info/Window/Avatar", Vector(130, 180, 0)), TextureWidget(64, 64, 53));
    tree.Make("Pictures/Window/Preview", Vector(0, 100, 0));
    Scene::Attach(tree.Make("Pictures/Window/Preview/Photo"), TextureWidget(96, 96, 93));
    // The chooser's pictures in a row centred under the preview.
    Scene::Attach(tree.Make("Pictures/Window/Grid", Vector(-30.0f * float(kAvatarCount - 1), 0, 0)),
                  Script("UIGrid", {{"cellWidth", 60.0f}, {"cellHeight", 60.0f}, {"maxPerLine", 5}}));
    // The paged list's rows, below its title and page line.
    const std::string rows = "Ranking/Window/Scroll/Rows";
    tree.Make("Ranking/Window/Scroll", Vector(0, 0, 0));
    tree.Make(rows, Vector(-165, 125, 0));
    for (int i = 0; i < L::kPageRows; ++i)
    {
        const std::string row = rows + "/Row" + std::to_string(i);
        tree.Make(row, Vector(0, -14.0f * float(i), 0));
        const float x[3] = {0, 50, 200};
        const int width[3] = {46, 146, 76};
        for (int c = 0; c < 3; ++c)
            Scene::Attach(tree.Make(row + "/" + L::kRowLabels[c], Vector(x[c], 0, 0)), PlainLabel("", width[c], 52, 11));
        json& select = tree.Make(row + "/" + L::kRowSelectButton, Vector(307, 0, 0));
        Scene::Attach(select, Sprite("button", 42, 13, 52, 1));
        Scene::Attach(select, Collider(42, 13));
        Scene::Attach(select, Script("ItemSelectButton"));
        json caption = PlainLabel(L::kSelectCaption, 38, 53, 10);
        caption["fields"]["mPivot"] = 4;
        caption["fields"]["mHeight"] = 13;
        Scene::Attach(tree.Make(row + "/" + L::kRowSelectButton + "/Caption"), caption);
    }
    tree.Make(L::kTickerRootPath, Vector(0, 185, 0), false);
    TreeLabel(tree, std::string(L::kTickerRootPath) + "/" + L::kTickerLabelPath, -175, 0, 45, "", 350);
}

// The hub's and account screens' objects, their components and the assets they need.
void AddScreens(Scene& scene, json& assets, const std::string& folder)
{
    InterfaceTree tree(scene);
    AddHub(tree);
    AddStatePanel(tree);
    AddRecordPanel(tree);
    AddEntryList(tree);
    AddDetailPanel(tree);
    AddTransferPanel(tree);
    AddSettingsPanel(tree);
    AddAccountScreens(tree);

    json& hub = scene.Add("Hub Screens");
    Scene::Attach(hub, Script("NoticePanel"));
    Scene::Attach(hub, Script("StatePanel", StatePanelFields()));
    Scene::Attach(hub, Script("RecordPanel", {{"handledTexture", "Record Handled"}, {"newTexture", "Record New"}}));
    Scene::Attach(hub, Script("EntryListPanel", EntryListFields()));
    Scene::Attach(hub, Script("DetailPanel"));
    Scene::Attach(hub, Script("InputFormPanel"));
    Scene::Attach(hub, Script("SettingsPanel"));

    json& accounts = scene.Add("Account Screens");
    Scene::Attach(accounts, Script("SmsVerification"));
    Scene::Attach(accounts, Script("SmsVerifyPanel"));
    Scene::Attach(accounts, Script("RegisterPanel"));
    Scene::Attach(accounts, Script("UserInfoPanel"));
    Scene::Attach(accounts, Script("NewsTicker", {{"pause", Literals::kTickerPauseSeconds}, {"speed", Literals::kTickerSpeed}}));
    // The avatars the chooser offers, each texture named by its avatar number (what the avatar dialog
    // sends and the server's packages carry).
    json avatars = json::array();
    for (int number = 1; number <= kAvatarCount; ++number)
        avatars.push_back(std::to_string(number));
    Scene::Attach(accounts, Script("PictureChooser", {{"pictures", avatars}}));
    Scene::Attach(accounts, Script("PagedListPanel"));
    Scene::Attach(accounts, Script("ProfileFormPanel"));
    Scene::Attach(accounts, Script("TextSubmitPanel"));
    // The profile form's close.
    WireClick(scene, InterfaceTree::Key(std::string(Literals::kProfileFormRoot) + "/" + Literals::kScreenClosePath),
              "Account Screens", "ProfileFormPanel", "Close");

    for (const char* kit : {"UIGrid", "UIScroller", "UIProgress", "UISlider"})
        assets.push_back(ScriptAsset(kit, "", kKitAssembly));
    for (const char* game : {"NoticePanel", "StatePanel", "RecordPanel", "RecordEntryButton", "RecordIconMark",
                             "EntryListPanel", "EntryRow", "EntryRowAlt", "DetailPanel", "AmountDialog", "FixedRequestButton",
                             "NoticeButton", "InputFormPanel", "SettingsPanel", "SmsVerifyPanel", "RegisterPanel",
                             "UserInfoPanel", "NewsTicker", "PictureChooser", "PagedListPanel", "ProfileFormPanel",
                             "TextSubmitPanel", "ItemSelectButton", "CodeCountdown", "MessageTrigger"})
        assets.push_back(ScriptAsset(game, "", kGameAssembly));
    assets.push_back(ScriptAsset("SmsVerification", "GameNet", kGameAssembly));
    auto texture = [&](const std::string& name, const std::string& file, int size) {
        assets.push_back(SquareTextureAsset(name, folder + "/" + file, size, 1));
    };
    for (int number = 1; number <= kAvatarCount; ++number)
        texture(std::to_string(number), AvatarFile(number), 64);
    texture("Record Handled", "icon.png", 32);
    texture("Record New", "placeholder.png", 64);
}

// The paged list's count setting, which the festival's result message reads (below 1 it says the list is
// empty).
void SetTheFestivalListCount(Scene& scene)
{
    for (json& component : scene.Objects("Account Screens")["components"])
        if (component["fields"].value("m_Script", "") == "PagedListPanel")
            component["fields"]["count"] = 1;
}

json GameScene(const std::string& folder)
{
    Scene scene;
    const std::string root = Literals::kUiRootName;
    const int ui = kUiLayer;
    Scene::Attach(scene.Add(root, Vector(0, 0, 0), "", true, ui), Script("UIPanel", {{"mDepth", 1}, {"mClipping", 0}}));

    // The kit camera draws the interface layer over the field and takes the touches. It clears nothing:
    // no widget writes depth, so the depth the field camera cleared is still cleared when it draws.
    json& camera = scene.Add("Camera", Vector(0, 0, -10), root, true, ui);
    Scene::Attach(camera, {{"class", "Camera"},
                           {"fields",
                            {{"m_ClearFlags", 4},
                             {"m_Depth", 0},
                             {"m_CullingMask", {{"m_Bits", 1u << ui}}},
                             {"orthographic", true}}}});
    Scene::Attach(camera, {{"class", "AudioListener"}});
    Scene::Attach(camera, Script("UICamera"));
    Scene::Attach(camera, FitCamera());

    // The popup above every screen (the highest depths of the interface), over the lower screen. It asks
    // nothing of the player and goes by itself: a touch on it is the popup's and does nothing, and what
    // lies under it is not touched.
    json& popup = scene.Add(Literals::kPopupWindowPath, Vector(0, -120, 0), root, false, ui);
    AddWindowBack(popup, 340, 56, 200);
    Scene::Attach(popup, Collider(340, 56));
    json& label = scene.Add(Literals::kPopupLabelPath, Vector(0, 0, 0), Literals::kPopupWindowPath, true, ui);
    Scene::Attach(label, Script("UILabel", {{"mDynamicFont", "DejaVu Sans"},
                                            {"mText", ""},
                                            {"mFontSize", 17},
                                            {"mColor", Colour(1, 1, 1)},
                                            {"mWidth", 324},
                                            {"mHeight", 40},
                                            {"mDepth", 201}}));

    // The connection lost: a page over everything below the hub, under the popup; its Quit is the way on,
    // so its collider reaches past every screen's edges and takes each touch beside the page too (the
    // hub's buttons above it among them), at the page's depth, above every screen's but the popup's.
    using Layout = FieldLayout;
    json& lost = scene.Add(Literals::kConnectionLostPath, Vector(0, Layout::kPageY, 0), root, false, ui);
    AddWindowBack(lost, Layout::kPageWidth, Layout::kPageHeight, 150);
    Scene::Attach(lost, Collider(kWholeScreenSide, kWholeScreenSide));
    json message = Label(Literals::kConnectionLostText, 320, 152);
    message["fields"]["mHeight"] = 66;  // its three lines
    Scene::Attach(scene.Add("Connection Lost Text", Vector(0, 40, 0), Literals::kConnectionLostPath, true, ui), message);
    AddButton(scene, Literals::kConnectionLostQuitButton, Vector(0, -20, 0), Literals::kConnectionLostPath, 151,
              Literals::kQuitCaption);

    scene.Add(Literals::kTriggerTargetPath, Vector(0, 0, 0), root, false, ui);
    json& start = scene.Add("Start Button", Vector(128, Layout::kBarY, 0), root, false, ui);
    Scene::Attach(start, Sprite("button", 84, 30, 21, 1));
    AddLabel(scene, "Start Button Caption", Vector(0, 0, 0), "Start Button", 22, Literals::kStartCaption, 76, 14);

    // The field: its own camera (the follower of the scroll anchor) draws the default layer under the
    // interface; dragging on the surface moves the anchor and with it the camera.
    json& fieldCamera = scene.Add("Field Camera", Vector(0, 0, -10));
    fieldCamera["fields"]["m_Tag"] = TagNumber(Literals::kFollowerTag);
    Scene::Attach(fieldCamera, {{"class", "Camera"},
                                {"fields",
                                 {{"m_ClearFlags", 2},
                                  {"m_BackGroundColor", Colour(0.25f, 0.5f, 0.75f)},
                                  {"m_Depth", -1},
                                  {"m_CullingMask", {{"m_Bits", 1u}}},
                                  {"orthographic", true}}}});
    Scene::Attach(fieldCamera, FitCamera());
    // The field's slots take touches through their own camera; the kit camera, listed first by its higher
    // depth, answers only where an interface widget is hit.
    Scene::Attach(fieldCamera, Script("UICamera"));
    Scene::Attach(scene.Add("Field"), Script("UIPanel", {{"mDepth", 0}, {"mClipping", 0}}));
    json& background = scene.Add("Field Background", Vector(0, kFieldY, 0), "Field");
    Scene::Attach(background, Sprite("background", kFieldWidth, kFieldHeight, 0));
    // The entry, a gate in the field's upper edge, under the slots and their items.
    json& entry = scene.Add("Entry", Vector(Literals::kEntryX, Literals::kEntryY, 0), "Field");
    Scene::Attach(entry, Sprite(Literals::kEntrySprite, Literals::kEntryWidth, Literals::kEntryHeight, 1));
    // The anchor moves in its parent's plane; the parent stands where the field camera stands.
    scene.Add("Scroll Origin", Vector(0, 0, -10));
    Scene::Attach(scene.Add("Scroll Anchor", Vector(0, 0, 0), "Scroll Origin"), Script("DragScroller"));
    // On the field's layer behind the slots: the field camera hits a slot's collider before it (the slot's
    // widget depth is above the surface's), and the interface's widgets before both.
    json& surface = scene.Add(Literals::kDragSurfaceName, Vector(0, 0, 50), "Field");
    Scene::Attach(surface, Collider(kWholeScreenSide, kWholeScreenSide));

    AddLoginScreen(scene, root);

    json& atlas = scene.Add("Atlas");
    Scene::Attach(atlas, Script("UISpriteAtlas", {{"material", "Atlas Material"}, {"pixelSize", 1}, {"sprites", AtlasSprites()}}));

    json& sound = scene.Add("Sound");
    Scene::Attach(sound, {{"class", "AudioSource"}});
    json clips = json::array();
    for (const Literals::ToneClip& tone : Literals::kToneClips)
        clips.push_back(tone.name);
    Scene::Attach(sound, Script("SoundManager", {{"clips", clips}}));

    Scene::Attach(scene.Add("Root References"), Script("RootRefs"));
    Scene::Attach(scene.Add("Popup Holder"), Script("MessagePopup"));
    Scene::Attach(scene.Add("Lost Panel"), Script("ConnectionLostPanel"));
    Scene::Attach(scene.Add("Back Key"), Script("BackKeyQuit"));

    json& intro = scene.Add("Intro");
    Scene::Attach(intro, Script("TweenPosition", {{"duration", 1.0f}, {"delay", 0.5f}}));
    Scene::Attach(scene.Add("Entry Screen"),
                  Script("EntryScreen", {{"introObject", "Intro"}, {"nextObject", "Start Button"}, {"startButton", "Start Button"}}));

    const std::vector<json> photoAssets = AddPhotoScreens(scene);

    json assets = json::array();
    for (const json& asset : photoAssets)
        assets.push_back(asset);
    for (const char* kit : {"UIPanel", "UISpriteAtlas", "UISpriteWidget", "UILabel", "TweenPosition", "UICamera"})
        assets.push_back(ScriptAsset(kit, "", kKitAssembly));
    // The login screen's.
    assets.push_back(ScriptAsset("UIInput", "", kKitAssembly));
    for (const char* game : {"WaitingIndicator", "WaitingMask", "LoginPanel", "SimplePopup"})
        assets.push_back(ScriptAsset(game, "", kGameAssembly));
    for (const char* game : {"ScreenFitCamera", "SoundManager", "RootRefs", "MessagePopup", "ConnectionLostPanel",
                             "BackKeyQuit", "EntryScreen", "DragScroller"})
        assets.push_back(ScriptAsset(game, "", kGameAssembly));
    const int size = Literals::kAtlasSize;
    assets.push_back(SquareTextureAsset("Farm Atlas", folder + "/atlas.png", size, 1));
    assets.push_back({{"class", "Material"},
                      {"name", "Atlas Material"},
                      {"fields",
                       {{"m_Shader", "Kiru/Unlit/Transparent Colored:kiru shaders"},
                        {"m_SavedProperties",
                         {{"m_TexEnvs",
                           json::array({{{"first", {{"name", "_MainTex"}}},
                                         {"second",
                                          {{"m_Texture", "Farm Atlas"},
                                           {"m_Scale", {{"x", 1}, {"y", 1}}},
                                           {"m_Offset", {{"x", 0}, {"y", 0}}}}}}})}}}}}});
    // The font sizes its texture to its glyphs; until then it holds one clear texel, so that loading it
    // uploads pixels.
    assets.push_back({{"class", "Texture2D"},
                      {"name", "DejaVu Sans Texture"},
                      {"fields",
                       {{"m_Width", 1},
                        {"m_Height", 1},
                        {"m_CompleteImageSize", 1},
                        {"m_TextureFormat", 1},
                        {"m_ImageCount", 1},
                        {"m_TextureDimension", 2},
                        {"image data", json::array({0})}}}});
    assets.push_back({{"class", "Material"},
                      {"name", "DejaVu Sans Material"},
                      {"fields",
                       {{"m_Shader", "Kiru/Unlit/Text:kiru shaders"},
                        {"m_SavedProperties",
                         {{"m_TexEnvs",
                           json::array({{{"first", {{"name", "_MainTex"}}},
                                         {"second",
                                          {{"m_Texture", "DejaVu Sans Texture"},
                                           {"m_Scale", {{"x", 1}, {"y", 1}}},
                                           {"m_Offset", {{"x", 0}, {"y", 0}}}}}}})}}}}}});
    assets.push_back({{"class", "Font"},
                      {"name", "DejaVu Sans"},
                      {"fields",
                       {{"m_ConvertCase", -2},
                        {"m_FontSize", 16},
                        {"m_LineSpacing", 19},
                        {"m_CharacterSpacing", 1},
                        {"m_CharacterPadding", 0},
                        {"m_FontNames", json::array({"DejaVu Sans"})},
                        {"m_DefaultMaterial", "DejaVu Sans Material"},
                        {"m_Texture", "DejaVu Sans Texture"},
                        {"m_FontData", {{"file", kFontFile}}}}}});
    for (const Literals::ToneClip& tone : Literals::kToneClips)
        assets.push_back({{"class", "AudioClip"},
                          {"name", tone.name},
                          {"fields", {{"m_AudioData", {{"file", folder + "/" + tone.name + ".wav"}}}}}});
    AddFarmField(scene, assets, folder);
    AddScreens(scene, assets, folder);
    SetTheFestivalListCount(scene);
    return {{"name", Literals::kGameLevel}, {"objects", scene.Objects()}, {"assets", assets}};
}
}  // namespace

// The slot item the field clones onto a planted slot, loaded from the resources: a root to place and its
// growth sprite on the field's layer, with the field's atlas of its own in the resources file (resources
// reach only their own file).
json ItemPrefabResources(const std::string& folder)
{
    const std::string parts = std::string(Literals::kItemPrefabPath) + " Parts/";
    json resources = json::array();
    auto add = [&](const std::string& name, json asset) {
        asset["path"] = parts + name;
        resources.push_back(std::move(asset));
    };
    for (const char* kit : {"UISpriteWidget", "UISpriteAtlas"})
    {
        json script = ScriptAsset(kit, "", kKitAssembly);
        script["name"] = std::string("Item ") + kit;
        add(script["name"], script);
    }
    const int size = Literals::kFieldAtlasSize;
    add("Item Atlas Texture", SquareTextureAsset("Item Atlas Texture", folder + "/field-atlas.png", size, 1));
    add("Item Atlas Material",
        {{"class", "Material"},
         {"name", "Item Atlas Material"},
         {"fields",
          {{"m_Shader", "Kiru/Unlit/Transparent Colored:kiru shaders"},
           {"m_SavedProperties",
            {{"m_TexEnvs",
              json::array({{{"first", {{"name", "_MainTex"}}},
                            {"second",
                             {{"m_Texture", "Item Atlas Texture"},
                              {"m_Scale", {{"x", 1}, {"y", 1}}},
                              {"m_Offset", {{"x", 0}, {"y", 0}}}}}}})}}}}}});
    const json sprites = FieldAtlasSprites();
    json atlasScript = Script("Item UISpriteAtlas", {{"material", "Item Atlas Material"}, {"pixelSize", 1}, {"sprites", sprites}});
    add("Item Atlas", {{"class", "GameObject"},
                       {"name", "Item Atlas"},
                       {"components", json::array({{{"class", "Transform"}}, atlasScript})}});

    const std::string sprite = "Item Sprite";
    json widget = Script("Item UISpriteWidget", {{"atlas", "Item Atlas:ScriptBehaviour"},
                                                  {"spriteName", Literals::FieldSpriteName(0)},
                                                  {"mType", 0},
                                                  {"mColor", Colour(1, 1, 1)},
                                                  // In its slot's scaled frame.
                                                  {"mWidth", int(float(Literals::kItemSize) / Literals::kSlotScale)},
                                                  {"mHeight", int(float(Literals::kItemSize) / Literals::kSlotScale)},
                                                  {"mDepth", 2}});
    json part = {{"name", sprite},
                 {"components",
                  json::array({{{"class", "Transform"}, {"fields", {{"m_Father", std::string(Literals::kItemPrefabPath) + ":Transform"}}}},
                               widget})}};
    resources.push_back({{"path", Literals::kItemPrefabPath},
                         {"class", "GameObject"},
                         {"name", Literals::kItemPrefabPath},
                         {"components",
                          json::array({{{"class", "Transform"}, {"fields", {{"m_Children", json::array({sprite + ":Transform"})}}}}})},
                         {"objects", json::array({part})}});
    return resources;
}

// The picture chooser's item, cloned into its grid once per picture: a root and its "Photo" child, which
// shows the picture and takes the touch; the item's script sits beside the picture it hands to the
// preview (script assets of its own: resources reach only their own file).
json PictureItemResources()
{
    const std::string parts = std::string(Literals::kPictureItemResource) + " Parts/";
    json resources = json::array();
    json widgetScript = ScriptAsset("UITextureWidget", "", kKitAssembly);
    widgetScript["name"] = "Picture UITextureWidget";
    json itemScript = ScriptAsset("PictureItem", "", kGameAssembly);
    itemScript["name"] = "Picture Item Script";
    for (json* script : {&widgetScript, &itemScript})
    {
        (*script)["path"] = parts + (*script)["name"].get<std::string>();
        resources.push_back(*script);
    }
    const std::string root = Literals::kPictureItemResource;
    const std::string photoKey = root + "/" + Literals::kPhotoChildName;
    json photo = {{"name", Literals::kPhotoChildName},
                  {"key", photoKey},
                  {"fields", {{"m_Layer", kUiLayer}}},
                  {"components",
                   json::array({{{"class", "Transform"}, {"fields", {{"m_Father", root + ":Transform"}}}},
                                Script("Picture UITextureWidget",
                                       {{"mColor", Colour(1, 1, 1)}, {"mWidth", 52}, {"mHeight", 52}, {"mDepth", 94}}),
                                Collider(56, 56), Script("Picture Item Script")})}};
    resources.push_back({{"path", root},
                         {"class", "GameObject"},
                         {"name", root},
                         {"fields", {{"m_Layer", kUiLayer}}},
                         {"components",
                          json::array({{{"class", "Transform"}, {"fields", {{"m_Children", json::array({photoKey + ":Transform"})}}}}})},
                         {"objects", json::array({photo})}});
    return resources;
}

json MakeFarmDescription(const std::string& folder)
{
    json tags = json::array();
    for (const char* tag : Literals::kGameTags)
        tags.push_back(tag);
    json description;
    description["managers"] = {
        {"DorvanManager", {{"m_AssemblyNames", json::array({"VornaEngine.dll", kKitAssembly, kGameAssembly})}}},
        {"TagManager", {{"tags", tags}}}};
    description["scenes"] = json::array({StartupScene(folder), GameScene(folder)});
    description["resources"] = json::array({{{"path", Literals::kConfigResourcePath},
                                             {"class", "TextAsset"},
                                             {"name", Literals::kConfigResourcePath},
                                             {"fields", {{"m_Script", {{"file", folder + "/farmconfig.txt"}}}}}}});
    // The XML data reader's sample records.
    description["resources"].push_back({{"path", Literals::kXmlResourcePath},
                                        {"class", "TextAsset"},
                                        {"name", Literals::kXmlResourcePath},
                                        {"fields", {{"m_Script", {{"file", folder + "/records.xml"}}}}}});
    description["resources"].push_back({{"path", Literals::kSchemaResourcePath},
                                        {"class", "TextAsset"},
                                        {"name", Literals::kSchemaResourcePath},
                                        {"fields", {{"m_Script", {{"file", std::string(VORNA_GAME_SCHEMA)}}}}}});
    for (json& resource : ItemPrefabResources(folder))
        description["resources"].push_back(std::move(resource));
    for (json& resource : PictureItemResources())
        description["resources"].push_back(std::move(resource));
    // The festival prize's picture, which its item icon loads by the prize's name.
    json prize = SquareTextureAsset(std::string(Literals::kKindNames[Literals::kKindCount - 1]) + " Picture",
                                    folder + "/" + FestivalPrize::kPictureFile, FestivalPrize::kPictureSize, 1);
    prize["path"] = std::string(Literals::kItemPicturePrefix) + Literals::kKindNames[Literals::kKindCount - 1];
    description["resources"].push_back(std::move(prize));
    return description;
}
}  // namespace gamecontent
