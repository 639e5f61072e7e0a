// kxFileSource, kxFolderSource and the file-source list: where the engine reads files from.
//
// The engine asks an ordered list of sources for every path it reads. Start-up registers the
// folder source over the data root first and the packed archive "Data.KXP" (engine/
// PackedArchive.h) second, so a plain file always wins over an archive member of the same
// path. Everything above reaches files through FileExists, ExistsInAnySource, FindFiles,
// OpenStream and ListFiles.
//
// Paths are kxStrings with backslashes, in any letter case, relative to the data root. The
// folder source resolves them component by component without regard to case
// (engine/files/PathResolver.h) and refuses, with a log line, absolute paths and ".." components:
// names from data files, scripts and peers never leave the data folders.
//
// The list owns its sources. It is filled at start-up and only read afterwards (tests clear
// and refill it between cases); it is not locked.
#pragma once

#include "engine/core/Array.h"
#include "engine/core/String.h"
#include "engine/files/PathResolver.h"
#include "engine/files/Stream.h"

#include <memory>
#include <vector>

class kxFileSource
{
public:
    virtual ~kxFileSource();

    // Answers as Exists in both sources.
    virtual bool FileExists(const kxString& path) { return Exists(path); }
    virtual bool Exists(const kxString& path) = 0;
    // True when a file could be written at the path; nothing on disk changes.
    virtual bool CanCreate(const kxString& path) = 0;
    // A new stream on the path, or null when this source does not have it.
    virtual std::unique_ptr<kxStream> OpenRead(const kxString& path) = 0;
    virtual void CloseStream(kxStream* stream) { delete stream; }
    // Appends the names matching the wildcard pattern to out; true when this source found
    // something (the caller then asks no further source).
    virtual bool Find(std::vector<kxString>& out, const kxString& pattern, bool withFolder, bool sorted) = 0;
};

// Plain files under a folder on disk.
class kxFolderSource : public kxFileSource
{
public:
    // Over the data root (GetDataRoot(), the working directory unless set).
    kxFolderSource();
    explicit kxFolderSource(std::string root);

    bool Exists(const kxString& path) override;
    bool CanCreate(const kxString& path) override;
    std::unique_ptr<kxStream> OpenRead(const kxString& path) override;
    // The Windows directory search: names keep the file system's letters, the prefix (with
    // withFolder) keeps the caller's; "." and ".." are never appended but count as a match.
    bool Find(std::vector<kxString>& out, const kxString& pattern, bool withFolder, bool sorted) override;

    const kxPathResolver& Resolver() const { return m_resolver; }

private:
    // The UTF-8 form of a path, or empty (with a log line) when the path leaves the folder.
    std::string Confine(const kxString& path) const;

    kxPathResolver m_resolver;
};

// --- The file-source list ---

// Appends a source; the list owns it from then on.
void AddFileSource(std::unique_ptr<kxFileSource> source);
// Deletes every source (the end of the program, and tests between cases).
void ClearFileSources();
// The sources in the order they are asked.
const std::vector<std::unique_ptr<kxFileSource>>& GetFileSources();

// True when any source's FileExists answers true.
bool FileExists(const kxString& path);
// True when any source's Exists answers true.
bool ExistsInAnySource(const kxString& path);
// Asks each source's Find in order and stops at the first that answers true.
bool FindFiles(std::vector<kxString>& out, const kxString& pattern, bool withFolder, bool sorted);
// The first stream a source opens; a kxNullStream named by the path when none does. Never
// null.
std::unique_ptr<kxStream> OpenStream(const kxString& path);
// FindFiles without folders, sorted, as an array; empty when nothing matched.
kxArray<kxString> ListFiles(const kxString& pattern);
