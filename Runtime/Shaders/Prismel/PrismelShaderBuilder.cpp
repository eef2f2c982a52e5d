/*
 * Turns a parse tree into a ParsedShader that the caller owns. Property defaults go in first, then
 * the shader's own subshaders in text order, then copies of the fallback's, and last a filter
 * drops what cannot run. The filter comes at the end because it must see the fallback's subshaders
 * too and reads the property defaults. Other shaders are reached through the ShaderLookup, and
 * problems go either to the shared ShaderErrors or, for a missing fallback or dependency, to the
 * console alone.
 */
#include "Runtime/Shaders/Prismel/PrismelShaderBuilder.h"

#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Prismel/PrismelParse.h"
#include "Runtime/Shaders/Prismel/PrismelParsedShader.h"
#include "Runtime/Shaders/Prismel/PrismelPass.h"
#include "Runtime/Shaders/Prismel/PrismelPassBuilder.h"
#include "Runtime/Shaders/Prismel/ShaderErrors.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/TexEnv.h"

#include <vector>

namespace Prismel
{
    namespace
    {
        void FillDefaultProperties(const ParserPropertyList& properties, PropertySheet& sheet)
        {
            for (const ParserProperty& property : properties)
            {
                const FastPropertyName name(property.name.c_str());
                const float* d = property.defaults;
                switch (property.type)
                {
                    // A colour is stored like a vector; what sets it apart is that its name is
                    // also registered as a colour.
                    case kParserPropertyColor:
                        sheet.AddColorPropertyName(name);
                        sheet.SetVectorComponents(name, d[0], d[1], d[2], d[3]);
                        break;
                    case kParserPropertyVector:
                        sheet.SetVectorComponents(name, d[0], d[1], d[2], d[3]);
                        break;
                    // For both kinds only the first default reaches the sheet.
                    case kParserPropertyFloat:
                    case kParserPropertyRange:
                        sheet.SetFloat(name, d[0]);
                        break;
                    case kParserPropertyTexture:
                    {
                        const ParserTexEnv& texture = property.texture;
                        sheet.DeclareTexEnv(name, std::make_unique<TexEnv>(texture.dimension, texture.texGenMode,
                                                                           texture.defaultTextureName.c_str(),
                                                                           texture.texGenMatrixName.c_str()));
                        break;
                    }
                }
            }
        }

        // Appends the passes a UsePass names ("shader/PASS", the shader name may hold slashes): the very
        // passes of the first subshader of that shader. Answers how many.
        int AppendUsedPasses(const std::string& text, SubShader& subShader, ShaderLookup& lookup, ShaderErrors& errors)
        {
            // The last slash separates the two parts, so "A/B/PASS" means pass "PASS" of shader
            // "A/B". A slash at position 0 would leave an empty shader name and is refused like a
            // missing one.
            const size_t slash = text.rfind('/');
            if (slash == std::string::npos || slash == 0)
            {
                errors.AddError("UsePass: unable to separate shader/passname part in '" + text + "'", -1, false);
                return 0;
            }
            const ParsedShader* source = lookup.FindShader(text.substr(0, slash));
            // A shader still being built comes back as null as well, so a UsePass cycle ends here
            // with 0, and the caller then drops the subshader. No error is added in this case.
            if (source == nullptr || source->GetSubShaders().empty())
                return 0;
            std::vector<Pass*> passes;
            source->GetSubShaders()[0]->CollectPassesByName(text.substr(slash + 1), passes);
            for (Pass* pass : passes)
                subShader.AddPass(pass);
            return int(passes.size());
        }

        void AppendFallbackSubShaders(ParsedShader& shader, ShaderLookup& lookup)
        {
            const std::string& fallback = shader.GetFallbackName();
            // Also the way out for a shader that named itself as its fallback, since
            // CreateParsedShader leaves the name empty then.
            if (fallback.empty())
                return;
            const ParsedShader* found = lookup.FindShader(fallback);
            if (found == nullptr)
            {
                PrintConsole("Shader '%s': fallback shader '%s' not found\n", gCurrentShaderName.c_str(),
                             fallback.c_str());
                return;
            }
            std::vector<SubShader*>& subShaders = shader.GetSubShaders();
            // A fallback that was itself built by CreateParsedShader already holds the copies from
            // its own fallback, so one lookup covers a whole chain.
            subShaders.reserve(subShaders.size() + found->GetSubShaders().size());
            // Copies are needed because the filter that runs next deletes subshaders from this
            // list, which must not touch those of the fallback shader.
            for (const SubShader* subShader : found->GetSubShaders())
                subShaders.push_back(subShader->CreateCopy());
        }

