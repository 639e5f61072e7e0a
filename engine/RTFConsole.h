// kxRTFConsole: the log file "Console.RTF", a log target.
//
// The file is rewritten from scratch when the target is built and is a complete RTF document
// after every line: each line overwrites the document's closing brace with its paragraph and a
// new closing brace, and is flushed at once, so a crash loses nothing that was logged.
//
// Being the program's record, it takes the lines logged before it was added (engine/core/Log.h),
// so start-up messages from before the engine opens the file are in it too.
//
// Colour codes become colour-table references: ^1 .. ^6 the screen's red, green, yellow, blue,
// cyan, magenta, ^7 (white on screen) black on the page, ^0 the reader's default colour (\cf0).
// Text is written in the 8-bit code page (Windows-1252).
#pragma once

#include <memory>
#include <string>

#include "engine/core/Log.h"

class kxWriteStream;

class kxRTFConsole : public kxLogTarget
{
public:
    // Creates (empties) the file. When it cannot be created, the target stays silent.
    explicit kxRTFConsole(const kxString& path);
    // For tests: any write stream (the target owns it).
    explicit kxRTFConsole(std::unique_ptr<kxWriteStream> stream);
    ~kxRTFConsole() override;

    void Print(const kxString& text) override;
    bool TakesEarlierLines() const override { return m_usable; }

    // The paragraph a line becomes (without the closing brace line).
    static std::string Paragraph(const kxString& text);
    // The document header with the colour table and the closing brace.
    static std::string Header();

private:
    void WriteHeader();

    std::unique_ptr<kxWriteStream> m_stream;
    bool m_usable = false;
};
