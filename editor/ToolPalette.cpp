/*
 * Keeps the number of the current tool and mirrors it in a floating window of checkable buttons
 * built from the tool table. The palette owns the window, and the window's signals call back into
 * the palette, which stores the tool, rechecks the buttons or passes a zoom request to the view
 * set last. Both sides share the table's button pointers: the window's constructor fills them,
 * UpdateToolButtons reads them and ReleaseWindow clears them. EnsureCreated has to build the table
 * before the window, because the constructor walks it.
 */
#include "editor/ToolPalette.h"

#include "editor/QtText.h"
#include "editor/ToolTable.h"
#include "editor/View.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QRegularExpression>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

#include <map>
#include <string>

namespace
{

// The tools have no pictures of their own: each icon is its name's initials on a colour of its
// group, so tools of one group look alike and each can still be told apart.
QIcon ToolIcon(const ToolEntry& entry)
{
    QPixmap pixmap(16, 16);
    const uint32_t hash = uint32_t(std::hash<std::string>()(entry.group));
    // The unsigned remainder is a hue from 0 to 359. Two groups can land on the same hue, so the
    // colour alone does not identify a group.
    pixmap.fill(QColor::fromHsv(int(hash % 360), 90, 235));
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.drawRect(0, 0, 15, 15);
    QString initials;
    // Skipping empty parts guarantees that word[0] exists. A name like "Go to/from" splits into
    // three words and gives "GT".
    for (const QString& word : ToQString(entry.name).split(QRegularExpression(QStringLiteral("[ /-]")), Qt::SkipEmptyParts))
        if (initials.size() < 2)
            initials += word[0].toUpper();
    QFont font;
    font.setPixelSize(9);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, initials);
    return QIcon(pixmap);
}

} // namespace

CToolPalette& CToolPalette::Get()
{
    static CToolPalette palette;
    return palette;
}

CToolPalette::~CToolPalette()
{
    // A window still open when the program ends outlived its QApplication; it cannot be freed.
    (void)m_window.release();
}

void CToolPalette::SetCurrentTool(int tool)
{
    m_currentTool = tool;
    UpdateToolButtons();
}

void CToolPalette::UpdateToolButtons()
{
    // Entries without a button are passed over, so this may run before the window is built or
    // after it is released. A tool number that no button carries, such as 0, leaves them all
    // unchecked.
    for (const ToolEntry& entry : GetToolTable())
        if (entry.button != nullptr)
            entry.button->setChecked(entry.index == m_currentTool);
}

bool CToolPalette::TestAndSetCreated()
{
    const bool created = m_created;
    m_created = true;
    return created;
}

void CToolPalette::EnsureCreated()
{
    // The created mark is set before the constructor runs, so a nested call during construction
    // returns at once instead of building a second window.
    BuildToolTable();
    if (TestAndSetCreated())
        return;
    m_window = std::make_unique<CToolPaletteWindow>();
    // New buttons start unchecked; this shows the tool that was current before the window existed.
    UpdateToolButtons();
    if (windowCreated)
        windowCreated(*m_window);
    m_window->show();
}

