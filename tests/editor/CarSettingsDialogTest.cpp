// The car settings dialog on the sample vehicles: what it shows, what it stores, the file it
// writes, and a car of the running game driving with what it stored.
#include "editor/CarSettingsDialog.h"
#include "editor/MainFrame.h"
#include "engine/files/Stream.h"
#include "tests/editor/MessageBoxAnswer.h"
#include "tests/vehicles/VehicleTestSupport.h"
#include "tools/vehiclemaker/VehicleWriter.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace
{

// The world member is built before the constructor's body runs and destroyed after the
// destructor's body, so the catalogue is there for as long as a dialog can be open.
class CarSettingsDialogTest : public ::testing::Test
{
protected:
    CarSettingsDialogTest()
    {
        EditorTestApplication();
        // Timers another test left queued (to answer a box that never came) fire now, not
        // into this test's boxes.
        QApplication::processEvents();
    }
    // Runs while the world still stands, so closed dialogs are deleted before the catalogue they
    // show goes away.
    ~CarSettingsDialogTest() override { DeleteClosedWindows(); }

    // The sample vehicles' catalogue, read as the game reads it.
    VehicleWorld world;

    // Gives the vehicle's position in the catalogue, which is also its row in the dialog's vehicle
    // box, or -1 when no vehicle has that name.
    static int IndexOf(const char* name)
    {
        const auto& catalogue = GetVehicleCatalogue();
        for (size_t i = 0; i < catalogue.size(); ++i)
            if (catalogue[i]->name == kxString(name))
                return int(i);
        return -1;
    }

    // The cast gives null when the id belongs to another kind of control, and callers use the
    // result unchecked, so pass only ids of single-line fields here and of multi-line ones to
    // Lines.
    static QLineEdit* Line(CCarSettingsDialog& dialog, int id) { return qobject_cast<QLineEdit*>(dialog.Control(id)); }
    static QPlainTextEdit* Lines(CCarSettingsDialog& dialog, int id)
    {
        return qobject_cast<QPlainTextEdit*>(dialog.Control(id));
    }
    // Selecting the old text first makes the first key replace it. With an empty text no key is
    // sent, and the field keeps what it had.
    static void Type(QLineEdit* edit, const QString& text)
    {
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    static void Click(CCarSettingsDialog& dialog, int id)
    {
        QTest::mouseClick(qobject_cast<QPushButton*>(dialog.Control(id)), Qt::LeftButton);
    }
    // Qt signals a change of index only when the index differs, so choosing the row that is
    // already current triggers nothing in the dialog.
    static void Choose(CCarSettingsDialog& dialog, int index)
    {
        qobject_cast<QComboBox*>(dialog.Control(CCarSettingsDialog::kVehicleBox))->setCurrentIndex(index);
    }
};

TEST_F(CarSettingsDialogTest, ShowsTheCatalogueAndTheFirstDescriptionsNumbers)
{
    // A QPointer turns null when the dialog is deleted, so a test can ask whether it still exists
    // without touching freed memory.
    QPointer<CCarSettingsDialog> dialog = CCarSettingsDialog::Open();
    ASSERT_TRUE(dialog);
    const auto& catalogue = GetVehicleCatalogue();
    auto* vehicles = qobject_cast<QComboBox*>(dialog->Control(CCarSettingsDialog::kVehicleBox));
    ASSERT_EQ(vehicles->count(), int(catalogue.size()));
    // Equal names row by row prove that a row of the box and an index into the catalogue mean the
    // same vehicle, which IndexOf and Choose rely on.
    for (size_t i = 0; i < catalogue.size(); ++i)
        EXPECT_EQ(vehicles->itemText(int(i)).toStdU16String(), catalogue[i]->name.CStr());
    EXPECT_EQ(vehicles->currentIndex(), 0);

    const kxVehicleNumbers& n = catalogue[0]->numbers;
    EXPECT_EQ(Line(*dialog, 1097)->text(), QString::number(n.textKey));
    EXPECT_EQ(Line(*dialog, 1126)->text(), kxSettingsDialog::FormatReal(n.mass));
    EXPECT_EQ(Line(*dialog, 1104)->text(), QString::number(n.vehicleClass));
    // Splitting gives one part more than there are line breaks, so the counts match only if the
    // text has no break after the last number.
    EXPECT_EQ(Lines(*dialog, 1122)->toPlainText().split('\n').size(), int(n.gearRatios.size()));
    EXPECT_EQ(Lines(*dialog, 1122)->toPlainText().split('\n')[0], QString::asprintf("%.3f", double(n.gearRatios[0])));
    EXPECT_EQ(Lines(*dialog, 1102)->toPlainText().split('\n').size(), int(n.torqueCurve.size()));
    EXPECT_TRUE(qobject_cast<QCheckBox*>(dialog->Control(CCarSettingsDialog::kMultiplayBox)));
    dialog->close();
}

TEST_F(CarSettingsDialogTest, ListTextsReadBackLineByLine)
{
    EditorTestApplication();
    const struct
    {
        const char* text;
        bool reads;
        std::vector<float> values;
    } cases[] = {
        {"-3.200\n0.000\n3.500\n2.100", true, {-3.2f, 0.0f, 3.5f, 2.1f}},
        {"-3.200\n0.000\n3.500\n2.100\n", true, {-3.2f, 0.0f, 3.5f, 2.1f}}, // a trailing line break adds nothing
        {"", true, {}},
        {"1\n\n  \n2", true, {1.0f, 2.0f}},
        {"1\nfast", false, {}},
        {"1.5x", false, {}},
    };
    for (const auto& c : cases)
    {
        std::vector<float> values;
        EXPECT_EQ(CCarSettingsDialog::ParseList(c.text, values), c.reads) << c.text;
        // Only an accepted text has its values compared; what a refused one leaves in the list is
        // not part of the contract.
        if (c.reads)
        {
            EXPECT_EQ(values, c.values) << c.text;
        }
    }
    // The same four numbers as the first case above, so formatting and parsing are shown to undo
    // each other.
    EXPECT_EQ(CCarSettingsDialog::FormatList({-3.2f, 0.0f, 3.5f, 2.1f}, "%.3f"), "-3.200\n0.000\n3.500\n2.100");
    EXPECT_EQ(CCarSettingsDialog::FormatList({}, "%.3f"), "");
}

TEST_F(CarSettingsDialogTest, SaveWritesOnlyTheChangedNumbersAndTheGameReadsThemBack)
{
    const int hatch = IndexOf("Hatch");
    ASSERT_GE(hatch, 0);
    const std::vector<uint8_t> original = world.folder.Read("Vehicles/Hatch.KXC");
    // A copy taken before any typing. The edits below are repeated on it by hand, so comparing the
    // whole struct also shows that no other number moved.
    kxVehicleNumbers expected = world.Desc("Hatch").numbers;

    QPointer<CCarSettingsDialog> dialog = CCarSettingsDialog::Open();
    Choose(*dialog, hatch);
    EXPECT_EQ(dialog->CurrentIndex(), hatch);
    Type(Line(*dialog, 1126), "1450.5"); // mass
    Type(Line(*dialog, 1101), "1.25");   // torque scale
    Type(Line(*dialog, 1134), "4200");   // engine sound 2 pitch rpm
    Type(Line(*dialog, 1109), "199");    // top speed
    Type(Line(*dialog, 1127), "-3");     // traffic multiplier
    expected.mass = 1450.5f;
    expected.torqueScale = 1.25f;
    expected.engine2PitchRpm = 4200.0f;
    expected.topSpeed = 199.0f;
    expected.trafficMultiplier = -3;
    Click(*dialog, CCarSettingsDialog::kSaveButton);
    // Save is checked in three places: the catalogue in memory here, then the bytes on disk, then
    // those bytes parsed into a fresh description.
    EXPECT_EQ(world.Desc("Hatch").numbers, expected);

    const std::vector<uint8_t> saved = world.folder.Read("Vehicles/Hatch.KXC");
    EXPECT_EQ(saved, vehiclemaker::MakeVehicleFile(expected));
    ASSERT_EQ(saved.size(), original.size());
    ASSERT_EQ((saved.size() - 3) % 4, 0u);
    // Both files come from the one writer, so the five changed fields are the five 4-byte fields
    // that differ. The fields start after the three bytes "KX2": counted from the file's start a
    // field would straddle two words, and one changed field could count once or twice.
    int differingFields = 0;
    // The two size checks above keep this loop in bounds: with 3 + 4n bytes, i runs 3, 7, 11 and
    // so on, and the last step compares exactly the final four bytes of both files.
    for (size_t i = 3; i < saved.size(); i += 4)
        differingFields += std::memcmp(&saved[i], &original[i], 4) != 0;
    EXPECT_EQ(differingFields, 5);

    kxVehicleDesc reread;
    kxMemoryStream stream(kxString("Hatch.KXC"), saved);
    ASSERT_TRUE(reread.ReadNumbers(stream));
    EXPECT_EQ(reread.numbers, expected);
    dialog->close();
}

TEST_F(CarSettingsDialogTest, ChoosingAnotherVehicleOrClosingStoresWithoutWriting)
{
    const std::vector<uint8_t> original = world.folder.Read("Vehicles/Hatch.KXC");
    QPointer<CCarSettingsDialog> dialog = CCarSettingsDialog::Open();
    Choose(*dialog, IndexOf("Hatch"));
    Type(Line(*dialog, 1132), "0.5"); // steering angle
    Lines(*dialog, 1122)->setPlainText("-3.2\n0\n3.5\n2.1\n");
    // Leaving the Hatch is what stores its fields; neither Save nor Close has been pressed at this
    // point.
    Choose(*dialog, IndexOf("Scooter1"));
    EXPECT_EQ(world.Desc("Hatch").numbers.steeringAngle, 0.5f);
    EXPECT_EQ(world.Desc("Hatch").numbers.gearRatios, (std::vector<float>{-3.2f, 0.0f, 3.5f, 2.1f}));
    // Of the four ratios typed, only 3.5 and 2.1 are positive, and the count stored beside the
    // list is 2.
    EXPECT_EQ(world.Desc("Hatch").numbers.forwardGearCount, 2);
    EXPECT_EQ(Line(*dialog, 1132)->text(), kxSettingsDialog::FormatReal(world.Desc("Scooter1").numbers.steeringAngle));

    Type(Line(*dialog, 1132), "0.25");
    QTest::keyClick(dialog, Qt::Key_Escape); // acts as Close
    // A deferred deletion waits for the event loop, which the test does not run, so it is
    // delivered by hand. Without this the pointer would still be set below.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog);
    EXPECT_EQ(world.Desc("Scooter1").numbers.steeringAngle, 0.25f);
    EXPECT_EQ(world.folder.Read("Vehicles/Hatch.KXC"), original);
}

TEST_F(CarSettingsDialogTest, ABadFieldStoresNothingAndKeepsTheDialogWhereItIs)
{
    const int hatch = IndexOf("Hatch");
    const kxVehicleNumbers before = world.Desc("Hatch").numbers;
    const std::vector<uint8_t> original = world.folder.Read("Vehicles/Hatch.KXC");
    QPointer<CCarSettingsDialog> dialog = CCarSettingsDialog::Open();
    Choose(*dialog, hatch);

    const struct
    {
        int control;
        const char* text;
        const char* message;
    } cases[] = {
        {1132, "sharp", "Please enter a number."},
        {1127, "2.5", "Please enter an integer."},
        {1126, "0", "These numbers cannot drive"},     // no mass
        {1098, "1e30", "These numbers cannot drive"},  // beyond what the game reads
    };
    // Each case tries all three ways out of the fields: Save, Close and choosing another vehicle.
    // The bad text stays in place between them, because a refused attempt does not refill the
    // fields.
    for (const auto& c : cases)
    {
        // Reloads the fields from the catalogue, which drops the previous case's bad text and
        // leaves one bad field per case.
        dialog->FillFields();
        // If the dialog stored field by field, this 0.75 would reach the catalogue before the bad
        // field was met; the comparison with the numbers taken before would then fail.
        Type(Line(*dialog, 1100), "0.75"); // a good field before the bad one
        Type(Line(*dialog, c.control), c.text);
        for (int button : {CCarSettingsDialog::kSaveButton, CCarSettingsDialog::kCloseButton})
        {
            // A new answer for each attempt, made before the click because the box opens during
            // it, so that the count starts from zero.
            kxMessageBoxAnswer answer;
            Click(*dialog, button);
            EXPECT_EQ(answer.Count(), 1) << c.text;
            EXPECT_TRUE(answer.Text().startsWith(c.message)) << answer.Text().toStdString();
        }
        {
            kxMessageBoxAnswer answer;
            Choose(*dialog, IndexOf("Scooter1"));
            // Exactly one box: putting the vehicle box back on the Hatch after the refusal must
            // not count as another choice and complain again.
            EXPECT_EQ(answer.Count(), 1) << c.text;
        }
        // If a refused Close had closed the dialog after all, its pending deletion would take
        // effect here and the next check would catch it.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(dialog) << c.text;
        EXPECT_EQ(dialog->CurrentIndex(), hatch);
        EXPECT_EQ(qobject_cast<QComboBox*>(dialog->Control(CCarSettingsDialog::kVehicleBox))->currentIndex(), hatch);
        EXPECT_EQ(world.Desc("Hatch").numbers, before) << c.text;
        EXPECT_EQ(world.folder.Read("Vehicles/Hatch.KXC"), original);
    }
    // Puts valid numbers back, as closing with the bad text would raise a message box that nothing
    // here answers.
    dialog->FillFields();
    dialog->close();
}

TEST_F(CarSettingsDialogTest, AnEmptyCatalogueOpensNoDialog)
{
    ClearVehicleCatalogue();
    ClearFileSources();
    kxMessageBoxAnswer answer;
    EXPECT_EQ(CCarSettingsDialog::Open(), nullptr);
    EXPECT_EQ(answer.Count(), 1);
}

TEST_F(CarSettingsDialogTest, TheTorqueBoxTakesOnlyDigitsAndLineBreaks)
{
    QPointer<CCarSettingsDialog> dialog = CCarSettingsDialog::Open();
    QPlainTextEdit* torque = Lines(*dialog, 1102);
    torque->clear();
    // The letter, the minus sign and the point are dropped as they are typed, so 12a-3.4 leaves
    // 1234.
    QTest::keyClicks(torque, "12a-3.4");
    QTest::keyClick(torque, Qt::Key_Return);
    QTest::keyClicks(torque, "56");
    EXPECT_EQ(torque->toPlainText(), "1234\n56");
    dialog->close();
}

} // namespace

// A car of the running game reads its description's numbers as it drives, so what the dialog
// stores moves it at once.
TEST(CarSettingsDialogDriving, ACarInTheGameDrivesWithTheStoredNumbers)
{
    EditorTestApplication();
    worldmaker::DemoCityOptions city;
    city.blocksX = 2;
    city.blocksZ = 4;
    VehicleWorld world(true, city);
    kxCar* car = world.SpawnCar("Hatch", {0, 0, 4.0f * 520.0f - 100.0f});
    // Lets the spawned car settle, so that the distances below come from driving and not from the
    // drop.
    world.Run(1.0f);
    ASSERT_TRUE(car->IsOnGround());

    QPointer<CCarSettingsDialog> dialog = CCarSettingsDialog::Open();
    qobject_cast<QComboBox*>(dialog->Control(CCarSettingsDialog::kVehicleBox))
        ->setCurrentIndex(int(std::find_if(GetVehicleCatalogue().begin(), GetVehicleCatalogue().end(),
                                           [](const auto& d) { return d->name == kxString("Hatch"); }) -
                              GetVehicleCatalogue().begin()));
    // Stores a torque scale, drives the car and returns how far it went. Forward is towards
    // smaller z, hence start minus end; the start is read anew on each call because both runs use
    // the same car.
    auto drive = [&](const char* torqueScale) {
        auto* field = qobject_cast<QLineEdit*>(dialog->Control(1101));
        field->setText(torqueScale);
        // Stores to the catalogue without saving a file or closing the dialog, so the car already
        // on the road is what must pick the number up.
        EXPECT_TRUE(dialog->StoreFields());
        const float startZ = car->GetPosition().z;
        car->SetGear(2);
        car->SetControls(1.0f, 0.0f, 0.0f, 0.0f);
        world.Run(2.0f);
        car->SetControls(0.0f, 0.0f, 1.0f, 0.0f);
        world.Run(3.0f);
        return startZ - car->GetPosition().z;
    };
    // The two runs differ in the torque scale alone: with 0 the car stays within one unit, with 1
    // it must cover more than ten.
    EXPECT_LT(drive("0"), 1.0f);
    EXPECT_GT(drive("1"), 10.0f);
    dialog->close();
    // There is no fixture here to do this, and it has to happen before the world goes at the end
    // of the scope.
    DeleteClosedWindows();
}

// The main window's Misc menu opens one more dialog at each use, all on the same catalogue.
class CarSettingsMenuTest : public EditorWidgetTest
{
protected:
    VehicleWorld world;
};

TEST_F(CarSettingsMenuTest, MiscCarSettingsOpensAModelessDialogEachTime)
{
    auto frame = std::make_unique<CMainFrame>();
    ASSERT_NE(frame->NewMission(), nullptr);
    QAction* carSettings = nullptr;
    for (QAction* menu : frame->menuBar()->actions())
        if (menu->text() == "Misc")
            for (QAction* item : menu->menu()->actions())
                if (item->text() == "Car Settings")
                    carSettings = item;
    ASSERT_NE(carSettings, nullptr);
    // Both calls return at once because the dialogs are modeless; a modal one would hold the first
    // call until it was closed.
    carSettings->trigger();
    carSettings->trigger();
    std::vector<CCarSettingsDialog*> open;
    // Qt also lists hidden top-level widgets, so the visibility test keeps closed dialogs that are
    // not yet deleted out of the count.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = dynamic_cast<CCarSettingsDialog*>(widget); dialog && dialog->isVisible())
            open.push_back(dialog);
    ASSERT_EQ(open.size(), 2u);
    EXPECT_FALSE(open[0]->isModal());
    for (CCarSettingsDialog* dialog : open)
        dialog->close();
    frame.reset();
    // Done in the body because this class's world is destroyed before the base fixture is torn
    // down, and the dialogs should go first.
    DeleteClosedWindows();
}
