/*
 * Edits a HUD link through one shared dialog table and mirrors its image, style and mode in a
 * three-line summary. The constructor and a confirmed dialog both go through RefreshSummary, so
 * the summary follows the fields. The two name lists feed both the combo boxes and the summary,
 * and a stored code is an index into them.
 */
#include "editor/nodes/presentation/EditHUDLink.h"

#include "editor/dialogs/FieldTable.h"

namespace
{

// The HUD's colours are 0 to 1; the dialog shows them as 0 to 255.
constexpr float kToDialog = 255.0f;
// 1/255 rounded, the inverse of kToDialog: 128 in the dialog is stored as about 0.502.
constexpr float kFromDialog = 0.003921569f;

// The name at index, or the empty text for an index outside the list (a file may hold any
// number there).
kxString NameAt(const std::vector<kxString>& names, int32_t index)
{
    return index >= 0 && size_t(index) < names.size() ? names[size_t(index)] : kxString();
}

// The pointer to member picks the channel, so one function serves r, g, b and a. Both lambdas
// capture it by value because the row outlives this call in the static table.
kxFieldRow<kxEditHUDLink> ColourRow(int controlId, float kxColour::*component, int line)
{
    using namespace kxFields;
    return OnLine(Converted<kxEditHUDLink>(
                      kxFieldKind::Real, controlId, "Color:",
                      [component](const kxEditHUDLink& node) { return kxFieldValue(node.colour.*component * kToDialog); },
                      [component](kxEditHUDLink& node, const kxFieldValue& value) {
                          node.colour.*component = AsFloat(value) * kFromDialog;
                      }),
                  line);
}

const kxDialogTable<kxEditHUDLink>& EditHUDLinkDialog()
{
    using namespace kxFields;
    static const kxDialogTable<kxEditHUDLink> table{
        kxString("HUD Link"),
        {
            ComboIndex<kxEditHUDLink>(1033, "", [] { return HUDLinkStyleNames(); }, &kxHUDLink::style),
            ComboIndex<kxEditHUDLink>(1101, "", [] { return HUDLinkModeNames(); }, &kxHUDLink::textMode),
            ColourRow(1103, &kxColour::r, 1),
            ColourRow(1104, &kxColour::g, 1),
            ColourRow(1105, &kxColour::b, 1),
            ColourRow(1106, &kxColour::a, 1),
            Text<kxEditHUDLink>(1111, "Image", &kxHUDLink::imageName),
        }};
    return table;
}

} // namespace

const std::vector<kxString>& HUDLinkStyleNames()
{
    // The position is the stored code: Map is 2, so inserting a name before it would relabel
    // existing links.
    static const std::vector<kxString> names{kxString("Space 1"), kxString("Space 2"), kxString("Map"),
                                             kxString("Weapon"), kxString("Arrow")};
    return names;
}

const std::vector<kxString>& HUDLinkModeNames()
{
    static const std::vector<kxString> names{kxString("Increment"), kxString("Decrement"), kxString("Inc/Max")};
    return names;
}

kxEditHUDLink::kxEditHUDLink()
{
    Summary().SetLineCount(3);
    RefreshSummary();
    BindLinkList(nodeList, Subject);
}

void kxEditHUDLink::RefreshSummary()
{
    Summary().SetLine(imageName, 0);
    Summary().SetLine(NameAt(HUDLinkStyleNames(), style), 1);
    Summary().SetLine(NameAt(HUDLinkModeNames(), textMode), 2);
    UseActionColours();
}

bool kxEditHUDLink::ShowSettings(QWidget* parent)
{
    if (!RunFieldDialog(parent, EditHUDLinkDialog(), *this))
        return false;
    RefreshSummary();
    return true;
}

void kxEditHUDLink::SetPlacement(const kxTriggerSendOrientation&)
{
    // A HUD element has no place in the world.
}
