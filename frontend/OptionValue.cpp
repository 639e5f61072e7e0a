/*
 * Gives the option base class its virtual destructor's one definition.
 */
#include "frontend/OptionValue.h"

kxOptionValue::~kxOptionValue() = default;
