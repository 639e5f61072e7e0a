/*
 * Carries the mission header from the root's settings to the dialog and back. The settings are
 * turned into a MissionDialogValues, the dialog fills its controls from it, and OK reads the
 * controls into a copy that replaces the values only if every integer field parses. Only then are
 * the values written to the settings. Stored numbers and shown ones differ in places, so
 * MissionDialogFromSettings and ApplyMissionDialog must be changed together.
 */
#include "editor/nodes/mission/MissionDialog.h"

#include "editor/QtText.h"
#include "editor/nodes/mission/EditMission.h"
#include "engine/files/FileSource.h"
#include "script/StartTrigger.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QVBoxLayout>

#include <algorithm>

// The index is the team colour stored in a record, so this order must match the blocks in
// MissionDialogValues.
const char* const kMissionTeamNames[4] = {"Red Team", "Blue Team", "Green Team", "Gold Team"};

std::vector<kxString> MissionVehicleNames()
{
    std::vector<kxString> found;
    FindFiles(found, kxString(u"Vehicles\\*.KXC"), false, false);
    // Cuts the four characters of the extension, so "Vehicles\*.KXC" matches compare equal to the
    // names stored in the team records. A shorter name is left alone, which keeps the new length
    // from going below zero.
    for (kxString& name : found)
        if (name.Length() >= 4)
            name.Resize(name.Length() - 4);
    return found;
}

// Builds the values the dialog starts from; the settings are only read. Flags count as set for any
// non-zero number, and since ApplyMissionDialog writes 1, a stored 2 becomes 1 after OK.
MissionDialogValues MissionDialogFromSettings(const kxMissionSettings& settings, const std::vector<kxString>& vehicles)
{
    MissionDialogValues values;
    values.pauseOnStart = settings.pauseOnStart != 0;
    values.allowStart = settings.allowStart != 0;
    values.nameKey = settings.name;
    values.descriptionKey = settings.description;
    values.internalName = settings.internalName;
    values.imageName = settings.imageName;
    values.multiplay = settings.multiplay != 0;
    for (MissionDialogValues::TeamBlock& block : values.teams)
    {
        // Each team gets its own copy of the vehicle list, because names without a file are
        // appended per team below. The two vectors must stay the same length, as they are indexed
        // together.
        block.rows = vehicles;
        block.selected.assign(vehicles.size(), false);
    }
    // A record of a team that does not exist is not shown (and goes on OK).
    for (const kxMissionTeam& team : settings.teams)
    {
        // The colour indexes the four blocks, so anything outside 0 to 3 has to be skipped before
        // the access below.
        if (team.colour < 0 || team.colour > 3)
            continue;
        MissionDialogValues::TeamBlock& block = values.teams[size_t(team.colour)];
        // The mere presence of a record switches the block on. Two records of the same colour
        // merge into one block: the later name wins and the members of both are selected.
        block.on = true;
        block.name = team.name;
        for (const kxString& member : team.members)
        {
            const auto row = std::find(block.rows.begin(), block.rows.end(), member);
            if (row != block.rows.end())
                block.selected[size_t(row - block.rows.begin())] = true;
            else
            {
                // The name joins the rows already selected, so a second mention of it in the
                // record finds this row and adds nothing. With 10 vehicles found, the first such
                // name becomes row 10.
                block.rows.push_back(member);
                block.selected.push_back(true);
            }
        }
    }
    values.respect = settings.respect;
    values.money = settings.money;
    values.contacts = settings.contacts;
    // Keeps the mode a valid row of the five-entry list. A stored 7 shows as row 4, and OK then
    // stores 4.
    values.aiMode = std::clamp(settings.aiMode, 0, 4);
    values.playOnce = settings.playOnce != 0;
    for (size_t j = 0; j < values.forcedCars.size(); ++j)
    {
        values.forcedCars[j].carName = settings.forcedCars[j].carName;
        // The shift is undone in ApplyMissionDialog: a stored -1 shows as 0 and goes back as -1.
        values.forcedCars[j].shownColour = settings.forcedCars[j].colour + 1;
    }
    return values;
}

