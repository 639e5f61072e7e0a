#include "tests/support/CommaLocale.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <unistd.h>

namespace
{
bool DecimalPointIsComma()
{
    const lconv* conventions = std::localeconv();
    return conventions && std::strcmp(conventions->decimal_point, ",") == 0;
}

bool TrySet(const char* name)
{
    return std::setlocale(LC_NUMERIC, name) && DecimalPointIsComma();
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
    bool Set() const
    {
        if (!m_built)
            return false;
        const char* old = std::getenv("LOCPATH");
        const std::string previous = old ? old : "";
        setenv("LOCPATH", m_folder.c_str(), 1);
        const bool set = TrySet("xx_COMMA");
        if (old)
            setenv("LOCPATH", previous.c_str(), 1);
        else
            unsetenv("LOCPATH");
        return set;
    }

private:
    std::string m_folder;
    bool m_built = false;
};
} // namespace

kxCommaLocale::kxCommaLocale()
{
    const char* current = std::setlocale(LC_NUMERIC, nullptr);
    m_previous = current ? current : "C";
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8"})
    {
        if (TrySet(name))
        {
            m_active = true;
            return;
        }
    }
    static BuiltLocale built;
    m_active = built.Set();
    if (!m_active)
        std::setlocale(LC_NUMERIC, m_previous.c_str());
}

kxCommaLocale::~kxCommaLocale()
{
    std::setlocale(LC_NUMERIC, m_previous.c_str());
}
