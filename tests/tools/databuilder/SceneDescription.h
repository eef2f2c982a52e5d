#pragma once

// The builders of the scene descriptions the player scene tests write: as JSON values, and as JSON text for
// the scenes the tests write out in full.
//
// For the kit scenes: the kit script assets, a white 4x4 texture with its "White Material" on the kit
// shader, an atlas "Atlas" holding one white sprite "w", an orthographic "Main Camera" with the event camera,
// and a panel "UI"; KitSceneText puts them together, each test adding its own scripts, panel children and
// objects, and scenes laid out otherwise take the pieces one by one. For the scenes of the engine's UI
// library: script assets, textures, sprites, UI objects under a canvas and a static font of solid glyph
// blocks.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// A script asset of the class; the kit's classes stand in no namespace.
inline nlohmann::json KitScriptAsset(const std::string& name, const std::string& nameSpace = "",
                                     const std::string& assembly = "Kiru.dll")
{
    return {{"class", "ScriptAsset"},
            {"name", name},
            {"fields", {{"m_ClassName", name}, {"m_Namespace", nameSpace}, {"m_AssemblyName", assembly}}}};
}

// A script asset of the class in the UI library.
inline nlohmann::json UiScriptAsset(const std::string& name)
{
    return KitScriptAsset(name, "VornaEngine.UI", "VornaEngine.UI.dll");
}

// A script asset of the class in the sample's own assembly.
inline nlohmann::json SampleScriptAsset(const std::string& name)
{
    return KitScriptAsset(name, "VornaSample", "VornaSample.dll");
}

// An object of a transform and the one script component.
inline nlohmann::json ScriptObject(const std::string& name, const std::string& script)
{
    return {{"name", name},
            {"components", {{{"class", "Transform"}}, {{"class", "ScriptBehaviour"}, {"fields", {{"m_Script", script}}}}}}};
}

// "Main Camera", clearing to a light blue: the camera of scenes drawn by overlays and the GUI.
inline nlohmann::json CanvasCameraObject()
{
    return {{"name", "Main Camera"},
            {"components",
             {{{"class", "Transform"}},
              {{"class", "Camera"},
               {"fields", {{"m_ClearFlags", 2}, {"m_BackGroundColor", {{"r", 0.25}, {"g", 0.5}, {"b", 0.75}, {"a", 1}}}}}}}}};
}

// CanvasCameraObject made orthographic, showing the size in units from its middle to its top.
inline nlohmann::json OrthographicCanvasCameraObject(double orthographicSize)
{
    nlohmann::json camera = CanvasCameraObject();
    nlohmann::json& fields = camera["components"][1]["fields"];
    fields["orthographic"] = true;
    fields["orthographic size"] = orthographicSize;
    return camera;
}

// A description of the one scene with the sample's managers and built-in resources.
inline nlohmann::json WithSampleResources(const nlohmann::json& sample, const nlohmann::json& scene)
{
    nlohmann::json description;
    description["managers"] = sample["managers"];
    description["builtins"] = sample["builtins"];
    description["scenes"] = nlohmann::json::array({scene});
    return description;
}

// The fields of the first component of the class on the named one of a scene's objects; what names the
// scene in the error thrown when there is none.
inline const nlohmann::json& ObjectFields(const nlohmann::json& objects, const std::string& object, const std::string& className,
                                          const std::string& what)
{
    for (const nlohmann::json& candidate : objects)
        if (candidate["name"] == object)
            for (const nlohmann::json& component : candidate["components"])
                if (component["class"] == className)
                    return component["fields"];
    throw std::runtime_error(what + " has no " + className + " on " + object);
}

// Player settings that start the screen on orientation code 3 (a landscape one) and never turn it to
// either portrait.
inline nlohmann::json LandscapePlayerSettings()
{
    return {{"defaultScreenOrientation", 3}, {"allowedAutorotateToPortrait", false}, {"allowedAutorotateToPortraitUpsideDown", false}};
}

// An opaque colour of 0-255 components, and one of 0-1 components.
inline nlohmann::json SceneColour(const std::vector<int>& rgb)
{
    return {{"r", rgb[0] / 255.0}, {"g", rgb[1] / 255.0}, {"b", rgb[2] / 255.0}, {"a", 1}};
}
inline nlohmann::json SceneColour(double r, double g, double b)
{
    return {{"r", r}, {"g", g}, {"b", b}, {"a", 1}};
}

inline nlohmann::json SceneVector(double x, double y, double z)
{
    return {{"x", x}, {"y", y}, {"z", z}};
}

