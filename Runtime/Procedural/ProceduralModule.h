#pragma once

// Registers the archive, material and texture classes (the archive's class hooks create and destroy
// the procedural system) and connects the system to the player's frame, loading and texture reloads.
void InstallProceduralModule();

class Material;

// Material instancing's copy of a procedural material (installed by InstallProceduralModule); source must
// be of the procedural class.
Material* CopyProceduralMaterial(const Material& source);
