#include "tools/databuilder/BundleBuilder.h"

#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/MetadataFile.h"
#include "Program/EngineClassTable.h"
#include "Program/EngineModules.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Meshes/Fonts/Font.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/TagManager.h"
#include "Runtime/Scripting/DorvanManager.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptAsset.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"
#include "Runtime/Serialize/FieldRenames.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "Runtime/Serialize/Writer/SerializedFileWriter.h"
#include "Scripts/Kit/KitShaders.h"
#include "tools/databuilder/FieldValues.h"
#include "tools/databuilder/MetalPrograms.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <set>

using nlohmann::json;
namespace fs = std::filesystem;

namespace
{
const int32_t kFirstAssetPathID = 2;  // path ID 1 of a shared-assets file is its preload table
// The assets of the resource folders, found by path through the resources manager of "mainData".
const char* const kResourcesFileName = "resources.assets";
// The engine's built-in assets, found by class and name through the built-in resource table.
const char* const kBuiltinResourcesFileName = "vorna default resources";
// The built-in clear shader, which every bundle's built-in file holds: a description that gives none gets
// this one.
const char* const kClearShaderName = "Internal-Clear.shader";
constexpr int64_t kClearShaderFileID = 68;
// The UI kit's widget shaders, written once into a bundle whose scripts include the kit's assembly; the
// script mapper names them, so the kit's draw calls find them by name.
const char* const kKitShadersFileName = "kiru shaders";
const char* const kKitAssemblyFileName = "Kiru.dll";

// The array fields whose elements a class's read pass takes from a resource image of the object's file,
// and from which image: the class's transfer function chooses the image just before the field, and the
// builder must store the field the same way. A class that keeps bulk data in an image joins the builder
// with its rows here; only the images held in memory ("resG", "res") serve array reads.
struct ResourceImageField
{
    const char* className;
    const char* fieldName;
    ResourceImageSlot slot;
};
const std::vector<ResourceImageField> kResourceImageFields = {};

// A class's serialized layout, the values a new object of it writes and its fields held in images.
struct ClassTemplate
{
    TypeTree tree;
    json defaults;
    std::map<std::string, ResourceImageSlot> imageFields;
};

// One object of the bundle.
struct PlannedObject
{
    std::string file;
    int32_t pathID = 0;
    int classID = 0;
    const ClassTemplate* layout = nullptr;  // null: written with no data (its class is not in this program)
    json values;
    // The builder's own values (names, the links between game objects and components), then the
    // description's field values and where they are in the description.
    json builderValues = json::object();
    json overrides = json::object();
    std::string path;
    // The files this object's references may point into.
    std::set<std::string> reachableFiles;
};

std::string LevelFileName(size_t sceneIndex)
{
    return sceneIndex == 0 ? std::string("mainData") : FormatToString("level%d", static_cast<int>(sceneIndex - 1));
}

std::string SharedAssetsFileName(size_t sceneIndex)
{
    return FormatToString("sharedassets%d.assets", static_cast<int>(sceneIndex));
}

// The lookup of the resources manager lower-cases ASCII letters only.
std::string LowerCaseASCII(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

int IgnoreConsoleText(int, const char*, va_list)
{
    return 0;
}

std::string Indexed(const std::string& path, size_t index)
{
    return path + "[" + std::to_string(index) + "]";
}

// The engine-table class ID of a class name, also for classes this program does not have; -1 when unknown.
int EngineTableClassID(const char* name)
{
    for (int i = 0; i < GetEngineClassTableSize(); ++i)
        if (std::strcmp(GetEngineClassTable()[i].name, name) == 0)
            return GetEngineClassTable()[i].classID;
    return -1;
}

void CheckKeys(const json& object, const std::string& path, std::initializer_list<const char*> allowed)
{
    if (!object.is_object())
        throw DescriptionError(path, "expected an object");
    for (const auto& item : object.items())
    {
        bool known = false;
        std::string list;
        for (const char* key : allowed)
        {
            known = known || item.key() == key;
            list += (list.empty() ? "" : ", ") + std::string(key);
        }
        if (!known)
            throw DescriptionError(path, "unknown key '" + item.key() + "' (keys: " + list + ")");
    }
}

const std::string& RequireString(const json& object, const char* key, const std::string& path)
{
    const std::string keyPath = path + "." + key;
    if (!object.contains(key))
        throw DescriptionError(keyPath, "missing; expected a string");
    if (!object[key].is_string() || object[key].get_ref<const std::string&>().empty())
        throw DescriptionError(keyPath, "expected a non-empty string");
    return object[key].get_ref<const std::string&>();
}

const json& OptionalArray(const json& object, const char* key, const std::string& path)
{
    static const json kEmpty = json::array();
    if (!object.contains(key))
        return kEmpty;
    if (!object[key].is_array())
        throw DescriptionError(path + "." + key, "expected an array");
    return object[key];
}

// The clear shader: one pass per combination of the clear flags (1 colour, 2 depth, 4 stencil), each
// drawing the quad's vertex colour with the depth test off, writing colour, depth (the quad lies on the far
// plane) and stencil (replaced by 0) only where its flags say. Metal programs are translated from these.
std::string ClearShaderScript()
{
    // The same text for both versions of the language but for their inputs, outputs and the colour output.
    const auto glsl = [](bool es3) {
        const std::string vertexIn = es3 ? "in" : "attribute";
        const std::string vertexOut = es3 ? "out" : "varying";
        const std::string fragmentIn = es3 ? "in" : "varying";
        return std::string(es3 ? "!!GLES3#version 300 es\n" : "!!GLES\n") + "#ifdef VERTEX\n" + vertexIn +
               " highp vec4 _glesVertex;\n" + vertexIn + " lowp vec4 _glesColor;\nuniform highp mat4 glstate_matrix_mvp;\n" +
               vertexOut + " lowp vec4 colour;\nvoid main()\n{\n    gl_Position = glstate_matrix_mvp * _glesVertex;\n" +
               "    colour = _glesColor;\n}\n#endif\n#ifdef FRAGMENT\n" + fragmentIn + " lowp vec4 colour;\n" +
               (es3 ? "out lowp vec4 fragColor;\n" : "") + "void main()\n{\n    " + (es3 ? "fragColor" : "gl_FragColor") +
               " = colour;\n}\n#endif\n";
    };
    const std::string programs = "Program \"vp\" { SubProgram \"gles \" { \"" + glsl(false) + "\" } SubProgram \"gles3 \" { \"" +
                                 glsl(true) + "\" } }\n";
    std::string script = "Shader \"Hidden/Internal-Clear\" {\nSubShader {\n";
    for (int flags = 0; flags < 8; ++flags)
    {
        script += std::string("Pass { ZTest Always Cull Off ZWrite ") + ((flags & 2) != 0 ? "On" : "Off") + " ColorMask " +
                  ((flags & 1) != 0 ? "RGBA" : "0") + " Lighting Off Fog { Mode Off }" +
                  ((flags & 4) != 0 ? " Stencil { Ref 0 Comp Always Pass Replace }" : "") + "\n" + programs + "}\n";
    }
    return script + "} }\n";
}

class BundleBuilder
{
public:
    void Plan(const json& description)
    {
        CheckKeys(description, "", {"managers", "scenes", "resources", "builtins"});
        if (!description.contains("scenes") || !description["scenes"].is_array() || description["scenes"].empty())
            throw DescriptionError("scenes", "expected a non-empty array of scenes");
        PlanGlobalManagers(description.contains("managers") ? description["managers"] : json::object());
        const json& scenes = description["scenes"];
        json levels = json::array();
        for (size_t i = 0; i < scenes.size(); ++i)
            levels.push_back(PlanScene(scenes[i], i, Indexed("scenes", i)));
        if (PlannedObject* buildSettings = FindManager(kBuildSettings))
            buildSettings->builderValues["levels"] = levels;
        PlanResources(OptionalArray(description, "resources", ""));
        PlanBuiltins(OptionalArray(description, "builtins", ""));
        PlanKitShaders(description.contains("managers") ? description["managers"] : json::object());
    }

    void ApplyValues()
    {
        for (PlannedObject& object : m_Objects)
        {
            if (object.layout == nullptr)
                continue;
            if (object.classID == ScriptBehaviour::kClassID)
                object.layout = &ScriptLayout(object);
            const ReferenceChecker check = [&](const std::string& name, const std::string& className) {
                return CheckReference(object, name, className);
            };
            object.values = ApplyFieldOverrides(object.layout->tree, object.layout->defaults, object.builderValues,
                                                object.path, check);
            object.values = ApplyFieldOverrides(object.layout->tree, object.values, object.overrides, object.path, check);
            if (object.classID == StringToClassID("Shader"))
                AddMetalProgramsToShader(object);
            if (object.classID == Font::kClassID)
                MeasureAscent(object);
        }
    }

    // Shaders ship with their programs for every device kind: the Metal ones are translated here from
    // the OpenGL ES programs where the text has none. A program that cannot be translated is named on
    // the error stream and left without one (the pass then draws the error shader on Metal).
    static void AddMetalProgramsToShader(PlannedObject& object)
    {
        if (!object.values.is_object() || !object.values.contains("m_Script") || !object.values["m_Script"].is_string())
            return;
        std::vector<std::string> errors;
        object.values["m_Script"] = databuilder::AddMetalPrograms(object.values["m_Script"].get<std::string>(), &errors);
        for (const std::string& error : errors)
            std::fprintf(stderr, "databuilder: %s: a program has no Metal translation: %s\n", object.path.c_str(),
                         error.c_str());
    }

    // Every file of the bundle, with its resource images, into the data folder; false with the error.
    bool Write(const std::string& dataFolder, std::string& error) const
    {
        try
        {
            for (const std::string& file : m_Files)
                if (!WriteFile(dataFolder, file, error))
                    return false;
        }
        catch (const std::runtime_error& failure)
        {
            error = failure.what();
            return false;
        }
        return true;
    }

private:
    // What a reference names. Game objects and their components may share a name with others (children of
    // different parents named alike); such a name is a target of several objects, and a reference to it must
    // find exactly one of them among the files it may point into.
    struct Target
    {
        std::string file;
        int32_t pathID;
        int classID;
        std::string path;       // the description's place of the object
        bool repeatable;        // a game object's or component's name, not a key or an asset's name
    };

    bool WriteFile(const std::string& dataFolder, const std::string& file, std::string& error) const
    {
        std::vector<uint8_t> images[kResourceImageSlotCount];
        {
            SerializedFileWriter writer(file);
            for (const PlannedObject& object : m_Objects)
            {
                if (object.file != file)
                    continue;
                if (object.layout == nullptr)
                {
                    writer.AddObjectData(object.pathID, object.classID, nullptr, 0);
                    continue;
                }
                const ReferenceEncoder encode = [&](const std::string& name) {
                    const Target& target = *Resolve(object, name, nullptr);
                    EncodedReference reference;
                    reference.fileID = target.file == file ? 0 : writer.AddExternalReference(target.file);
                    reference.pathID = target.pathID;
                    return reference;
                };
                ResourceImageFields imageFields;
                for (const auto& [field, slot] : object.layout->imageFields)
                    imageFields[field] = &images[slot];
                const std::vector<uint8_t> bytes =
                    EncodeFieldValues(object.layout->tree, object.values, encode, imageFields);
                writer.AddObjectData(object.pathID, object.classID, bytes.data(), bytes.size());
            }
            const std::string path = (fs::path(dataFolder) / file).string();
            if (!writer.WriteToFile(path))
            {
                error = "cannot write " + path;
                return false;
            }
        }
        // The reader loads an image from the serialized file's path plus "." and the image's extension.
        for (int slot = 0; slot < kResourceImageSlotCount; ++slot)
        {
            if (images[slot].empty())
                continue;
            const std::string path = (fs::path(dataFolder) / file).string() + "." + GetResourceImageExtension(slot);
            std::ofstream image(path, std::ios::binary | std::ios::trunc);
            image.write(reinterpret_cast<const char*>(images[slot].data()), static_cast<std::streamsize>(images[slot].size()));
            image.close();
            if (!image)
            {
                error = "cannot write " + path;
                return false;
            }
        }
        return true;
    }

    // The global manager of the slot when this program has its class; null otherwise.
    PlannedObject* FindManager(int slot)
    {
        PlannedObject& manager = m_Objects[static_cast<size_t>(slot)];
        return manager.layout != nullptr ? &manager : nullptr;
    }

    void PlanGlobalManagers(const json& managers)
    {
        if (!managers.is_object())
            throw DescriptionError("managers", "expected an object keyed by global manager class");
        AddFile("mainData");
        std::set<std::string> described;
        for (const auto& item : managers.items())
            described.insert(item.key());
        for (int slot = 0; slot < kGlobalManagerCount; ++slot)
        {
            const std::string className = GetManagerSlotClassName(slot);
            PlannedObject& manager = AddObject("mainData", 0);
            const int classID = StringToClassID(className.c_str());
            const bool inProgram = classID >= 0 && GetClassInfo(classID)->factory != nullptr;
            manager.classID = inProgram ? classID : EngineTableClassID(className.c_str());
            if (inProgram)
                manager.layout = &Layout(classID);
            if (described.erase(className) == 0)
                continue;
            const std::string path = "managers." + className;
            if (!inProgram)
                throw DescriptionError(path, "class " + className + " is not built into this program yet");
            manager.overrides = managers[className];
            manager.path = path;
            // The script mapper lists built-in shaders, so the global managers reach the built-in file.
            manager.reachableFiles = {"mainData", kBuiltinResourcesFileName};
        }
        if (!described.empty())
            throw DescriptionError("managers." + *described.begin(), "not a global manager class");
    }

    // Answers the scene's name, which the build settings list.
    std::string PlanScene(const json& scene, size_t sceneIndex, const std::string& path)
    {
        CheckKeys(scene, path, {"name", "managers", "objects", "assets"});
        const std::string name = scene.contains("name") ? RequireString(scene, "name", path)
                                                        : FormatToString("Scene%d", static_cast<int>(sceneIndex));
        const std::string levelFile = LevelFileName(sceneIndex);
        const std::string assetsFile = SharedAssetsFileName(sceneIndex);
        if (sceneIndex != 0)
            AddFile(levelFile);
        AddFile(assetsFile);

        const json& objects = OptionalArray(scene, "objects", path);
        for (size_t i = 0; i < objects.size(); ++i)
            PlanGameObject(objects[i], levelFile, {levelFile, assetsFile}, Indexed(path + ".objects", i));
        if (scene.contains("managers"))
            PlanLevelManagers(scene["managers"], levelFile, {levelFile, assetsFile}, path + ".managers");

        const json& assets = OptionalArray(scene, "assets", path);
        json assetNames = json::array();
        const int preloadClassID = StringToClassID("PreloadData");
        const bool hasPreloadTable = preloadClassID == kClassIDPreloadData;
        int32_t pathID = kFirstAssetPathID;
        for (size_t i = 0; i < assets.size(); ++i)
        {
            const std::string assetPath = Indexed(path + ".assets", i);
            if (assets[i].is_object() && assets[i].value("class", std::string()) == "GameObject")
            {
                // A prefab: a game object with its components among the assets, never active in a scene.
                json prefab = assets[i];
                prefab.erase("class");
                assetNames.push_back(PlanGameObject(prefab, assetsFile, {assetsFile}, assetPath));
                pathID = NextPathID(assetsFile);
                continue;
            }
            CheckKeys(assets[i], assetPath, {"class", "name", "fields"});
            assetNames.push_back(PlanAsset(assets[i], assetsFile, pathID++, assetPath));
        }
        if (hasPreloadTable)
        {
            PlannedObject& preload = AddObject(assetsFile, 1);
            preload.classID = preloadClassID;
            preload.layout = &Layout(preloadClassID);
            preload.reachableFiles = {assetsFile};
            preload.builderValues["m_Assets"] = assetNames;
            preload.path = path + ".assets";
        }
        return name;
    }

    // The scene's own managers (render settings, ...) into its level file, which the level's loading
    // takes them from; a level manager the scene does not describe is made with its defaults.
    void PlanLevelManagers(const json& managers, const std::string& levelFile, const std::set<std::string>& reachable,
                           const std::string& path)
    {
        if (!managers.is_object())
            throw DescriptionError(path, "expected an object keyed by level manager class");
        for (const auto& item : managers.items())
        {
            const std::string managerPath = path + "." + item.key();
            const int classID = StringToClassID(item.key().c_str());
            if (classID < 0 || GetClassInfo(classID)->factory == nullptr)
                throw DescriptionError(managerPath, "class " + item.key() + " is not built into this program");
            if (!IsDerivedFromClassID(classID, kClassIDLevelGameManager))
                throw DescriptionError(managerPath, "not a level manager class");
            PlannedObject& manager = AddObject(levelFile, NextPathID(levelFile));
            manager.classID = classID;
            manager.layout = &Layout(classID);
            manager.reachableFiles = reachable;
            manager.overrides = item.value();
            manager.path = managerPath;
        }
    }

    // An asset with its "class", "name" and "fields" into the file; answers its name.
    std::string PlanAsset(const json& description, const std::string& file, int32_t pathID, const std::string& path)
    {
        const std::string& name = RequireString(description, "name", path);
        PlannedObject& asset = AddObject(file, pathID);
        asset.classID = RequireClass(description, path, [](int classID) {
            if (IsDerivedFromClassID(classID, kClassIDComponent) || IsDerivedFromClassID(classID, kClassIDGameObject) ||
                IsDerivedFromClassID(classID, kClassIDGameManager))
                return "an asset class";
            return "";
        });
        asset.layout = &Layout(asset.classID);
        asset.reachableFiles = {file};
        SetFieldsOf(asset, description, path);
        if (asset.layout->defaults.contains("m_Name"))
            asset.builderValues["m_Name"] = name;
        AddTarget(name, asset, path);
        return name;
    }

    void PlanKitShaders(const json& managers)
    {
        const json* assemblies = nullptr;
        if (managers.contains("DorvanManager") && managers["DorvanManager"].is_object() &&
            managers["DorvanManager"].contains("m_AssemblyNames"))
            assemblies = &managers["DorvanManager"]["m_AssemblyNames"];
        if (assemblies == nullptr || !assemblies->is_array() ||
            std::find(assemblies->begin(), assemblies->end(), json(kKitAssemblyFileName)) == assemblies->end())
            return;
        PlannedObject* mapper = FindManager(kScriptMapper);
        const int shaderClassID = StringToClassID("Shader");
        if (mapper == nullptr || shaderClassID < 0)
            throw DescriptionError("managers.DorvanManager", "the UI kit's shaders need the script mapper and shaders");
        AddFile(kKitShadersFileName);
        json& mapping = mapper->overrides["m_Shaders"]["m_ObjectToName"];
        if (!mapping.is_array())
            mapping = json::array();
        int32_t pathID = 1;
        for (const Kiru::KitShaderText& shader : Kiru::GetKitShaderTexts())
        {
            PlannedObject& asset = AddObject(kKitShadersFileName, pathID++);
            asset.classID = shaderClassID;
            asset.layout = &Layout(shaderClassID);
            asset.reachableFiles = {kKitShadersFileName};
            asset.builderValues["m_Script"] = shader.text;
            if (asset.layout->defaults.contains("m_Name"))
                asset.builderValues["m_Name"] = shader.name;
            asset.path = "kit shaders";
            const std::string target = shader.name + ":" + kKitShadersFileName;
            AddTarget(target, asset, asset.path);
            mapping.push_back({{"first", target}, {"second", shader.name}});
        }
        mapper->reachableFiles.insert(kKitShadersFileName);
        // Materials of the bundle's scenes and assets may name the kit's shaders.
        for (PlannedObject& object : m_Objects)
            if (object.file != kKitShadersFileName)
                object.reachableFiles.insert(kKitShadersFileName);
        if (mapper->path.empty())
            mapper->path = "managers.ScriptMapper";
    }

    // The assets of the resource folders go to their own file; the resources manager of "mainData" maps
    // each asset's lower-cased path to it (one path may name several assets, kept in description order).
    void PlanResources(const json& resources)
    {
        if (resources.empty())
            return;
        PlannedObject* resourceManager = FindManager(kResourceManager);
        if (resourceManager == nullptr)
            throw DescriptionError("resources", "class ResourceManager is not built into this program yet");
        AddFile(kResourcesFileName);
        std::vector<std::pair<std::string, std::string>> container;
        for (size_t i = 0; i < resources.size(); ++i)
        {
            const std::string path = Indexed("resources", i);
            if (resources[i].is_object() && resources[i].value("class", std::string()) == "GameObject")
            {
                // A prefab: its root game object is what the path loads; "objects" are the rest of its
                // hierarchy (children name their father's transform as in a scene).
                CheckKeys(resources[i], path, {"path", "class", "name", "key", "fields", "components", "objects"});
                const std::string resourcePath = LowerCaseASCII(RequireString(resources[i], "path", path));
                json prefab = resources[i];
                prefab.erase("class");
                prefab.erase("path");
                prefab.erase("objects");
                const std::string root = PlanGameObject(prefab, kResourcesFileName, {kResourcesFileName}, path);
                const json& parts = OptionalArray(resources[i], "objects", path);
                for (size_t j = 0; j < parts.size(); ++j)
                    PlanGameObject(parts[j], kResourcesFileName, {kResourcesFileName}, Indexed(path + ".objects", j));
                container.emplace_back(resourcePath, root);
                continue;
            }
            CheckKeys(resources[i], path, {"path", "class", "name", "fields"});
            const std::string resourcePath = LowerCaseASCII(RequireString(resources[i], "path", path));
            const std::string name = PlanAsset(resources[i], kResourcesFileName, NextPathID(kResourcesFileName), path);
            container.emplace_back(resourcePath, name);
        }
        // The manager keeps its entries sorted by path; equal paths stay in description order.
        std::stable_sort(container.begin(), container.end(),
                         [](const auto& left, const auto& right) { return left.first < right.first; });
        json entries = json::array();
        for (const auto& [resourcePath, name] : container)
            entries.push_back({{"first", resourcePath}, {"second", name}});
        resourceManager->builderValues["m_Container"] = entries;
        resourceManager->reachableFiles = {kResourcesFileName};
    }

    // The built-in assets go to the built-in resource file at the file IDs the engine's table gives them.
    // One is referenced as "<name>:<class>" (several built-ins share a name) from the others.
    void PlanBuiltins(const json& described)
    {
        json builtins = described;
        const bool hasClearShader = std::any_of(builtins.begin(), builtins.end(), [](const json& builtin) {
            return builtin.is_object() && ((builtin.contains("name") && builtin["name"] == kClearShaderName) ||
                                           (builtin.contains("fileID") && builtin["fileID"] == kClearShaderFileID));
        });
        if (!hasClearShader)
            builtins.push_back({{"fileID", kClearShaderFileID},
                                {"class", "Shader"},
                                {"name", kClearShaderName},
                                {"fields", {{"m_Script", ClearShaderScript()}}}});
        AddFile(kBuiltinResourcesFileName);
        std::set<int64_t> fileIDs;
        for (size_t i = 0; i < builtins.size(); ++i)
        {
            const std::string path = Indexed("builtins", i);
            CheckKeys(builtins[i], path, {"fileID", "class", "name", "fields", "shape"});
            const json& fileID = builtins[i].contains("fileID") ? builtins[i]["fileID"] : json();
            if (!fileID.is_number_integer() || fileID.get<int64_t>() < 1 || fileID.get<int64_t>() > INT32_MAX)
                throw DescriptionError(path + ".fileID", "expected the built-in's file ID, a positive integer");
            if (!fileIDs.insert(fileID.get<int64_t>()).second)
                throw DescriptionError(path + ".fileID", "the file ID is used twice");
            const std::string& name = RequireString(builtins[i], "name", path);
            PlannedObject& asset = AddObject(kBuiltinResourcesFileName, static_cast<int32_t>(fileID.get<int64_t>()));
            asset.classID = RequireClass(builtins[i], path, [](int classID) {
                // A script component without a game object is a scripted asset (the GUI skin).
                if (classID == ScriptBehaviour::kClassID)
                    return "";
                if (IsDerivedFromClassID(classID, kClassIDComponent) || IsDerivedFromClassID(classID, kClassIDGameObject) ||
                    IsDerivedFromClassID(classID, kClassIDGameManager))
                    return "an asset class";
                return "";
            });
            asset.layout = &Layout(asset.classID);
            asset.reachableFiles = {kBuiltinResourcesFileName};
            SetFieldsOf(asset, builtins[i], path);
            if (builtins[i].contains("shape"))
            {
                // A light-volume mesh made here; fields given beside it override the made ones.
                if (asset.classID != Mesh::kClassID || !builtins[i]["shape"].is_string())
                    throw DescriptionError(path + ".shape", "expected the shape name of a Mesh");
                json made = LightVolumeMeshFields(builtins[i]["shape"].get<std::string>(), path + ".shape");
                if (builtins[i].contains("fields"))
                    made.update(builtins[i]["fields"]);
                asset.path = path;
                asset.overrides = made;
            }
            if (asset.layout->defaults.contains("m_Name"))
                asset.builderValues["m_Name"] = name;
            AddTarget(name + ":" + ClassIDToString(asset.classID), asset, path);
        }
    }

    // A dynamic font that embeds its font file and leaves m_Ascent 0 gets the face's ascent at its size.
    static void MeasureAscent(PlannedObject& font)
    {
        json& values = font.values;
        if (values.value("m_ConvertCase", 0) != Font::kDynamicFont || values.value("m_Ascent", 0.0) != 0.0 ||
            !values.contains("m_FontData"))
            return;
        // The font file's bytes as the description gave them: a file (one binary value) or numbers.
        const json& bytes = values["m_FontData"];
        std::vector<char> data;
        if (bytes.is_binary())
            data.assign(bytes.get_binary().begin(), bytes.get_binary().end());
        else
            for (const json& byte : bytes)
                data.push_back(static_cast<char>(byte.get<int>()));
        if (data.empty())
            return;
        const float size = values.value("m_FontSize", 0.0f);
        float ascent = 0.0f;
        if (!MeasureFontAscent(data, int(size), ascent))
            throw DescriptionError(font.path, "the embedded font file cannot be read at its size");
        values["m_Ascent"] = ascent;
    }

    // A game object and its components; answers the reference the builder itself uses for the object (unique
    // even where the name repeats). References from the description name the object by its "key" when it
    // has one, by its name otherwise, and a component by that followed by ":" and its class (":2", ":3", ...
    // after it for further components of one class). Names may repeat; keys may not.
    std::string PlanGameObject(const json& description, const std::string& file, const std::set<std::string>& reachable,
                               const std::string& path)
    {
        CheckKeys(description, path, {"name", "key", "fields", "components"});
        const std::string& name = RequireString(description, "name", path);
        const bool keyed = description.contains("key");
        const std::string& key = keyed ? RequireString(description, "key", path) : name;
        PlannedObject& gameObject = AddObject(file, NextPathID(file));
        gameObject.classID = kClassIDGameObject;
        gameObject.layout = &Layout(kClassIDGameObject);
        gameObject.reachableFiles = reachable;
        SetFieldsOf(gameObject, description, path);
        AddTarget(key, gameObject, path, keyed ? "key" : "name", !keyed);
        const std::string own = OwnReference(gameObject);
        AddTarget(own, gameObject, path);
        const size_t gameObjectIndex = m_Objects.size() - 1;

        json componentList = json::array();
        const json& components = OptionalArray(description, "components", path);
        std::map<int, int> countByClass;
        for (size_t i = 0; i < components.size(); ++i)
        {
            const std::string componentPath = Indexed(path + ".components", i);
            CheckKeys(components[i], componentPath, {"class", "fields"});
            PlannedObject& component = AddObject(file, NextPathID(file));
            component.classID = RequireClass(components[i], componentPath, [](int classID) {
                return IsDerivedFromClassID(classID, kClassIDComponent) ? "" : "a component class";
            });
            component.layout = &Layout(component.classID);
            component.reachableFiles = reachable;
            SetFieldsOf(component, components[i], componentPath);
            component.builderValues["m_GameObject"] = own;
            const int ordinal = ++countByClass[component.classID];
            std::string reference = key + ":" + ClassIDToString(component.classID);
            if (ordinal > 1)
                reference += ":" + std::to_string(ordinal);
            AddTarget(reference, component, componentPath, "name", !keyed);
            const std::string componentOwn = OwnReference(component);
            AddTarget(componentOwn, component, componentPath);
            componentList.push_back({{"first", component.classID}, {"second", componentOwn}});
        }
        PlannedObject& owner = m_Objects[gameObjectIndex];
        owner.builderValues["m_Name"] = name;
        // A game object of a scene is active unless the description says otherwise.
        owner.builderValues["m_IsActive"] = true;
        owner.builderValues["m_Component"] = componentList;
        return own;
    }

    // The builder's own reference to an object: a control character starts it, which no name written in a
    // description takes by accident, and the file and path ID make it unique.
    static std::string OwnReference(const PlannedObject& object)
    {
        return "\x1f" + object.file + "#" + std::to_string(object.pathID);
    }

    // The registered class named by "class", which must have a factory; whyNot answers what the class
    // should have been when the place does not take it, empty when it does.
    template<class Check>
    int RequireClass(const json& description, const std::string& path, Check whyNot)
    {
        const std::string& className = RequireString(description, "class", path);
        const int classID = StringToClassID(className.c_str());
        if (classID < 0)
            throw DescriptionError(path + ".class", "unknown class '" + className + "'");
        if (GetClassInfo(classID)->factory == nullptr)
            throw DescriptionError(path + ".class", "class '" + className + "' is abstract");
        if (const std::string expected = whyNot(classID); !expected.empty())
            throw DescriptionError(path + ".class", "'" + className + "' is not " + expected);
        return classID;
    }

    void SetFieldsOf(PlannedObject& object, const json& description, const std::string& path)
    {
        object.path = path;
        if (!description.contains("fields"))
            return;
        object.path = path + ".fields";
        object.overrides = description["fields"];
    }

    std::string CheckReference(const PlannedObject& from, const std::string& name, const std::string& className) const
    {
        std::string error;
        const Target* target = Resolve(from, name, &error);
        if (target == nullptr)
            return error;
        const int expectedClassID = StringToClassID(className.c_str());
        if (expectedClassID >= 0 && !IsDerivedFromClassID(target->classID, expectedClassID))
            return "reference '" + name + "' is a " + ClassIDToString(target->classID) + ", not a " + className;
        return "";
    }

    // The one object a reference from the object names, among the files it may point into; null with the
    // error when there is none or more than one.
    const Target* Resolve(const PlannedObject& from, const std::string& name, std::string* error) const
    {
        auto found = m_Targets.find(name);
        if (found == m_Targets.end())
        {
            if (error != nullptr)
                *error = "unknown reference '" + name + "'";
            return nullptr;
        }
        std::vector<const Target*> reachable;
        for (const Target& target : found->second)
            if (from.reachableFiles.count(target.file) != 0)
                reachable.push_back(&target);
        if (reachable.size() == 1)
            return reachable[0];
        if (error != nullptr)
        {
            if (reachable.empty())
                *error = "reference '" + name + "' points outside this scene";
            else
            {
                *error = "reference '" + name + "' is ambiguous: the name is used at " + reachable[0]->path;
                for (size_t i = 1; i < reachable.size(); ++i)
                    *error += (i + 1 == reachable.size() ? " and " : ", ") + reachable[i]->path;
                *error += " (a \"key\" names one of them)";
            }
        }
        return nullptr;
    }

    PlannedObject& AddObject(const std::string& file, int32_t pathID)
    {
        m_Objects.emplace_back();
        PlannedObject& object = m_Objects.back();
        object.file = file;
        object.pathID = pathID != 0 ? pathID : NextPathID(file);
        m_LastPathID[file] = std::max(m_LastPathID[file], object.pathID);
        return object;
    }

    int32_t NextPathID(const std::string& file) { return m_LastPathID[file] + 1; }

    void AddFile(const std::string& file) { m_Files.push_back(file); }

    // The reference name of the object at the description's path, given by its field there. A repeatable
    // name (a game object's or component's without a key) may be shared with other repeatable ones only.
    void AddTarget(const std::string& name, const PlannedObject& object, const std::string& path,
                   const char* field = "name", bool repeatable = false)
    {
        std::vector<Target>& targets = m_Targets[name];
        const bool shared = std::all_of(targets.begin(), targets.end(), [](const Target& t) { return t.repeatable; });
        if (!targets.empty() && !(repeatable && shared))
            throw DescriptionError(path + "." + field, std::string("the ") + field + " '" + name + "' is used twice");
        targets.push_back(Target{object.file, object.pathID, object.classID, path, repeatable});
    }

    const ClassTemplate& Layout(int classID)
    {
        std::unique_ptr<ClassTemplate>& layout = m_Layouts[classID];
        if (layout == nullptr)
            layout = MakeLayout(classID);
        return *layout;
    }

    // A new object of the class gives its type tree and, through its write pass, its default values.
    static std::unique_ptr<ClassTemplate> MakeLayout(int classID, const std::function<void(Object&)>& prepare = nullptr)
    {
        Object* object = ProduceObject(classID, 0, kMemBaseObject, kCreateObjectDefault);
        if (object == nullptr)
            throw std::runtime_error(std::string("cannot create an object of class ") + ClassIDToString(classID));
        if (prepare)
        {
            try
            {
                prepare(*object);
            }
            catch (...)
            {
                DestroySingleObject(object);
                throw;
            }
        }
        auto layout = std::make_unique<ClassTemplate>();
        GenerateTypeTree(*object, layout->tree, TransferFlags::FileReferences);
        DynamicArray<uint8_t> buffer;
        MemoryCacheWriter cacher(buffer);
        {
            BinaryWriteTransfer transfer;
            transfer.Init(TransferFlags::FileReferences).InitWrite(cacher);
            object->TransferWrite(transfer);
            transfer.GetCachedWriter().CompleteWriting();
        }
        DestroySingleObject(object);
        const std::vector<uint8_t> bytes(buffer.Data(), buffer.Data() + buffer.Size());
        if (!DecodeFieldValues(layout->tree, bytes, layout->defaults))
            throw std::runtime_error(std::string("the write pass of class ") + ClassIDToString(classID) +
                                     " does not match its type tree");
        for (const ResourceImageField& row : kResourceImageFields)
        {
            if (std::strcmp(row.className, ClassIDToString(classID)) != 0)
                continue;
            if (!CanHoldInResourceImage(layout->tree, row.fieldName) ||
                (row.slot != kResourceImageGPU && row.slot != kResourceImageRes))
                throw std::runtime_error(std::string("class ") + row.className + " has no array of numbers " +
                                         row.fieldName + " for a resource image held in memory");
            layout->imageFields[row.fieldName] = row.slot;
        }
        return layout;
    }

    // A script component's layout: the component's fields, then the saved fields of its script's managed
    // class, laid out by the engine's script-field transfer over a new instance of the class, whose
    // field values are the defaults. The script is the one m_Script names, a ScriptAsset of the
    // description; a component without one keeps the plain layout (it saves no managed fields).
    const ClassTemplate& ScriptLayout(const PlannedObject& component)
    {
        const json& script = component.overrides.is_object() && component.overrides.contains("m_Script")
                                 ? component.overrides["m_Script"] : json();
        if (!script.is_string())
            return *component.layout;
        const std::string& scriptName = script.get_ref<const std::string&>();
        const PlannedObject* asset = FindScriptAsset(scriptName);
        if (asset == nullptr)
            return *component.layout;  // the reference check reports the bad name
        std::unique_ptr<ClassTemplate>& layout = m_ScriptLayouts[scriptName];
        if (layout != nullptr)
            return *layout;
        const std::string className = asset->overrides.value("m_ClassName", std::string());
        const std::string nameSpace = asset->overrides.value("m_Namespace", std::string());
        const std::string assemblyName = asset->overrides.value("m_AssemblyName", std::string());
        const std::string fullName = nameSpace.empty() ? className : nameSpace + "." + className;
        StartScripting();
        layout = MakeLayout(ScriptBehaviour::kClassID, [&](Object& object) {
            auto* asset = static_cast<ScriptAsset*>(ProduceObject(ScriptAsset::kClassID, 0, kMemBaseObject,
                                                                 kCreateObjectDefault));
            m_ScriptAssets.push_back(asset);
            asset->Init("", className, nameSpace, assemblyName, false);
            asset->FindClassAndRebuild();
            const std::string path = component.path + ".m_Script";
            if (asset->GetClass() == nullptr)
                throw DescriptionError(path, "the script's class " + fullName + " is not in assembly '" +
                                                 assemblyName + "' of the scripting manager's assemblies");
            auto& behaviour = static_cast<ScriptBehaviour&>(object);
            behaviour.SetScript(asset->GetInstanceID(), nullptr);
            if (behaviour.GetInstance() == nullptr)
                throw DescriptionError(path, "no instance of the script's class " + fullName + " can be made");
        });
        return *layout;
    }

    const PlannedObject* FindScriptAsset(const std::string& name) const
    {
        auto found = m_Targets.find(name);
        if (found == m_Targets.end() || found->second.size() != 1 || found->second[0].classID != ScriptAsset::kClassID)
            return nullptr;
        const Target& target = found->second[0];
        for (const PlannedObject& object : m_Objects)
            if (object.file == target.file && object.pathID == target.pathID)
                return &object;
        return nullptr;
    }

    // The scripting manager of this build, with the description's assemblies, so that script classes
    // resolve as the player resolves them; made on the first script that needs its layout.
    void StartScripting()
    {
        if (GetDorvanManager() != nullptr)
            return;
        std::vector<std::string> assemblies;
        if (PlannedObject* planned = FindManager(kDorvanManager))
        {
            const json values = ApplyFieldOverrides(planned->layout->tree, planned->layout->defaults,
                                                    planned->overrides, planned->path,
                                                    [](const std::string&, const std::string&) { return ""; });
            for (const json& name : values.value("m_AssemblyNames", json::array()))
                assemblies.push_back(name.get<std::string>());
        }
        // The built-in scripted assets (the GUI skin) are of the engine's own classes, which a bundle
        // without scripts does not list.
        if (std::find(assemblies.begin(), assemblies.end(), "VornaEngine.dll") == assemblies.end())
            assemblies.insert(assemblies.begin(), "VornaEngine.dll");
        auto* manager = static_cast<DorvanManager*>(ProduceObject(DorvanManager::kClassID, 0, kMemBaseObject,
                                                                   kCreateObjectDefault));
        manager->SetAssemblyNames(assemblies);
        SetManagerInContext(kDorvanManager, manager);
        // The manager reports the managed engine classes this program does not have yet; the player
        // reports them as it starts, the builder stays quiet about them.
        ConsolePrintCallback* const print = gConsolePrintCallback.Get();
        gConsolePrintCallback.Install(&IgnoreConsoleText);
        manager->PostLoad(0);
        gConsolePrintCallback.Install(print);
    }

public:
    ~BundleBuilder()
    {
        for (ScriptAsset* asset : m_ScriptAssets)
            DestroySingleObject(asset);
        if (DorvanManager* manager = GetDorvanManager())
        {
            SetManagerInContext(kDorvanManager, nullptr);
            DestroySingleObject(manager);
        }
    }

private:
    std::deque<PlannedObject> m_Objects;  // a deque: planning holds references across additions
    std::vector<std::string> m_Files;
    std::map<std::string, int32_t> m_LastPathID;
    std::map<std::string, std::vector<Target>> m_Targets;
    std::map<int, std::unique_ptr<ClassTemplate>> m_Layouts;
    std::map<std::string, std::unique_ptr<ClassTemplate>> m_ScriptLayouts;  // by script asset name
    std::vector<ScriptAsset*> m_ScriptAssets;
};

// Writes the bundle into a fresh staging folder beside the output and swaps it in as a whole.
bool WriteBundle(const BundleBuilder& builder, const fs::path& output, std::string& error)
{
    const fs::path staging = output.string() + ".building";
    const fs::path previous = output.string() + ".previous";
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    std::error_code failure;
    // The shell starts the managed runtime from the data folder's Managed/ folder.
    fs::create_directories(staging / "Data" / "Managed", failure);
    if (failure)
    {
        error = "cannot create " + staging.string() + ": " + failure.message();
        return false;
    }
    bool written = builder.Write((staging / "Data").string(), error);
    if (written)
        written = dorvan::WriteMetadataFile((staging / "Data" / "Managed" / "global-metadata.dat").string(), &error);
    if (written)
    {
        // The old bundle steps aside and comes back when the new one cannot take its place.
        fs::remove_all(previous, ignored);
        const bool hadOutput = fs::exists(output);
        if (hadOutput)
            fs::rename(output, previous, failure);
        if (!failure)
        {
            fs::rename(staging, output, failure);
            if (failure && hadOutput)
                fs::rename(previous, output, ignored);
        }
        if (failure)
        {
            error = "cannot replace " + output.string() + ": " + failure.message();
            written = false;
        }
        else
            fs::remove_all(previous, ignored);
    }
    if (!written)
        fs::remove_all(staging, ignored);
    return written;
}
}  // namespace

void InitializeBuilderEngine()
{
    Thread::SetMainThreadID(Thread::GetCurrentThreadID());
    CreateObjectRegistries();
    CreateObjectEventPool();
    CreateFieldRenameRegistry();
    RegisterEngineModules();
    // The managed runtime with the classes the modules registered: a script component's saved fields
    // are laid out by its class. No metadata file is read; the classes are this program's own.
    RegisterEngineInternalCalls();
    dorvan_start_runtime("DORVAN Root Domain");
    gScriptingObjectBridge.Install(&GetEngineScriptingObjectBridge());
    RegisterAllClasses();
    InitializeEngineClasses();
    // Class hooks register their message handlers (the script component's among them).
    CreateMessageHandler();
    CallClassInitializeHooks();
    BuildMessageHandlerTables();
    InitializeManagerContext();
    // The TagManager's write pass stores the built-in layer names from these tables.
    CreateTagAndLayerTables();
    TagManager::ResetTagsAndLayers();
}

std::string BuildBundle(const std::string& descriptionPath, const std::string& outputFolder)
{
    std::ifstream file(descriptionPath, std::ios::binary);
    if (!file)
        return descriptionPath + ": cannot be read";
    json description;
    try
    {
        description = json::parse(file);
    }
    catch (const json::parse_error& error)
    {
        return descriptionPath + ": not valid JSON: " + error.what();
    }

    BundleBuilder builder;
    try
    {
        builder.Plan(description);
        builder.ApplyValues();
    }
    catch (const DescriptionError& error)
    {
        return descriptionPath + ": " + error.what();
    }
    catch (const std::runtime_error& error)
    {
        return descriptionPath + ": " + error.what();
    }
    // "out/" names the folder out, whose staging folder is "out.building" beside it.
    fs::path output = fs::path(outputFolder).lexically_normal();
    if (!output.has_filename())
        output = output.parent_path();
    std::string error;
    if (!WriteBundle(builder, output, error))
        return error;
    return "";
}
