// kxCommaLocale: puts the process in a number locale whose decimal point is a comma.
//
// Tests of number text use it to show that parsing and formatting never consult the process
// locale (Qt sets it from the environment, and in German "0.5" would read as 0). It tries the
// installed German and French locales, and otherwise builds a tiny one with localedef in a
// temporary folder. Active() is false when neither works; the test then skips. The previous
// LC_NUMERIC is restored on destruction. Not thread-safe, like setlocale itself.
#pragma once

#include <string>

class kxCommaLocale
{
public:
    kxCommaLocale();
    ~kxCommaLocale();
    kxCommaLocale(const kxCommaLocale&) = delete;
    kxCommaLocale& operator=(const kxCommaLocale&) = delete;

    bool Active() const { return m_active; }

private:
    std::string m_previous;
    bool m_active = false;
};
