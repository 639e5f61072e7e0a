#include "tests/support/CommaLocale.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <langinfo.h>
#include <locale.h>
#include <system_error>
#include <unistd.h>

namespace
{
// A number locale whose decimal point is a comma, or none.
locale_t OpenCommaLocale(const char* name)
{
    locale_t locale = newlocale(LC_NUMERIC_MASK, name, locale_t(0));
    if (locale && std::strcmp(nl_langinfo_l(RADIXCHAR, locale), ",") != 0)
    {
        freelocale(locale);
        locale = locale_t(0);
    }
    return locale;
}

// A locale folder built once per process, removed at exit.
class BuiltLocale
{
public:
    BuiltLocale()
    {
        char pattern[] = "/tmp/kx_comma_locale_XXXXXX";
        if (!mkdtemp(pattern))
            return;
        m_folder = pattern;
        const std::string source = m_folder + "/comma.src";
        std::ofstream(source) << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n";
        // -c: the other categories are missing on purpose; only LC_NUMERIC is used.
        const std::string command =
            "localedef -c -i '" + source + "' -f ANSI_X3.4-1968 '" + m_folder + "/xx_COMMA' >/dev/null 2>&1";
        m_built = std::system(command.c_str()) != -1 && std::filesystem::exists(m_folder + "/xx_COMMA/LC_NUMERIC");
    }
    ~BuiltLocale()
    {
        std::error_code ignored;
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder, ignored);
    }
    locale_t Open() const
    {
        if (!m_built)
            return locale_t(0);
        const char* old = std::getenv("LOCPATH");
        const std::string previous = old ? old : "";
        setenv("LOCPATH", m_folder.c_str(), 1);
        const locale_t locale = OpenCommaLocale("xx_COMMA");
        if (old)
            setenv("LOCPATH", previous.c_str(), 1);
        else
            unsetenv("LOCPATH");
        return locale;
    }

private:
    std::string m_folder;
    bool m_built = false;
};
} // namespace

kxCommaLocale::kxCommaLocale()
{
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8"})
    {
        m_locale = OpenCommaLocale(name);
        if (m_locale)
            break;
    }
    if (!m_locale)
    {
        static BuiltLocale built;
        m_locale = built.Open();
    }
    if (m_locale)
        m_previous = uselocale(m_locale);
}

kxCommaLocale::~kxCommaLocale()
{
    if (!m_locale)
        return;
    uselocale(m_previous);
    freelocale(m_locale);
}