// Writes every value back, whether or not it was changed in the dialog.
void ApplyMissionDialog(const MissionDialogValues& values, kxMissionSettings& settings)
{
    settings.pauseOnStart = values.pauseOnStart ? 1 : 0;
    settings.allowStart = values.allowStart ? 1 : 0;
    settings.name = values.nameKey;
    settings.description = values.descriptionKey;
    settings.internalName = values.internalName;
    settings.imageName = values.imageName;
    settings.multiplay = values.multiplay ? 1 : 0;
    // The records are rebuilt from nothing, so whatever the blocks do not hold is gone after this
    // line.
    settings.teams.clear();
    for (int32_t j = 0; j < 4; ++j)
    {
        const MissionDialogValues::TeamBlock& block = values.teams[size_t(j)];
        if (!block.on)
            continue;
        kxMissionTeam team;
        team.colour = j;
        team.name = block.name;
        // Members are stored in row order, not in the order they had in the old record. Checking
        // both lengths keeps the access in range should the vectors differ.
        for (size_t row = 0; row < block.rows.size() && row < block.selected.size(); ++row)
            if (block.selected[row])
                team.members.push_back(block.rows[row]);
        settings.teams.push_back(std::move(team));
    }
    settings.respect = values.respect;
    settings.money = values.money;
    settings.contacts = values.contacts;
    settings.aiMode = values.aiMode;
    settings.playOnce = values.playOnce ? 1 : 0;
    for (size_t j = 0; j < values.forcedCars.size(); ++j)
    {
        settings.forcedCars[j].carName = values.forcedCars[j].carName;
        settings.forcedCars[j].colour = values.forcedCars[j].shownColour - 1;
    }
}

