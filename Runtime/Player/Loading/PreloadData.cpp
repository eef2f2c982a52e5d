/*
 * Registers the class of the preload list, serializes its asset references and hands them out as
 * the instance IDs that a level load reads first.
 */
#include "Runtime/Player/Loading/PreloadData.h"

#include "Runtime/Core/Objects/ClassRegistry.h"

std::vector<int> PreloadData::GetAssetInstanceIDs() const
{
    std::vector<int> instanceIDs;
    instanceIDs.reserve(m_Assets.size());
    for (const PPtr<Object>& asset : m_Assets)
        instanceIDs.push_back(asset.GetInstanceID());
    return instanceIDs;
}

void PreloadData::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &PreloadData::RegisterClass, nullptr, nullptr, nullptr);
}

void PreloadData::RegisterClass()
{
    RegisterClassAfterBase<PreloadData, NamedObject>(&ProduceObjectOfClass<PreloadData>, false);
}

IMPLEMENT_OBJECT_TRANSFER(PreloadData)

template<class TransferFunction>
void PreloadData::TransferFields(TransferFunction& transfer)
{
    // The base's fields go first, so the asset list follows the NamedObject data in the stored
    // order.
    NamedObject::TransferFields(transfer);
    transfer.Transfer(m_Assets, "m_Assets");
}