// The fields of a material on the shader drawing the texture as its main texture, unscaled.
inline nlohmann::json TexturedMaterialFields(const std::string& shader, const std::string& texture)
{
    return {{"m_Shader", shader},
            {"m_SavedProperties",
             {{"m_TexEnvs",
               {{{"first", {{"name", "_MainTex"}}},
                 {"second", {{"m_Texture", texture}, {"m_Scale", {{"x", 1}, {"y", 1}}}, {"m_Offset", {{"x", 0}, {"y", 0}}}}}}}}}}};
}

// A material of the name on the kit shader, drawing the texture.
inline nlohmann::json KitMaterialAsset(const std::string& name, const std::string& texture)
{
    return {{"class", "Material"}, {"name", name}, {"fields", TexturedMaterialFields("Kiru/Unlit/Transparent Colored:kiru shaders", texture)}};
}

// The white texture "White" of cell x cell pixels and its "White Material" on the kit shader.
inline void AddKitWhiteAssets(nlohmann::json& assets, int cell = 4)
{
    assets.push_back({{"class", "Texture2D"},
                      {"name", "White"},
                      {"fields",
                       {{"m_Width", cell},
                        {"m_Height", cell},
                        {"m_CompleteImageSize", 4 * cell * cell},
                        {"m_TextureFormat", 4},
                        {"m_ImageCount", 1},
                        {"m_TextureDimension", 2},
                        {"m_TextureSettings", {{"m_FilterMode", 0}}},
                        {"image data", {{"uint32", std::vector<uint32_t>(cell * cell, 0xFFFFFFFFu)}}}}}});
    assets.push_back(KitMaterialAsset("White Material", "White"));
}

// The atlas sprite list holding the one sprite "w" over the whole white texture.
inline nlohmann::json KitWhiteAtlasSprites(int cell = 4)
{
    return {{{"name", "w"}, {"x", 0}, {"y", 0}, {"width", cell}, {"height", cell},
             {"borderLeft", 0}, {"borderRight", 0}, {"borderTop", 0}, {"borderBottom", 0},
             {"paddingLeft", 0}, {"paddingRight", 0}, {"paddingTop", 0}, {"paddingBottom", 0}}};
}

// An atlas object over "White Material" with the one white sprite.
inline nlohmann::json KitWhiteAtlasObject(const std::string& name = "Atlas", int cell = 4)
{
    return {{"name", name},
            {"components",
             {{{"class", "Transform"}, {"fields", {{"m_LocalPosition", {{"x", 0}, {"y", 0}, {"z", 0}}}}}},
              {{"class", "ScriptBehaviour"},
               {"fields",
                {{"m_Script", "UISpriteAtlas"}, {"material", "White Material"}, {"pixelSize", 1},
                 {"sprites", KitWhiteAtlasSprites(cell)}}}}}}};
}

inline const nlohmann::json kKitSceneBackground = {{"r", 0.25}, {"g", 0.5}, {"b", 0.75}, {"a", 1}};
// The background as the screenshots read it, in 0-255 components.
inline const std::vector<int> kKitClearRgb = {64, 128, 191};

// "Main Camera" at z -10: orthographic of the size, clearing to the colour, with the event camera.
inline nlohmann::json KitCameraObject(double orthographicSize, const nlohmann::json& background = kKitSceneBackground)
{
    return {{"name", "Main Camera"},
            {"components",
             {{{"class", "Transform"}, {"fields", {{"m_LocalPosition", {{"x", 0}, {"y", 0}, {"z", -10}}}}}},
              {{"class", "Camera"},
               {"fields",
                {{"m_ClearFlags", 2},
                 {"m_BackGroundColor", background},
                 {"orthographic", true},
                 {"orthographic size", orthographicSize}}}},
              {{"class", "ScriptBehaviour"}, {"fields", {{"m_Script", "UICamera"}}}}}}};
}

struct KitSceneDescription
{
    std::string sceneName;
    // Kit scripts the scene uses besides the panel, atlas, sprite widget and event camera.
    std::vector<std::string> scripts;
    double orthographicSize = 120.0;
    nlohmann::json background = kKitSceneBackground;
    // Names of the objects under "UI"; each names its father as "UI:Transform" itself.
    std::vector<std::string> panelChildren;
    // Components added to "UI" after its panel.
    std::vector<nlohmann::json> panelComponents;
    // Objects placed after the camera, the atlas and the panel.
    std::vector<nlohmann::json> objects;
};

