// ResourceFactory: finds a resource file by its short name and picks the loader for it.
//
// Data files and code name resources briefly ("Console.KXT", "Rocket_Start.WAV"). A factory
// tries the name as given and then under each of its search folders, the folder appended LAST
// asked FIRST, through every file source; a name found under a folder comes back upper-case
// ("MENU\LOGO.KXT"). The loader is chosen by the upper-cased extension. Factories only find and
// choose: the caller loads, caches and shares what it loaded.
//
// The five factories of the program are function-local statics reached through the Get*
// functions below, built on first use. Start-up appends their folders and loaders; nothing
// removes them. The factories do not own their loaders. Main thread only.
#pragma once

#include "engine/core/Array.h"
#include "engine/core/String.h"

#include <vector>

// Base of the loaders of one resource kind. Each kind declares its own Load (a texture loader
// takes the path and the video device, a sound loader the path).
class kxResourceLoader
{
public:
    virtual ~kxResourceLoader();

    // Upper-case extensions with their dot (".WAV", ".OGG", ".KXT").
    kxArray<kxString> extensions;
};

class ResourceFactory
{
public:
    ResourceFactory();
    ResourceFactory(kxString name, kxString resourceType);

    // The path under which a file source has the file, or empty (logging
    // "<name>: <type> ^1<path>^7 not found!" when logMissing is true).
    kxString FindFile(const kxString& path, bool logMissing) const;
    // The first loader (in the order appended) with an extension the path ends with; null
    // without a word when there are no loaders, null and "<name>: <type> <path> cannot be
    // decoded!" when none fits.
    kxResourceLoader* FindLoader(const kxString& path) const;

    kxString name;                          // used in messages
    kxString resourceType;                  // used in messages
    std::vector<kxString> searchFolders;    // without trailing backslash, in the order appended
    std::vector<kxResourceLoader*> loaders; // not owned
};

// The factories are built empty; start-up appends what the comments list.
// "TextureFactory" / "Texture": folders "Textures" then "Menu"; the .KXT loader.
ResourceFactory& GetTextureFactory();
// "ShaderFactory" / "Shader": folder "Shaders"; no loaders.
ResourceFactory& GetShaderFactory();
// "SoundFactory" / "Sound": folder "Audio"; the WAV then the OGG loader.
ResourceFactory& GetSoundFactory();
// Default names, for static meshes: folder "Models"; no loaders.
ResourceFactory& GetModelFactory();
// Default names, for skinned meshes: no folders, no loaders.
ResourceFactory& GetPlainFactory();
