#pragma once

// Builds the runtime form of a shader from its text: parses it, builds its subshaders and passes,
// appends the fallback's subshaders, looks up its dependencies and drops what the device cannot run.

#include <cstddef>
#include <memory>
#include <string>

class ShaderErrors;

namespace Prismel
{
    class ParsedShader;
    class SubShader;
    struct ParserShader;
    struct ParserSubShader;

    // How a build finds the shaders its text names (UsePass sources, the fallback, Dependency entries).
    class ShaderLookup
    {
    public:
        // The built form of the shader of that name (built first when needed), or null when there is no
        // such shader or it has no built form yet: it is being built, as in a fallback or UsePass cycle.
        virtual ParsedShader* FindShader(const std::string& name) = 0;
        // Called once as a build from a parse tree begins, before any lookup: a lookup that records
        // what it finds starts its record again here.
        virtual void BeginBuild() {}

    protected:
        ~ShaderLookup() = default;
    };

    // Empties errors, parses text for the renderer kind and builds it. The parse tree goes to parsed
    // whenever the parse made one. Null when the parse failed or reported errors, or no subshader can run
    // (then the warning "No subshaders can run on this graphics card", unless the text turned its
    // fallback off).
    ParsedShader* ParseAndCreateShader(const char* text, size_t length, int rendererKind, ShaderLookup& lookup,
                                       std::unique_ptr<ParserShader>& parsed, ShaderErrors& errors);
    // Never null.
    ParsedShader* CreateParsedShader(const ParserShader& parsed, ShaderLookup& lookup, ShaderErrors& errors);
    // Null when a UsePass of the subshader finds nothing: the whole subshader is left out.
    SubShader* CreateSubShader(const ParserSubShader& parsed, ShaderLookup& lookup, ShaderErrors& errors);
}
