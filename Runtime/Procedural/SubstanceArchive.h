#pragma once

#include "Runtime/Player/NamedObject.h"
#include "Runtime/Procedural/ProceduralClassList.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// The asset holding a procedural package: the bytes the kit's linker reads. At run time it also keeps the
// linked block of every prototype whose materials share one, and the bookkeeping of one link batch.
class SubstanceArchive : public NamedObject
{
public:
    VORNA_ENGINE_CLASS(SubstanceArchive)

    explicit SubstanceArchive(MemoryLabel label) : NamedObject(label) {}
    ~SubstanceArchive() override;

    void PostLoad(int) override {}
    int GetClassID() const override { return kClassID; }
    DECLARE_OBJECT_TRANSFER()

    const uint8_t* GetPackageData() const { return m_PackageData.data(); }
    uint32_t GetPackageSize() const { return uint32_t(m_PackageData.size()); }
    void SetPackageData(std::vector<uint8_t> data) { m_PackageData = std::move(data); }

    bool HasLinkedData(const std::string& prototypeName) const;
    // Valid only while HasLinkedData is true; the block is 32-byte aligned.
    const uint8_t* GetLinkedData(const std::string& prototypeName) const;
    // The byte count stored with the block (0 when there is none).
    uint32_t GetLinkedDataSize(const std::string& prototypeName) const;
    // Keeps a copy of the block under the name; a second block for one name is refused with a warning.
    bool SaveLinkedData(const std::string& prototypeName, const void* data, uint32_t size);

    // Link-batch bookkeeping.
    bool IsPushed() const { return m_Pushed; }
    void SetPushed(bool pushed) { m_Pushed = pushed; }
    std::set<std::string>& GetPushedPrototypes() { return m_PushedPrototypes; }

    static void AddToClassRegistry();
    static void RegisterClass();

private:
    struct LinkedBlock
    {
        uint8_t* data = nullptr;
        uint32_t size = 0;
    };

    std::vector<uint8_t> m_PackageData;
    bool m_Pushed = false;
    std::set<std::string> m_PushedPrototypes;
    std::map<std::string, LinkedBlock> m_LinkedData;
};