        void ResolveDependenciesAndFilterPasses(ParsedShader& shader, ShaderLookup& lookup)
        {
            // A missing dependency is only printed: its entry stays in the list and the build goes
            // on.
            for (const auto& [dependency, shaderName] : shader.GetDependencies())
                if (lookup.FindShader(shaderName) == nullptr)
                    PrintConsole("Shader '%s': dependency '%s' shader '%s' not found\n", gCurrentShaderName.c_str(),
                                 dependency.c_str(), shaderName.c_str());
            std::vector<SubShader*>& subShaders = shader.GetSubShaders();
            // Runs from the back so that erasing an entry moves only those already visited. The
            // test comes before the decrement, so with 3 subshaders the body sees 2, 1, 0 and the
            // unsigned index never wraps inside it.
            for (size_t index = subShaders.size(); index-- > 0;)
                if (!subShaders[index]->RemoveUnsupportedPasses(&shader.GetDefaultProperties()))
                {
                    delete subShaders[index];
                    subShaders.erase(subShaders.begin() + std::ptrdiff_t(index));
                }
            // Done after the filter, so dropped subshaders add neither channels nor property ids.
            // Each pass state also learns here, from this shader's defaults, whether it depends on
            // values the shader does not declare.
            for (SubShader* subShader : subShaders)
            {
                subShader->ComputeRequiredChannels(&shader.GetDefaultProperties());
                for (int pass = 0; pass < subShader->GetRenderingPassCount(); ++pass)
                    subShader->GetPass(size_t(pass))->GetState().CollectPropertyIds(shader.GetDefaultProperties(),
                                                                                  shader.GetStatePropertyIds());
            }
        }
    }

    ParsedShader* ParseAndCreateShader(const char* text, size_t length, int rendererKind, ShaderLookup& lookup,
                                       std::unique_ptr<ParserShader>& parsed, ShaderErrors& errors)
    {
        errors.Clear();
        parsed = ParseShader(text, length, rendererKind, errors);
        // A tree parsed with errors is not built, but it stays in parsed for the caller.
        if (parsed == nullptr || errors.HasErrors())
            return nullptr;
        // Errors added while building are not tested afterwards: a bad UsePass costs its own
        // subshader, and the shader still succeeds if another subshader remains.
        ParsedShader* shader = CreateParsedShader(*parsed, lookup, errors);
        if (!shader->GetSubShaders().empty())
            return shader;
        // With the fallback turned off an empty result is expected and gives null without a
        // message.
        if (!parsed->fallbackOff)
            errors.AddError("No subshaders can run on this graphics card", -1, true);
        delete shader;
        return nullptr;
    }

    ParsedShader* CreateParsedShader(const ParserShader& parsed, ShaderLookup& lookup, ShaderErrors& errors)
    {
        lookup.BeginBuild();
        ParsedShader* shader = new ParsedShader();
        // Looking up its own name would ask for the very shader being built. The name is left
        // empty instead, and the build continues without a fallback.
        if (!parsed.fallback.empty() && parsed.fallback == parsed.name)
            errors.AddError(FormatToString("can't fallback to the same shader name '%s'", parsed.fallback.c_str()), 0,
                            true);
        else
            shader->GetFallbackName() = parsed.fallback;
        shader->GetCustomEditorName() = parsed.customEditor;
        shader->GetDependencies() = parsed.dependencies;
        // Must precede the filter below, which hands this sheet to the support check, the channel
        // computation and the property id collection.
        FillDefaultProperties(parsed.properties, shader->GetDefaultProperties());

        std::vector<SubShader*>& subShaders = shader->GetSubShaders();
        subShaders.reserve(parsed.subShaders.size());
        for (const std::unique_ptr<ParserSubShader>& subShader : parsed.subShaders)
            if (SubShader* built = CreateSubShader(*subShader, lookup, errors))
                subShaders.push_back(built);

        AppendFallbackSubShaders(*shader, lookup);
        ResolveDependenciesAndFilterPasses(*shader, lookup);
        return shader;
    }

    SubShader* CreateSubShader(const ParserSubShader& parsed, ShaderLookup& lookup, ShaderErrors& errors)
    {
        SubShader* subShader = new SubShader(parsed.passes.size());
        for (const std::unique_ptr<ParserBasePass>& pass : parsed.passes)
        {
            // The kind is what makes the casts below valid, so it must match the real type of the
            // parsed pass.
            switch (pass->kind)
            {
                case kParserPassNormal:
                    subShader->AddPass(CreatePass(static_cast<const ParserPass&>(*pass), errors));
                    break;
                case kParserPassGrab:
                    subShader->AddPass(CreateGrabPass(static_cast<const ParserGrabPass&>(*pass)));
                    break;
                case kParserPassUse:
                {
                    const int added = AppendUsedPasses(static_cast<const ParserUsePass&>(*pass).passName, *subShader,
                                                       lookup, errors);
                    // Passes added before the failing UsePass do not save the subshader: it is
                    // deleted as a whole, not kept with a gap.
                    if (added == 0)
                    {
                        delete subShader;
                        return nullptr;
                    }
                    break;
                }
            }
        }
        subShader->GetTags() = parsed.tags;
        subShader->SetLOD(parsed.lod);
        return subShader;
    }
}
