#pragma once

// The program factory and its output record live with the device interface (GpuProgram.h); this header
// adds the parameter lists, so that its users can fill and destroy an output record.
#include "Runtime/Graphics/Device/GpuProgram.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
