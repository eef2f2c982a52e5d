#pragma once

// What the shader system keeps for the whole process: the global property sheet (values cameras,
// lights and render settings set for every shader), the default texture environment of each dimension
// and the device's built-in texture environments ("white", "bump" ...). Main thread only.

class Texture;

namespace Prismel
{
    class PropertySheet;
    class TexEnv;

    // Resets the maximum shader LOD, creates the global sheet and the environments and installs the
    // graphics helpers' property lookup; later calls return at once.
    void InitializeGlobalState();
    // Releases the global sheet, detaches and frees the environments, then runs the shader-system
    // clean-up (interned property names, shader tags and keywords) and forgets the current shader's name.
    // InitializeGlobalState may run again after it.
    void CleanupGlobalState();

    // The global sheet; InitializeGlobalState runs first when it has not.
    PropertySheet& GetGlobalProperties();
    // The global sheet, or null before InitializeGlobalState, for lookups that go on without it.
    PropertySheet* FindGlobalProperties();
    // What a texture lookup finds when nothing is bound: an environment without texture whose dimension
    // and required dimension are the code (0 to 5).
    TexEnv& GetDefaultTexEnv(int dimension);
    // The built-in texture environment of an index of the built-in texture table (below
    // kBuiltinTexEnvParamCount).
    TexEnv& GetBuiltinTexEnv(int index);
    // Binds a texture to a property of the global sheet with identity texture matrix, scale (1, 1) and
    // offset (0, 0).
    void SetGlobalTexture(int propertyID, Texture& texture);
}
