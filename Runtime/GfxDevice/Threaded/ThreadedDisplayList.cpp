/*
 * Replays recorded render commands with values that may have changed since the recording. A list
 * copies the recorded bytes and the patches whose offsets point into them. A replay either writes
 * the current values straight into those bytes and runs them at once, or sends a call record
 * followed by the values through a command stream, from which ReadPatchValues puts them into the
 * bytes. The values travel without tags, so writer and reader must visit the patches in the same
 * order with the same sizes. Reference counts keep a list alive while other lists or pending calls
 * name it.
 */
#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"

#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/Shaders/GlobalShaderState.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/TexEnv.h"

#include <cstddef>
#include <cstring>
#include <mutex>

namespace
{
// Guards gReleasedLists, which the render thread fills and the main thread empties.
std::mutex gReleasedListsMutex;
std::vector<ThreadedDisplayList*> gReleasedLists;

// Both tables are indexed by value kind. A matrix, for example, is 16 floats and takes 64 bytes
// with 4-byte alignment.
constexpr uint32_t kValueSizes[GfxPatchInfo::kValueKindCount] = {4, 16, 64, 8};
constexpr uint32_t kValueAlignments[GfxPatchInfo::kValueKindCount] = {4, 4, 4, 8};
constexpr size_t kFogRecordSize = sizeof(GfxFogParams);
// The identity-matrix flag of a texture binding, which keeps its recorded value on replay.
constexpr uint16_t kBindingIdentityFlag = 0x100;

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// As large as the biggest value kind, so copying the size of any kind from here stays inside the
// array.
const uint8_t kZeros[64] = {};

// The current value of a patch, kValueSizes[kind] bytes: its source, else the global sheet's value.
const void* CurrentValue(GfxPatchInfo::ValueKind kind, const GfxPatchInfo::Patch& patch)
{
    // The source is read at replay, not at recording, so the memory behind this pointer must still
    // be valid then.
    if (patch.value != nullptr)
        return patch.value;
    const Prismel::PropertySheet* global = Prismel::FindGlobalProperties();
    if (global == nullptr)
        return kind == GfxPatchInfo::kMatrix ? static_cast<const void*>(kIdentity) : kZeros;
    switch (kind)
    {
        case GfxPatchInfo::kFloat: return global->GetFloatPointer(patch.name);
        case GfxPatchInfo::kVector: return global->GetVectorPointer(patch.name);
        case GfxPatchInfo::kMatrix:
        {
            int count = 0;
            const float* matrix = global->GetMatrixArray(patch.name, count);
            // The caller copies 64 bytes, so an array of fewer than 16 floats would be read past
            // its end; the identity stands in for it.
            return matrix != nullptr && count >= 16 ? static_cast<const void*>(matrix) : kIdentity;
        }
        default: return global->GetBufferPointer(patch.name);
    }
}

// A texture binding's two patchable parts: the binding (texture, property, mip bias, flags word) in
// its first 24 bytes, of which 18 are values, and the texture matrix at byte 20.
constexpr uint32_t kBindingPartSize = 24;
constexpr size_t kBindingValueBytes = 16;  // then the flags word at byte 16
constexpr size_t kBindingFlagsOffset = offsetof(Prismel::TextureBinding, flags);
constexpr size_t kBindingMatrixOffset = offsetof(Prismel::TextureBinding, matrix);
constexpr uint32_t kBindingMatrixSize = sizeof(Prismel::TextureBinding::matrix);
static_assert(kBindingFlagsOffset == kBindingValueBytes && kBindingMatrixOffset == 20, "the recorded binding layout");

// The binding the patch's own texture environment gives now, with the global sheet for its matrix.
Prismel::TextureBinding CurrentBinding(const GfxPatchInfo::TexturePatch& patch)
{
    Prismel::TextureBinding binding;
    if (patch.environment != nullptr)
        patch.environment->PrepareBinding(patch.name, patch.matrixName, Prismel::FindGlobalProperties(), binding);
    return binding;
}

// Writes a binding part over the recorded one: its values, and its flags word except the recorded
// identity-matrix flag.
void StoreBindingPart(uint8_t* destination, const uint8_t* part)
{
    // The 24-byte part reaches over the matrix at byte 20, so only bytes 0 to 17 are stored.
    // Copying the whole part would overwrite the first matrix element even when the matrix is not
    // patched.
    std::memcpy(destination, part, kBindingValueBytes);
    uint16_t recorded, given;
    std::memcpy(&recorded, destination + kBindingFlagsOffset, sizeof(recorded));
    std::memcpy(&given, part + kBindingFlagsOffset, sizeof(given));
    // With given 0x0003 and recorded 0x0100 the result is 0x0103; with given 0x0103 and recorded
    // 0x0000 it is 0x0003.
    const uint16_t merged = uint16_t((given & ~kBindingIdentityFlag) | (recorded & kBindingIdentityFlag));
    std::memcpy(destination + kBindingFlagsOffset, &merged, sizeof(merged));
}

// The patch kinds in the order their values travel: floats, vectors, matrices, the texture
// environments, then buffers. Each visitor is called for a value kind or for the texture patches.
template<class ValueVisitor, class TextureVisitor>
void VisitPatchesInOrder(const GfxPatchInfo& patches, ValueVisitor&& value, TextureVisitor&& texture)
{
    // Relies on the vector kind lying between kFloat and kMatrix. Buffers are left out here
    // because they travel after the textures.
    for (int kind = GfxPatchInfo::kFloat; kind <= GfxPatchInfo::kMatrix; ++kind)
        for (const GfxPatchInfo::Patch& patch : patches.patches[kind])
            value(GfxPatchInfo::ValueKind(kind), patch);
    for (const GfxPatchInfo::TexturePatch& patch : patches.texturePatches)
        texture(patch);
    for (const GfxPatchInfo::Patch& patch : patches.patches[GfxPatchInfo::kBuffer])
        value(GfxPatchInfo::kBuffer, patch);
}
} // namespace