namespace
{

// An integer field: the whole text (blanks around it allowed) must be a signed decimal.
class IntegerField
{
public:
    // A short-lived wrapper around a line edit it does not own. The label is used only in the
    // warning of Take, so callers that just show a value pass an empty one.
    IntegerField(QLineEdit* edit, QString label) : m_edit(edit), m_label(std::move(label)) {}
    void Show(int32_t value) { m_edit->setText(QString::number(value)); }
    bool Take(int32_t& value, QWidget* parent) const
    {
        bool number = false;
        // The conversion also fails for an empty text and for numbers outside 32 bits, such as
        // 2147483648, so those get the warning too.
        const int parsed = m_edit->text().trimmed().toInt(&number);
        if (!number)
        {
            QMessageBox::warning(parent, QStringLiteral("Mission"),
                                 QStringLiteral("Please enter an integer (%1).").arg(m_label));
            // Focus and selection go to the rejected field, so the next typing replaces its text.
            // The value passed in stays untouched.
            m_edit->setFocus();
            m_edit->selectAll();
            return false;
        }
        value = parsed;
        return true;
    }

private:
    QLineEdit* m_edit;
    QString m_label;
};

// Edits the caller's values in place through a reference, so they must outlive the dialog. They
// change only in accept, after every field has been read successfully.
class MissionDialog : public QDialog
{
public:
    // Builds the controls and then fills them. The controls are created without a parent; adding
    // the layouts and group boxes to the dialog's layout gives them one, and Qt deletes them with
    // the dialog.
    MissionDialog(MissionDialogValues& values, QWidget* parent) : QDialog(parent), m_values(values)
    {
        setWindowTitle(QStringLiteral("Mission"));
        auto* layout = new QVBoxLayout(this);

        auto* header = new QGridLayout();
        header->addWidget(new QLabel(QStringLiteral("Name")), 0, 0);
        header->addWidget(m_name = new QLineEdit(), 0, 1);
        header->addWidget(new QLabel(QStringLiteral("Description")), 1, 0);
        header->addWidget(m_description = new QLineEdit(), 1, 1);
        header->addWidget(new QLabel(QStringLiteral("Internal Name")), 2, 0);
        header->addWidget(m_internalName = new QLineEdit(), 2, 1);
        header->addWidget(new QLabel(QStringLiteral("Image Name")), 3, 0);
        header->addWidget(m_imageName = new QLineEdit(), 3, 1);
        header->addWidget(m_allowStart = new QCheckBox(QStringLiteral("Allow Start")), 0, 2);
        header->addWidget(m_pauseOnStart = new QCheckBox(QStringLiteral("Pause On Start")), 1, 2);
        layout->addLayout(header);

        auto* multiplay = new QGroupBox();
        auto* multiplayLayout = new QGridLayout(multiplay);
        multiplayLayout->addWidget(m_multiplay = new QCheckBox(QStringLiteral("Multiplay")), 0, 0);
        for (int j = 0; j < 4; ++j)
        {
            auto* block = new QGridLayout();
            block->addWidget(m_teamOn[j] = new QCheckBox(QString::fromLatin1(kMissionTeamNames[j])), 0, 0, 1, 2);
            block->addWidget(new QLabel(QStringLiteral("Name")), 1, 0);
            block->addWidget(m_teamName[j] = new QLineEdit(), 1, 1);
            block->addWidget(m_teamList[j] = new QListWidget(), 2, 0, 1, 2);
            // Several vehicles can be selected per team; in single selection, selecting a row
            // would clear the one before it.
            m_teamList[j]->setSelectionMode(QAbstractItemView::MultiSelection);
            m_teamList[j]->setObjectName(QString::fromLatin1(kMissionTeamNames[j]));
            // Row 0 holds the "Multiplay" box, so the teams fill a two by two grid below it: team
            // 2 lands in row 2, column 0.
            multiplayLayout->addLayout(block, 1 + j / 2, j % 2);
        }
        layout->addWidget(multiplay);

        auto* rush = new QGroupBox(QStringLiteral("Rush"));
        auto* rushLayout = new QGridLayout(rush);
        rushLayout->addWidget(new QLabel(QStringLiteral("Respect")), 0, 0);
        rushLayout->addWidget(m_respect = new QLineEdit(), 0, 1);
        rushLayout->addWidget(new QLabel(QStringLiteral("Money")), 1, 0);
        rushLayout->addWidget(m_money = new QLineEdit(), 1, 1);
        rushLayout->addWidget(new QLabel(QStringLiteral("Contacts")), 2, 0);
        rushLayout->addWidget(m_contacts = new QLineEdit(), 2, 1);
        rushLayout->addWidget(new QLabel(QStringLiteral("AI Mode")), 3, 0);
        rushLayout->addWidget(m_aiMode = new QComboBox(), 3, 1);
        // Rows are added in the order of the names, so the current index can serve directly as the
        // AI mode.
        for (const char* mode : kxEditMission::kAIModeNames)
            m_aiMode->addItem(QString::fromLatin1(mode));
        rushLayout->addWidget(m_playOnce = new QCheckBox(QStringLiteral("Play once")), 4, 0, 1, 2);
        rushLayout->addWidget(new QLabel(QStringLiteral("Forced cars:")), 0, 2);
        rushLayout->addWidget(new QLabel(QStringLiteral("Forced colors")), 0, 3);
        for (int j = 0; j < 4; ++j)
        {
            rushLayout->addWidget(m_forcedName[j] = new QLineEdit(), 1 + j, 2);
            rushLayout->addWidget(m_forcedColour[j] = new QLineEdit(), 1 + j, 3);
        }
        layout->addWidget(rush);

        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        connect(buttons, &QDialogButtonBox::accepted, this, &MissionDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);
        // Must stay last, since it writes through the control pointers, which are set only by the
        // code above. It fills the controls and does not make the window visible; exec does that.
        Show();
    }

    void accept() override
    {
        // Reading into a copy means a bad field halfway through leaves m_values as it was. The
        // early return skips QDialog::accept, so the dialog stays open for correction. The copy
        // also brings along the vehicle rows, which Take does not read from the lists.
        MissionDialogValues taken = m_values;
        if (!Take(taken))
            return;
        m_values = std::move(taken);
        QDialog::accept();
    }

private:
    void Show()
    {
        const MissionDialogValues& v = m_values;
        m_pauseOnStart->setChecked(v.pauseOnStart);
        m_allowStart->setChecked(v.allowStart);
        IntegerField(m_name, {}).Show(v.nameKey);
        IntegerField(m_description, {}).Show(v.descriptionKey);
        m_internalName->setText(ToQString(v.internalName));
        m_imageName->setText(ToQString(v.imageName));
        m_multiplay->setChecked(v.multiplay);
        for (int j = 0; j < 4; ++j)
        {
            const MissionDialogValues::TeamBlock& block = v.teams[size_t(j)];
            m_teamOn[j]->setChecked(block.on);
            IntegerField(m_teamName[j], {}).Show(block.name);
            for (size_t row = 0; row < block.rows.size(); ++row)
            {
                m_teamList[j]->addItem(ToQString(block.rows[row]));
                // The item has to be in the list before it can be selected, hence adding first.
                // List row and vector index are the same number, which Take relies on when reading
                // back, so the list must not be sorted.
                m_teamList[j]->item(int(row))->setSelected(block.selected[row]);
            }
        }
        IntegerField(m_respect, {}).Show(v.respect);
        IntegerField(m_money, {}).Show(v.money);
        IntegerField(m_contacts, {}).Show(v.contacts);
        m_aiMode->setCurrentIndex(v.aiMode);
        m_playOnce->setChecked(v.playOnce);
        for (int j = 0; j < 4; ++j)
        {
            m_forcedName[j]->setText(ToQString(v.forcedCars[size_t(j)].carName));
            IntegerField(m_forcedColour[j], {}).Show(v.forcedCars[size_t(j)].shownColour);
        }
    }

