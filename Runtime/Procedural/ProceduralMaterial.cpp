/*
 * Ties a procedural material to its package, input images and output textures, and manages the
 * linked data it may share with other materials. Loading runs ResolveReferences, which turns
 * stored references into direct pointers, then FixAlphaSourceUIDs, and then queues the material on
 * the SubstanceSystem according to its loading behaviour. Those pointers are not owning, so
 * ForgetTexture and ForgetPackage exist to drop them. CreateCopy makes a material that still
 * shares its source's textures, and CloneTextures later gives it its own. Linked data is reference
 * counted and let go through ReleaseLinkedData.
 */
#include "Runtime/Procedural/ProceduralMaterial.h"

#include "Platform/Procedural/SubstanceKit.h"
#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Procedural/SubstanceSystem.h"

#include <algorithm>

ProceduralMaterial::ProceduralMaterial(MemoryLabel label) : Material(label)
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        m_Generation = system->GetGeneration();
}

// The system is told first, while the material is still whole. Each texture then drops its owner
// link, and the linked data is released last.
ProceduralMaterial::~ProceduralMaterial()
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->NotifySubstanceDestruction(this);
    for (const PPtr<ProceduralTexture>& reference : m_Textures)
    {
        // The ID may by now name no object or one of another class, so both are checked before the
        // cast.
        Object* object = FindObjectInRegistry(reference.GetInstanceID());
        if (object != nullptr && IsDerivedFromClassID(object->GetCachedClassID(), ProceduralTexture::kClassID))
            static_cast<ProceduralTexture*>(object)->ClearOwner(this);
    }
    ReleaseLinkedData();
}

// Answers null when memory runs out. The record is built with placement new in labelled memory, so
// it must be destroyed with DeleteSubstanceLinkedData and not with plain delete.
SubstanceLinkedData* NewSubstanceLinkedData()
{
    void* memory = AllocateWithLabel(sizeof(SubstanceLinkedData), 32, kMemSubstance, kAllocateMayFail, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) SubstanceLinkedData() : nullptr;
}

void DeleteSubstanceLinkedData(SubstanceLinkedData* record)
{
    if (record == nullptr)
        return;
    record->~SubstanceLinkedData();
    FreeWithLabel(record, kMemSubstance);
}

// Gives up this material's share of the linked data. With three materials on one record the count
// goes 3, 2, 1, and the third caller frees everything. It may be called when nothing is linked;
// the inputs are marked even then.
void ProceduralMaterial::ReleaseLinkedData()
{
    if (m_LinkedData != nullptr)
    {
        if (m_LinkedData->referenceCount <= 1)
        {
            // The handle goes while its data block still exists, and the record goes last because
            // both pointers are read from it.
            if (m_LinkedData->handle != nullptr)
                (void)substanceHandleRelease(m_LinkedData->handle);
            // A shared block belongs to the package.
            if (!IsFlagSet(kFlagSharedLinkedData))
                FreeWithLabel(m_LinkedData->data, kMemSubstance);
            DeleteSubstanceLinkedData(m_LinkedData);
        }
        else
            --m_LinkedData->referenceCount;
        m_LinkedData = nullptr;
    }
    // A handle linked later has received none of the current values, so each input has to be sent
    // again.
    for (SubstanceInput& input : m_Inputs)
        input.flags |= SubstanceInput::kMustSend;
}

// The first input with the name wins, and null means there is none. The pointer leads into
// m_Inputs, so it is valid only until that vector is resized or reassigned.
SubstanceInput* ProceduralMaterial::FindInput(const std::string& name)
{
    for (SubstanceInput& input : m_Inputs)
        if (input.name == name)
            return &input;
    return nullptr;
}

