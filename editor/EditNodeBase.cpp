/*
 * Sizes and paints the box of an edit node around its summary lines, and answers yes to both link
 * checks unless a class overrides them.
 */
#include "editor/EditNodeBase.h"

#include <QPainter>

GraphSize kxEditNodeBase::GetSize() const
{
    return {150, kLineHeight * m_summary.LineCount() + kTitleHeight + 5};
}

bool kxEditNodeBase::CanLinkTo(CGraphItem*, LinkKind)
{
    return true;
}

bool kxEditNodeBase::CanAcceptLink(CGraphItem*, LinkKind)
{
    return true;
}

void kxEditNodeBase::Draw(QPainter& painter)
{
    CGraphItem::Draw(painter);
    m_summary.DrawLines(painter, GetBodyRect(), BoxFont(), GetBodyTextColour());
}

void kxEditNodeBase::UseTriggerColours()
{
    SetSelectedColour(QColor(255, 155, 0));
    SetColour(QColor(255, 155, 155));
}

void kxEditNodeBase::UseActionColours()
{
    SetSelectedColour(QColor(0, 155, 255));
    SetColour(QColor(155, 155, 255));
}

kxString BoolText(int32_t value)
{
    // Only the low byte counts, so 256 gives False and 257 gives True.
    return (value & 0xFF) != 0 ? kxString(u"True") : kxString(u"False");
}
