#include "editor/nodes/presentation/EditPlayMusic.h"

#include "editor/dialogs/FieldTable.h"

#include <QLayout>
#include <QSlider>

namespace
{

// The volume on a 0 to 100 trackbar: the position is the volume in hundredths, cut toward zero.
class VolumeSlider : public kxDialogExtra
{
public:
    explicit VolumeSlider(kxEditPlayMusic& node) : m_node(node) {}

    void Build(kxSettingsDialog&, QWidget* area) override
    {
        m_slider = new QSlider(Qt::Horizontal, area);
        m_slider->setObjectName(QStringLiteral("c1113"));
        m_slider->setRange(0, 100);
        m_slider->setTickPosition(QSlider::NoTicks);
        m_slider->setValue(int(m_node.volume * 100.0f));
        area->layout()->addWidget(m_slider);
    }
    void Store() override { m_node.volume = float(m_slider->value()) * 0.01f; }

private:
    kxEditPlayMusic& m_node;
    QSlider* m_slider = nullptr;
};

const kxDialogSpec<kxEditPlayMusic>& Dialog()
{
    using namespace kxFields;
    static const kxDialogSpec<kxEditPlayMusic> spec{
        kxString("Play Music"),
        {
            Text<kxEditPlayMusic>(1097, "", &kxPlayMusic::trackName),
            Check<kxEditPlayMusic>(1033, "Immediate Stop", &kxPlayMusic::immediateStop),
        },
        [](kxEditPlayMusic& node) { return std::unique_ptr<kxDialogExtra>(std::make_unique<VolumeSlider>(node)); }};
    return spec;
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
    if (!RunFieldDialog(parent, Dialog(), *this))
        return false;
    RefreshSummary();
    return true;
}
