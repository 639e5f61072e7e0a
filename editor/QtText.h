// Converts between the engine's wide strings and Qt's (both UTF-16).
#pragma once

#include "engine/core/String.h"

#include <QString>

QString ToQString(const kxString& text);
kxString FromQString(const QString& text);
