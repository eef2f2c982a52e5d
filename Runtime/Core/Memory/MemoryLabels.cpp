/*
 * Turns a memory label into a readable name, as the out-of-memory report prints it, by indexing a
 * fixed table.
 */
#include "Runtime/Core/Memory/MemoryLabels.h"

// Indexed by the label's value, so the names must follow the order of the label constants and a
// new label needs its name at the same position. The explicit array size rejects surplus names at
// compile time, while a shortfall would leave null pointers at the end.
static const char* const kMemoryLabelNames[kMemLabelCount] =
{
    "Default", "Permanent", "NewDelete", "MallocFree", "Thread", "PVS", "Manager", "DynamicGeometry",
    "VertexData", "ImmediateGeometry", "Geometry", "BatchedGeometry", "Particles", "Texture", "Shader",
    "TextureCache", "GfxDevice", "GfxThread", "Animation", "Audio", "AudioData", "AudioProcessing", "FMOD",
    "FMODStream", "FMODSample", "FMODExtraDSP", "Font", "Physics", "Serialization", "Input", "IO", "IO2",
    "ThreadStack", "TextAsset", "GarbageCollector", "GLib", "GLibImage", "Dorvan", "DorvanCode",
    "ScriptingNativeRuntime", "BaseObject", "Resource", "Renderer", "Transform", "File", "TempOverflow",
    "Network", "WebCam", "Profiler", "MemoryProfiler", "MemoryProfilerString", "Culling", "Skinning",
    "Terrain", "Shadow", "STL", "String", "StaticString", "DynamicArray", "UTF16String", "Utility", "Curl",
    "PoolAlloc", "Navigation", "AssetServerCache", "TypeTree", "ScriptManager", "Substance", "Sprites",
    "ClusterRenderer", "EditorGui", "EditorUtility", "VersionControl", "UndoBuffer", "Undo", "AssetDatabase",
    "PreviewImage", "AssetImporter", "FBXImporter", "TempAlloc", "PS3VideoMemory", "PS3RingBuffers",
    "PS3RSXBuffers", "PS3DelayedRelease", "PSP2GXMBuffers", "PSP2GXMVertexData", "WinRTTLS",
};

// Both bounds are tested, so a negative number also gives the fallback name instead of reading
// outside the table.
const char* GetMemoryLabelName(MemoryLabel label)
{
    if (label >= 0 && label < kMemLabelCount)
        return kMemoryLabelNames[label];
    return "Custom";
}
