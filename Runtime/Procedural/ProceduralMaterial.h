#pragma once

#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Procedural/ProceduralClassList.h"
#include "Runtime/Procedural/ProceduralTexture.h"
#include "Runtime/Procedural/SubstanceArchive.h"
#include "Runtime/Shaders/Material.h"

#include <cfloat>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class Texture2D;
struct SubstanceHandle;

// 16 bytes naming a material's input state.
struct Hash128
{
    uint8_t bytes[16] = {};

    static const char* GetTypeString() { return "Hash128"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[16] = {"bytes[0]",  "bytes[1]",  "bytes[2]",  "bytes[3]",
                                               "bytes[4]",  "bytes[5]",  "bytes[6]",  "bytes[7]",
                                               "bytes[8]",  "bytes[9]",  "bytes[10]", "bytes[11]",
                                               "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]"};
        for (int i = 0; i < 16; ++i)
            transfer.Transfer(bytes[i], kNames[i]);
    }
    bool IsZero() const
    {
        for (uint8_t byte : bytes)
            if (byte != 0)
                return false;
        return true;
    }
};

struct SubstanceValue
{
    float scalar[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    PPtr<Texture2D> texture;

    static const char* GetTypeString() { return "SubstanceValue"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(scalar[0], "scalar[0]");
        transfer.Transfer(scalar[1], "scalar[1]");
        transfer.Transfer(scalar[2], "scalar[2]");
        transfer.Transfer(scalar[3], "scalar[3]");
        transfer.Transfer(texture, "texture");
    }
};

struct SubstanceEnumItem
{
    int32_t value = 0;
    std::string text;

    static const char* GetTypeString() { return "SubstanceEnumItem"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value, "value");
        transfer.Transfer(text, "text");
    }
};

// One tweakable input of a procedural material.
struct SubstanceInput
{
    // flags
    static constexpr uint32_t kNeverHint = 0x1;
    static constexpr uint32_t kChanged = 0x2;
    static constexpr uint32_t kHint = 0x4;
    static constexpr uint32_t kMustSend = 0x8;
    static constexpr uint32_t kClamp = 0x10;
    // type: the property kind
    static constexpr int kTypeEnumeration = 7;
    static constexpr int kTypeTexture = 8;
    // internalType: the kit's value type
    static constexpr int kInternalImage = 5;

    std::string name;
    std::string label;
    std::string group;
    int32_t type = 1;
    SubstanceValue value;
    int32_t internalType = 0;
    uint32_t internalIndex = 0;
    uint32_t internalIdentifier = 0;
    uint32_t linkedIdentifier = 0; // follows the linker's renumbering; not stored
    std::vector<std::string> componentLabels;
    float minimum = -FLT_MAX;
    float maximum = FLT_MAX;
    float step = 0.0f;
    std::vector<SubstanceEnumItem> enumValues;
    uint32_t flags = kMustSend;
    std::set<uint32_t> alteredTexturesUID;

    // A stored component as a 32-bit integer, truncated. Values a stored input or a caller may hold beyond
    // the integer range (the default bounds among them) saturate instead of overflowing; NaN gives 0.
    static int32_t ToInteger(float v)
    {
        if (!(v == v))
            return 0;
        if (v >= 2147483648.0f)
            return INT32_MAX;
        if (v <= -2147483648.0f)
            return INT32_MIN;
        return int32_t(v);
    }

    static const char* GetTypeString() { return "SubstanceInput"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Align();
        transfer.Transfer(label, "label");
        transfer.Align();
        transfer.Transfer(group, "group");
        transfer.Align();
        transfer.Transfer(type, "type");
        transfer.Transfer(value, "value");
        transfer.Transfer(internalType, "internalType");
        transfer.Transfer(internalIndex, "internalIndex");
        transfer.Transfer(internalIdentifier, "internalIdentifier");
        transfer.Transfer(componentLabels, "componentLabels");
        transfer.Transfer(minimum, "minimum");
        transfer.Transfer(maximum, "maximum");
        transfer.Transfer(step, "step");
        transfer.Transfer(flags, "flags");
        transfer.Transfer(alteredTexturesUID, "alteredTexturesUID");
        transfer.Transfer(enumValues, "enumValues");
        if constexpr (TransferFunction::IsReading())
        {
            flags = (flags & ~(kHint | kMustSend)) | kMustSend;
            linkedIdentifier = internalIdentifier;
        }
    }
};

