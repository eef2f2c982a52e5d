#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Object;

// The engine's own assets (internal shaders, the default font, primitive meshes, the GUI skin) in the
// engine's resource file, found by class and file name. The table is built once by the graphics
// initialisation; before that every lookup answers null. Main thread only.
class BuiltinResourceManager
{
public:
    static constexpr const char* kResourceFilePath = "Library/vorna default resources";

    struct Resource
    {
        const char* name;
        int32_t classID;
        int32_t fileID;            // the object's local identifier in the resource file
        int32_t cachedInstanceID;  // the persistent manager's ID for (resource file, fileID)
        bool userVisible;
    };

    // Registers every built-in asset, then sorts the table by name and class ID.
    void InitializeResources();
    // Answers the instance ID given to the resource.
    int RegisterResource(int32_t fileID, const char* name, const char* className, bool userVisible);
    // The object of exactly that class and name; null without a message when the table has no such
    // row, null with a report when the row's object cannot be loaded or has another class.
    Object* GetResource(int classID, const std::string& name) const;

    // The instance ID of the row of exactly that class and name, without loading it; 0 for none.
    int FindResourceInstanceID(int classID, const std::string& name) const;

    const std::vector<Resource>& GetResources() const { return m_Resources; }

private:
    const Resource* FindRow(int classID, const std::string& name) const;

    std::vector<Resource> m_Resources;
    std::string m_ResourceFilePath;
};

// Exists between the engine's start-up and shutdown callbacks.
BuiltinResourceManager& GetBuiltinResourceManager();
// Null outside that time.
BuiltinResourceManager* GetBuiltinResourceManagerPtr();
void InitializeBuiltinResources();
void CreateBuiltinResourceManager();
void DestroyBuiltinResourceManager();
