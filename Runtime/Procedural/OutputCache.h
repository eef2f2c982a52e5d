#pragma once
// Generated outputs kept in the download cache, one "%u.cache" file per output, so a material whose
// loading behaviour asks for it is read back instead of computed again.
//
// File layout, native byte order: the 16-byte SubstanceOutputData record (its pixel address means
// nothing on disk), a 32-bit byte count n, then n bytes holding every mip level.

#include "Platform/Procedural/SubstanceKit.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

class ProceduralTexture;
struct Hash128;

// The cache entry's name for a material hash: two lowercase hex digits a byte, so distinct hashes
// never share a name.
std::string MakeOutputCacheKey(const Hash128& hash);

// The bytes of a cache file for an output of the given texture format; empty when the record does not
// describe a valid mip chain.
std::string SerializeCachedOutput(const SubstanceOutputData& output, uint32_t textureFormat);

// Reads a cache file's bytes for a texture of the given format. The file is accepted only when its
// record describes a non-empty image whose mip chain in that format is exactly n bytes and n bytes
// follow. On success the pixels are allocated through allocate (16-byte aligned) and the record,
// with its pixel address set, is written to output; a mip count of 0 becomes the full chain.
bool ParseCachedOutput(const uint8_t* bytes, size_t size, uint32_t textureFormat, SubstanceOutputData* output,
                       SubstanceMallocCallback allocate);

// Reads the file at path into outputs[&texture]. A file that is missing, truncated or malformed is
// deleted and false is answered; the output then has to be computed.
bool ReadCachedOutput(const std::string& path, std::map<ProceduralTexture*, SubstanceOutputData>& outputs,
                      ProceduralTexture& texture, SubstanceMallocCallback allocate);

// Writes the output for the texture to path. A file already present for a texture that holds baked or
// generated pixels is left as it is. room, when given, is asked to free the bytes the file needs
// first; refusing gives up the file. A failed write deletes the file.
bool WriteCachedOutput(const std::string& path, const ProceduralTexture& texture, const SubstanceOutputData& output,
                       bool (*room)(uint64_t bytes, void* userData) = nullptr, void* userData = nullptr);
