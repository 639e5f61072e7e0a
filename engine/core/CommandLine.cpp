#include "engine/core/CommandLine.h"

#include "engine/core/Format.h"

uint8_t g_kxTestMode = 0;

void kxCommandLine::Apply(const kxString& line)
{
    // Each piece runs from the character after the previous blank up to the next blank; FindChar
    // answers Length() once there are no more blanks, which makes the last piece run to the end.
    int start = 0;
    for (int n = 1;; ++n)
    {
        const int blank = line.FindChar(u' ', n);
        ApplyToken(line.Mid(start, blank - start));
        if (blank >= line.Length())
            break;
        start = blank + 1;
    }
}

void kxCommandLine::ApplyToken(const kxString& token)
{
    const kxString word = token.Upper();
    if (word == u"-F")
        fullScreen = !fullScreen;
    else if (word == u"-M")
        movies = !movies;
    else if (word == u"-W0")
        logLevel = 0;
    else if (word == u"-W1")
        logLevel = 1;
    else if (word == u"-W2")
        logLevel = 2;
    else if (word == u"-W3")
        logLevel = 3;
    else if (word == u"-ME")
        missionEditor = !missionEditor;
    else if (word == u"-TEST")
    {
        testMode = true;
        quickStart = !quickStart;
    }
}

kxString kxCommandLine::JoinArguments(int argc, const char* const* argv)
{
    kxString line;
    for (int i = 1; i < argc; ++i)
    {
        if (i > 1)
            line += u' ';
        line += kxString::FromUtf8(argv[i] ? argv[i] : "");
    }
    return line;
}

kxString kxVersionText(const char* buildDate)
{
    return FormatWide("Build 457 (%hs)", buildDate);
}

kxString kxVersionText()
{
    return kxVersionText(__DATE__);
}
