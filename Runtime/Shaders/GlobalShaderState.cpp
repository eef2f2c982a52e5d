/*
 * Owns the shader state shared by the whole process and ties its lifetime to hooks in the graphics
 * helpers. Accessors that return references go through State, which builds everything on first
 * use, while FindGlobalProperties only looks. Clean-up runs the other way: it detaches the hooks,
 * frees the state, then drops the interned names, tags and keywords. A later access builds the
 * state afresh.
 */
#include "Runtime/Shaders/GlobalShaderState.h"

#include "Runtime/Graphics/Device/BuiltinShaderParams.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Prismel/PrismelParse.h"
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
            // The body runs before the members are destroyed, so the sheet is released while both
            // environment arrays still exist.
            ~GlobalState() { properties->Release(); }

            PropertySheet* properties = new PropertySheet();
            TexEnv defaultTexEnvs[kTexDimCodeCount];
            TexEnv builtinTexEnvs[kBuiltinTexEnvParamCount];
        };

        std::unique_ptr<GlobalState> gGlobalState;

        // How the graphics helpers read a sheet's values (the same lookups as GPU-program parameters).
        class PropertySheetLookup : public ShaderPropertyLookup
        {
        public:
            float LookupFloat(const PropertySheet& sheet, int propertyID) const override
            {
                PropertySource source;
                // The result is dereferenced unchecked, so the lookup has to yield a valid pointer
                // even for a property that no sheet holds. The source is required by the call and
                // then dropped.
                return *PropertySheet::LookupFloat(&sheet, FastPropertyName::FromId(propertyID), source);
            }
            Vector4f LookupVector(const PropertySheet& sheet, int propertyID) const override
            {
                PropertySource source;
                return *PropertySheet::LookupVector(&sheet, FastPropertyName::FromId(propertyID), source);
            }
        };
        PropertySheetLookup gPropertySheetLookup;

        // What the shader system interned: property names, tags and keywords. Runs from CleanupGlobalState
        // and again at the player's shutdown, so a process that never built its global state frees them too.
        void CleanupShaderSystem()
        {
            CleanupFastPropertyNames();
            ClearShaderTags();
            ShaderKeywordMap::Cleanup();
        }

        struct RegisterShaderSystemShutdown
        {
            // Registers during static initialisation, with no startup callback. After a normal
            // CleanupGlobalState the shutdown callback repeats the clean-up, so each step in it
            // must tolerate a second run.
            RegisterShaderSystemShutdown() { RegisterStartupAndShutdownCallbacks(this, nullptr, &CleanupShaderSystem, 0); }
        } gRegisterShaderSystemShutdown;

        GlobalState& State()
        {
            InitializeGlobalState();
            return *gGlobalState;
        }
    }

    void InitializeGlobalState()
    {
        if (gGlobalState)
            return;
        gGlobalMaximumShaderLOD = kDefaultMaximumShaderLOD;
        // The pointer stays null while the constructor runs, so nothing in GlobalState's
        // constructor may call State: it would start building again.
        gGlobalState = std::make_unique<GlobalState>();
        gShaderPropertyLookup.Install(&gPropertySheetLookup);
        gGlobalShaderTextureSetter.Install(&SetGlobalTexture);
    }

    void CleanupGlobalState()
    {
        // Only a hook that is still ours is removed; one installed by someone else since then
        // stays.
        if (gShaderPropertyLookup.Get() == &gPropertySheetLookup)
            gShaderPropertyLookup.Install(nullptr);
        if (gGlobalShaderTextureSetter.Get() == &SetGlobalTexture)
            gGlobalShaderTextureSetter.Install(nullptr);
        // The sheet goes before the name table, because its properties are keyed by ids that lose
        // their names there.
        gGlobalState.reset();
        CleanupShaderSystem();
        gCurrentShaderName.clear();
    }

    void SetGlobalTexture(int propertyID, Texture& texture)
    {
        // Creates the global state if it does not exist yet, so a call after clean-up brings it
        // back.
        TexEnv& environment = GetGlobalProperties().SetTextureWithTilingOffset(FastPropertyName::FromId(propertyID),
                                                                               &texture, 1.0f, 1.0f, 0.0f, 0.0f);
        Matrix4x4f identity;
        identity.SetIdentity();
        environment.SetMatrix(identity.GetPtr());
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
        // A code outside the table, such as -1, falls back to the kTexDimAny entry instead of
        // indexing out of the array.
        const bool known = dimension >= 0 && dimension < kTexDimCodeCount;
        return State().defaultTexEnvs[known ? dimension : kTexDimAny];
    }

    TexEnv& GetBuiltinTexEnv(int index)
    {
        return State().builtinTexEnvs[index];
    }
}
