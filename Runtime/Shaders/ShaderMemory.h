#pragma once

#include "Runtime/Core/Memory/AllocatedWithLabel.h"

// Base of the shader system's runtime records (built shaders, subshaders, passes), so that they are
// allocated and counted under the "Shader" memory label.
using AllocatedAsShader = AllocatedWithLabel<kMemShader>;
