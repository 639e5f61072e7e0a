// kxPathResolver: turns the game's backslash, any-case paths into real files on disk.
//
// Data, scripts and code spell paths Windows-style ("MENU\LOGO.KXT", "Maps\world.kxw"). On a
// case-sensitive file system each component is matched against the real directory entries
// without regard to ASCII letter case; '\' and '/' both separate components. Everything here
// works on UTF-8 (the file system's encoding); callers convert kxString paths at the edge.
// Used by the folder file source, the write stream and the archive source (to find the archive).
//
// What a reader must know: a resolver never leaves its root. Paths that are absolute or hold a
// ".." component are refused (IsConfinedPath) before any lookup, and the resolver answers "not
// found" for them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// True when the path stays inside the folder it is taken relative to: not empty-rooted
// ("\x", "/x"), no drive letter ("C:"), and no ".." component.
bool IsConfinedPath(std::string_view path);

// Windows wildcard rules over one file name, ASCII case-insensitive: '*' any run, '?' any one
// character, a pattern ending in '.' accepts only names without an extension ("*." lists
// folders and extension-less files), and "*.*" / "x.*" also accept names without a dot.
bool WildcardMatch(std::string_view pattern, std::string_view name);

// The folder that data paths start from: "." (the working directory) unless start-up or a test
// points it elsewhere. The default folder source and every kxFileWriteStream use it. Set it
// before the file sources are built, never while streams are being opened.
void SetDataRoot(std::string root);
const std::string& GetDataRoot();

// Splits a path at '\' and '/', dropping empty and "." components.
std::vector<std::string> SplitPathComponents(std::string_view path);

class kxPathResolver
{
public:
    // root: the folder that relative paths start from ("." for the working directory).
    explicit kxPathResolver(std::string root = ".");

    const std::string& Root() const { return m_root; }

    // The real path of an existing file or folder, or empty when nothing matches (or the path is
    // not confined). An exact-case entry wins; among other case variants the lowest in byte
    // order is taken, so the answer does not depend on directory order.
    std::string ResolveExisting(std::string_view path) const;

    // The real path to create or overwrite: existing folders (and an existing file) resolved as
    // above, the first missing component and everything after it as written. Empty when the
    // path is empty or not confined.
    std::string ResolveForWrite(std::string_view path) const;

    struct Listing
    {
        bool anyMatch = false;          // something matched, "." and ".." included
        std::vector<std::string> names; // matching entries, "." and ".." left out, unsorted
    };
    // The entries of the folder named by the pattern's leading components that match its last
    // component under WildcardMatch. A folder that does not exist gives an empty listing.
    Listing List(std::string_view pattern) const;

private:
    // Finds the entry of the folder 'dir' whose name equals 'component' without regard to
    // case; empty when none.
    static std::string FindEntry(const std::string& dir, const std::string& component);

    std::string m_root;
};