// One image input's source and what is handed to the kit for it.
struct SubstanceTextureInput
{
    Texture2D* source = nullptr;
    uint8_t description[32] = {}; // the last request, a SubstanceImageDescription
    bool hasImage = false;
    std::vector<uint8_t> image; // the source converted to the requested shape and format
    std::vector<uint16_t> wideBuffer; // the image widened to 16 bits a channel, for 16-bit requests
};

// The linked block and render handle shared by the materials linked in one batch.
struct SubstanceLinkedData
{
    uint8_t* data = nullptr;
    uint32_t size = 0;
    SubstanceHandle* handle = nullptr;
    int referenceCount = 0;
};
// The record is allocated 32-byte aligned under the procedural materials' memory label; null when memory ran out.
SubstanceLinkedData* NewSubstanceLinkedData();
void DeleteSubstanceLinkedData(SubstanceLinkedData* record);

// A material whose textures are outputs of a procedural package.
class ProceduralMaterial : public Material
{
public:
    VORNA_ENGINE_CLASS(ProceduralMaterial)

    // m_Flags
    static constexpr uint32_t kFlagClearedOnRead = 0x1;
    static constexpr uint32_t kFlagAnimated = 0x4;
    static constexpr uint32_t kFlagCopySharesTextures = 0x8;
    static constexpr uint32_t kFlagFixedSizeAndSeed = 0x20;
    static constexpr uint32_t kFlagGenerateAfterLink = 0x40;
    static constexpr uint32_t kFlagSharedLinkedData = 0x80;
    static constexpr uint32_t kFlagBroken = 0x800;
    static constexpr uint32_t kFlagReadable = 0x1000;
    static constexpr uint32_t kFlagLastOfBatch = 0x2000;
    static constexpr uint32_t kFlagRemoved = 0x4000;
    static constexpr uint32_t kFlagCacheWritten = 0x8000;
    static constexpr uint32_t kFlagInputsChanged = 0x10000;

    explicit ProceduralMaterial(MemoryLabel label);
    ~ProceduralMaterial() override;

    void PostLoad(int awakeMode) override;
    void PostLoadThreaded() override;
    int GetClassID() const override { return kClassID; }
    DECLARE_OBJECT_TRANSFER()

    // On the loading thread references resolve through the thread-safe lookup.
    void ResolveReferences(bool threaded);
    void FixAlphaSourceUIDs();
    // Frees the shared record with its last user; every input must then be sent again.
    void ReleaseLinkedData();
    SubstanceInput* FindInput(const std::string& name);
    SubstanceHandle* GetSubstanceHandle() const { return m_LinkedData != nullptr ? m_LinkedData->handle : nullptr; }
    // A copy's first regeneration gives it textures of its own.
    void CloneTextures();
    // For material instancing: shares the source's package, inputs and (until its first regeneration) textures.
    ProceduralMaterial* CreateCopy() const;

