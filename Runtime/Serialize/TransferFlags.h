#pragma once

#include <cstdint>

// Bits of the word at the start of every transfer pass. Only these change behaviour; callers may set
// others (a file's option bits, the unused-asset collector's bits), which travel unchanged.
namespace TransferFlags
{
    enum : uint32_t
    {
        // References are (file ID, path ID) of a serialized file instead of instance IDs.
        FileReferences = 0x1,
        // In the type-tree pass, nodes flagged MetaFlags::Unindexed get no index.
        SkipUnindexed = 0x20,
        // Byte-swapped output; only the blob writer tests it.
        SwapBytes = 0x200,
        // Cloning or copying: leave out links into the object hierarchy and write data in plain form.
        Cloning = 0x4000,
        // The read runs for the loading thread.
        ThreadedLoading = 0x800000,
    };
}

// Bits a transfer function attaches to a field. Bits 0x1, 0x10, 0x100, 0x800 and 0x10000 are recorded
// and passed on but read by nothing here.
namespace MetaFlags
{
    enum : uint32_t
    {
        // A reference that keeps its target alive; the dependency collector follows only these.
        StrongReference = 0x40,
        Unindexed = 0x1000,
        // Set by the type-tree pass on the last child before an alignment point.
        AlignAfter = 0x4000,
        // Set by the type-tree pass on a node that contains an alignment point.
        ChildAligned = 0x8000,
    };
}