// Fills m_Package, the image sources and m_ResolvedTextures. The threaded path uses the
// thread-safe lookup and checks the class by hand before casting; the other path resolves through
// PPtr. A missing output texture, or a missing package where one is needed, marks the material
// broken and ends the work early, so callers cannot assume the later steps ran.
void ProceduralMaterial::ResolveReferences(bool threaded)
{
    if (m_Textures.empty())
    {
        m_Flags |= kFlagBroken;
        return;
    }

    m_Package = nullptr;
    if (threaded)
    {
        Object* object = GetObjectThreadSafe(m_SubstancePackage.GetInstanceID());
        if (object != nullptr && IsDerivedFromClassID(object->GetCachedClassID(), SubstanceArchive::kClassID))
            m_Package = static_cast<SubstanceArchive*>(object);
    }
    else
        m_Package = m_SubstancePackage;
    if (m_Package == nullptr)
        m_SubstancePackage.SetInstanceID(0);
    // Loading behaviour 3 is the one that can do without a package.
    if (m_Package == nullptr && m_LoadingBehavior != 3)
    {
        m_Flags |= kFlagBroken;
        return;
    }

    // Counts image inputs only, so m_TextureInputs is indexed by position among the images and not
    // by position in m_Inputs. For inputs float, image, float, image, slots 0 and 1 belong to
    // inputs 1 and 3. A source that is not found is stored as null in its slot.
    size_t imageInput = 0;
    for (const SubstanceInput& input : m_Inputs)
    {
        if (input.internalType != SubstanceInput::kInternalImage)
            continue;
        if (m_TextureInputs.size() <= imageInput)
            m_TextureInputs.resize(imageInput + 1);
        const int textureID = input.value.texture.GetInstanceID();
        Texture2D* source = nullptr;
        if (threaded)
        {
            Object* object = GetObjectThreadSafe(textureID);
            if (object != nullptr && IsDerivedFromClassID(object->GetCachedClassID(), Texture2D::kClassID))
                source = static_cast<Texture2D*>(object);
        }
        else
            source = PPtr<Texture2D>::Resolve(textureID);
        m_TextureInputs[imageInput++].source = source;
    }

    // Kept parallel to m_Textures: entry i in one is entry i in the other.
    m_ResolvedTextures.resize(m_Textures.size(), nullptr);
    for (size_t i = 0; i < m_Textures.size(); ++i)
    {
        ProceduralTexture* texture = nullptr;
        if (threaded)
        {
            Object* object = GetObjectThreadSafe(m_Textures[i].GetInstanceID());
            if (object != nullptr && IsDerivedFromClassID(object->GetCachedClassID(), ProceduralTexture::kClassID))
                texture = static_cast<ProceduralTexture*>(object);
        }
        else
            texture = m_Textures[i];
        m_ResolvedTextures[i] = texture;
        if (texture == nullptr)
        {
            m_Flags |= kFlagBroken;
            return;
        }
        texture->SetOwner(this);
    }
}

// Overwrites with null instead of erasing, which keeps the indices in step with m_Textures. Loops
// over m_ResolvedTextures must therefore skip null entries.
void ProceduralMaterial::ForgetTexture(const ProceduralTexture* texture)
{
    std::replace(m_ResolvedTextures.begin(), m_ResolvedTextures.end(), const_cast<ProceduralTexture*>(texture),
                 static_cast<ProceduralTexture*>(nullptr));
}

void ProceduralMaterial::ForgetPackage()
{
    if (m_Package == nullptr)
        return;
    // The linked data is dropped only when it points at the package's own block, which this
    // material must not go on using without the package. A material linked into a different block
    // keeps it. The comparison needs m_Package, so the pointer is cleared afterwards.
    if (m_LinkedData != nullptr && m_Package->HasLinkedData(m_PrototypeName) &&
        m_LinkedData->data == m_Package->GetLinkedData(m_PrototypeName))
        ReleaseLinkedData();
    m_Package = nullptr;
}

ProceduralTexture* ProceduralMaterial::FindLiveTexture(size_t i) const
{
    return i < m_Textures.size() ? ObjectAsClass<ProceduralTexture>(FindObjectInRegistry(m_Textures[i].GetInstanceID()))
                                 : nullptr;
}

// Completes alpha source UIDs that have only their low 32 bits, taking the high 32 bits from the
// first texture whose type is the wanted alpha source. A second run leaves completed UIDs alone,
// because a non-zero high half is skipped.
void ProceduralMaterial::FixAlphaSourceUIDs()
{
    for (ProceduralTexture* texture : m_ResolvedTextures)
    {
        if (texture == nullptr || texture->GetAlphaSource() == 0 || (texture->GetAlphaSourceUID() >> 32) != 0)
            continue;
        for (ProceduralTexture* source : m_ResolvedTextures)
            if (source != nullptr && source->GetType() == texture->GetAlphaSource())
            {
                // With a source UID of 0x0000000500000007 and an alpha source UID of 0x9, the
                // result is 0x0000000500000009.
                texture->SetAlphaSourceUID((source->GetSubstanceTextureUID() & ~uint64_t(0xFFFFFFFF)) |
                                           (texture->GetAlphaSourceUID() & 0xFFFFFFFF));
                break;
            }
    }
}