void RecordingContext::ResetRecording()
{
    failed = false;
    shadersSet = false;
    std::memset(stageHasProgram, 0, sizeof(stageHasProgram));
    // The position is an offset into the stream's bytes, so it must not survive the stream's
    // reset.
    fogPosition = -1;
    stream.Reset();
    GpuProgramParameters::ClearBufferBindings(patches);
    calledLists.clear();
}

// The data must not point into this same vector, because the insert may move its storage. The
// result is an offset for the same reason: a pointer would not survive the next append.
size_t DisplayListContext::AppendBytes(const void* data, size_t size)
{
    const size_t start = bytes.size();
    const uint8_t* source = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), source, source + size);
    return start;
}

void DisplayListContext::ApplyPatches()
{
    VisitPatchesInOrder(
        patches,
        [this](GfxPatchInfo::ValueKind kind, const GfxPatchInfo::Patch& patch) {
            // A value that would run past the end is skipped whole: a matrix at offset 40 in 96
            // bytes would end at 104 and is not written.
            if (patch.offset + kValueSizes[kind] <= bytes.size())
                std::memcpy(bytes.data() + patch.offset, CurrentValue(kind, patch), kValueSizes[kind]);
        },
        [this](const GfxPatchInfo::TexturePatch& patch) {
            if (patch.offset + sizeof(Prismel::TextureBinding) > bytes.size())
                return;
            const Prismel::TextureBinding binding = CurrentBinding(patch);
            uint8_t* destination = bytes.data() + patch.offset;
            // The two flags are independent: a patch may renew the binding, the matrix or both,
            // and the part without its flag keeps the recorded bytes.
            if (patch.flags & GfxPatchInfo::kTextureAnimated)
                StoreBindingPart(destination, reinterpret_cast<const uint8_t*>(&binding));
            if (patch.flags & GfxPatchInfo::kTextureScaleOffsetAnimated)
                std::memcpy(destination + kBindingMatrixOffset, binding.matrix, kBindingMatrixSize);
        });
}

