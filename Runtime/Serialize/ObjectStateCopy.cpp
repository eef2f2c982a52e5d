/*
 * Writes an object's serialized state to a byte array, reads such an array into an object, and
 * combines the two to copy state between objects. CopySerialized first checks that the types
 * match, then writes and reads under the same cloning flags, and runs PostLoad last.
 */
#include "Runtime/Serialize/ObjectStateCopy.h"

#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

namespace
{
    // The after-load mode of clones and copies.
    const int kAwakeModeCopy = 4;
}

void WriteObjectToMemory(Object& object, DynamicArray<uint8_t>& buffer, uint32_t flags)
{
    // The buffer starts empty so that its final size reflects this write alone.
    buffer.ClearDealloc();
    MemoryCacheWriter cacher(buffer);
    BinaryWriteTransfer transfer;
    BlockCachedWriter& writer = transfer.Init(flags);
    writer.InitWrite(cacher);
    object.TransferWrite(transfer);
    // Taken before completion, which trims the buffer from whole blocks to the bytes written; the
    // two must then agree.
    const uint64_t written = writer.GetPosition();
    if (!writer.CompleteWriting() || written != buffer.Size())
        ReportError("Error while writing serialized data.", __LINE__);
}

void ReadObjectFromMemory(Object& object, DynamicArray<uint8_t>& buffer, uint32_t flags)
{
    MemoryCacheReader cacher(buffer);
    BinaryReadTransfer transfer(flags);
    BlockCachedReader& reader = transfer.GetCachedReader();
    reader.InitRead(cacher, 0, buffer.Size());
    object.TransferRead(transfer);
    const uint32_t position = static_cast<uint32_t>(reader.End());
    // Reading past the end is reported, but by then the object's fields have already been changed.
    // Reading less than the buffer holds is accepted.
    if (position > buffer.Size())
        ReportError("Error while reading serialized data.", __LINE__);
}

void CopySerialized(Object& source, Object& destination)
{
    if (source.GetCachedClassID() != destination.GetCachedClassID())
    {
        ReportError("Source and Destination Types do not match", __LINE__);
        return;
    }
    // Two script components can share a class ID and still have different fields, so their type
    // trees are compared too.
    if (source.IsScriptComponent())
    {
        TypeTree sourceTree;
        TypeTree destinationTree;
        GenerateTypeTree(source, sourceTree, TransferFlags::Cloning);
        GenerateTypeTree(destination, destinationTree, TransferFlags::Cloning);
        if (!TypeTree::IsEqual(sourceTree, destinationTree))
        {
            ReportError("Source and Destination Types do not match", __LINE__);
            return;
        }
    }
    DynamicArray<uint8_t> buffer(kMemTempAlloc);
    WriteObjectToMemory(source, buffer, TransferFlags::Cloning);
    ReadObjectFromMemory(destination, buffer, TransferFlags::Cloning);
    // Released early so that the copy does not occupy memory during PostLoad.
    buffer.ClearDealloc();
    destination.PostLoad(kAwakeModeCopy);
}
