// kxWavSource: PCM from a RIFF WAVE file.
//
// Only the canonical layout is accepted: "RIFF", size, "WAVE", a 16-byte "fmt " chunk with PCM
// (tag 1), then "data" directly after it. 8-bit and 16-bit, mono and stereo. Every header field
// is checked before it sizes anything: the data size never exceeds the bytes the file holds,
// and byte rate and block align are recomputed from channels, rate and bits. A refused file
// logs one line naming it and reads as silence.
//
// Not locked: only one thread (the loading worker or a stream's decoding thread) reads a WAV
// source at a time.
#pragma once

#include "engine/sound/SoundSource.h"

#include <memory>

class kxStream;

class kxWavSource : public kxSoundSource
{
public:
    // Opens the path through the file sources (a missing file reads as zeros and is refused).
    explicit kxWavSource(const kxString& path);
    // Reads from a stream the source takes over (tests, memory data).
    kxWavSource(const kxString& path, std::unique_ptr<kxStream> stream);
    ~kxWavSource() override;

    int32_t Read(void* buffer, int32_t bytes) override;
    void Seek(float seconds) override;
    float GetTime() override;
    float GetLength() override;

private:
    void ReadHeader();

    std::unique_ptr<kxStream> m_stream;
    int32_t m_dataStart = 0;
    int32_t m_position = 0;
};
