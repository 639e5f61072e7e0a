/*
 * Parses console command arguments into switch states and numbers.
 */
#include "engine/ConsoleCommand.h"

bool ConsoleBooleanArgument(const kxString& argument, bool current)
{
    const kxString rest = argument.TrimLeft();
    // Only the first character decides: "01" gives false, "10" true.
    if (rest.Length() > 0 && rest[0] == u'0')
        return false;
    if (rest.Length() > 0 && rest[0] == u'1')
        return true;
    return !current;
}

float ConsoleNumberArgument(const kxString& argument)
{
    return argument.ToFloat(0);
}