// Offsets are not checked here. A value is sent even if it will not fit, and the reader takes it
// out and drops it, so the two sides stay in step.
void DisplayListContext::WritePatchValues(CommandStreamBuffer& stream) const
{
    VisitPatchesInOrder(
        patches,
        [&stream](GfxPatchInfo::ValueKind kind, const GfxPatchInfo::Patch& patch) {
            if (void* item = stream.WriteItem(kValueSizes[kind], kValueAlignments[kind]))
                std::memcpy(item, CurrentValue(kind, patch), kValueSizes[kind]);
        },
        [&stream](const GfxPatchInfo::TexturePatch& patch) {
            const Prismel::TextureBinding binding = CurrentBinding(patch);
            if (patch.flags & GfxPatchInfo::kTextureAnimated)
            {
                if (void* item = stream.WriteItem(kBindingPartSize, 8))
                {
                    // Only 18 bytes are copied below; clearing first sends bytes 18 to 23 as zeros
                    // instead of leftover stream contents.
                    std::memset(item, 0, kBindingPartSize);
                    std::memcpy(item, &binding, kBindingFlagsOffset + sizeof(binding.flags));
                }
            }
            if (patch.flags & GfxPatchInfo::kTextureScaleOffsetAnimated)
            {
                if (void* item = stream.WriteItem(kBindingMatrixSize, 4))
                    std::memcpy(item, binding.matrix, kBindingMatrixSize);
            }
        });
}

void DisplayListContext::ReadPatchValues(CommandStreamBuffer& stream)
{
    VisitPatchesInOrder(
        patches,
        [&](GfxPatchInfo::ValueKind kind, const GfxPatchInfo::Patch& patch) {
            // The item is taken before the bounds test. Skipping the read for a patch that does
            // not fit would shift all later values to the wrong patches.
            const void* item = stream.ReadItem(kValueSizes[kind], kValueAlignments[kind]);
            if (item != nullptr && patch.offset + kValueSizes[kind] <= bytes.size())
                std::memcpy(bytes.data() + patch.offset, item, kValueSizes[kind]);
        },
        [&](const GfxPatchInfo::TexturePatch& patch) {
            const bool fits = patch.offset + sizeof(Prismel::TextureBinding) <= bytes.size();
            if (patch.flags & GfxPatchInfo::kTextureAnimated)
            {
                const void* item = stream.ReadItem(kBindingPartSize, 8);
                if (item != nullptr && fits)
                    StoreBindingPart(bytes.data() + patch.offset, static_cast<const uint8_t*>(item));
            }
            if (patch.flags & GfxPatchInfo::kTextureScaleOffsetAnimated)
            {
                const void* item = stream.ReadItem(kBindingMatrixSize, 4);
                if (item != nullptr && fits)
                    std::memcpy(bytes.data() + patch.offset + kBindingMatrixOffset, item, kBindingMatrixSize);
            }
        });
}

ThreadedDisplayList::ThreadedDisplayList(const void* data, uint32_t size, RecordingContext& recording)
{
    // The patch offsets stay valid unchanged because the bytes are appended to an empty context
    // and so start at 0.
    m_Context.patches = recording.patches;
    m_Context.AppendBytes(data, size);
    m_ShadersSet = recording.shadersSet;
    std::memcpy(m_StageHasProgram, recording.stageHasProgram, sizeof(m_StageHasProgram));
    // Takes over the references that Call added for these lists; the destructor gives them back.
    m_CalledLists = std::move(recording.calledLists);
    const int position = recording.fogPosition;
    if (position >= 0 && size_t(position) + kFogRecordSize <= m_Context.bytes.size())
    {
        // The fog record gets its own copy so that the calling thread can work out the current fog
        // without the main bytes, which a threaded replay updates from the stream instead.
        const size_t start = m_FogContext.AppendBytes(m_Context.bytes.data() + position, kFogRecordSize);
        for (int kind = 0; kind < GfxPatchInfo::kValueKindCount; ++kind)
        {
            for (const GfxPatchInfo::Patch& patch : m_Context.patches.patches[kind])
            {
                // With the record at 100 and 32 bytes long, a patch at 108 is moved to offset 8,
                // while one at 132 lies outside.
                if (patch.offset >= size_t(position) && patch.offset < size_t(position) + kFogRecordSize)
                {
                    GfxPatchInfo::Patch moved = patch;
                    moved.offset = patch.offset - size_t(position) + start;
                    m_FogContext.patches.patches[kind].push_back(moved);
                }
            }
        }
        m_FogPosition = int(start);
    }
    else
    {
        // Keeps -2 for disabled fog; a position whose record does not fit in the bytes becomes -1,
        // as if fog were untouched.
        m_FogPosition = position < 0 ? position : -1;
    }
}

