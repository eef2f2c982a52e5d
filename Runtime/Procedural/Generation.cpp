// How a linked procedural material becomes textures: input values, "$time", regeneration requests,
// and the worker's computation of one job.
#include "Runtime/Procedural/ProceduralMaterial.h"

#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Procedural/Linking.h"
#include "Runtime/Procedural/SubstanceSystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The kit's value types: 0-3 floats, 4 and 8-10 integers, 5 an image.
int InputComponentCount(int internalType)
{
    // An image or unknown type has 0 components, so SetInputValue neither clamps nor compares its
    // numbers.
    switch (internalType)
    {
    case 0: return 1;
    case 1: return 2;
    case 2: return 3;
    case 3: return 4;
    case 4: return 1;
    case 8: return 2;
    case 9: return 3;
    case 10: return 4;
    default: return 0;
    }
}

bool IsIntegerInternalType(int internalType)
{
    return internalType == 4 || (internalType >= 8 && internalType <= 10);
}

bool IsFloatInternalType(int internalType)
{
    return internalType >= 0 && internalType <= 3;
}
} // namespace

// One lock for the inputs of all materials. ApplyInputs holds it for a whole pass, so it never
// sees a half-written value. SetInputValue takes the linking lock while holding this one; code
// that needs both must keep that order.
Mutex& GetSubstanceInputLock()
{
    static Mutex lock;
    return lock;
}

// Brings the value into its permitted form before comparing, so a request that clamps to the
// present value marks nothing as changed. An unknown name is ignored. No computation starts here:
// the kChanged mark waits for ApplyInputs.
void ProceduralMaterial::SetInputValue(const std::string& name, const SubstanceValue& requested)
{
    Mutex::AutoLock inputLock(GetSubstanceInputLock());
    SubstanceInput* input = FindInput(name);
    if (input == nullptr)
        return;
    SubstanceValue value = requested;
    const int components = InputComponentCount(input->internalType);
    if (input->type == SubstanceInput::kTypeEnumeration && !input->enumValues.empty())
    {
        // A choice that is not in the list is replaced by the first item: with items 2 and 5, a
        // request of 3 becomes 2.
        const int chosen = int(value.scalar[0]);
        bool known = false;
        for (const SubstanceEnumItem& item : input->enumValues)
            known = known || item.value == chosen;
        if (!known)
            value.scalar[0] = float(input->enumValues.front().value);
    }
    else if (input->flags & SubstanceInput::kClamp)
    {
        for (int c = 0; c < components; ++c)
        {
            float& v = value.scalar[c];
            if (IsIntegerInternalType(input->internalType))
            {
                // Integers are rounded before they are clamped, and the maximum is applied last,
                // so it wins if the bounds conflict. With bounds 1 and 8, a request of 20 is
                // stored as 8.
                int32_t rounded = SubstanceInput::ToInteger(v + 0.5f);
                rounded = std::max(rounded, SubstanceInput::ToInteger(input->minimum));
                rounded = std::min(rounded, SubstanceInput::ToInteger(input->maximum));
                v = float(rounded);
            }
            else if (v < input->minimum)
                v = input->minimum;
            else if (v > input->maximum)
                v = input->maximum;
        }
    }
    else if (IsIntegerInternalType(input->internalType))
        for (int c = 0; c < components; ++c)
            value.scalar[c] = float(SubstanceInput::ToInteger(value.scalar[c] + 0.5f));

    bool changed = false;
    if (input->type == SubstanceInput::kTypeTexture)
    {
        // Setting the same texture again still counts as a change and sends it once more.
        input->value.texture = value.texture;
        changed = true;
    }
    else if (components > 0 && std::memcmp(input->value.scalar, value.scalar, size_t(components) * 4) != 0)
    {
        // Only the components this type uses are compared and copied; numbers in the unused ones
        // cause no new computation.
        std::memcpy(input->value.scalar, value.scalar, size_t(components) * 4);
        changed = true;
    }
    if (changed)
    {
        input->flags |= SubstanceInput::kChanged;
        if (m_LoadingBehavior == 4 || m_LoadingBehavior == 5)
            m_Flags |= kFlagInputsChanged;
    }

    // Size and seed were fixed in the linked block: link this material again with them free.
    if ((m_Flags & kFlagFixedSizeAndSeed) && (name == "$outputsize" || name == "$randomseed"))
    {
        // The flag is cleared first, because PackSubstances fixes both inputs in the block while
        // it is set. This path runs even when the value did not change.
        m_Flags &= ~kFlagFixedSizeAndSeed;
        ReleaseLinkedData();
        if (SubstanceSystem* system = GetSubstanceSystem())
        {
            // PackSubstances names its material to the linker's callback through one global, so
            // two links must not overlap.
            Mutex::AutoLock linking(system->GetLinkingLock());
            PackSubstances({this}, system->GetContext());
        }
    }
}

