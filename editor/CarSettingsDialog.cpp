/*
 * Shows the numbers of one vehicle description at a time and puts the edited ones back into the
 * shared catalogue, and into the vehicle's file on Save. A table of fields drives everything: the
 * layout makes one control per row, and filling and storing walk rows and controls by the same
 * index. Choosing another vehicle, saving and closing first store the form, and a refused value
 * stops that action, so the form stays on its vehicle. Storing works on a copy that replaces the
 * description's numbers once it has been read and checked whole.
 */
#include "editor/CarSettingsDialog.h"

#include "editor/dialogs/SettingsDialog.h"

#include "engine/core/Format.h"
#include "engine/core/Log.h"
#include "vehicles/VehicleDesc.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace
{

// FillFields shows a list with its format and ReadField compares against the same one to see
// whether the text was edited. Both must use the same constant, or an untouched list would count
// as changed.
constexpr const char* kGearFormat = "%.3f";
constexpr const char* kTorqueFormat = "%.0f";

// The object name of a control, as the settings dialogs name theirs.
QString ControlName(int id)
{
    // Id 1097 becomes "c1097". Control builds the same name to find the widget again.
    return QStringLiteral("c%1").arg(id);
}

// Lets digits, line breaks and editing keys through; the torque box takes nothing else from
// the keyboard.
class DigitsOnlyFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    // Returning true swallows the key before the box sees it. A letter, a point or a minus sign
    // stops here, while "7" goes on.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
        {
            const auto* key = static_cast<QKeyEvent*>(event);
            const QString text = key->text();
            // Arrow keys carry no text, and Enter and Backspace carry control characters, so none
            // of them counts as typed. Ctrl combinations pass as well, so pasted text gets in
            // unfiltered and is judged by ParseList.
            const bool typed = !text.isEmpty() && text[0].isPrint();
            if (typed && !(key->modifiers() & Qt::ControlModifier) && !text[0].isDigit())
                return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// One row of the settings group: a control and the description field it edits.
struct CCarSettingsDialog::Field
{
    // Decides the widget as well as the parsing: Integer and Real rows get a QLineEdit, Gears and
    // Torque rows a QPlainTextEdit. The static casts in FillFields and ReadField rely on this
    // pairing.
    enum class Kind
    {
        Integer,
        Real,
        Gears,
        Torque,
    };
    int control;
    const char* label;
    Kind kind;
    // Pointers to the member a row edits: an Integer row sets this one, a Real row the next. Both
    // stay null for the two lists, whose members the switches name directly.
    int32_t kxVehicleNumbers::*integer = nullptr;
    float kxVehicleNumbers::*real = nullptr;
};

// The table is built once, and a row's position is also its index in m_controls. Position decides
// the column too, so a row inserted among the first nine pushes "Rotational friction:" to the
// right-hand side. Real rows pass nullptr first because the integer pointer is declared before the
// real one.
const std::vector<CCarSettingsDialog::Field>& CCarSettingsDialog::Fields()
{
    using K = Field::Kind;
    using N = kxVehicleNumbers;
    // In the order of the exchange.
    static const std::vector<Field> fields = {
        {1097, "Name:", K::Integer, &N::textKey},
        {1122, "Gears:", K::Gears},
        {1098, "Differential ratio:", K::Real, nullptr, &N::differentialRatio},
        {1099, "Transmission efficiency:", K::Real, nullptr, &N::transmissionEfficiency},
        {1102, "Torque:", K::Torque},
        {1101, "Torque scale:", K::Real, nullptr, &N::torqueScale},
        {1100, "Roll friction:", K::Real, nullptr, &N::rollFriction},
        {1123, "Aero Friction:", K::Real, nullptr, &N::aeroFriction},
        {1125, "Rotational friction:", K::Real, nullptr, &N::rotationalFriction},
        {1126, "Mass:", K::Real, nullptr, &N::mass},
        {1129, "Brake Power:", K::Real, nullptr, &N::brakePower},
        {1130, "Suspension ERP:", K::Real, nullptr, &N::suspensionErp},
        {1131, "Suspension CFM:", K::Real, nullptr, &N::suspensionCfm},
        {1127, "Traffic mult:", K::Integer, &N::trafficMultiplier},
        {1128, "Parked mult:", K::Integer, &N::parkedMultiplier},
        {1132, "Steering angle:", K::Real, nullptr, &N::steeringAngle},
        {1133, "Accel1 pitch RPM:", K::Real, nullptr, &N::engine1PitchRpm},
        {1134, "Accel2 Pitch RPM:", K::Real, nullptr, &N::engine2PitchRpm},
        {1135, "Accel2 Min RPM", K::Real, nullptr, &N::engine2MinRpm},
        {1136, "Accel2 Max RPM", K::Real, nullptr, &N::engine2MaxRpm},
        {1137, "Accel2 Min Volume:", K::Real, nullptr, &N::engine2MinVolume},
        {1138, "Accel2 Max Volume:", K::Real, nullptr, &N::engine2MaxVolume},
        {1139, "Collision ERP:", K::Real, nullptr, &N::collisionErp},
        {1140, "Collision CFM:", K::Real, nullptr, &N::collisionCfm},
        {1105, "0-100:", K::Real, nullptr, &N::accelTime100},
        {1106, "0-160:", K::Real, nullptr, &N::accelTime160},
        {1109, "Top Speed:", K::Real, nullptr, &N::topSpeed},
        {1107, "Weight:", K::Real, nullptr, &N::weight},
        {1104, "Class:", K::Integer, &N::vehicleClass},
    };
    return fields;
}

// Returns null, after a message, when the catalogue is empty. The dialog itself has no parent and
// deletes itself on closing, so a caller must not delete it or use the pointer after that;
// messageParent serves the message box alone.
CCarSettingsDialog* CCarSettingsDialog::Open(QWidget* messageParent)
{
    LoadVehicleCatalogue(true, nullptr);
    if (GetVehicleCatalogue().empty())
    {
        QMessageBox::information(messageParent, "Car settings", "No vehicle descriptions are loaded.");
        return nullptr;
    }
    auto* dialog = new CCarSettingsDialog();
    dialog->show();
    return dialog;
}

// The signal is connected last. Adding the first item and setting the index can already change the
// current index, and OnVehicleChosen would then store a form that has not been filled.
CCarSettingsDialog::CCarSettingsDialog() : QDialog(nullptr)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Car settings");
    BuildLayout();
    // Items go in catalogue order, so a box index is also a catalogue index, which is how
    // m_current is used.
    for (const auto& desc : GetVehicleCatalogue())
        m_vehicles->addItem(ToQString(desc->name));
    m_vehicles->setCurrentIndex(0);
    FillFields();
    connect(m_vehicles, &QComboBox::currentIndexChanged, this, [this](int index) { OnVehicleChosen(index); });
}

CCarSettingsDialog::~CCarSettingsDialog() = default;

// Creates the widgets and fills m_controls in the order of Fields. It runs once, from the
// constructor, before the form is filled.
void CCarSettingsDialog::BuildLayout()
{
    auto* top = new QHBoxLayout();
    m_vehicles = new QComboBox(this);
    m_vehicles->setObjectName(ControlName(kVehicleBox));
    auto* save = new QPushButton("Save", this);
    save->setObjectName(ControlName(kSaveButton));
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter in a line edit would
    // then press one of them.
    save->setAutoDefault(false);
    auto* close = new QPushButton("Close", this);
    close->setObjectName(ControlName(kCloseButton));
    close->setAutoDefault(false);
    top->addWidget(m_vehicles, 1);
    top->addWidget(save);
    top->addStretch(1);
    top->addWidget(close);
    connect(save, &QPushButton::clicked, this, [this] { OnSave(); });
    connect(close, &QPushButton::clicked, this, [this] { OnClose(); });

    // Two columns: the lists and the drive train on the left, the rest on the right.
    auto* group = new QGroupBox("Settings", this);
    auto* columns = new QHBoxLayout(group);
    auto* left = new QFormLayout();
    auto* right = new QFormLayout();
    columns->addLayout(left);
    columns->addLayout(right);
    const std::vector<Field>& fields = Fields();
    m_controls.reserve(fields.size());
    for (size_t i = 0; i < fields.size(); ++i)
    {
        const Field& field = fields[i];
        // Row 8, "Rotational friction:", is the last on the left; row 9, "Mass:", starts the right
        // column.
        QFormLayout* form = i < 9 ? left : right;
        QWidget* control = nullptr;
        if (field.kind == Field::Kind::Gears || field.kind == Field::Kind::Torque)
        {
            auto* edit = new QPlainTextEdit(group);
            // Tab moves on to the next control; otherwise it would put a tab character into the
            // list.
            edit->setTabChangesFocus(true);
            edit->setFixedWidth(90);
            control = edit;
            if (field.kind == Field::Kind::Torque)
            {
                // The filter is a child of the box it watches and is deleted with it.
                edit->installEventFilter(new DigitsOnlyFilter(edit));
                // The line labels "1000:" to "9000:" stand beside the torque lines.
                auto* row = new QWidget(group);
                auto* rowLayout = new QHBoxLayout(row);
                rowLayout->setContentsMargins(0, 0, 0, 0);
                QStringList labels;
                // Gives nine labels, matching the nine text lines that the fixed height below
                // makes room for.
                for (int rpm = 1000; rpm <= 9000; rpm += 1000)
                    labels << QString("%1:").arg(rpm);
                auto* lineLabels = new QLabel(labels.join('\n'), row);
                // Each label beside its line: the label starts where the box's first line does.
                const int inset = edit->frameWidth() + int(edit->document()->documentMargin());
                lineLabels->setContentsMargins(0, inset, 0, 0);
                lineLabels->setAlignment(Qt::AlignTop | Qt::AlignRight);
                rowLayout->addWidget(lineLabels, 0, Qt::AlignTop);
                rowLayout->addWidget(edit, 0, Qt::AlignTop);
                // Nine lines, the inset above and below, and 2 pixels to spare: with a line
                // spacing of 15 and an inset of 5 that is 135 + 10 + 2 = 147.
                edit->setFixedHeight(9 * edit->fontMetrics().lineSpacing() + 2 * inset + 2);
                form->addRow(field.label, row);
            }
            else
            {
                edit->setFixedHeight(110);
                form->addRow(field.label, edit);
            }
        }
        else
        {
            auto* edit = new QLineEdit(group);
            control = edit;
            form->addRow(field.label, edit);
        }
        control->setObjectName(ControlName(field.control));
        // For the torque row this is the text box and not the row widget around it, so the casts
        // by kind hold.
        m_controls.push_back(control);
    }
    // Shown, as it always was; it edits no value of the description.
    auto* multiplay = new QCheckBox("Multiplay available", group);
    multiplay->setObjectName(ControlName(kMultiplayBox));
    right->addRow(multiplay);

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(top);
    outer->addWidget(group);
}

// The search goes down through nested widgets, so it also finds controls inside the group and the
// torque row. The result is null when no control has the id.
QWidget* CCarSettingsDialog::Control(int id) const
{
    return findChild<QWidget*>(ControlName(id));
}

// Null when m_current lies outside the catalogue. The catalogue owns the description, so callers
// must not delete it.
kxVehicleDesc* CCarSettingsDialog::CurrentDesc() const
{
    const auto& catalogue = GetVehicleCatalogue();
    if (m_current < 0 || size_t(m_current) >= catalogue.size())
        return nullptr;
    return catalogue[size_t(m_current)].get();
}

// Puts one value on a line with no break after the last; 3.5 and 1 in the gear format give "3.500"
// and "1.000". An empty list gives an empty text.
QString CCarSettingsDialog::FormatList(const std::vector<float>& values, const char* format)
{
    QStringList lines;
    for (float value : values)
        lines << ToQString(FormatWide(format, value));
    return lines.join('\n');
}

// Blank lines are skipped, so "800", an empty line and "950" give two values, and an empty text
// succeeds with an empty list. On a bad line it returns false with the earlier values already in
// the output, so pass a list that may be spoiled.
bool CCarSettingsDialog::ParseList(const QString& text, std::vector<float>& values)
{
    values.clear();
    for (const QString& line : text.split('\n'))
    {
        if (line.trimmed().isEmpty())
            continue;
        float value = 0.0f;
        if (!kxSettingsDialog::ParseReal(line, value))
            return false;
        values.push_back(value);
    }
    return true;
}

// Overwrites the controls with the numbers of the vehicle m_current points at, not the one the box
// shows. Edits on screen are lost, so StoreFields has to run first when the vehicle changes.
void CCarSettingsDialog::FillFields()
{
    const kxVehicleDesc* desc = CurrentDesc();
    if (!desc)
        return;
    const kxVehicleNumbers& numbers = desc->numbers;
    const std::vector<Field>& fields = Fields();
    for (size_t i = 0; i < fields.size(); ++i)
    {
        const Field& field = fields[i];
        switch (field.kind)
        {
        case Field::Kind::Integer:
            static_cast<QLineEdit*>(m_controls[i])->setText(QString::number(numbers.*field.integer));
            break;
        case Field::Kind::Real:
            static_cast<QLineEdit*>(m_controls[i])->setText(kxSettingsDialog::FormatReal(numbers.*field.real));
            break;
        case Field::Kind::Gears:
            static_cast<QPlainTextEdit*>(m_controls[i])->setPlainText(FormatList(numbers.gearRatios, kGearFormat));
            break;
        case Field::Kind::Torque:
            static_cast<QPlainTextEdit*>(m_controls[i])->setPlainText(FormatList(numbers.torqueCurve, kTorqueFormat));
            break;
        }
    }
}

// The message box blocks until it is dismissed, and the focus moves afterwards. A line edit also
// gets its text selected, so typing replaces the bad value; a list box just gets the focus.
void CCarSettingsDialog::Refuse(QWidget* field, const QString& message)
{
    QMessageBox::warning(this, "Car settings", message);
    field->setFocus();
    if (auto* line = qobject_cast<QLineEdit*>(field))
        line->selectAll();
}

namespace
{

// The refusal message of a list that does not read back.
QString ListMessage(int32_t maxLines)
{
    // Used both for a line that is not a number and for a list that is too long, so the text names
    // both conditions.
    return QString("Please enter one number a line, at most %1 lines.").arg(maxLines);
}

} // namespace

// Returns an empty string on success and the message to show otherwise. On entry the numbers hold
// the stored values, which the texts are compared with; after a failure they may be half changed,
// so the caller must pass a copy it can throw away.
QString CCarSettingsDialog::ReadField(const Field& field, QWidget* control, kxVehicleNumbers& numbers)
{
    // A field left as it was shown keeps its exact value: the texts round to six digits (and
    // the gears to three decimals), and storing them back would change numbers nobody touched.
    switch (field.kind)
    {
    case Field::Kind::Integer:
        // Integers need no comparison with the shown text, because their decimal text reads back
        // to the same value.
        if (!kxSettingsDialog::ParseInteger(static_cast<QLineEdit*>(control)->text(), numbers.*field.integer))
            return "Please enter an integer.";
        break;
    case Field::Kind::Real:
    {
        const QString text = static_cast<QLineEdit*>(control)->text();
        if (text == kxSettingsDialog::FormatReal(numbers.*field.real))
            break;
        if (!kxSettingsDialog::ParseReal(text, numbers.*field.real))
            return "Please enter a number.";
        break;
    }
    case Field::Kind::Gears:
    {
        const QString text = static_cast<QPlainTextEdit*>(control)->toPlainText();
        // A stored ratio of 3.4567 is shown as "3.457". With the text untouched the list keeps
        // 3.4567; once one line is edited, the whole list is read from the text and takes the
        // rounded values.
        if (text == FormatList(numbers.gearRatios, kGearFormat))
            break;
        // Parsing comes first because it fills the list whose size is then checked. The forward
        // count follows from that size: seven ratios give five forward gears, and fewer than two
        // give 0 rather than a negative count.
        if (!ParseList(text, numbers.gearRatios) || int32_t(numbers.gearRatios.size()) > kxVehicleNumbers::kMaxGearRatios)
            return ListMessage(kxVehicleNumbers::kMaxGearRatios);
        // Reverse and neutral come first; the rest are the forward gears.
        numbers.forwardGearCount = std::max(0, int32_t(numbers.gearRatios.size()) - 2);
        break;
    }
    case Field::Kind::Torque:
    {
        const QString text = static_cast<QPlainTextEdit*>(control)->toPlainText();
        // The curve is shown without decimals, so a stored 350.4 appears as "350" and survives as
        // long as the text is left alone.
        if (text == FormatList(numbers.torqueCurve, kTorqueFormat))
            break;
        if (!ParseList(text, numbers.torqueCurve) ||
            int32_t(numbers.torqueCurve.size()) > kxVehicleNumbers::kMaxTorqueEntries)
            return ListMessage(kxVehicleNumbers::kMaxTorqueEntries);
        break;
    }
    }
    return {};
}

// A false return means the user has been told and the caller must stop what it was about to do.
// With no current vehicle there is nothing to store, so the result is true and closing is not held
// up.
bool CCarSettingsDialog::StoreFields()
{
    kxVehicleDesc* desc = CurrentDesc();
    if (!desc)
        return true;
    // Everything is read into a copy first, so a bad field stores nothing.
    kxVehicleNumbers edited = desc->numbers;
    const std::vector<Field>& fields = Fields();
    for (size_t i = 0; i < fields.size(); ++i)
    {
        // Stops at the first bad field in table order, so the user sees one message at a time.
        const QString error = ReadField(fields[i], m_controls[i], edited);
        if (!error.isEmpty())
        {
            Refuse(m_controls[i], error);
            return false;
        }
    }
    // The running game's cars drive with these numbers at once, and the game refuses a file
    // whose numbers are not sound, so such numbers never reach the description.
    if (!edited.IsSound())
    {
        // The mass box gets the focus whichever number failed the check. Refuse uses the pointer
        // unchecked, so kMassField must stay the id of a control in the table.
        Refuse(Control(kMassField), "These numbers cannot drive: the mass must be above 0 and every number "
                                    "within the vehicle file's bounds. Nothing was stored.");
        return false;
    }
    // Changes the description in memory; its file is written by OnSave.
    desc->numbers = std::move(edited);
    return true;
}

// The box has already moved when this runs, but m_current still names the previous vehicle, so
// StoreFields writes the form back to the right description.
void CCarSettingsDialog::OnVehicleChosen(int index)
{
    if (index == m_current)
        return;
    if (!StoreFields())
    {
        // The typed values stay on screen with the vehicle they belong to.
        const QSignalBlocker block(m_vehicles);
        // Puts the box back on the vehicle the form belongs to; the blocker keeps this from
        // arriving as a new choice.
        m_vehicles->setCurrentIndex(m_current);
        return;
    }
    // This has to sit between storing and filling, because both find their description through
    // m_current.
    m_current = index;
    FillFields();
}

// Writes the file of the current vehicle alone. Edits stored earlier for other vehicles stay in
// memory until those are chosen and saved.
void CCarSettingsDialog::OnSave()
{
    if (!StoreFields())
        return;
    const kxVehicleDesc* desc = CurrentDesc();
    // A successful save ends here without a message. After a failed one the new numbers remain in
    // the description, so saving can be tried again.
    if (!desc || desc->Save())
        return;
    const kxString path = FormatWide("Vehicles\\%s.KXC", desc->name);
    kxLog::Warning("Car settings: %s could not be written", path);
    QMessageBox::warning(this, "Car settings", QString("%1 could not be written.").arg(ToQString(path)));
}

// Closing keeps the edits in the catalogue but writes no file. The base class is named in the call
// because the reject of this class leads back here and would recurse without end.
void CCarSettingsDialog::OnClose()
{
    if (!StoreFields())
        return;
    QDialog::reject();
}

// Goes the same way as closing, so the dialog finishes with the rejected result here too.
void CCarSettingsDialog::accept()
{
    OnClose();
}

// Escape and the window's close button arrive here through QDialog. With a refused value the base
// reject is not reached, and the dialog stays open.
void CCarSettingsDialog::reject()
{
    OnClose();
}
