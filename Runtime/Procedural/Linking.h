#pragma once
// Pieces of the batch linker: building a material's output formats, and following the linker's
// renumbering of UIDs that collide when several packages are pushed into one handle.

#include "Platform/Procedural/SubstanceKit.h"

#include <cstdint>
#include <vector>

class ProceduralMaterial;
class ProceduralTexture;
struct SubstanceInput;

// The material whose package is being pushed or linked; the UID callback updates it. Only one batch
// is linked at a time.
void SetMaterialBeingLinked(ProceduralMaterial* material);
ProceduralMaterial* GetMaterialBeingLinked();

// Linker callback 4. Kind 0: textures whose linked UID (or alpha-source linked UID) is oldUID take
// newUID. Kind 1: the first input whose internal identifier is oldUID links as newUID.
void OnLinkerUIDChanged(SubstanceLinkerHandle* handle, unsigned kind, uint32_t oldUID, uint32_t newUID);

// Gives each texture its formatted output: channels taken from its own output (or its alpha source),
// the kit format for its texture format, and its mip setting. Answers 0 or the kit's error code.
unsigned ShuffleOutputs(SubstanceLinkerHandle* handle, const std::vector<ProceduralTexture*>& textures,
                        std::vector<SubstanceInput>& inputs);

// Links a batch of materials into one block and one render handle on renderContext, which every
// linked material then shares. Never fails as a whole: a material that cannot be linked is marked
// broken and the others are linked.
void PackSubstances(const std::vector<ProceduralMaterial*>& materials, SubstanceContext* renderContext);