ThreadedDisplayList::~ThreadedDisplayList()
{
    // Release may delete a called list on the spot, and that list's own called lists in turn, so
    // this destructor must not run on the render thread.
    for (ThreadedDisplayList* called : m_CalledLists)
        called->Release();
}

void ThreadedDisplayList::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // The acquire-release order makes the other threads' earlier work on the list visible before
    // the delete.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void ThreadedDisplayList::ReleaseOnRenderThread()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    std::lock_guard<std::mutex> lock(gReleasedListsMutex);
    gReleasedLists.push_back(this);
}

void ThreadedDisplayList::DeleteReleasedLists()
{
    // The queue is swapped out under the lock and the lists are deleted after it is dropped, so
    // the render thread never waits for destructors.
    std::vector<ThreadedDisplayList*> released;
    {
        std::lock_guard<std::mutex> lock(gReleasedListsMutex);
        released.swap(gReleasedLists);
    }
    for (ThreadedDisplayList* list : released)
        delete list;
}

void ThreadedDisplayList::Call()
{
    // The presence test comes before GetGfxDevice, and the pointer cast yields null for a device
    // that is not a client.
    if (GfxDeviceClient* client = IsGfxDevicePresent() ? dynamic_cast<GfxDeviceClient*>(&GetGfxDevice()) : nullptr)
        Call(*client);
    else
        ReportError("A display list can only be replayed through the device client", __LINE__);
}

void ThreadedDisplayList::Call(GfxDeviceClient& client)
{
    if (client.IsSerializing())
    {
        const bool intoRecording = client.GetCurrentRecording().stream.GetMode() == CommandStreamBuffer::kModeGrowable;
        // A call written into another recording is owned by that list for its whole life; a call written
        // into the ring holds a reference until the render thread has replayed it.
        AddRef();
        if (intoRecording)
            client.GetCurrentRecording().calledLists.push_back(this);
        // The last value tells the two kinds of ownership apart: 0 when the enclosing list keeps
        // the reference over many replays, 1 when it belongs to this one call.
        client.WriteRecord<kGfxCmdCallDisplayList>(this, intoRecording ? 0 : 1);
        m_Context.WritePatchValues(client.GetCurrentStream());
    }
    else
    {
        // The values must be in the bytes before the worker runs them.
        m_Context.ApplyPatches();
        client.GetWorker()->CallDisplayList(*this);
    }

    // Needed on both paths, since the mirrors below are set on the calling thread. A position of
    // -1 leaves the fog mirror as it was.
    if (!m_FogContext.bytes.empty())
        m_FogContext.ApplyPatches();
    if (m_FogPosition == -2)
    {
        client.ClearFogMirror();
    }
    else if (m_FogPosition >= 0)
    {
        GfxFogParams fog;
        // Copied out because a byte vector's contents need not be a GfxFogParams object that can
        // be read in place.
        std::memcpy(&fog, m_FogContext.bytes.data() + m_FogPosition, sizeof(fog));
        client.SetFogMirror(fog);
    }
    if (m_ShadersSet)
        client.SetStageProgramFlags(m_StageHasProgram);
}
