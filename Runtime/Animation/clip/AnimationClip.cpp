/*
 * Loads, saves and queries an animation clip. TransferFields drives serialization: it picks
 * between plain and packed rotation curves by m_Compressed and hands the muscle clip to its own
 * reader and writer, which build the constant inside m_ClipAllocator. The constant, its byte size
 * and that allocator change together, and a size of 0 hides the constant from readers. PostLoad
 * must follow a load, since it clears the cached time range and passes the clip's state list to
 * the installed callback. GetRange and FireAnimationEvents then work on the loaded curves and
 * events.
 */
#include "Runtime/Animation/clip/AnimationClip.h"

#include "Runtime/Animation/clip/ClipMuscleConstant.h"
#include "Runtime/Animation/animator/Avatar.h"
#include "Runtime/Animation/legacy/Animation.h"
#include "Runtime/Animation/clip/CompressedAnimationCurve.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Serialize/FieldRenames.h"
#include "Runtime/Serialize/MemoryCacher.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

// Either slot may be empty, so each use below tests Get() for null before calling.
InstallSlot<AnimationClipChangedFunction> gAnimationClipChanged;
InstallSlot<AnimationEventDispatchFunction> gAnimationEventDispatch;

namespace
{
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    // An inverted range no real key can produce, which also makes it the neutral start for min and
    // max: including (0.5, 2) into (inf, -inf) gives exactly (0.5, 2).
    const std::pair<float, float> kRangeNotComputed(kInfinity, -kInfinity);

    // The first key of a packed curve must not lie before this (the float nearest to -1e-5).
    constexpr float kEarliestPackedKeyTime = -0.00001f;

    // The two binding tables of the muscle clip as the node "AnimationClipBindingConstant".
    struct SerializedBindingConstant
    {
        // References, not copies: a read through this wrapper fills the clip's own vectors, and
        // the wrapper must not outlive the clip.
        std::vector<GenericBinding>& genericBindings;
        std::vector<PPtr<Object>>& pptrCurveMapping;

        static const char* GetTypeString() { return "AnimationClipBindingConstant"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(genericBindings, "genericBindings");
            transfer.Transfer(pptrCurveMapping, "pptrCurveMapping");
        }
    };
}

template<> struct SerializeTraits<SerializedBindingConstant> : RecordSerializeTraits<SerializedBindingConstant, 8, true> {};

AnimationClip::AnimationClip(MemoryLabel label)
    : Motion(label), m_ClipAllocator(sorvik::memory::ChainedAllocator::kAssetBlockSize)
{
}

AnimationClip::~AnimationClip()
{
    // The callback runs first, while the clip's members are still intact. The null clip tells it
    // that this is destruction rather than a load, so it can detach the states in the list.
    if (AnimationClipChangedFunction* changed = gAnimationClipChanged.Get())
        changed(nullptr, m_States);
    DropMuscleClip();
    NotifyObjectUsers(kDidModifyMotion);
    m_States.Clear();
}

void AnimationClip::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &AnimationClip::RegisterClass, &AnimationClip::InitializeClass, nullptr, nullptr);
}

void AnimationClip::RegisterClass()
{
    // The base class must be registered before the derived one, so Motion is brought in here if
    // nothing has done it yet.
    if (GetClassInfo(Motion::kClassID) == nullptr)
        Motion::RegisterClass();
    RegisterClassAfterBase<AnimationClip, Motion>(&ProduceObjectOfClass<AnimationClip>, false);
}

void AnimationClip::InitializeClass()
{
    // TransferFields uses the name m_Compressed; the rename lets data that stores the flag as
    // m_UseCompression reach the same field.
    RegisterFieldRename(GetClassStringStatic(), "m_UseCompression", "m_Compressed");
    RegisterFieldRename(GetClassStringStatic(), "m_MuscleClipInfo", "m_AnimationClipSettings");
}

void RegisterAnimationClasses()
{
    Animation::AddToClassRegistry();
    Motion::AddToClassRegistry();
    AnimationClip::AddToClassRegistry();
    RegisterAnimatorAssetClasses();
}

void AnimationClip::PostLoad(int awakeMode)
{
    NotifyObjectUsers(kDidModifyMotion);
    // Must come before the callback, which may ask for the range and would otherwise get that of
    // the former content. It is also what makes GetRange compute at all: the member's initial (0,
    // 0) counts as a finished result.
    m_CachedRange = kRangeNotComputed;
    if (AnimationClipChangedFunction* changed = gAnimationClipChanged.Get())
        changed(this, m_States);
}