    uint32_t GetFlags() const { return m_Flags; }
    void SetFlags(uint32_t flags) { m_Flags = flags; }
    bool IsFlagSet(uint32_t flag) const { return (m_Flags & flag) != 0; }
    int GetLoadingBehavior() const { return m_LoadingBehavior; }
    void SetLoadingBehavior(int behavior) { m_LoadingBehavior = behavior; }
    const std::string& GetPrototypeName() const { return m_PrototypeName; }
    void SetPrototypeName(const std::string& name) { m_PrototypeName = name; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    void SetSize(int width, int height)
    {
        m_Width = width;
        m_Height = height;
    }
    bool GetGenerateMipmaps() const { return m_GenerateMipmaps; }
    void SetGenerateMipmaps(bool generate) { m_GenerateMipmaps = generate; }
    int GetAnimationUpdateRate() const { return m_AnimationUpdateRate; }
    void SetAnimationUpdateRate(int rate) { m_AnimationUpdateRate = rate; }
    const Hash128& GetHash() const { return m_Hash; }
    // The material's output-cache entry in the download cache's active folder (empty without one).
    std::string GetCacheFolder() const;
    void SetHash(const Hash128& hash) { m_Hash = hash; }
    std::vector<SubstanceInput>& GetInputs() { return m_Inputs; }
    std::vector<PPtr<ProceduralTexture>>& GetTextureReferences() { return m_Textures; }
    const std::vector<ProceduralTexture*>& GetTextures() const { return m_ResolvedTextures; }
    // A texture this material resolved is being destroyed: its slot is emptied.
    void ForgetTexture(const ProceduralTexture* texture);
    const std::vector<SubstanceTextureInput>& GetTextureInputs() const { return m_TextureInputs; }
    int GetPackageInstanceID() const { return m_SubstancePackage.GetInstanceID(); }
    void SetPackageInstanceID(int instanceID) { m_SubstancePackage.SetInstanceID(instanceID); }
    SubstanceArchive* GetPackage() const { return m_Package; }
    // The package is being destroyed (the system holds nothing of this material any more): linking then
    // finds no package, and linked data rendered from the package's stored block is released.
    void ForgetPackage();
    SubstanceLinkedData* GetLinkedData() const { return m_LinkedData; }
    void SetLinkedData(SubstanceLinkedData* data) { m_LinkedData = data; }
    int GetBudgetStep() const { return m_BudgetStep; }
    void SetBudgetStep(int step) { m_BudgetStep = step; }
    void SetCacheSize(int size) { m_CacheSize = size; }
    // The procedural system's loading generation when this material was made.
    int GetGeneration() const { return m_Generation; }
    void SetGeneration(int generation) { m_Generation = generation; }

    // Generation. SetInputValue applies a value now (clamped, enumerations checked); QueueInputValue
    // stages it for the worker; Rebuild asks for the textures to be generated again.
    void SetInputValue(const std::string& name, const SubstanceValue& value);
    void QueueInputValue(const std::string& name, const SubstanceValue& value);
    void UpdateTime(float time);
    void Rebuild();
    // Worker thread: pushes the changed inputs and the outputs they alter, and computes. True when
    // results will come through outputs.
    bool StartComputation(std::map<ProceduralTexture*, SubstanceOutputData>& outputs);
    void ApplyInputs(bool& changed, bool hintPass, std::set<uint32_t>& altered);
    void PushOutputs(bool& changed, bool hintPass, std::set<uint32_t>& altered, const std::set<uint32_t>& cached);
    void ReleaseTextureInputImages();
    // The output cache (behaviours 4 and 5): ReadCache hands what it finds to the current job and adds
    // those package UIDs to cached, true when every output came from it; WriteCache stores the job's
    // computed outputs.
    bool ReadCache(std::set<uint32_t>& cached);
    void WriteCache(const std::map<ProceduralTexture*, SubstanceOutputData>& outputs, const std::set<uint32_t>& cached);
    std::vector<SubstanceTextureInput>& GetTextureInputRecords() { return m_TextureInputs; }
    float GetLastTime() const { return m_LastTime; }
    int GetCacheSize() const { return m_CacheSize; }

    // After textures were unloaded and/or uploaded again: generated and baked outputs are produced again.
    static void RefreshAllTextures(bool unload, bool upload);

    static void AddToClassRegistry();
    static void RegisterClass();

private:
    // The texture that entry i of m_Textures names when it is still alive, never loading it. Main thread.
    // A copy resolves its source's textures, which it does not hear about when they are destroyed.
    ProceduralTexture* FindLiveTexture(size_t i) const;

    int32_t m_BudgetStep = 0;
    int32_t m_CacheSize = 4;
    PPtr<SubstanceArchive> m_SubstancePackage;
    SubstanceArchive* m_Package = nullptr;
    SubstanceLinkedData* m_LinkedData = nullptr;
    std::string m_PrototypeName;
    int32_t m_Width = 9;
    int32_t m_Height = 9;
    bool m_GenerateMipmaps = true;
    std::vector<PPtr<ProceduralTexture>> m_Textures;
    std::vector<ProceduralTexture*> m_ResolvedTextures;
    std::vector<SubstanceInput> m_Inputs;
    Hash128 m_Hash;
    std::vector<SubstanceTextureInput> m_TextureInputs;
    int32_t m_AnimationUpdateRate = 42;
    float m_LastTime = 0.0f;
    uint32_t m_Flags = 0;
    int32_t m_LoadingBehavior = 1;
    int m_Generation = 0;
};

// Guards every material's input values and flags between the main thread and the worker.
Mutex& GetSubstanceInputLock();