void CToolPalette::BringToFront()
{
    EnsureCreated();
    // The created mark can be set without a window, since TestAndSetCreated is public.
    if (!m_window)
        return;
    // EnsureCreated shows only a window it has just made, so a hidden one needs its own show.
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void CToolPalette::ReleaseWindow()
{
    // The buttons die with their window, so the table's pointers are cleared first. The current
    // tool is kept, and clearing the created mark lets EnsureCreated build a new window.
    for (ToolEntry& entry : GetToolTable())
        entry.button = nullptr;
    m_window.reset();
    m_view = nullptr;
    m_created = false;
}

void CToolPalette::ZoomText(const QString& text)
{
    if (m_view == nullptr)
        return;
    bool number = false;
    // The whole text must be a number: " 150 " gives 150, while "150%" and an empty box give 0.
    const int zoom = text.trimmed().toInt(&number);
    m_view->SetZoom(number ? zoom : 0);
}

void CToolPalette::ZoomIn()
{
    if (m_view != nullptr)
        m_view->ZoomIn();
}

void CToolPalette::ZoomOut()
{
    if (m_view != nullptr)
        m_view->ZoomOut();
}

CToolPaletteWindow::CToolPaletteWindow()
    : QDialog(nullptr, Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint)
{
    setWindowTitle(QStringLiteral("Mission editor"));
    setObjectName(QStringLiteral("ToolPalette"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);

    // "View:": the zoom box and its buttons.
    auto* viewGroup = new QGroupBox(QStringLiteral("View:"), this);
    auto* viewLayout = new QHBoxLayout(viewGroup);
    m_zoomBox = new QComboBox(viewGroup);
    m_zoomBox->setEditable(true);
    for (const char* item : {"25", "50", "75", "100", "125", "150", "175", "200", "300", "400", "500", "600", "700", "800"})
        m_zoomBox->addItem(QString::fromLatin1(item));
    // Adding the first item to an empty combo box selects it, so the selection is taken back to
    // start with an empty box. The signals are connected further down, so none of this reaches a
    // view.
    m_zoomBox->setCurrentIndex(-1);
    m_zoomBox->setEditText(QString());
    m_zoomIn = new QToolButton(viewGroup);
    m_zoomIn->setText(QStringLiteral("+"));
    m_zoomIn->setToolTip(QStringLiteral("Zoom More"));
    m_zoomOut = new QToolButton(viewGroup);
    m_zoomOut->setText(QStringLiteral("-"));
    m_zoomOut->setToolTip(QStringLiteral("Zoom Less"));
    m_noAction = new QToolButton(viewGroup);
    m_noAction->setCheckable(true);
    m_noAction->setText(QStringLiteral("?"));
    m_noAction->setToolTip(QStringLiteral("This button does nothing..."));
    viewLayout->addWidget(m_zoomBox, 1);
    viewLayout->addWidget(m_zoomIn);
    viewLayout->addWidget(m_zoomOut);
    viewLayout->addWidget(m_noAction);
    layout->addWidget(viewGroup);

    CToolPalette& palette = CToolPalette::Get();
    // This fires on each edit: typing 150 sends 1, 15 and 150. The activation signal below also
    // covers choosing the item that is already shown, which changes no text.
    connect(m_zoomBox, &QComboBox::editTextChanged, this, [](const QString& text) { CToolPalette::Get().ZoomText(text); });
    connect(m_zoomBox, &QComboBox::textActivated, this, [](const QString& text) { CToolPalette::Get().ZoomText(text); });
    connect(m_zoomIn, &QToolButton::clicked, this, [&palette] {
        palette.SetCurrentTool(0);
        palette.ZoomIn();
    });
    connect(m_zoomOut, &QToolButton::clicked, this, [&palette] {
        palette.SetCurrentTool(0);
        palette.ZoomOut();
    });
    connect(m_noAction, &QToolButton::clicked, this, [this, &palette] {
        palette.SetCurrentTool(0);
        // The click has just toggled this checkable button on, so it is switched off again.
        m_noAction->setChecked(false);
    });

    // The tool buttons in their groups, in the order the groups first appear in the table, the
    // groups three to a row.
    auto* groupGrid = new QGridLayout();
    groupGrid->setSpacing(2);
    layout->addLayout(groupGrid);
    std::map<std::string, QGridLayout*> groups;
    std::map<std::string, int> counts;
    for (ToolEntry& entry : GetToolTable())
    {
        if (entry.index == 0)
            continue;
        QGridLayout*& grid = groups[entry.group];
        if (grid == nullptr)
        {
            auto* box = new QGroupBox(QString::fromLatin1(entry.group), this);
            grid = new QGridLayout(box);
            grid->setSpacing(1);
            grid->setContentsMargins(3, 3, 3, 3);
            // The lookup above has already inserted the new group, hence the minus one. The fourth
            // group gets index 3, which is row 1, column 0.
            const int index = int(groups.size()) - 1;
            groupGrid->addWidget(box, index / 3, index % 3, Qt::AlignTop);
        }
        auto* button = new QToolButton(this);
        button->setCheckable(true);
        button->setAutoRaise(false);
        button->setIcon(ToolIcon(entry));
        button->setIconSize(QSize(16, 16));
        button->setToolTip(ToQString(entry.name));
        button->setObjectName(ToQString(entry.name));
        const int tool = entry.index;
        // The tool changes on the press, not on the release. The release then toggles the button
        // that the press had checked, which is why the click handler below has to check it again.
        connect(button, &QToolButton::pressed, this, [tool] { CToolPalette::Get().SetCurrentTool(tool); });
        // A click toggles the check; the current tool decides it.
        connect(button, &QToolButton::clicked, this, [] { CToolPalette::Get().UpdateToolButtons(); });
        // Counts the tools placed so far in this group, four to a row: the sixth has count 5 and
        // goes to row 1, column 1.
        const int count = counts[entry.group]++;
        grid->addWidget(button, count / 4, count % 4);
        entry.button = button;
    }
    layout->addStretch(1);
    move(10, 60);
}
