#pragma once

// Frees every engine object that nothing in the running game reaches any more: a mark-and-sweep pass
// over the live objects. Roots are the scene's components, asset bundles, objects with hide flag 4 and
// the global managers and, with includeManaged, what the managed heap still references; marking
// follows object references; the unmarked objects are destroyed and serialized files without loaded
// objects are closed. Scene game objects and transforms are never freed. Main thread.
void UnloadUnusedAssetsImmediate(bool includeManaged);

class Object;

// The common renderer, filter and collider classes, and the script component while the managed heap is
// included, are traversed by reading their references directly instead of through their reference-
// remapping pass: their class initialisation registers a reader that passes each object its object
// references to `mark` (instance IDs; 0 marks nothing). Readers are looked up by exact class ID, so a
// derived class keeps the pass. Registering null removes a class's reader.
using UnusedAssetMarkFunction = void(void* collector, int instanceID);
using UnusedAssetReferenceReader = void(Object& object, UnusedAssetMarkFunction* mark, void* collector);
void RegisterUnusedAssetReferenceReader(int classID, UnusedAssetReferenceReader* reader);
