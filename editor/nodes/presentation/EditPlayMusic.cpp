/*
 * Edits a track name and a stop flag through table rows, and the volume through a slider that the
 * table's factory adds for the node being edited. The slider takes its position when the dialog is
 * accepted, and Store writes it to the node afterwards. A confirmed dialog then refreshes the
 * one-line summary, which shows the track alone.
 */
#include "editor/nodes/presentation/EditPlayMusic.h"

#include "editor/dialogs/SettingsDialog.h"

#include <QLayout>
#include <QSlider>

namespace
{

// The volume on a 0 to 100 trackbar: the position is the volume in hundredths, cut toward zero.
class VolumeSlider : public kxDialogExtra
{
public:
    explicit VolumeSlider(kxEditPlayMusic& node) : m_node(node) {}

    void Build(kxSettingsDialog& dialog, QWidget* area) override
    {
        // The dialog is gone by the time Store runs, so the position is taken when it is confirmed.
        QObject::connect(&dialog, &QDialog::accepted, area, [this] { m_position = m_slider->value(); });
        m_slider = new QSlider(Qt::Horizontal, area);
        m_slider->setObjectName(QStringLiteral("c1113"));
        // The range must precede setValue: a QSlider stops at 99 by default, so a full volume of
        // 1.0 would open at 99.
        m_slider->setRange(0, 100);
        m_slider->setTickPosition(QSlider::NoTicks);
        m_slider->setValue(int(m_node.volume * 100.0f));
        area->layout()->addWidget(m_slider);
    }
    // Valid only after acceptance, as m_position is 0 until then; 75 is stored as 0.75.
    void Store() override { m_node.volume = float(m_position) * 0.01f; }

private:
    kxEditPlayMusic& m_node;
    QSlider* m_slider = nullptr;
    int m_position = 0;
};

const kxDialogTable<kxEditPlayMusic>& EditPlayMusicDialog()
{
    using namespace kxFields;
    static const kxDialogTable<kxEditPlayMusic> table{
        kxString("Play Music"),
        {
            Text<kxEditPlayMusic>(1097, "", &kxPlayMusic::trackName),
            Check<kxEditPlayMusic>(1033, "Immediate Stop", &kxPlayMusic::immediateStop),
        },
        [](kxEditPlayMusic& node) { return std::unique_ptr<kxDialogExtra>(std::make_unique<VolumeSlider>(node)); }};
    return table;
}

} // namespace

kxEditPlayMusic::kxEditPlayMusic()
{
    Summary().SetLineCount(1);
    RefreshSummary();
}

void kxEditPlayMusic::RefreshSummary()
{
    Summary().SetLine(trackName, 0);
    UseActionColours();
}

bool kxEditPlayMusic::ShowSettings(QWidget* parent)
{
    if (!RunFieldDialog(parent, EditPlayMusicDialog(), *this))
        return false;
    RefreshSummary();
    return true;
}
