#pragma once

#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Player/NamedObject.h"
#include "Runtime/Player/PlayerClassList.h"

#include <vector>

// The first object (local ID 1) of a level's shared-assets file: the assets a level load reads on the
// loading thread before the level's own objects.
class PreloadData : public NamedObject
{
public:
    VORNA_ENGINE_CLASS(PreloadData)

    explicit PreloadData(MemoryLabel label) : NamedObject(label) {}
    ~PreloadData() override {}

    bool IsAssetLike() const override { return true; }
    int GetClassID() const override { return kClassID; }

    // The listed assets' instance IDs, in stored order.
    std::vector<int> GetAssetInstanceIDs() const;
    std::vector<PPtr<Object>>& GetAssets() { return m_Assets; }

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

private:
    std::vector<PPtr<Object>> m_Assets;
};
