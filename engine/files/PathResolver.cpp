/*
 * Finds the real spelling of a path on a case-sensitive disk by walking it from the root, one
 * component at a time, each step searching the folder the step before found. The three public
 * lookups refuse unconfined paths first, then share the same splitting, entry search and joining.
 * They differ in what a missing component means: no answer, an empty listing, or the rest taken as
 * written. Nothing is cached, so each call reads the disk afresh.
 */
#include "engine/files/PathResolver.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>

namespace
{

// Only ASCII letters fold; the bytes of other UTF-8 characters pass unchanged, so names differing
// in the case of an accented letter stay different.
char FoldCase(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (FoldCase(a[i]) != FoldCase(b[i]))
            return false;
    }
    return true;
}

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// Plain '*' and '?' matching with backtracking to the last star; no special dot rules.
bool GlobMatch(std::string_view pattern, std::string_view name)
{
    size_t p = 0;
    size_t n = 0;
    size_t starPattern = std::string_view::npos;
    size_t starName = 0;
    while (n < name.size())
    {
        if (p < pattern.size() && pattern[p] == '*')
        {
            starPattern = p++;
            starName = n;
        }
        else if (p < pattern.size() && (pattern[p] == '?' || FoldCase(pattern[p]) == FoldCase(name[n])))
        {
            ++p;
            ++n;
        }
        else if (starPattern != std::string_view::npos)
        {
            // The star takes one more character and the rest of the pattern starts over. With
            // "A*BC" and "ABBC" the star first takes nothing, C fails against the second B, then
            // the star takes the first B and BC fits.
            p = starPattern + 1;
            n = ++starName;
        }
        else
        {
            return false;
        }
    }
    // The name is used up, so only stars, which can take nothing, may remain.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

struct DirCloser
{
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

std::string Join(const std::string& dir, const std::string& name)
{
    if (dir.empty())
        return name;
    if (dir.back() == '/')
        return dir + name;
    return dir + "/" + name;
}

std::string& DataRoot()
{
    // Built on the first call, so code that runs before main can already use it.
    static std::string root = ".";
    return root;
}

} // namespace

void SetDataRoot(std::string root)
{
    DataRoot() = root.empty() ? std::string(".") : std::move(root);
}

const std::string& GetDataRoot()
{
    return DataRoot();
}

bool IsConfinedPath(std::string_view path)
{
    if (!path.empty() && IsSeparator(path.front()))
        return false;
    if (path.size() >= 2 && path[1] == ':')
        return false;
    for (const std::string& component : SplitPathComponents(path))
    {
        // Refused wherever it stands, even in "A\..\B", which would end up inside the root.
        if (component == "..")
            return false;
    }
    return true;
}

bool WildcardMatch(std::string_view pattern, std::string_view name)
{
    // "x.*" also accepts "x" itself, as the Windows directory search does.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*")
    {
        // Trying "x" alone first turns "*.*" into "*", which takes every name.
        if (GlobMatch(pattern.substr(0, pattern.size() - 2), name))
            return true;
        return GlobMatch(pattern, name);
    }
    // A trailing dot asks for names without an extension.
    if (pattern.size() >= 2 && pattern.back() == '.' && pattern != "..")
    {
        // So "*." takes "README" but not "A.B", nor the "." and ".." entries.
        if (name.find('.') != std::string_view::npos)
            return false;
        while (!pattern.empty() && pattern.back() == '.')
            pattern.remove_suffix(1);
        return GlobMatch(pattern, name);
    }
    return GlobMatch(pattern, name);
}

std::vector<std::string> SplitPathComponents(std::string_view path)
{
    std::vector<std::string> components;
    size_t start = 0;
    while (start <= path.size())
    {
        size_t end = start;
        while (end < path.size() && !IsSeparator(path[end]))
            ++end;
        std::string_view component = path.substr(start, end - start);
        if (!component.empty() && component != ".")
            components.emplace_back(component);
        start = end + 1;
    }
    return components;
}

kxPathResolver::kxPathResolver(std::string root) : m_root(root.empty() ? std::string(".") : std::move(root)) {}

std::string kxPathResolver::FindEntry(const std::string& dir, const std::string& component)
{
    std::string exact = Join(dir, component);
    struct stat info;
    // lstat does not follow links, so a link counts as present even when its target is gone.
    if (lstat(exact.c_str(), &info) == 0)
        return component;

    DirHandle handle(opendir(dir.c_str()));
    if (!handle)
        return {};
    std::string best;
    while (dirent* entry = readdir(handle.get()))
    {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // With LOGO.KXT and Logo.kxt on disk, asking for logo.kxt gives LOGO.KXT, as 'O' sorts
        // before 'o'.
        if (EqualNoCase(name, component) && (best.empty() || name < best))
            best = name;
    }
    return best;
}

std::string kxPathResolver::ResolveExisting(std::string_view path) const
{
    if (path.empty() || !IsConfinedPath(path))
        return {};
    std::vector<std::string> components = SplitPathComponents(path);
    // A path such as "." is not empty yet has no components; the root itself is not given as an
    // answer.
    if (components.empty())
        return {};
    std::string current = m_root;
    for (const std::string& component : components)
    {
        std::string real = FindEntry(current, component);
        if (real.empty())
            return {};
        current = Join(current, real);
    }
    return current;
}

std::string kxPathResolver::ResolveForWrite(std::string_view path) const
{
    if (path.empty() || !IsConfinedPath(path))
        return {};
    std::vector<std::string> components = SplitPathComponents(path);
    if (components.empty())
        return {};
    std::string current = m_root;
    bool resolving = true;
    for (const std::string& component : components)
    {
        std::string real = resolving ? FindEntry(current, component) : std::string();
        if (real.empty())
        {
            // Below a missing folder there is nothing to search. With only "maps" on disk,
            // "Maps\New\a.kxw" under "." gives "./maps/New/a.kxw"; no folder is created here.
            resolving = false;
            real = component;
        }
        current = Join(current, real);
    }
    return current;
}

kxPathResolver::Listing kxPathResolver::List(std::string_view pattern) const
{
    Listing listing;
    // Splitting drops an empty last component, so "Maps\" would otherwise look for an entry named
    // Maps in the root.
    if (pattern.empty() || !IsConfinedPath(pattern) || IsSeparator(pattern.back()))
        return listing;
    std::vector<std::string> components = SplitPathComponents(pattern);
    if (components.empty())
        return listing;
    std::string namePattern = components.back();
    components.pop_back();

    std::string dir = m_root;
    for (const std::string& component : components)
    {
        std::string real = FindEntry(dir, component);
        if (real.empty())
            return listing;
        dir = Join(dir, real);
    }

    DirHandle handle(opendir(dir.c_str()));
    if (!handle)
        return listing;
    while (dirent* entry = readdir(handle.get()))
    {
        std::string_view name = entry->d_name;
        if (!WildcardMatch(namePattern, name))
            continue;
        // Set before the dot entries are dropped, so "*" in an empty folder reports a match with
        // no names.
        listing.anyMatch = true;
        if (name != "." && name != "..")
            listing.names.emplace_back(name);
    }
    return listing;
}
