#pragma once

#include "Runtime/Core/Utilities/InstallSlot.h"

class Material;

// Instancing a procedural material copies it through its own class, which its module installs here;
// the copy then takes the instance's name, shader and properties like any other. Without the module
// installed a procedural material is not instanced.
using ProceduralMaterialCopy = Material*(const Material& source);
extern InstallSlot<ProceduralMaterialCopy> gCopyProceduralMaterial;
