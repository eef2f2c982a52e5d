/*
 * Maps a resource name and class to an object in the built-in resource file. Start-up callbacks
 * create and destroy the single manager; InitializeBuiltinResources then fills its table from the
 * fixed rows, asks the persistent manager for an instance ID for each, and sorts the table.
 * Lookups go through a binary search in FindRow and return either the stored ID or the object it
 * resolves to. The order is therefore create, initialise, look up, and the persistent manager has
 * to exist before the table is filled.
 */
#include "Runtime/Player/Resources/BuiltinResourceManager.h"

#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/Serialize/PersistentManager.h"

#include <algorithm>
#include <cstring>

namespace
{
BuiltinResourceManager* gBuiltinResourceManager = nullptr;

// The constructor runs during static initialisation and only registers the two callbacks; the
// manager itself is created when the start-up callbacks run.
struct RegisterBuiltinResourceCallbacks
{
    RegisterBuiltinResourceCallbacks()
    {
        RegisterStartupAndShutdownCallbacks(this, CreateBuiltinResourceManager, DestroyBuiltinResourceManager, 0);
    }
} gRegisterBuiltinResourceCallbacks;

// A name alone is not unique: "Arial.ttf" appears as Material, Font and Texture2D, so lookups use
// name and class together.
struct BuiltinRow
{
    const char* className;
    int32_t fileID;
    const char* name;
    bool userVisible;
};

// In registration order.
const BuiltinRow kBuiltinRows[] = {
    {"Shader", 17, "Internal-ErrorShader.shader", false},
    {"Shader", 60, "Shadow-ScreenBlur.shader", false},
    {"Shader", 61, "Camera-DepthTexture.shader", false},
    {"Shader", 62, "Camera-DepthNormalTexture.shader", false},
    {"Shader", 63, "Internal-PrePassLighting.shader", false},
    {"Shader", 64, "Internal-PrePassCollectShadows.shader", false},
    {"Shader", 65, "Internal-CombineDepthNormals.shader", false},
    {"Shader", 66, "Internal-BlitCopy.shader", false},
    {"Shader", 67, "Shadow-ScreenBlurRotated.shader", false},
    {"Shader", 68, "Internal-Clear.shader", false},
    {"Shader", 102, "Internal-Flare.shader", false},
    {"Shader", 105, "Internal-Halo.shader", false},
    {"Texture2D", 10001, "Soft.psd", false},
    {"Shader", 9000, "Internal-GUITextureClip.shader", false},
    {"Shader", 9001, "Internal-GUITextureClipText.shader", false},
    {"Shader", 9002, "Internal-GUITexture.shader", false},
    {"Shader", 9003, "Internal-GUITextureBlit.shader", false},
    {"Material", 10100, "Arial.ttf", false},
    {"Shader", 10101, "Font.shader", true},
    {"Font", 10102, "Arial.ttf", true},
    {"Texture2D", 10103, "Arial.ttf", false},
    {"Mesh", 10202, "Cube.fbx", true},
    {"Mesh", 10206, "New-Cylinder.fbx", true},
    {"Mesh", 10207, "New-Sphere.fbx", true},
    {"Mesh", 10208, "New-Capsule.fbx", true},
    {"Mesh", 10209, "New-Plane.fbx", true},
    {"Mesh", 10210, "Quad.fbx", true},
    {"Mesh", 10211, "icosphere.fbx", false},
    {"Mesh", 10212, "icosahedron.fbx", false},
    {"Mesh", 10213, "pyramid.fbx", false},
    {"Mesh", 10200, "Sphere.fbx", false},
    {"Mesh", 10203, "Cylinder.fbx", false},
    {"Mesh", 10204, "Plane.fbx", false},
    {"Mesh", 10205, "Capsule.fbx", false},
    {"Texture2D", 10401, "EscToExit_back.png", false},
    {"Texture2D", 10402, "EscToExit_text.png", false},
    {"Texture2D", 10411, "WarningSign.psd", false},
    {"Shader", 10753, "Sprites-Default.shader", true},
    {"Material", 10754, "Sprites-Default.mat", true},
    {"ScriptBehaviour", 11000, "GameSkin/GameSkin.guiskin", false},
    {"Texture2D", 11001, "GameSkin/box.png", false},
    {"Texture2D", 11002, "GameSkin/button active.png", false},
    {"Texture2D", 11003, "GameSkin/button hover.png", false},
    {"Texture2D", 11004, "GameSkin/button on hover.png", false},
    {"Texture2D", 11005, "GameSkin/button on.png", false},
    {"Texture2D", 11006, "GameSkin/button.png", false},
    {"Texture2D", 11007, "GameSkin/horizontal scrollbar thumb.png", false},
    {"Texture2D", 11008, "GameSkin/horizontal scrollbar.png", false},
    {"Texture2D", 11009, "GameSkin/horizontalslider.png", false},
    {"Texture2D", 11010, "GameSkin/slider thumb active.png", false},
    {"Texture2D", 11011, "GameSkin/slider thumb.png", false},
    {"Texture2D", 11012, "GameSkin/slidert humb hover.png", false},
    {"Texture2D", 11013, "GameSkin/toggle active.png", false},
    {"Texture2D", 11014, "GameSkin/toggle hover.png", false},
    {"Texture2D", 11015, "GameSkin/toggle on hover.png", false},
    {"Texture2D", 11016, "GameSkin/toggle on.png", false},
    {"Texture2D", 11017, "GameSkin/toggle on active.png", false},
    {"Texture2D", 11018, "GameSkin/toggle.png", false},
    {"Texture2D", 11019, "GameSkin/vertical scrollbar thumb.png", false},
    {"Texture2D", 11020, "GameSkin/vertical scrollbar.png", false},
    {"Texture2D", 11021, "GameSkin/verticalslider.png", false},
    {"Texture2D", 11022, "GameSkin/window on.png", false},
    {"Texture2D", 11023, "GameSkin/window.png", false},
    {"Texture2D", 11024, "GameSkin/textfield.png", false},
    {"Texture2D", 11025, "GameSkin/textfield on.png", false},
    {"Texture2D", 11026, "GameSkin/textfield hover.png", false},
    {"ScriptAsset", 11998, "DeveloperConsole", false},
    {"ScriptAsset", 11999, "UserAuthorizationDialog", false},
    {"ScriptAsset", 12000, "Terrain", false},
    {"ScriptAsset", 12001, "GUISkin", false},
};

// By name (bytes), then class ID.
bool ResourceLess(const BuiltinResourceManager::Resource& a, const BuiltinResourceManager::Resource& b)
{
    // Byte order puts upper case first, so "Quad.fbx" sorts before "icosphere.fbx". The sort and
    // the binary search both rely on this one order.
    const int byName = std::strcmp(a.name, b.name);
    return byName != 0 ? byName < 0 : a.classID < b.classID;
}
}

