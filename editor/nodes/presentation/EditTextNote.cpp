/*
 * Edits the note's text in a text box added to an otherwise empty field table, and repeats the
 * text as the single summary line.
 */
#include "editor/nodes/presentation/EditTextNote.h"

#include "editor/nodes/TextBoxesExtra.h"

namespace
{

const kxDialogTable<kxEditTextNote>& EditTextNoteDialog()
{
    static const kxDialogTable<kxEditTextNote> table{
        kxString("Text note:"), {}, [](kxEditTextNote& node) {
            auto extra = std::make_unique<kxTextBoxesExtra>();
            // The two conversions are a pair: the break style is changed for the box and changed
            // back on storing. The lambdas hold the node by reference, so it must outlive them.
            extra->AddBox(
                1000, "Change the text of this note:", [&node] { return TextWithBoxBreaks(node.text); },
                [&node](const QString& text) { node.text = TextWithFileBreaks(text); });
            return std::unique_ptr<kxDialogExtra>(std::move(extra));
        }};
    return table;
}

} // namespace

kxEditTextNote::kxEditTextNote()
{
    Summary().SetLineCount(1);
    RefreshSummary();
}

void kxEditTextNote::RefreshSummary()
{
    Summary().SetLine(text, 0);
    UseTriggerColours();
}

bool kxEditTextNote::ShowSettings(QWidget* parent)
{
    if (!RunFieldDialog(parent, EditTextNoteDialog(), *this))
        return false;
    RefreshSummary();
    return true;
}
