/*
 * Lays out blend-tree data as relocatable records, each with one Transfer body that the read,
 * write and type-tree passes all run. Control goes from the tree through its node slots into each
 * node, then into both blend records and their arrays. The order of calls in a Transfer body is
 * the stream order, so moving or dropping one changes the stored format.
 */
#pragma once

#include "Runtime/Animation/sorvik/ConstantBlob.h"

#include <cstdint>

// The blend trees of a controller's states (inside the ControllerConstant blob): nodes in one array, the
// root first and every node before its children; leaves name the clip they play.
namespace sorvik
{
    // Two floats make this a BlockElement, so arrays of it are read and written as raw bytes:
    // three points take a 4-byte count plus 24 bytes. Adding a bool would put padding into the
    // stream.
    struct Vector2f
    {
        static constexpr const char* kTypeName = "Vector2f";
        static constexpr size_t kSerializedSize = 8;
        static constexpr uint32_t kMetaFlags = 0x200000;

        float x = 0.0f;
        float y = 0.0f;

        template<class Blob>
        void Transfer(Blob& blob)
        {
            blob.Value(x, "x");
            blob.Value(y, "y");
        }
    };

    // These numbers are stored in the stream through m_BlendType, so existing entries must keep
    // their values.
    enum BlendTreeType : uint32_t
    {
        kBlendSimple1D = 0,
        kBlendSimpleDirectional2D = 1,
        kBlendFreeformDirectional2D = 2,
        kBlendFreeformCartesian2D = 3
    };

    // Both blend records of a node carry the one type name "Blend2dDataConstant" in the type tree.
    struct Blend1dDataConstant
    {
        static constexpr const char* kTypeName = "Blend2dDataConstant";

        OffsetPtrArray<float> m_ChildThresholdArray;

        template<class Blob>
        void Transfer(Blob& blob)
        {
            blob.Array(m_ChildThresholdArray, "m_ChildThresholdArray", 4);
        }
    };

    // Holds an offset pointer, so lists are read one by one, not as a block; an empty list still
    // takes its 4-byte count.
    struct MotionNeighborList
    {
        static constexpr const char* kTypeName = "MotionNeighborList";

        OffsetPtrArray<uint32_t> m_NeighborArray;

        template<class Blob>
        void Transfer(Blob& blob)
        {
            blob.Array(m_NeighborArray, "m_NeighborArray", 4);
        }
    };

    // Each array stores its own count. With 3 children, pair (2, 1) is entry 2 + 1 × 3 = 5, and
    // covering every pair takes 9 entries.
    struct Blend2dDataConstant
    {
        static constexpr const char* kTypeName = "Blend2dDataConstant";

        OffsetPtrArray<Vector2f> m_ChildPositionArray;
        OffsetPtrArray<float> m_ChildMagnitudeArray;
        // Pair (i, j) at i + j × child count.
        OffsetPtrArray<Vector2f> m_ChildPairVectorArray;
        OffsetPtrArray<float> m_ChildPairAvgMagInvArray;
        OffsetPtrArray<MotionNeighborList> m_ChildNeighborListArray;

        template<class Blob>
        void Transfer(Blob& blob)
        {
            blob.Array(m_ChildPositionArray, "m_ChildPositionArray", 4);
            blob.Array(m_ChildMagnitudeArray, "m_ChildMagnitudeArray", 4);
            blob.Array(m_ChildPairVectorArray, "m_ChildPairVectorArray", 4);
            blob.Array(m_ChildPairAvgMagInvArray, "m_ChildPairAvgMagInvArray", 4);
            blob.Array(m_ChildNeighborListArray, "m_ChildNeighborListArray", 8);
        }
    };

    struct BlendTreeNodeConstant
    {
        static constexpr const char* kTypeName = "BlendTreeNodeConstant";
        static constexpr int kVersion = 2;

        uint32_t m_BlendType = kBlendSimple1D;
        uint32_t m_BlendEventID = 0xFFFFFFFFu;
        uint32_t m_BlendEventYID = 0xFFFFFFFFu;
        OffsetPtrArray<uint32_t> m_ChildIndices;
        OffsetPtr<Blend1dDataConstant> m_Blend1dData;
        OffsetPtr<Blend2dDataConstant> m_Blend2dData;
        // The default has the bits of -1, the clip ID at which readers of a BlendTreeOutput stop.
        uint32_t m_ClipID = 0xFFFFFFFFu;
        uint32_t m_ClipIndex = 0xFFFFFFFFu;
        float m_Duration = 0.0f;
        float m_CycleOffset = 0.0f;
        bool m_Mirror = false;

        template<class Blob>
        void Transfer(Blob& blob)
        {
            blob.Value(m_BlendType, "m_BlendType");
            blob.Value(m_BlendEventID, "m_BlendEventID");
            blob.Value(m_BlendEventYID, "m_BlendEventYID");
            blob.Array(m_ChildIndices, "m_ChildIndices", 4);
            // Both blend records are transferred whatever m_BlendType says. A null one is first
            // given a default record, so empty ones still take 4 and 20 bytes of counts.
            blob.Pointer(m_Blend1dData, "m_Blend1dData", 8);
            blob.Pointer(m_Blend2dData, "m_Blend2dData", 8);
            blob.Value(m_ClipID, "m_ClipID");
            blob.Value(m_ClipIndex, "m_ClipIndex");
            blob.Value(m_Duration, "m_Duration");
            blob.Value(m_CycleOffset, "m_CycleOffset");
            blob.Value(m_Mirror, "m_Mirror");
            // m_Mirror takes a single byte, so the stream is realigned before the next node.
            blob.Align();
        }
    };

    struct BlendTreeConstant
    {
        static constexpr const char* kTypeName = "BlendTreeConstant";

        // Slots can't be copied, so take them by reference. A read that fails midway leaves the
        // later slots null.
        OffsetPtrArray<OffsetPtr<BlendTreeNodeConstant>> m_NodeArray;

        template<class Blob>
        void Transfer(Blob& blob)
        {
            blob.PointerArray(m_NodeArray, "m_NodeArray", 8);
        }
    };
}