// Checks the name, but neither adjusts nor stores the value; both go to the system's queue.
// Without a system the value is dropped.
void ProceduralMaterial::QueueInputValue(const std::string& name, const SubstanceValue& value)
{
    Mutex::AutoLock inputLock(GetSubstanceInputLock());
    if (FindInput(name) == nullptr)
        return;
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->QueueInput(this, name, SubstanceValue(value));
}

// Drives "$time". The update rate is an interval in milliseconds, and zero or less turns updates
// off. With 40 and a last update at 2.0 seconds, the next comes at the first call later than 2.04.
// A time that runs backwards updates at once; otherwise a restarted clock would wait until it
// passed the old time.
void ProceduralMaterial::UpdateTime(float time)
{
    if (m_AnimationUpdateRate <= 0)
        return;
    if (time < m_LastTime || time > m_LastTime + float(m_AnimationUpdateRate) / 1000.0f)
    {
        // The interval restarts from the actual time, so a long pause gives one update, not a
        // series to catch up.
        m_LastTime = time;
        SubstanceValue value;
        value.scalar[0] = time;
        QueueInputValue("$time", value);
        Rebuild();
    }
}

void ProceduralMaterial::Rebuild()
{
    if (m_Flags & kFlagCopySharesTextures)
    {
        CloneTextures();
        return;
    }
    if (IsPlayMode() && m_LoadingBehavior == 3)
        return;
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->QueueSubstance(this);
}

// Pushes values, then the outputs they alter, then both again as hints. The sets and the changed
// flag carry findings from call to call, so the order matters. The answer is false only when
// nothing had to be computed; a broken material and a cache hit answer true without computing.
bool ProceduralMaterial::StartComputation(std::map<ProceduralTexture*, SubstanceOutputData>& outputs)
{
    if (m_Flags & kFlagBroken)
        return true;
    std::set<uint32_t> altered, cached;
    if (ReadCache(cached))
    {
        // A cache hit drops the forced send but leaves kChanged, so a changed input is still
        // pushed by the next job that reaches ApplyInputs.
        for (SubstanceInput& input : m_Inputs)
            input.flags &= ~SubstanceInput::kMustSend;
        return true;
    }
    SubstanceSystem* system = GetSubstanceSystem();
    if (system != nullptr)
        system->UpdateMemoryBudget();
    bool changed = false;
    ApplyInputs(changed, false, altered);
    // A readable material requests all its resolved textures in each job, whatever changed, except
    // those found in the cache.
    if (m_Flags & kFlagReadable)
        for (ProceduralTexture* texture : m_ResolvedTextures)
            if (texture != nullptr)
                altered.insert(texture->GetPackageUID());
    PushOutputs(changed, false, altered, cached);
    // Take a changed input that alters no texture, in a material that is not readable and has all
    // textures uploaded. Its value is pushed, but PushOutputs finds no outputs. The hint pass then
    // sets changed, and the last PushOutputs, again without outputs, resets it, so no computation
    // starts.
    ApplyInputs(changed, true, altered);
    PushOutputs(changed, true, altered, cached);
    SubstanceHandle* handle = GetSubstanceHandle();
    if ((m_Flags & kFlagReadable) || changed)
    {
        if (substanceHandleCompute(handle, 0) != kSubstanceOK)
            ReportError("Failed to start substance computation", __LINE__, GetInstanceID());
        substanceHandleFlush(handle);
        WriteCache(outputs, cached);
        return true;
    }
    substanceHandleFlush(handle);
    return false;
}