void AnimationClip::CheckConsistency()
{
    if (m_AnimationType == kLegacy || m_AnimationType == kGeneric || m_AnimationType == kHumanoid)
        return;
    // The constant and its bindings serve only the two Animator types, so a clip that turns legacy
    // must not keep them.
    DropMuscleClip();
    m_AnimationType = kLegacy;
}

void AnimationClip::DropMuscleClip()
{
    // The constant lives in the allocator's memory, so the pointer and size are cleared before
    // Reset frees it; pointers from GetMuscleClipConstant are invalid afterwards.
    m_MuscleClip = nullptr;
    m_MuscleClipSize = 0;
    m_ClipAllocator.Reset();
    // Swapping with an empty temporary releases the vector's storage, which clear() would keep.
    std::vector<GenericBinding>().swap(m_GenericBindings);
    std::vector<PPtr<Object>>().swap(m_PPtrCurveMapping);
}

const sorvik::ClipMuscleConstant* AnimationClip::GetMuscleClipConstant() const
{
    // The pointer alone is not enough: a default constant made for writing, or one whose measuring
    // write failed, has size 0 and is reported as absent.
    return m_MuscleClipSize != 0 ? m_MuscleClip : nullptr;
}

void AnimationClip::SetMuscleClip(sorvik::ClipMuscleConstant* constant)
{
    m_MuscleClip = constant;
    // Stays 0 for a null constant or a failed write, so that GetMuscleClipConstant returns null in
    // both cases.
    m_MuscleClipSize = 0;
    if (constant == nullptr)
        return;
    // The constant is written to a throwaway buffer only to learn its serialized length; the bytes
    // themselves are dropped.
    DynamicArray<uint8_t> buffer;
    MemoryCacheWriter cacher(buffer);
    BinaryWriteTransfer transfer;
    transfer.Init(0).InitWrite(cacher);
    if (sorvik::WriteClipMuscleConstant(transfer, *constant, m_ClipAllocator) && transfer.GetCachedWriter().CompleteWriting())
        m_MuscleClipSize = static_cast<uint32_t>(buffer.Size());
}

sorvik::ClipMuscleConstant* AnimationClip::GetOrCreateMuscleClip()
{
    if (m_MuscleClip == nullptr)
    {
        // Memory has to be added before Construct can place the constant. The size field is left
        // alone, so a default made here remains invisible to GetMuscleClipConstant.
        m_ClipAllocator.AddBlock(m_MuscleClipSize);
        m_MuscleClip = m_ClipAllocator.Construct<sorvik::ClipMuscleConstant>(16);
    }
    return m_MuscleClip;
}

void AnimationClip::ReadMuscleClip(BinaryReadTransfer& transfer)
{
    // A fresh constant for every read: the blob's allocator holds nothing else.
    m_MuscleClip = nullptr;
    // Everything the previous constant pointed to goes with this call, hence the null pointer
    // first: if the read fails, no stale address is left behind.
    m_ClipAllocator.Reset();
    m_MuscleClip = sorvik::ReadClipMuscleConstant(transfer, m_ClipAllocator, m_MuscleClipSize, GetName());
    if (m_MuscleClip == nullptr)
        m_MuscleClipSize = 0;
}

void AnimationClip::ReportDroppedKeys()
{
    // Generic over the record type, because rotation, vector and float curves are different
    // structs that share path and droppedKeys.
    auto check = [this](auto& records, const char* kind) {
        for (auto& record : records)
        {
            if (record.droppedKeys == 0)
                continue;
            const std::string message = FormatToString(
                "The animation clip '%s' has a %s curve '%s' whose key times are not finite and strictly increasing; %d keys are dropped.",
                GetName(), kind, record.path.c_str(), record.droppedKeys);
            LogDiagnostic(message.c_str(), 0, "", __LINE__, kLogModeCorruptData, GetInstanceID(), 0);
            // Clearing the count keeps a later call from reporting the same loss again.
            record.droppedKeys = 0;
        }
    };
    check(m_RotationCurves, "rotation");
    check(m_PositionCurves, "position");
    check(m_ScaleCurves, "scale");
    check(m_FloatCurves, "float");
}