inline std::string KitSceneText(const KitSceneDescription& scene)
{
    nlohmann::json assets = nlohmann::json::array();
    for (const char* script : {"UIPanel", "UISpriteAtlas", "UISpriteWidget", "UICamera"})
        assets.push_back(KitScriptAsset(script));
    for (const std::string& script : scene.scripts)
        assets.push_back(KitScriptAsset(script));
    AddKitWhiteAssets(assets);
    nlohmann::json objects = nlohmann::json::array();
    objects.push_back(KitCameraObject(scene.orthographicSize, scene.background));
    objects.push_back(KitWhiteAtlasObject());
    nlohmann::json children = nlohmann::json::array();
    for (const std::string& child : scene.panelChildren)
        children.push_back(child + ":Transform");
    nlohmann::json panel = {
        {"name", "UI"},
        {"components",
         {{{"class", "Transform"}, {"fields", {{"m_LocalPosition", {{"x", 0}, {"y", 0}, {"z", 0}}}, {"m_Children", children}}}},
          {{"class", "ScriptBehaviour"}, {"fields", {{"m_Script", "UIPanel"}, {"mDepth", 0}, {"mClipping", 0}}}}}}};
    for (const nlohmann::json& component : scene.panelComponents)
        panel["components"].push_back(component);
    objects.push_back(panel);
    for (const nlohmann::json& object : scene.objects)
        objects.push_back(object);
    const nlohmann::json description = {
        {"managers", {{"DorvanManager", {{"m_AssemblyNames", {"VornaEngine.dll", "Kiru.dll"}}}}}},
        {"scenes", {{{"name", scene.sceneName}, {"assets", assets}, {"objects", objects}}}}};
    return description.dump(1);
}

// Stored 32-bit texture colours: red in the lowest byte, alpha in the highest.
constexpr uint32_t kOpaqueRed = 0xFF0000FFu, kOpaqueGreen = 0xFF00FF00u, kOpaqueWhite = 0xFFFFFFFFu;

inline std::string ScriptAssetText(const std::string& name, const std::string& nameSpace = "VornaEngine.UI",
                                   const std::string& assembly = "VornaEngine.UI.dll")
{
    return R"({ "class": "ScriptAsset", "name": ")" + name + R"(", "fields": { "m_ClassName": ")" + name +
           R"(", "m_Namespace": ")" + nameSpace + R"(", "m_AssemblyName": ")" + assembly + R"(" } })";
}

// The script assets of the classes, in the UI library, as the items of a list.
inline std::string ScriptAssetsText(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + ScriptAssetText(name);
    return text;
}

// "Main Camera" as text.
inline const std::string kCanvasCameraText = CanvasCameraObject().dump();

// "Events": the event system with the touch input module.
inline const std::string kTouchEventsText = R"({ "name": "Events", "components": [ { "class": "Transform" },
          { "class": "ScriptBehaviour", "fields": { "m_Script": "EventSystem" } },
          { "class": "ScriptBehaviour", "fields": { "m_Script": "TouchInputModule" } } ] })";

// After a rect transform, the components of a white raw image that is a button: a click turns on the
// script component of the lamp object.
inline std::string LampSwitchComponentsText(const std::string& lamp)
{
    return R"({ "class": "CanvasRenderer" },
          { "class": "ScriptBehaviour", "fields": { "m_Script": "RawImage", "sourceTexture": "White",
                                                    "color": { "r": 1, "g": 1, "b": 1, "a": 1 } } },
          { "class": "ScriptBehaviour", "fields": { "m_Script": "Button", "clickEvent": { "m_SavedListeners": { "m_Entries": [
              { "m_Receiver": ")" + lamp + R"(:ScriptBehaviour", "m_Function": "set_enabled", "m_ListenerMode": 6,
                "m_ArgumentValues": { "m_BoolValue": true }, "m_State": 2 } ] } } } })";
}

// An RGBA32 texture whose pixel (x, y) is colour(x, y) as a stored 32-bit value.
template<class ColourOf>
std::string TextureAsset(const std::string& name, int width, int height, ColourOf colour)
{
    std::string pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels += (pixels.empty() ? "" : ",") + std::to_string(colour(x, y));
    return R"({ "class": "Texture2D", "name": ")" + name + R"(", "fields": { "m_Width": )" + std::to_string(width) +
           R"(, "m_Height": )" + std::to_string(height) + R"(, "m_CompleteImageSize": )" + std::to_string(width * height * 4) +
           R"(, "m_TextureFormat": 4, "m_ImageCount": 1, "m_TextureDimension": 2, "image data": { "uint32": [ )" + pixels +
           " ] } } }";
}

inline std::string WhiteTextureAsset(const std::string& name, int width, int height)
{
    return TextureAsset(name, width, height, [](int, int) { return kOpaqueWhite; });
}

