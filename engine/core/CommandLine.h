// kxCommandLine: the program's command-line switches, and the version text.
//
// Start-up joins the arguments after the program name with single blanks into one string and
// hands it to Apply, which cuts it at every blank, upper-cases each token (ASCII letters only)
// and compares it with the switches below. Unknown tokens, and the empty tokens that two blanks
// in a row make, are ignored. Toggles flip on every occurrence, so a switch given twice is off
// again; "-W0".."-W3" set the log level and the last one wins.
//
//   "-F"     flips full-screen mode        (starts on)
//   "-M"     flips the intro movies        (starts on)
//   "-W0".."-W3"  log level 0..3           (starts 0)
//   "-ME"    flips mission-editor mode     (starts off)
//   "-TEST"  sets test mode, flips the quick start (both start off)
//
// The one thing to know: test mode is a one-way flag (every "-TEST" sets it), while the quick
// start toggles; "-TEST -TEST" gives test mode with the normal start.
#pragma once

#include <cstdint>

#include "engine/core/String.h"

struct kxCommandLine
{
    bool fullScreen = true;
    bool movies = true;
    int32_t logLevel = 0;
    bool missionEditor = false;
    bool testMode = false;
    bool quickStart = false;

    // Applies every token of the line, in order, to the switches above.
    void Apply(const kxString& line);
    void ApplyToken(const kxString& token);

    // argv[1..argc-1] joined with single blanks (arguments are UTF-8 on Linux).
    static kxString JoinArguments(int argc, const char* const* argv);
};

// The process-wide test-mode flag (0 at load; start-up sets it to 1 for every "-TEST"). Read by
// the game screen, the script game, the front end and the vehicle and visibility code.
extern uint8_t g_kxTestMode;

// "Build 457 (<build date>)".
kxString kxVersionText();
// The same with a given date text, so the format is testable.
kxString kxVersionText(const char* buildDate);
