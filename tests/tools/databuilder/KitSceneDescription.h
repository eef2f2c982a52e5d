#pragma once

// The scene description the kit player scene tests share: the kit script assets, a white 4x4 texture with
// its "White Material" on the kit shader, an atlas "Atlas" holding one white sprite "w", an orthographic
// "Main Camera" with the event camera, and a panel "UI". Each test adds its own scripts, panel children and
// objects; scenes laid out otherwise take the pieces one by one.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

inline nlohmann::json KitScriptAsset(const std::string& name)
{
    return {{"class", "ScriptAsset"},
            {"name", name},
            {"fields", {{"m_ClassName", name}, {"m_Namespace", ""}, {"m_AssemblyName", "Kiru.dll"}}}};
}

// A material of the name on the kit shader, drawing the texture.
inline nlohmann::json KitMaterialAsset(const std::string& name, const std::string& texture)
{
    return {{"class", "Material"},
            {"name", name},
            {"fields",
             {{"m_Shader", "Kiru/Unlit/Transparent Colored:kiru shaders"},
              {"m_SavedProperties",
               {{"m_TexEnvs",
                 {{{"first", {{"name", "_MainTex"}}},
                   {"second", {{"m_Texture", texture}, {"m_Scale", {{"x", 1}, {"y", 1}}}, {"m_Offset", {{"x", 0}, {"y", 0}}}}}}}}}}}}};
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