std::pair<float, float> AnimationClip::GetRange()
{
    if (m_CachedRange != kRangeNotComputed)
        return m_CachedRange;
    std::pair<float, float> range = kRangeNotComputed;
    auto include = [&range](std::pair<float, float> part) {
        range.first = std::min(range.first, part.first);
        range.second = std::max(range.second, part.second);
    };
    for (const QuaternionCurve& record : m_RotationCurves)
        include(record.curve.GetRange());
    for (const Vector3Curve& record : m_PositionCurves)
        include(record.curve.GetRange());
    for (const Vector3Curve& record : m_ScaleCurves)
        include(record.curve.GetRange());
    for (const FloatCurve& record : m_FloatCurves)
        include(record.curve.GetRange());
    // An object-reference value holds for one sample interval after its key.
    for (const PPtrCurve& record : m_PPtrCurves)
    {
        // With keys at 0 and 1 and 60 samples per second, this includes (0, 1 + 1/60). Empty
        // curves are skipped because front() and back() need an element.
        if (!record.curve.empty())
            include({record.curve.front().time, record.curve.back().time + 1.0f / m_SampleRate});
    }
    // Events are kept in ascending time, so the first and last bound them all.
    if (!m_Events.empty())
        include({m_Events.front().time, m_Events.back().time});
    // Nothing was included, so a clip without keys or events gets a length of one second instead
    // of an infinite range.
    if (range == kRangeNotComputed)
        range = {0.0f, 1.0f};
    m_CachedRange = range;
    return range;
}

void AnimationClip::FireAnimationEvents(Component& target, float previousTime, float currentTime)
{
    AnimationEventDispatchFunction* dispatch = gAnimationEventDispatch.Get();
    // Equal times mean no playback happened. The empty test also protects the front() calls below.
    if (dispatch == nullptr || previousTime == currentTime || m_Events.empty())
        return;
    // Indexed walks: a handler runs scripts, which may not destroy the clip (immediate destruction is
    // forbidden during dispatch) but must not leave us holding an iterator either.
    auto sendWhere = [&](auto passes) {
        // The size is read again on each pass, so the loop stays within bounds if a handler
        // changes the list.
        for (size_t i = 0; i < m_Events.size(); ++i)
        {
            if (passes(m_Events[i].time))
                dispatch(m_Events[i], nullptr, target);
        }
    };
    if (previousTime < currentTime)
    {
        // An event at exactly 0 is not after a previous time of exactly 0, yet playback starting there
        // has passed it.
        if (previousTime == 0.0f && m_Events.front().time == 0.0f)
            dispatch(m_Events.front(), nullptr, target);
        // Open at the start and closed at the end, so consecutive steps neither repeat nor miss an
        // event: one at 1.0 is sent by the step 0.5 to 1.0 and not by 1.0 to 1.5.
        sendWhere([&](float t) { return previousTime < t && t <= currentTime; });
    }
    else
    {
        // Two walks keep playback order across a wrap: going from 0.8 to 0.3 with events at 0.2
        // and 0.9 sends 0.9 first, then 0.2.
        sendWhere([&](float t) { return t > previousTime; });
        sendWhere([&](float t) { return t < currentTime; });
    }
}

void AnimationClip::CompressRotationCurves(std::vector<CompressedAnimationCurve>& compressed) const
{
    compressed.resize(m_RotationCurves.size());
    bool reported = false;
    for (size_t i = 0; i < m_RotationCurves.size(); ++i)
    {
        const QuaternionCurve& record = m_RotationCurves[i];
        compressed[i].CompressQuaternionCurve(record);
        // Testing the first key is enough, as key times increase. A time such as -0.000005 passes
        // as rounding noise, while -0.1 is reported. The curve is packed either way, and one
        // message covers the whole clip.
        if (!reported && record.curve.GetKeyCount() > 0 && record.curve.GetKey(0).time < kEarliestPackedKeyTime)
        {
            const std::string message = FormatToString(
                "Animation Clip %s contains negative time keys. This may cause your animation to look wrong, as negative "
                "time keys are not supported in compressed animation clips!",
                GetName());
            ReportLog(message.c_str(), __LINE__, GetInstanceID());
            reported = true;
        }
    }
}

void AnimationClip::DecompressRotationCurves(const std::vector<CompressedAnimationCurve>& compressed)
{
    // One record per packed entry, so a corrupted one still keeps its place in the list.
    m_RotationCurves.resize(compressed.size());
    for (size_t i = 0; i < compressed.size(); ++i)
    {
        if (!compressed[i].DecompressQuaternionCurve(m_RotationCurves[i]))
        {
            const std::string message = FormatToString(
                "The animation clip '%s' has a corrupted compressed rotation curve '%s'; the curve is left without keys.",
                GetName(), compressed[i].m_Path.c_str());
            LogDiagnostic(message.c_str(), 0, "", __LINE__, kLogModeCorruptData, GetInstanceID(), 0);
        }
    }
}

