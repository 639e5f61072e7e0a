/*
 * Looks resources up by asking the file sources about candidate paths, and picks loaders by
 * comparing name endings. A path found by FindFile can go on to FindLoader; neither loads
 * anything. Each getter keeps a factory of its own, so folders and loaders added to one do not
 * show in another.
 */
#include "engine/files/ResourceFactory.h"

#include "engine/core/Log.h"
#include "engine/files/FileSource.h"

kxResourceLoader::~kxResourceLoader() = default;

ResourceFactory::ResourceFactory() : name("ResourceFactory"), resourceType("Resource") {}

ResourceFactory::ResourceFactory(kxString name, kxString resourceType)
    : name(std::move(name)), resourceType(std::move(resourceType))
{
}

kxString ResourceFactory::FindFile(const kxString& path, bool logMissing) const
{
    if (ExistsInAnySource(path))
        return path;
    for (auto folder = searchFolders.rbegin(); folder != searchFolders.rend(); ++folder)
    {
        // With folders Textures then Menu, "logo.kxt" is tried as "Menu\logo.kxt", then
        // "Textures\logo.kxt"; a hit on the first returns "MENU\LOGO.KXT".
        kxString candidate = *folder + u"\\" + path;
        if (ExistsInAnySource(candidate))
            return candidate.Upper();
    }
    if (logMissing)
        kxLog::Print("%s: %s ^1%s^7 not found!", name, resourceType, path);
    return kxString();
}

kxResourceLoader* ResourceFactory::FindLoader(const kxString& path) const
{
    if (loaders.empty())
        return nullptr;
    kxString upper = path.Upper();
    for (kxResourceLoader* loader : loaders)
    {
        for (const kxString& extension : loader->extensions)
        {
            // Only the path was upper-cased, so an extension stored in lower case would never
            // match.
            if (upper.EndsWith(extension))
                return loader;
        }
    }
    kxLog::Print("%s: %s %s cannot be decoded!", name, resourceType, path);
    return nullptr;
}

ResourceFactory& GetTextureFactory()
{
    static ResourceFactory factory("TextureFactory", "Texture");
    return factory;
}

ResourceFactory& GetShaderFactory()
{
    static ResourceFactory factory("ShaderFactory", "Shader");
    return factory;
}

ResourceFactory& GetSoundFactory()
{
    static ResourceFactory factory("SoundFactory", "Sound");
    return factory;
}

ResourceFactory& GetModelFactory()
{
    static ResourceFactory factory;
    return factory;
}

ResourceFactory& GetPlainFactory()
{
    static ResourceFactory factory;
    return factory;
}
