// kxCommaLocale: puts the calling thread in a number locale whose decimal point is a comma.
//
// Tests of number text use it to show that parsing and formatting never consult the process
// locale (Qt sets it from the environment, and in German "0.5" would read as 0). It tries the
// installed German and French locales, and otherwise builds a tiny one with localedef in a
// temporary folder. Active() is false when neither works; the test then skips. The locale is
// the thread's own (uselocale), so threads left running by other tests never see the process
// locale change under them; the thread's previous locale is restored on destruction.
#pragma once

#include <locale.h>

class kxCommaLocale
{
public:
    kxCommaLocale();
    ~kxCommaLocale();
    kxCommaLocale(const kxCommaLocale&) = delete;
    kxCommaLocale& operator=(const kxCommaLocale&) = delete;

    bool Active() const { return m_locale != locale_t(0); }

private:
    locale_t m_locale = locale_t(0);
    locale_t m_previous = locale_t(0);
};
