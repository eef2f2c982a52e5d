#pragma once

// Frees every engine object that nothing in the running game reaches any more: a mark-and-sweep pass
// over the live objects. Roots are the scene's components, asset bundles, objects with hide flag 4 and
// the global managers and, with includeManaged, what the managed heap still references; marking
// follows object references; the unmarked objects are destroyed and serialized files without loaded
// objects are closed. Scene game objects and transforms are never freed. Main thread.
void UnloadUnusedAssetsImmediate(bool includeManaged);