    // Reads the controls into v and returns false at the first integer that does not parse, so one
    // warning appears at a time. By then v may be partly filled, which is why accept passes a
    // copy.
    bool Take(MissionDialogValues& v)
    {
        if (!IntegerField(m_name, QStringLiteral("Name")).Take(v.nameKey, this) ||
            !IntegerField(m_description, QStringLiteral("Description")).Take(v.descriptionKey, this))
            return false;
        // The names of switched-off teams are checked as well, so a blank one there also keeps the
        // dialog open.
        for (int j = 0; j < 4; ++j)
            if (!IntegerField(m_teamName[j], QStringLiteral("Name")).Take(v.teams[size_t(j)].name, this))
                return false;
        if (!IntegerField(m_respect, QStringLiteral("Respect")).Take(v.respect, this) ||
            !IntegerField(m_money, QStringLiteral("Money")).Take(v.money, this) ||
            !IntegerField(m_contacts, QStringLiteral("Contacts")).Take(v.contacts, this))
            return false;
        // Takes the number as shown; the shift back to the stored colour happens in
        // ApplyMissionDialog.
        for (int j = 0; j < 4; ++j)
            if (!IntegerField(m_forcedColour[j], QStringLiteral("Forced colors")).Take(v.forcedCars[size_t(j)].shownColour, this))
                return false;
        v.pauseOnStart = m_pauseOnStart->isChecked();
        v.allowStart = m_allowStart->isChecked();
        v.internalName = FromQString(m_internalName->text());
        v.imageName = FromQString(m_imageName->text());
        v.multiplay = m_multiplay->isChecked();
        for (int j = 0; j < 4; ++j)
        {
            MissionDialogValues::TeamBlock& block = v.teams[size_t(j)];
            block.on = m_teamOn[j]->isChecked();
            // Runs over the rows carried in v, which are those Show added to the list, so each has
            // its item.
            for (size_t row = 0; row < block.rows.size(); ++row)
                block.selected[row] = m_teamList[j]->item(int(row))->isSelected();
        }
        v.aiMode = m_aiMode->currentIndex();
        v.playOnce = m_playOnce->isChecked();
        for (int j = 0; j < 4; ++j)
            v.forcedCars[size_t(j)].carName = FromQString(m_forcedName[j]->text());
        return true;
    }

    MissionDialogValues& m_values;
    // Pointers to controls owned by the dialog through Qt's parent chain; they are not deleted
    // here.
    QCheckBox* m_pauseOnStart;
    QCheckBox* m_allowStart;
    QLineEdit* m_name;
    QLineEdit* m_description;
    QLineEdit* m_internalName;
    QLineEdit* m_imageName;
    QCheckBox* m_multiplay;
    QCheckBox* m_teamOn[4];
    QLineEdit* m_teamName[4];
    QListWidget* m_teamList[4];
    QLineEdit* m_respect;
    QLineEdit* m_money;
    QLineEdit* m_contacts;
    QComboBox* m_aiMode;
    QCheckBox* m_playOnce;
    QLineEdit* m_forcedName[4];
    QLineEdit* m_forcedColour[4];
};

} // namespace

bool RunMissionDialog(kxEditMission& root, QWidget* parent)
{
    // The vehicle files are searched again each time the dialog opens, so newly added ones appear.
    MissionDialogValues values = MissionDialogFromSettings(root.GetSettings(), MissionVehicleNames());
    MissionDialog dialog(values, parent);
    // On OK, accept has already put the new state into values when exec returns. On Cancel they
    // are dropped and the settings are not touched.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    ApplyMissionDialog(values, root.Settings());
    return true;
}