void BuiltinResourceManager::InitializeResources()
{
    // The path is set first because RegisterResource reads it for the instance IDs; clearing makes
    // a repeated call rebuild the table rather than double it.
    m_ResourceFilePath = kResourceFilePath;
    m_Resources.clear();
    for (const BuiltinRow& row : kBuiltinRows)
        RegisterResource(row.fileID, row.name, row.className, row.userVisible);
    // FindRow needs sorted rows, so a row registered after this point calls for another sort.
    std::sort(m_Resources.begin(), m_Resources.end(), ResourceLess);
}

int BuiltinResourceManager::RegisterResource(int32_t fileID, const char* name, const char* className, bool userVisible)
{
    Resource resource;
    // Only the pointer is kept, so the text has to outlive the table; the literals in kBuiltinRows
    // do.
    resource.name = name;
    resource.classID = StringToClassID(className);
    resource.fileID = fileID;
    PersistentManager* persistentManager = GetPersistentManager();
    // Fixed at registration: without a persistent manager the ID is 0 and stays 0 until the table
    // is built again.
    resource.cachedInstanceID =
        persistentManager != nullptr ? persistentManager->PathAndLocalIDToInstanceID(m_ResourceFilePath, fileID) : 0;
    resource.userVisible = userVisible;
    m_Resources.push_back(resource);
    return resource.cachedInstanceID;
}

const BuiltinResourceManager::Resource* BuiltinResourceManager::FindRow(int classID, const std::string& name) const
{
    Resource key{};
    key.name = name.c_str();
    key.classID = classID;
    auto found = std::lower_bound(m_Resources.begin(), m_Resources.end(), key, ResourceLess);
    // The search gives the first row not less than the key, which may be another resource or the
    // end. Asking for a Mesh named "Cube" lands on "Cube.fbx", which the name check rejects. The
    // class must match exactly, so asking for a base class finds nothing.
    if (found == m_Resources.end() || found->classID != classID || name != found->name)
        return nullptr;
    return &*found;
}

int BuiltinResourceManager::FindResourceInstanceID(int classID, const std::string& name) const
{
    const Resource* row = FindRow(classID, name);
    // 0 stands for an unknown resource as well as for one registered without a persistent manager.
    return row != nullptr ? row->cachedInstanceID : 0;
}

Object* BuiltinResourceManager::GetResource(int classID, const std::string& name) const
{
    const Resource* found = FindRow(classID, name);
    // An unknown name or class returns null silently; the error below is for a listed resource
    // that does not resolve to an object of the class.
    if (found == nullptr)
        return nullptr;
    Object* object = PPtr<Object>::Resolve(found->cachedInstanceID);
    if (object != nullptr && IsDerivedFromClassID(object->GetCachedClassID(), classID))
        return object;
    const std::string message = "The resource " + name + " could not be loaded from the resource file!";
    ReportError(message.c_str(), __LINE__);
    return nullptr;
}

BuiltinResourceManager& GetBuiltinResourceManager()
{
    // Precondition: the manager exists, that is, between CreateBuiltinResourceManager and
    // DestroyBuiltinResourceManager. Code that may run outside that span can test
    // GetBuiltinResourceManagerPtr for null.
    return *gBuiltinResourceManager;
}

BuiltinResourceManager* GetBuiltinResourceManagerPtr()
{
    return gBuiltinResourceManager;
}

void InitializeBuiltinResources()
{
    GetBuiltinResourceManager().InitializeResources();
}

void CreateBuiltinResourceManager()
{
    if (gBuiltinResourceManager != nullptr)
        return;
    // Allocation and construction are separate steps, so destruction undoes them separately too,
    // with the same kMemManager label.
    void* storage = NewWithLabel(sizeof(BuiltinResourceManager), kMemManager, true, alignof(BuiltinResourceManager), "",
                                 __LINE__);
    gBuiltinResourceManager = new (storage) BuiltinResourceManager();
}

void DestroyBuiltinResourceManager()
{
    if (gBuiltinResourceManager == nullptr)
        return;
    gBuiltinResourceManager->~BuiltinResourceManager();
    DeleteWithLabel(gBuiltinResourceManager, kMemManager);
    // Nulling the pointer makes a second call do nothing and lets the manager be created again.
    gBuiltinResourceManager = nullptr;
}
