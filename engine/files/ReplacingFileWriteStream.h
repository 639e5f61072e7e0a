// kxReplacingFileWriteStream: writes a whole file in place of an old one, or leaves the old one
// as it was.
//
// The bytes go to a new file beside the target (its name with ".saving" added). Commit hands
// every byte to the disk, closes the new file and renames it over the target, all only when
// every write succeeded; any failure on the way (a full disk, a folder that refuses the file, a
// write the file does not take) makes Commit answer false with one log line, removes the new
// file and leaves the target untouched. A stream destroyed without Commit removes its new file
// too. A target that exists but is no plain file (a device) is written in place and checked the
// same way. Used where losing the old file would lose work: the editor's missions and the
// vehicle files of the car settings.
//
// The one thing to know: unlike kxFileWriteStream, it reports every refused write (Failed), and
// the target changes only in Commit. Main thread only.
#pragma once

#include "engine/files/Stream.h"

#include <cstdio>
#include <string>

class kxReplacingFileWriteStream : public kxWriteStream
{
public:
    // A data path, resolved under the data root as kxFileWriteStream resolves it.
    explicit kxReplacingFileWriteStream(const kxString& path);
    explicit kxReplacingFileWriteStream(const kxHostPath& path);
    ~kxReplacingFileWriteStream() override;

    int32_t Tell() override;
    void Seek(int32_t position) override;
    void Write(const void* buffer, int32_t count) override;
    void Flush() override;

    // True once a write, seek or flush did not do all it was asked, or the file could not be
    // made; it stays set.
    bool Failed() const { return m_out.failed; }
    // True when the target now holds exactly what was written. Nothing may be written after it.
    bool Commit();

private:
    void Begin(const std::string& hostTarget);

    kxStdioWriter m_out;
    std::string m_target;  // the file to replace
    std::string m_written; // the file being written; empty when it is the target itself
    bool m_done = false;
};