// The copy refers to the same textures and package as its source until CloneTextures is called on
// it. Answers null when the object cannot be created.
ProceduralMaterial* ProceduralMaterial::CreateCopy() const
{
    Object* object = ProduceObject(kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
        return nullptr;
    ProceduralMaterial* copy = static_cast<ProceduralMaterial*>(object);
    copy->ResetToDefaults();
    copy->PostLoad(4);
    copy->m_SubstancePackage = m_SubstancePackage;
    copy->m_PrototypeName = m_PrototypeName;
    copy->m_Width = m_Width;
    copy->m_Height = m_Height;
    copy->m_Textures = m_Textures;
    copy->m_AnimationUpdateRate = m_AnimationUpdateRate;
    copy->m_Inputs = m_Inputs;
    copy->m_LoadingBehavior = m_LoadingBehavior;
    // Assigned after PostLoad, so flags that call set on the still unfilled copy are replaced. The
    // net effect is the source's flags without kFlagFixedSizeAndSeed and with both sharing flags
    // set; kFlagSharedLinkedData keeps ReleaseLinkedData from freeing the block.
    copy->m_Flags = (m_Flags & ~(kFlagCopySharesTextures | kFlagFixedSizeAndSeed | kFlagSharedLinkedData)) |
                    kFlagCopySharesTextures | kFlagSharedLinkedData;
    // PostLoad resolved before the fields above were filled in, so the references have to be
    // resolved again.
    copy->ResolveReferences(false);
    return copy;
}

void ProceduralMaterial::CloneTextures()
{
    m_Flags &= ~kFlagCopySharesTextures;
    if (IsPlayMode() && m_LoadingBehavior == 3)
        return;
    for (size_t i = 0; i < m_Textures.size(); ++i)
    {
        ProceduralTexture* source = FindLiveTexture(i);
        if (source == nullptr)
            continue;
        // When cloning fails, the slot keeps its reference to the source texture.
        if (ProceduralTexture* clone = source->Clone(this))
            m_Textures[i] = PPtr<ProceduralTexture>(clone);
    }
    for (SubstanceInput& input : m_Inputs)
        input.flags |= SubstanceInput::kMustSend;
    // m_ResolvedTextures still points at the source's textures; resolving again switches it to the
    // clones and makes this material their owner.
    ResolveReferences(false);
    // PostLoad does not queue behaviours 0 and 5, so the request to generate is made here. The
    // flag is set before queueing so that it is in place when the system picks the material up.
    if (m_LoadingBehavior == 0 || m_LoadingBehavior == 5)
        m_Flags |= kFlagGenerateAfterLink;
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->QueueLoading(this);
}

void ProceduralMaterial::PostLoadThreaded()
{
    ResolveReferences(true);
    FixAlphaSourceUIDs();
    if (m_LoadingBehavior == 1 || m_LoadingBehavior == 4)
        if (SubstanceSystem* system = GetSubstanceSystem())
            system->QueueLoading(this);
}

void ProceduralMaterial::PostLoad(int awakeMode)
{
    Material::PostLoad(awakeMode);
    SubstanceSystem* system = GetSubstanceSystem();
    // With bit 2 set, resolving and queueing are skipped; PostLoadThreaded does its own resolving
    // and queueing. Mode 4 has the bit clear and takes this branch, mode 3 does not.
    if ((awakeMode & 2) == 0)
    {
        ResolveReferences(false);
        FixAlphaSourceUIDs();
        if (system != nullptr && m_LoadingBehavior != 0 && m_LoadingBehavior != 5)
            system->QueueSubstance(this);
    }
    if (system != nullptr)
        system->RegisterAnimated(this);
}

// Covers textures that hold baked or generated pixels. Unloading alone acts on the textures
// directly. Uploading rebuilds each affected material, and with loading behaviour 3 the textures
// are also uploaded directly from here. With both arguments false only the upload parameters are
// reset.
void ProceduralMaterial::RefreshAllTextures(bool unload, bool upload)
{
    std::vector<Object*> found;
    FindObjectsOfClass(kClassID, &found, false);
    if (found.empty())
        return;
    // Objects may be destroyed during the wait below, so IDs are kept instead of pointers and each
    // is looked up again.
    std::vector<int> ids;
    for (Object* object : found)
        ids.push_back(object->GetInstanceID());
    SubstanceSystem* system = GetSubstanceSystem();
    if (system != nullptr)
        system->WaitUntilProcessed(nullptr);
    for (int id : ids)
    {
        Object* object = FindObjectInRegistry(id);
        if (object == nullptr || !IsDerivedFromClassID(object->GetCachedClassID(), kClassID))
            continue;
        ProceduralMaterial* material = static_cast<ProceduralMaterial*>(object);
        bool regenerate = false;
        for (size_t i = 0; i < material->m_Textures.size(); ++i)
        {
            ProceduralTexture* texture = material->FindLiveTexture(i);
            if (texture == nullptr || (texture->GetState() != ProceduralTexture::kStateBaked &&
                                       texture->GetState() != ProceduralTexture::kStateGenerated))
                continue;
            texture->ResetUploadParameters();
            regenerate = regenerate || upload;
            if (material->m_LoadingBehavior == 3 || (unload && !upload))
            {
                if (unload)
                    texture->UnloadFromDevice(false);
                if (upload)
                    texture->UploadToDevice();
            }
        }
        if (regenerate)
            material->Rebuild();
    }
    // Waits for the rebuilds queued above, so the work is finished on return.
    if (system != nullptr)
        system->WaitUntilProcessed(nullptr);
}

IMPLEMENT_OBJECT_TRANSFER(ProceduralMaterial)

template<class TransferFunction>
void ProceduralMaterial::TransferFields(TransferFunction& transfer)
{
    // Material's field function may be inlined away in its own source, so its passes are called by name.
    if constexpr (TransferFunction::IsWriting())
        Material::TransferWrite(transfer);
    else if constexpr (TransferFunction::IsReading())
        Material::TransferRead(transfer);
    else if constexpr (TransferFunction::IsRemapping())
        Material::TransferRemapReferences(transfer);
    else
        Material::TransferFields(transfer);
    // The order of these calls and the alignment steps between them define the binary layout, so
    // moving one changes how stored data is read.
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_GenerateMipmaps, "m_GenerateMipmaps");
    transfer.Align();
    transfer.Transfer(m_Textures, "m_Textures");
    transfer.Transfer(m_Flags, "m_Flags");
    if constexpr (TransferFunction::IsReading())
        m_Flags &= ~kFlagClearedOnRead;
    // ReadCache and WriteCache both decline while this flag is set, so a loaded material starts
    // out able to use its cached outputs.
    m_Flags &= ~kFlagInputsChanged;
    transfer.Transfer(m_LoadingBehavior, "m_LoadingBehavior");
    transfer.Transfer(m_SubstancePackage, "m_SubstancePackage");
    transfer.Transfer(m_Inputs, "m_Inputs");
    transfer.Transfer(m_PrototypeName, "m_PrototypeName");
    // The prototype name is the key for finding linked data in the package, so the object's own
    // name stands in when none was stored.
    if (m_PrototypeName.empty())
        m_PrototypeName = GetName();
    transfer.Align();
    transfer.Transfer(m_AnimationUpdateRate, "m_AnimationUpdateRate");
    transfer.Transfer(m_Hash, "m_Hash");
}

void ProceduralMaterial::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &ProceduralMaterial::RegisterClass, nullptr, nullptr, nullptr);
}

void ProceduralMaterial::RegisterClass()
{
    // The base must be registered before a class that derives from it, and the check avoids
    // registering it twice.
    if (GetClassInfo(Material::kClassID) == nullptr)
        Material::RegisterClass();
    RegisterClassAfterBase<ProceduralMaterial, Material>(&ProduceObjectOfClass<ProceduralMaterial>, false);
}
