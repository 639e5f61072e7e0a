/*
 * Puts into words why a mission file cannot be written or read, taking the limits from the script
 * constants so that the text follows them, and using NameOfBox for the box that NestedTooDeepText
 * points at.
 */
#include "editor/MissionMessages.h"

#include "editor/GraphItem.h"
#include "editor/QtText.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"

QString NameOfBox(CGraphItem& box)
{
    QString title = ToQString(box.GetTitle());
    // A box without a title still gets a name: with left 100 and top 400 it reads "A box at (100,
    // 400)".
    if (title.isEmpty())
        title = QStringLiteral("A box");
    const GraphRect rect = box.GetRect();
    return QStringLiteral("%1 at (%2, %3)").arg(title).arg(rect.left).arg(rect.top);
}

QString NestedTooDeepText(CGraphItem& box)
{
    return QStringLiteral("its links nest deeper than a mission file can hold. A file writes each box inside the "
                          "first box whose link leads to it, at most %1 boxes deep, and the chain of links from the "
                          "mission node reaches %2 deeper than that. Shorten that chain to save or run the mission.")
        .arg(kxScriptMaxNesting)
        .arg(NameOfBox(box));
}

QString TooManyBoxesText()
{
    return QStringLiteral("the links from the mission node lead to more boxes than a mission file can hold: a file "
                          "holds at most %1 boxes, the mission node among them. Take boxes out of the mission, or "
                          "their links, to save or run it.")
        .arg(kxScriptMaxNodes);
}

QString ReadStopText(const kxScriptStop& stop)
{
    // The description goes in last, so a percent sign inside it is not taken for a placeholder by
    // a later arg.
    return QStringLiteral("At byte %1 of its %2 bytes %3")
        .arg(stop.offset)
        .arg(stop.fileSize)
        .arg(QString::fromStdString(DescribeScriptStop(stop)));
}
