// kxOggSource: PCM from an OGG Vorbis file through vorbisfile, read from the file sources.
//
// vorbisfile reads the kxStream through our own callbacks, so files in the packed archive
// play as well as plain ones. Output is always 16-bit signed little-endian; mono and stereo
// streams are accepted, others are refused. One Read delivers at most one decoded packet.
//
// Threading: Read, Seek, GetTime and GetLength take the source's lock, because a stream's
// decoding thread reads while the main thread seeks or asks the time.
#pragma once

#include "engine/core/Lock.h"
#include "engine/sound/SoundSource.h"

#include <memory>

class kxStream;
struct OggVorbis_File;

class kxOggSource : public kxSoundSource
{
public:
    explicit kxOggSource(const kxString& path);
    kxOggSource(const kxString& path, std::unique_ptr<kxStream> stream);
    ~kxOggSource() override;

    int32_t Read(void* buffer, int32_t bytes) override;
    void Seek(float seconds) override;
    float GetTime() override;
    float GetLength() override;

    bool IsOpen() const { return m_open; }

private:
    void Open();
    // The vorbisfile callbacks, with this source as their data source.
    static size_t ReadCallback(void* buffer, size_t size, size_t count, void* source);
    static int SeekCallback(void* source, int64_t offset, int origin);
    static int CloseCallback(void* source);
    static long TellCallback(void* source);

    kxLock m_lock;
    std::unique_ptr<kxStream> m_stream;
    int32_t m_streamPosition = 0;
    std::unique_ptr<OggVorbis_File> m_file;
    bool m_open = false;
};
