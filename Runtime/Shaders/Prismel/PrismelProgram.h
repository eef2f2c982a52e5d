#pragma once

#include "Runtime/Core/Memory/StlLabelAllocator.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ThreadSharedObject.h"

#include <sparsehash/dense_hash_map>

#include <cstdint>
#include <vector>

namespace Prismel
{
    class SubProgram;

    // One shader stage of a pass: the compiled variants of its program, each for one keyword set. A draw
    // takes the variant that best matches the keywords on at that moment, and the choice is remembered
    // per keyword set. Main thread only, except the reference count.
    class Program : public ThreadSharedObject
    {
    public:
        // stage is a ShaderType.
        Program(int expectedCount, int stage);
        Program(const Program&) = delete;
        Program& operator=(const Program&) = delete;

        // Takes ownership of a variant; one the device cannot run is destroyed and makes the program
        // unsupported (unless there is no device kind to judge by). A null variant is ignored.
        void AddSubProgram(SubProgram* subProgram, ShaderKeywordSet keywords);
        bool IsSupported() const { return (m_ReceivedVariants || m_GpuProgramId != -1) && !m_UnsupportedVariant; }
        // The variant for the keywords: the first of the best score, where each enabled keyword the variant
        // shares gains 1 and each keyword it needs that is off loses 16. Null only without variants.
        SubProgram* FindSubProgram(ShaderKeywordSet keywords);
        // Whether a variant needs one of the shadow-receiving keywords.
        void UpdateHasShadowVariants();
        bool HasShadowVariants() const { return m_HasShadowVariants; }
        // The vertex components any variant reads.
        uint32_t GetUsedChannelsMask();

        int GetStage() const { return m_Stage; }
        int GetGpuProgramId() const { return m_GpuProgramId; }
        void SetGpuProgramId(int id) { m_GpuProgramId = id; }
        size_t GetSubProgramCount() const { return m_SubPrograms.size(); }
        SubProgram* GetSubProgram(size_t index) const { return m_SubPrograms[index]; }

    protected:
        // Hands every variant to the device, which destroys it (on the render thread when threaded).
        ~Program() override;

    private:
        template<class T>
        using List = std::vector<T, StlLabelAllocator<T, kMemDynamicArray>>;
        struct KeywordSetHash
        {
            size_t operator()(uint64_t keywords) const;
        };
        // Open addressing from 32 buckets; the set with all 64 keywords on marks an empty bucket, so its
        // choice is kept beside the table.
        using VariantCache = google::dense_hash_map<uint64_t, SubProgram*, KeywordSetHash>;

        List<SubProgram*> m_SubPrograms;
        List<uint64_t> m_KeywordMasks;  // parallel to m_SubPrograms
        VariantCache m_VariantCache;
        SubProgram* m_AllKeywordsVariant = nullptr;
        bool m_AllKeywordsCached = false;
        int m_GpuProgramId = -1;
        int m_Stage;
        bool m_ReceivedVariants = false;
        bool m_UnsupportedVariant = false;
        bool m_HasShadowVariants = false;
    };
}