// The value pass pushes inputs marked kChanged or kMustSend and collects the textures they alter.
// The hint pass announces inputs without a value and clears the marks; the first pass must not
// clear them, since the second still selects by them.
void ProceduralMaterial::ApplyInputs(bool& changed, bool hintPass, std::set<uint32_t>& altered)
{
    Mutex::AutoLock inputLock(GetSubstanceInputLock());
    SubstanceHandle* handle = GetSubstanceHandle();
    size_t imageIndex = 0;
    for (SubstanceInput& input : m_Inputs)
    {
        const bool isImage = input.internalType == SubstanceInput::kInternalImage;
        // The count advances before any skip below, so the nth image input keeps the nth record of
        // m_TextureInputs.
        const size_t image = isImage ? imageIndex++ : 0;
        // With the flag set, these two are fixed in the linked block and may have no valid index
        // to push to.
        if ((m_Flags & kFlagFixedSizeAndSeed) && (input.name == "$outputsize" || input.name == "$randomseed"))
            continue;
        if (hintPass)
        {
            if (input.flags & (SubstanceInput::kChanged | SubstanceInput::kHint))
            {
                // kNeverHint stops only the push; the input still counts as changed and loses its
                // mark.
                if (!(input.flags & SubstanceInput::kNeverHint) &&
                    substanceHandlePushSetInput(handle, kSubstancePushHint, input.internalIndex, unsigned(input.internalType),
                                                nullptr, nullptr) != kSubstanceOK)
                    ReportError("Failed to apply substance input as hint", __LINE__, GetInstanceID());
                changed = true;
                input.flags &= ~SubstanceInput::kChanged;
            }
            if (input.flags & SubstanceInput::kMustSend)
            {
                changed = true;
                input.flags &= ~SubstanceInput::kMustSend;
            }
            continue;
        }
        if (!(input.flags & (SubstanceInput::kChanged | SubstanceInput::kMustSend)))
            continue;
        const void* pushed = nullptr;
        uint32_t integers[4];
        if (IsFloatInternalType(input.internalType))
            pushed = input.value.scalar;
        else if (IsIntegerInternalType(input.internalType))
        {
            // The kit takes 32-bit integers while inputs store floats. The converted array lives
            // until the push below has returned.
            for (int c = 0; c < 4; ++c)
                integers[c] = uint32_t(SubstanceInput::ToInteger(input.value.scalar[c]));
            pushed = integers;
        }
        else if (isImage)
        {
            if (image < m_TextureInputs.size())
                pushed = m_TextureInputs[image].description;
            else
                ReportError("failed to apply substance input image", __LINE__, GetInstanceID());
        }
        else
            ReportError("unsupported substance input type", __LINE__, GetInstanceID());
        // An input without a usable value is not pushed, yet its textures still join the altered
        // set.
        if (pushed != nullptr &&
            substanceHandlePushSetInput(handle, 0, input.internalIndex, unsigned(input.internalType), pushed, nullptr) !=
                kSubstanceOK)
            ReportError("Failed to apply substance input", __LINE__, GetInstanceID());
        altered.insert(input.alteredTexturesUID.begin(), input.alteredTexturesUID.end());
    }
}

void ProceduralMaterial::PushOutputs(bool& changed, bool hintPass, std::set<uint32_t>& altered,
                                     const std::set<uint32_t>& cached)
{
    // A texture with an uploaded width of 0 is requested even if no input changed.
    if (!hintPass)
        for (ProceduralTexture* texture : m_ResolvedTextures)
            if (texture != nullptr && texture->GetUploadedParameters().width == 0)
            {
                altered.insert(texture->GetPackageUID());
                changed = true;
            }
    SubstanceSystem* system = GetSubstanceSystem();
    // The map leads from linked UID back to texture for the latest pass only, so older entries
    // must go.
    if (system != nullptr)
        system->GetOutputTextures().clear();
    std::vector<uint32_t> outputs;
    for (ProceduralTexture* texture : m_ResolvedTextures)
    {
        // Both sets hold package UIDs, while the kit is given the linked UID that ShuffleOutputs
        // stored.
        if (texture == nullptr || altered.count(texture->GetPackageUID()) == 0 || cached.count(texture->GetPackageUID()) != 0)
            continue;
        const uint32_t linkedUID = uint32_t(texture->GetSubstanceTextureUID());
        if (system != nullptr)
            system->GetOutputTextures()[linkedUID] = texture;
        outputs.push_back(linkedUID);
    }
    if (outputs.empty())
    {
        // Clearing both leaves the hint pass without outputs too, so only a readable material
        // still computes.
        altered.clear();
        changed = false;
        return;
    }
    if (substanceHandlePushOutputs(GetSubstanceHandle(), hintPass ? kSubstanceOutputsByUID | kSubstancePushHint : kSubstanceOutputsByUID,
                                   outputs.data(), unsigned(outputs.size()), 0) != kSubstanceOK)
        ReportError("Failed to apply substance texture outputs", __LINE__, GetInstanceID());
}

void ProceduralMaterial::ReleaseTextureInputImages()
{
    for (SubstanceTextureInput& record : m_TextureInputs)
    {
        record.image.clear();
        record.image.shrink_to_fit();
        // Makes the next ApplyTextureInput build the buffer again even when size and format are
        // the same.
        record.hasImage = false;
    }
}