IMPLEMENT_OBJECT_TRANSFER(AnimationClip)

template<class TransferFunction>
void AnimationClip::TransferRotationCurves(TransferFunction& transfer)
{
    // The clip holds plain rotation curves only; with m_Compressed the file holds the packed ones and
    // an empty plain list, and whichever list the flag does not select is read and dropped.
    std::vector<QuaternionCurve> plainScratch;
    std::vector<CompressedAnimationCurve> packed;
    // False in the type tree pass, which therefore describes the clip's own list.
    const bool packedInFile = m_Compressed && (TransferFunction::IsWriting() || TransferFunction::IsReading());
    if constexpr (TransferFunction::IsWriting())
    {
        if (packedInFile)
            CompressRotationCurves(packed);
    }
    // Both lists are transferred in every pass, whichever one is in use, so the field layout does
    // not depend on the flag.
    transfer.Transfer(packedInFile ? plainScratch : m_RotationCurves, "m_RotationCurves", 1);
    transfer.Transfer(packed, "m_CompressedRotationCurves", 1);
    if constexpr (TransferFunction::IsReading())
    {
        if (packedInFile)
            DecompressRotationCurves(packed);
    }
}

template<class TransferFunction>
void AnimationClip::TransferMuscleClip(TransferFunction& transfer)
{
    // Reading replaces the constant, writing may create a default one, and the type tree pass only
    // describes the layout without touching the clip.
    if constexpr (TransferFunction::IsReading())
        ReadMuscleClip(transfer);
    else if constexpr (TransferFunction::IsWriting())
    {
        // Without memory for a constant, a default one (from scratch memory) keeps the stream whole.
        sorvik::ClipMuscleConstant* constant = GetOrCreateMuscleClip();
        sorvik::ClipMuscleConstant fallback;
        sorvik::memory::ChainedAllocator scratch(sorvik::memory::ChainedAllocator::kAssetBlockSize);
        sorvik::WriteClipMuscleConstant(transfer, constant != nullptr ? *constant : fallback,
                                        constant != nullptr ? m_ClipAllocator : scratch);
    }
    else if constexpr (TransferFunction::IsTypeTree())
        sorvik::TransferClipMuscleConstantTypeTree(transfer, "m_MuscleClip");
}

template<class TransferFunction>
void AnimationClip::TransferFields(TransferFunction& transfer)
{
    transfer.SetVersion(4);
    // The name is NamedObject's field, transferred as NamedObject does.
    std::string name = GetName();
    transfer.Transfer(name, "m_Name", 1);
    if constexpr (TransferFunction::IsReading())
        SetName(name.c_str());

    transfer.Transfer(m_AnimationType, "m_AnimationType");
    // Must precede the rotation curves: TransferRotationCurves decides by this flag which list to
    // keep, and on reading it has to be the value from the file.
    transfer.Transfer(m_Compressed, "m_Compressed", 0x10);
    transfer.Transfer(m_UseHighQualityCurve, "m_UseHighQualityCurve", 0x10);
    transfer.Align();
    TransferRotationCurves(transfer);
    transfer.Transfer(m_PositionCurves, "m_PositionCurves", 1);
    transfer.Transfer(m_ScaleCurves, "m_ScaleCurves", 1);
    transfer.Transfer(m_FloatCurves, "m_FloatCurves", 1);
    transfer.Transfer(m_PPtrCurves, "m_PPtrCurves", 1);
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    SerializedBounds bounds{m_Bounds};
    transfer.Transfer(bounds, "m_Bounds");
    // Read ahead of the constant because ReadMuscleClip passes it on to size the allocator's first
    // block.
    transfer.Transfer(m_MuscleClipSize, "m_MuscleClipSize");
    TransferMuscleClip(transfer);
    SerializedBindingConstant bindings{m_GenericBindings, m_PPtrCurveMapping};
    transfer.Transfer(bindings, "m_ClipBindingConstant");
    transfer.Transfer(m_Events, "m_Events", 1);
    // Done last, when the name and all four checked curve lists are in place for the messages.
    if constexpr (TransferFunction::IsReading())
        ReportDroppedKeys();
}
