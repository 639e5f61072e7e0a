// CCarSettingsDialog: the editor's tuning tool for vehicles (Misc -> Car Settings). A modeless
// window that lists the vehicle catalogue, shows the handling, engine-sound and catalogue
// numbers of the chosen description, and writes it back to "Vehicles\<name>.KXC".
//
// The one thing to know: the dialog edits the catalogue's descriptions in place, the very ones
// the running game's cars read their numbers from, so a stored change drives at once, before
// any Save. Values typed into the fields reach the description only when they are stored (another
// vehicle chosen, Close or Save), and only all together: a field that does not parse, or numbers
// the game's vehicle reader would refuse, keep the dialog where it is with a message and store
// nothing. Several dialogs may be open; each deletes itself when closed. Main thread only.
#pragma once

#include <QDialog>

#include <cstdint>
#include <vector>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class kxVehicleDesc;
struct kxVehicleNumbers;

class CCarSettingsDialog : public QDialog
{
public:
    // Control ids (the object name of a control is "c" and its id, as in the settings dialogs).
    static constexpr int kVehicleBox = 1033;
    static constexpr int kSaveButton = 1080;
    static constexpr int kCloseButton = 1081;
    static constexpr int kMultiplayBox = 1117;
    static constexpr int kMassField = 1126;

    // Reads the catalogue (numbers only; a filled catalogue stays as it is), then makes and shows
    // a new dialog. With no vehicle in the catalogue it says so and opens nothing (null).
    static CCarSettingsDialog* Open(QWidget* messageParent = nullptr);

    // A dialog on description 0 of a catalogue that is not empty; not shown yet.
    CCarSettingsDialog();
    ~CCarSettingsDialog() override;

    // The catalogue index of the description shown.
    int32_t CurrentIndex() const { return m_current; }
    // The field widget with the control id (a QLineEdit, a QPlainTextEdit or the check box).
    QWidget* Control(int id) const;

    // Copies the fields into the current description; false (nothing stored, the bad field
    // focused, a message shown) when one does not parse or the numbers are not sound.
    bool StoreFields();
    // Shows the current description's numbers.
    void FillFields();

    // The texts of the two list fields ("\n" between lines) and their reading back. Reading
    // ignores blank lines and fails on a line that is not a number.
    static QString FormatList(const std::vector<float>& values, const char* format);
    static bool ParseList(const QString& text, std::vector<float>& values);

    // Enter, Escape and the close box act as the Close button.
    void accept() override;
    void reject() override;

private:
    void OnVehicleChosen(int index);
    void OnSave();
    void OnClose();
    struct Field;
    static const std::vector<Field>& Fields();
    // Reads one field into the numbers; the refusal message, or empty when it reads.
    static QString ReadField(const Field& field, QWidget* control, kxVehicleNumbers& numbers);
    void BuildLayout();
    kxVehicleDesc* CurrentDesc() const;
    void Refuse(QWidget* field, const QString& message);

    QComboBox* m_vehicles = nullptr;
    int32_t m_current = 0;
    std::vector<QWidget*> m_controls; // one per entry of Fields(), same order
};
