#pragma once

#include <string>

// Fog for the OpenGL ES devices: shader sources come without fog code, so a program drawn with fog is
// compiled from a patched copy of its sources. The patch declares the uniforms "_vorna_FogParams" and
// "_vorna_FogColor", computes the fog factor from the clip-space depth of gl_Position in the vertex
// source and blends the fragment output with the fog colour.

enum GLSLFogMode
{
    kGLSLFogLinear = 1,      // factor = clamp(params.z * depth + params.w)
    kGLSLFogExp = 2,         // factor = exp2(-params.y * depth)
    kGLSLFogExp2 = 3,        // factor = exp2(-(params.x * depth)^2)
};

// Inserts fog into both sources in place. The full variant computes the factor and the premultiplied fog
// colour per vertex into two vec4 varyings (use it when CanAddFogVaryings allows); the light variant
// passes one float varying and mixes in the fragment source. Any other fog mode inserts the declarations
// and the fragment blend but no vertex formula. Returns false when the sources cannot be patched: no
// gl_Position statement followed by more code in the vertex source, no known fragment output, or no
// "main" body with a closing brace. After a failure the sources may be partly edited; discard them.
bool PatchShaderFog(std::string& vertexSource, std::string& fragmentSource, int fogMode, bool fullVariant);

// True when the vertex source has room for the full variant's two extra varyings: 2 plus the number of
// "varying " declarations must not exceed the device's maximum number of varying vectors.
bool CanAddFogVaryings(const std::string& vertexSource, int maxVaryingVectors);

// True when a uniform is an array: either its name (of the given length) ends with "[0]", which is then
// reported through endsWithIndex, or the driver gives it more than one element.
bool IsUniformArray(const char* name, int length, int arraySize, bool& endsWithIndex);
