/*
 * Finds files through one process-wide list of sources and implements the source that reads a
 * plain folder. A path given to the folder source first passes Confine, then the resolver turns it
 * into a host path, and an empty string from either step means refusal. The free functions walk
 * the list in the order of registration and stop at the first source that answers, so that order
 * decides which copy of a file wins.
 */
#include "engine/files/FileSource.h"

#include "engine/core/Array.h"
#include "engine/core/Log.h"

#include <unistd.h>

#include <algorithm>

namespace
{

std::vector<std::unique_ptr<kxFileSource>>& Sources()
{
    // Built on the first call, so a source can be added whatever the order in which other static
    // objects start.
    static std::vector<std::unique_ptr<kxFileSource>> sources;
    return sources;
}

// The folder part of a path: up to and including its last separator (empty when none).
std::string ParentOf(const std::string& hostPath)
{
    // "a/b.txt" gives "a/"; a bare "b.txt" gives ".", so CanCreate still has a folder to ask
    // about.
    size_t slash = hostPath.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : hostPath.substr(0, slash + 1);
}

} // namespace

kxFileSource::~kxFileSource() = default;

// --- kxFolderSource ---

kxFolderSource::kxFolderSource() : m_resolver(GetDataRoot()) {}

kxFolderSource::kxFolderSource(std::string root) : m_resolver(std::move(root)) {}

std::string kxFolderSource::Confine(const kxString& path) const
{
    std::string utf8 = path.ToUtf8();
    if (!IsConfinedPath(utf8))
    {
        kxLog::Print("kxFolderSource: refused ^1%s^7 (outside the data folders)", path);
        return {};
    }
    return utf8;
}

bool kxFolderSource::Exists(const kxString& path)
{
    if (path.IsEmpty())
        return false;
    // Opens the file and drops the stream at once, so true means it could be opened just now.
    return OpenRead(path) != nullptr;
}

bool kxFolderSource::CanCreate(const kxString& path)
{
    if (path.IsEmpty())
        return false;
    std::string utf8 = Confine(path);
    if (utf8.empty())
        return false;
    std::string hostPath = m_resolver.ResolveForWrite(utf8);
    if (hostPath.empty())
        return false;
    // Asked without opening, so an existing file stays exactly as it is.
    if (access(hostPath.c_str(), F_OK) == 0)
        return access(hostPath.c_str(), W_OK) == 0;
    // A new file needs both rights on its folder: write to add the name, search to reach it.
    std::string parent = ParentOf(hostPath);
    return access(parent.c_str(), W_OK | X_OK) == 0;
}

std::unique_ptr<kxStream> kxFolderSource::OpenRead(const kxString& path)
{
    if (path.IsEmpty())
        return nullptr;
    std::string utf8 = Confine(path);
    if (utf8.empty())
        return nullptr;
    std::string hostPath = m_resolver.ResolveExisting(utf8);
    if (hostPath.empty())
        return nullptr;
    auto stream = std::make_unique<kxFileStream>(path, hostPath);
    if (!stream->IsOpen())
        return nullptr;
    return stream;
}

bool kxFolderSource::Find(std::vector<kxString>& out, const kxString& pattern, bool withFolder, bool sorted)
{
    std::string utf8 = Confine(pattern);
    if (utf8.empty())
        return false;
    // A match and a name are separate answers: a pattern that met only "." returns true and
    // appends nothing.
    kxPathResolver::Listing listing = m_resolver.List(utf8);
    if (!listing.anyMatch)
        return false;

    kxString prefix;
    if (withFolder)
    {
        // For "Misc\*.KXL" the last separator is at 4, so the prefix is "Misc\"; with no separator
        // it stays empty.
        int slash = std::max(pattern.ReverseFindChar(u'\\'), pattern.ReverseFindChar(u'/'));
        if (slash >= 0)
            prefix = pattern.Mid(0, slash + 1);
    }
    for (const std::string& name : listing.names)
        out.push_back(prefix + kxString::FromUtf8(name));
    // Sorts the whole vector, including whatever the caller had in it before.
    if (sorted)
        std::stable_sort(out.begin(), out.end());
    return true;
}

// --- The list ---

void AddFileSource(std::unique_ptr<kxFileSource> source)
{
    // Null is dropped here because the loops below call through each pointer without a test.
    if (source)
        Sources().push_back(std::move(source));
}

void ClearFileSources()
{
    Sources().clear();
}

const std::vector<std::unique_ptr<kxFileSource>>& GetFileSources()
{
    return Sources();
}

bool FileExists(const kxString& path)
{
    for (const auto& source : Sources())
    {
        if (source->FileExists(path))
            return true;
    }
    return false;
}

bool ExistsInAnySource(const kxString& path)
{
    for (const auto& source : Sources())
    {
        if (source->Exists(path))
            return true;
    }
    return false;
}

bool FindFiles(std::vector<kxString>& out, const kxString& pattern, bool withFolder, bool sorted)
{
    for (const auto& source : Sources())
    {
        if (source->Find(out, pattern, withFolder, sorted))
            return true;
    }
    return false;
}

std::unique_ptr<kxStream> OpenStream(const kxString& path)
{
    for (const auto& source : Sources())
    {
        if (std::unique_ptr<kxStream> stream = source->OpenRead(path))
            return stream;
    }
    return std::make_unique<kxNullStream>(path);
}

kxArray<kxString> ListFiles(const kxString& pattern)
{
    std::vector<kxString> found;
    // The result can be ignored: without a match the vector is empty and so is the array.
    FindFiles(found, pattern, false, true);
    kxArray<kxString> result;
    result.Resize(static_cast<int32_t>(found.size()), kxString());
    for (int32_t i = 0; i < result.Count(); ++i)
        result[i] = found[static_cast<size_t>(i)];
    return result;
}
