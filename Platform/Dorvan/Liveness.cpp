// The reachability scan behind the unused-asset collector: a precise walk over the registered
// reference fields, starting from static fields or given roots. GC handles are not roots, so an
// engine object's wrapper kept alive only by its handle is not reported.

#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/Runtime.h"
#include "Platform/Dorvan/RuntimeInternal.h"

#define GC_THREADS
#define GC_NO_THREAD_REDIRECTS
#include <gc/gc.h>

#include <unordered_set>
#include <vector>

using namespace dorvan;

// One scan's state, carried from dorvan_liveness_begin to dorvan_liveness_end. visited lasts as
// long as the state does, so an object shared by several roots is walked and reported once.
struct DorvanLivenessState
{
    Class* filter;
    size_t batchSize;
    DorvanLivenessCallback callback;
    void* userData;
    DorvanWorldHook onWorldStart;
    std::unordered_set<const Object*> visited;
    std::vector<Object*> pending;
    std::vector<Object*> found;

    void Flush()
    {
        // An empty batch makes no call. The array belongs to the scan and is cleared right after,
        // so a callback must copy the pointers it wants to keep.
        if (!found.empty())
            callback(found.data(), static_cast<int>(found.size()), userData);
        found.clear();
    }

    void Push(Object* object)
    {
        // The insert fails for an object seen before, which is what ends the walk on reference
        // cycles.
        if (object && visited.insert(object).second)
            pending.push_back(object);
    }

    void PushFields(const Class* klass, char* base, bool boxedLayout);

    void PushValue(const Class* klass, char* address)
    {
        // The address is that of the storage, not of an object: a reference is read out of it,
        // while a value type is walked where it lies.
        if (!klass->valueType)
            Push(*reinterpret_cast<Object**>(address));
        else if (klass->hasReferences)
            PushFields(klass, address, false);
    }

    // Uses an explicit stack instead of recursion, so a long linked list cannot exhaust the native
    // stack.
    void Drain()
    {
        while (!pending.empty())
        {
            Object* object = pending.back();
            pending.pop_back();
            Class* klass = object->GetClass();
            // The filter limits what is reported, not what is walked: an object that does not
            // match may still lead to one that does.
            if (!filter || IsSubclassOf(klass, filter, true))
            {
                found.push_back(object);
                // With a batch size of 2 and five matches, the callback gets two here, two more
                // later, and the fifth from the final flush.
                if (found.size() >= batchSize)
                    Flush();
            }
            if (!klass->hasReferences)
                continue;
            if (klass->IsArray())
            {
                ArrayBase* array = static_cast<ArrayBase*>(object);
                uint32_t elementSize = ElementSize(klass);
                for (size_t i = 0; i < array->Length(); ++i)
                    PushValue(klass->elementClass, static_cast<char*>(array->ElementAddress(i, elementSize)));
            }
            else
                PushFields(klass, reinterpret_cast<char*>(object), true);
        }
    }
};

// Field offsets count the object header; a value stored in place has none, so its fields lie 16
// bytes earlier than their offsets say.
void DorvanLivenessState::PushFields(const Class* klass, char* base, bool boxedLayout)
{
    // A field with offset 24 in a value stored in place is read at base + 8, since the origin
    // moves back by the 16-byte header.
    char* origin = boxedLayout || !klass->valueType ? base : base - kObjectHeaderSize;
    // Each class lists just its own fields, so the base classes must be visited too.
    for (const Class* current = klass; current; current = current->parent)
        for (const Field& field : current->fields)
            if (!(field.flags & kFieldStatic) && !field.type->byRef)
                PushValue(field.type->klass, origin + field.offset);
}

DorvanLivenessState* dorvan_liveness_begin(DorvanClass* filter, int maxObjects, DorvanLivenessCallback callback,
                                           void* userData, DorvanWorldHook onWorldStop, DorvanWorldHook onWorldStart)
{
    if (!callback)
        return nullptr;
    auto* state = new DorvanLivenessState();
    state->filter = filter;
    state->batchSize = maxObjects > 0 ? static_cast<size_t>(maxObjects) : 1024;
    state->callback = callback;
    state->userData = userData;
    state->onWorldStart = onWorldStart;
    // No collection while the scan runs: the reported objects are plain pointers in native memory.
    if (!HeapIsArena())
        GC_disable();
    if (onWorldStop)
        onWorldStop();
    return state;
}

void dorvan_liveness_from_statics(DorvanLivenessState* state)
{
    if (!state)
        return;
    // Literal fields keep their value in the descriptor and have no variable to read.
    for (Image* image : GetImages())
        for (Class* klass : image->classes)
            for (const Field& field : klass->fields)
                if ((field.flags & kFieldStatic) && !(field.flags & kFieldLiteral) && field.staticAddress)
                    state->PushValue(field.type->klass, static_cast<char*>(field.staticAddress));
    state->Drain();
}

void dorvan_liveness_from_root(DorvanObject* root, DorvanLivenessState* state)
{
    if (!state || !root)
        return;
    state->Push(root);
    state->Drain();
}

void dorvan_liveness_end(DorvanLivenessState* state)
{
    if (!state)
        return;
    // The last partial batch goes out while collection is still off, so its pointers are still
    // good.
    state->Flush();
    if (state->onWorldStart)
        state->onWorldStart();
    // Balances the GC_disable of dorvan_liveness_begin; a scan that is never ended leaves
    // collection off.
    if (!HeapIsArena())
        GC_enable();
    delete state;
}
