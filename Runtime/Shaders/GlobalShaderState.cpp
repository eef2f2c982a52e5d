#include "Runtime/Shaders/GlobalShaderState.h"

#include "Runtime/Graphics/BuiltinShaderParams.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/TexEnv.h"

#include <memory>

namespace Prismel
{
    namespace
    {
        struct GlobalState
        {
            GlobalState()
            {
                for (int dimension = 0; dimension < kTexDimCodeCount; ++dimension)
                {
                    defaultTexEnvs[dimension].SetRequiredDimension(dimension);
                    defaultTexEnvs[dimension].SetTexture(0, dimension, nullptr, nullptr);
                }
            }
            ~GlobalState() { properties->Release(); }

            PropertySheet* properties = new PropertySheet();
            TexEnv defaultTexEnvs[kTexDimCodeCount];
            TexEnv builtinTexEnvs[kBuiltinTexEnvParamCount];
        };

        std::unique_ptr<GlobalState> gGlobalState;

        GlobalState& State()
        {
            InitializeGlobalState();
            return *gGlobalState;
        }
    }

    void InitializeGlobalState()
    {
        if (!gGlobalState)
            gGlobalState = std::make_unique<GlobalState>();
    }

    void CleanupGlobalState()
    {
        gGlobalState.reset();
        CleanupFastPropertyNames();
        ShaderKeywordMap::Cleanup();
    }

    PropertySheet& GetGlobalProperties()
    {
        return *State().properties;
    }

    PropertySheet* FindGlobalProperties()
    {
        return gGlobalState ? gGlobalState->properties : nullptr;
    }

    TexEnv& GetDefaultTexEnv(int dimension)
    {
        const bool known = dimension >= 0 && dimension < kTexDimCodeCount;
        return State().defaultTexEnvs[known ? dimension : kTexDimAny];
    }

    TexEnv& GetBuiltinTexEnv(int index)
    {
        return State().builtinTexEnvs[index];
    }
}
