#pragma once

// The data builder: turns a scene description (JSON) into a bundle folder the player opens.
//
// Bundle layout: Data/ with "mainData" (the global managers and scene 0), "level%d" (scene i >= 1 as
// level i - 1), "sharedassets%d.assets" (scene i's assets; path ID 1 is kept for the preload table),
// "resources.assets" (the assets of the resource folders) and Managed/"global-metadata.dat", all inside Data/.
// Every object is written from its class's own type tree and default values, with the description's
// field values on top, so a class joins the builder by being registered with its transfer function.
//
// Description:
//   {
//     "managers": { "<global manager class>": { <fields> } },
//     "scenes": [ { "name": "Farm",
//                   "managers": { "<level manager class>": { <fields> } },
//                   "objects": [ { "name": "Player", "key": "Hero/Player" (optional),
//                                  "fields": { <GameObject fields> },
//                                  "components": [ { "class": "Transform", "fields": { ... } } ] } ],
//                   "assets":  [ { "class": "<asset class>", "name": "Grass", "fields": { ... } } ] } ],
//     "resources": [ { "path": "Crops/Wheat", "class": "<asset class>", "name": "Wheat", "fields": { ... } } ],
//     "builtins":  [ { "fileID": 10102, "class": "Font", "name": "Arial.ttf", "fields": { ... } } ]
//   }
// A reference field holds the name of its target: a game object's name, "<object>:<class>" for the
// object's first component of that class ("<object>:<class>:2" for the second ...), or an asset's name.
// Game objects may share a name (children of different parents named alike); a game object with a "key"
// (unique) is referenced by its key in place of its name, and a reference to a name that several
// objects within its reach share is refused as ambiguous.
// References reach the objects and assets of the same scene only; a resource reaches other resources.
// The build settings list the scenes by name ("Scene<i>" when a scene has none); the resources
// manager maps each resource's path, lower-cased as its lookup lower-cases, to the resource.
// A script component ("class": "ScriptBehaviour") whose m_Script names a ScriptAsset of its scene also
// takes the saved fields of that script's managed class, by field name after the component's own: the
// builder runs the managed runtime with this program's managed classes and a scripting manager with the
// description's m_AssemblyNames, makes an instance of the class and lays the fields out as the engine's
// script-field transfer writes them (nested serializable classes as objects, lists and arrays as arrays,
// bools as true or false, references to engine objects as names); the instance's values are the defaults.
// The built-ins go to Data/"vorna default resources" at their file IDs; one built-in (or a global
// manager, such as the script mapper listing the built-in shaders) references another as "<name>:<class>". A dynamic font that embeds its font file and leaves m_Ascent 0 gets the ascent
// FreeType measures at its m_FontSize.

#include <string>

// Registers the engine's classes and the tables their write passes read. Once per process, before
// BuildBundle.
void InitializeBuilderEngine();

// Builds the bundle into outputFolder, replacing what was there only once the whole bundle is written.
// Empty on success; otherwise the error, starting with the description's path, then the path of the
// bad value inside the description and what was expected there.
std::string BuildBundle(const std::string& descriptionPath, const std::string& outputFolder);
