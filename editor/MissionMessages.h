// The words the editor tells a mission maker about a mission file: which box it means, why a
// mission cannot be written, and where and why reading a file stopped. The main window's Save and
// Open and the view's Run say the same things the same way through these.
#pragma once

#include <QString>

class CGraphItem;
struct kxScriptStop;

// A box as the maker sees it: its title and where it stands, "Dummy at (100, 400)".
QString NameOfBox(CGraphItem& box);

// Why a mission whose chain of links reaches box too deep cannot be written, a sentence that
// follows "The mission could not be saved: " or the like.
QString NestedTooDeepText(CGraphItem& box);

// Why a mission whose links lead to more boxes than a file may hold cannot be written, a
// sentence that follows "The mission could not be saved: " or the like.
QString TooManyBoxesText();

// Where and why reading a file stopped: "At byte N of its M bytes ...".
QString ReadStopText(const kxScriptStop& stop);