// A sprite over the size x size corner of the texture, nine-sliced by the border on every side.
inline std::string SpriteAsset(const std::string& name, const std::string& texture, int size, int border)
{
    const std::string s = std::to_string(size), b = std::to_string(border);
    return R"({ "class": "Sprite", "name": ")" + name + R"(", "fields": { "m_Rect": { "x": 0, "y": 0, "width": )" + s +
           R"(, "height": )" + s + R"( }, "m_PixelsToUnits": 100, "m_Border": { "x": )" + b + R"(, "y": )" + b + R"(, "z": )" + b +
           R"(, "w": )" + b + R"( }, "m_RD": { "texture": ")" + texture +
           R"(", "vertices": [ { "pos": { "x": -0.5, "y": -0.5, "z": 0 } }, { "pos": { "x": -0.5, "y": 0.5, "z": 0 } },
              { "pos": { "x": 0.5, "y": 0.5, "z": 0 } }, { "pos": { "x": 0.5, "y": -0.5, "z": 0 } } ],
            "indices": [0, 1, 2, 0, 2, 3], "textureRect": { "x": 0, "y": 0, "width": )" + s + R"(, "height": )" + s +
           R"( }, "settingsRaw": 128 } } })";
}

// The size and anchored position of a rect transform, as its fields' text.
inline std::string RectPlacementText(float x, float y, float width, float height)
{
    char placement[256];
    std::snprintf(placement, sizeof(placement),
                  R"("m_SizeDelta": { "x": %g, "y": %g }, "m_AnchoredPosition": { "x": %g, "y": %g })", width, height, x, y);
    return placement;
}

// A UI object under parent at (x, y) of the size, with a canvas renderer and the script components given
// as (script, fields) pairs; children is the text of its list of children, or empty.
inline std::string UiObject(const std::string& name, const std::string& parent, const std::string& children, float x, float y,
                            float width, float height, const std::vector<std::pair<std::string, std::string>>& scripts)
{
    std::string text = R"({ "name": ")" + name + R"(", "components": [
          { "class": "RectTransform", "fields": { "m_Father": ")" + parent + R"(:RectTransform", )" +
                       RectPlacementText(x, y, width, height) +
                       (children.empty() ? std::string() : R"(, "m_Children": )" + children) + R"( } },
          { "class": "CanvasRenderer" })";
    for (const auto& [script, fields] : scripts)
        text += R"(,
          { "class": "ScriptBehaviour", "fields": { "m_Script": ")" + script + "\"" + (fields.empty() ? "" : ", " + fields) + " } }";
    return text + " ] }";
}

// A static font "Glyph Font" of size 10 over the 8 x 8 "Glyph Texture", whose six left columns are opaque
// white, with its "Glyph Material" holding the texture. Of the characters given, the space has no image,
// the mask character '*' is the upper half of a block and every other character an 8 x 10 pixel block cut
// from the opaque part (a texel inside its edges, so filtering stays opaque); each advances 12 pixels.
inline std::string GlyphFontAssets(const std::vector<int>& characters)
{
    const std::string texture = TextureAsset("Glyph Texture", 8, 8, [](int x, int) { return x < 6 ? kOpaqueWhite : 0x00FFFFFFu; });
    std::string rects;
    for (int code : characters)
    {
        const bool blank = code == ' ', mask = code == '*';
        rects += std::string(rects.empty() ? "" : ", ") + R"({ "index": )" + std::to_string(code) + R"(, "uv": )" +
                 (blank ? R"({ "x": 0, "y": 0, "width": 0, "height": 0 })" : R"({ "x": 0.125, "y": 0.125, "width": 0.5, "height": 0.75 })") +
                 R"(, "vert": )" +
                 (blank ? R"({ "x": 0, "y": 0, "width": 0, "height": 0 })"
                        : mask ? R"({ "x": 0, "y": 0, "width": 8, "height": -5 })" : R"({ "x": 0, "y": 0, "width": 8, "height": -10 })") +
                 R"(, "width": 12, "flipped": false })";
    }
    return texture + R"(,
      { "class": "Material", "name": "Glyph Material", "fields": { "m_SavedProperties": { "m_TexEnvs": [
          { "first": { "name": "_MainTex" }, "second": { "m_Texture": "Glyph Texture", "m_Scale": { "x": 1, "y": 1 },
                                                         "m_Offset": { "x": 0, "y": 0 } } } ] } } },
      { "class": "Font", "name": "Glyph Font", "fields": { "m_ConvertCase": 0, "m_FontSize": 10, "m_Ascent": 10,
          "m_LineSpacing": 12, "m_DefaultMaterial": "Glyph Material", "m_Texture": "Glyph Texture",
          "m_CharacterRects": [ )" + rects + " ] } }";
}