// Fills the kit's request for an input image. The image inputs counted before the requested one
// give its record: for a float followed by two images, the second image has record 1. The request
// receives a pointer into the record's buffers, so these must stay in place while the kit reads
// them.
void ApplyTextureInput(ProceduralMaterial* material, unsigned inputIndex, SubstanceImageDescription* request)
{
    if (material == nullptr || request == nullptr)
        return;
    size_t imageIndex = 0;
    SubstanceTextureInput* record = nullptr;
    bool found = false;
    for (const SubstanceInput& input : material->GetInputs())
    {
        if (input.internalIndex == inputIndex)
        {
            found = input.internalType == SubstanceInput::kInternalImage;
            break;
        }
        if (input.internalType == SubstanceInput::kInternalImage)
            ++imageIndex;
    }
    std::vector<SubstanceTextureInput>& records = material->GetTextureInputRecords();
    if (found && imageIndex < records.size())
        record = &records[imageIndex];
    if (record == nullptr)
    {
        ReportError("Failed to push Substance texture input", __LINE__, material->GetInstanceID());
        return;
    }
    // Uncompressed requests only: 8-bit RGBA (0) and RGB (8), 8-bit alpha (12), 16-bit RGBA (16) and RGB (24).
    int channels;
    bool wide = false;
    switch (request->formatCode)
    {
    case 0: channels = 4; break;
    case 8: channels = 3; break;
    case 12: channels = 1; break;
    case 16: channels = 4; wide = true; break;
    case 24: channels = 3; wide = true; break;
    default:
        ReportError("Failed to push Substance texture input : unsupported format", __LINE__, material->GetInstanceID());
        return;
    }
    const int width = int(request->requestedWidth), height = int(request->requestedHeight);
    // The limit keeps both sizes within the 16-bit fields below and an 8-bit RGBA buffer at no
    // more than 4096 * 4096 * 4 = 67,108,864 bytes.
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096)
    {
        ReportError("Failed to push Substance texture input", __LINE__, material->GetInstanceID());
        return;
    }
    SubstanceImageDescription* stored = reinterpret_cast<SubstanceImageDescription*>(record->description);
    const bool reshaped = stored->requestedWidth != request->requestedWidth ||
                          stored->requestedHeight != request->requestedHeight || stored->formatCode != request->formatCode;
    if (reshaped || !record->hasImage)
    {
        std::memcpy(record->description, request, sizeof(SubstanceImageDescription));
        record->image.assign(size_t(width) * size_t(height) * size_t(channels), 0);
        record->hasImage = true;
        record->wideBuffer.clear();
        if (wide)
            record->wideBuffer.assign(size_t(width) * size_t(height) * size_t(channels), 0);
    }

    // The source's pixels as RGBA, bottom row first in the texture, top row first for the kit.
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4, 0);
    Texture2D* source = record->source;
    // Without a source the zeros stay, which gives transparent black.
    if (source != nullptr)
    {
        ImageReference image(kTexFormatRGBA32, width, height, width * 4, rgba.data());
        if (source->CopyPixelsToImage(image, true, 0))
        {
            std::vector<uint8_t> row(size_t(width) * 4);
            // Each step swaps two rows, so half the height is enough: at height 5, rows 0 and 4,
            // then 1 and 3, while row 2 stays.
            for (int y = 0; y < height / 2; ++y)
            {
                uint8_t* top = rgba.data() + size_t(y) * width * 4;
                uint8_t* bottom = rgba.data() + size_t(height - 1 - y) * width * 4;
                std::memcpy(row.data(), top, row.size());
                std::memcpy(top, bottom, row.size());
                std::memcpy(bottom, row.data(), row.size());
            }
        }
        else
        {
            ReportError("Incorrect ProceduralMaterial input", __LINE__, material->GetInstanceID());
            ReportError(source->GetImageData() != nullptr ? "ProceduralMaterial: Texture input is compressed in undecompressable format, "
                                               "you should switch it to RAW, then reimport the material"
                                             : "ProceduralMaterial: Unexpected error (Texture input is not in RAM), try a reimport",
                        __LINE__, source->GetInstanceID());
            // Pixels that cannot be read are replaced by opaque red, so the kit still gets an
            // image of the requested size.
            for (size_t p = 0; p < rgba.size(); p += 4)
            {
                rgba[p] = 255;
                rgba[p + 1] = 0;
                rgba[p + 2] = 0;
                rgba[p + 3] = 255;
            }
        }
    }
    const size_t pixels = size_t(width) * size_t(height);
    // A single-channel request takes the alpha byte; three channels drop it.
    for (size_t p = 0; p < pixels; ++p)
        for (int c = 0; c < channels; ++c)
            record->image[p * channels + c] = channels == 1 ? rgba[p * 4 + 3] : rgba[p * 4 + c];
    if (wide)
        for (size_t i = 0; i < record->image.size(); ++i)
            record->wideBuffer[i] = uint16_t(record->image[i] * 257);

    stored = reinterpret_cast<SubstanceImageDescription*>(record->description);
    stored->image.width = uint16_t(width);
    stored->image.height = uint16_t(height);
    stored->image.pixelFormat = request->formatCode;
    stored->image.channelOrder = 0;
    stored->image.mipCount = request->mipCount;
    // The pointer is taken after the buffers have their final size, because assigning to them can
    // move their memory.
    stored->image.pixels = wide ? static_cast<void*>(record->wideBuffer.data()) : static_cast<void*>(record->image.data());
    request->image = stored->image;
}
