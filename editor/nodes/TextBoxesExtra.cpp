/*
 * Carries multi-line texts between a node and its settings dialog. Boxes are added before Build,
 * which fills them through the getters; accepting the dialog copies their texts into m_boxes, and
 * Store passes those copies to the setters.
 */
#include "editor/nodes/TextBoxesExtra.h"

#include "editor/dialogs/SettingsDialog.h"

#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>

void kxTextBoxesExtra::AddBox(int controlId, const char* label, std::function<QString()> get,
                              std::function<void(const QString&)> set)
{
    m_boxes.push_back({controlId, label, std::move(get), std::move(set)});
}

void kxTextBoxesExtra::Build(kxSettingsDialog& dialog, QWidget* area)
{
    // The dialog is gone by the time Store runs, so the texts are taken when it is confirmed.
    QObject::connect(&dialog, &QDialog::accepted, area, [this] {
        for (Box& box : m_boxes)
            box.confirmed = box.edit->toPlainText();
    });
    for (Box& box : m_boxes)
    {
        // A null or empty label adds no label widget.
        if (box.label && *box.label)
            area->layout()->addWidget(new QLabel(QString::fromLatin1(box.label), area));
        // The area owns the widget, so this pointer must not be used once the dialog is destroyed.
        box.edit = new QPlainTextEdit(area);
        box.edit->setObjectName(QStringLiteral("c%1").arg(box.controlId));
        box.edit->setTabChangesFocus(true);
        box.edit->setMaximumHeight(6 * box.edit->fontMetrics().lineSpacing() + 12);
        box.edit->setPlainText(box.get());
        area->layout()->addWidget(box.edit);
    }
}

void kxTextBoxesExtra::Store()
{
    // Needs an accepted dialog first: confirmed starts out empty, and the setters would receive
    // that.
    for (Box& box : m_boxes)
        box.set(box.confirmed);
}

QString TextWithBoxBreaks(const kxString& text)
{
    return ToQString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

kxString TextWithFileBreaks(const QString& text)
{
    QString windows = text;
    // Reducing to "\n" first keeps an existing "\r\n" from becoming "\r\r\n".
    windows.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return FromQString(windows);
}

QString NamesAsLines(const std::vector<kxString>& names)
{
    QStringList lines;
    for (const kxString& name : names)
        lines << ToQString(name);
    return lines.join('\n');
}

// Order and duplicates are kept: " Ann ", a blank line and "Bob" give "Ann" and "Bob".
std::vector<kxString> NamesFromLines(const QString& text)
{
    std::vector<kxString> names;
    for (const QString& line : text.split('\n'))
        if (!line.trimmed().isEmpty())
            names.push_back(FromQString(line.trimmed()));
    return names;
}
