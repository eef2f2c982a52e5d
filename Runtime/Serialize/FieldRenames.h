#pragma once

#include <vector>

// The process-wide record of former field names: classes register, from their registration code, that
// a field now called newName was once called oldName. The strings are the caller's constants and are
// kept, not copied. The registry exists between the engine's start-up and shutdown callbacks.
void RegisterFieldRename(const char* className, const char* oldName, const char* newName);

// The former names of a field, in strcmp order.
std::vector<const char*> GetFormerFieldNames(const char* className, const char* newName);

void CreateFieldRenameRegistry();
void DestroyFieldRenameRegistry();
