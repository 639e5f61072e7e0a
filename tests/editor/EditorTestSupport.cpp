#include "tests/editor/EditorTestSupport.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace
{

// The application lives from the first test that asks for it until the end of the run, when the
// windows left over are deleted before it goes (Qt cannot end after the exit handlers began).
class ApplicationEnvironment : public ::testing::Environment
{
public:
    QApplication& Application()
    {
        if (!m_application)
        {
            if (!std::getenv("QT_QPA_PLATFORM"))
                setenv("QT_QPA_PLATFORM", "offscreen", 1);
            m_application = std::make_unique<QApplication>(m_argc, m_argv);
        }
        return *m_application;
    }

    void TearDown() override
    {
        if (!m_application)
            return;
        for (QWidget* widget : QApplication::topLevelWidgets())
            widget->deleteLater();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_application.reset();
    }

private:
    int m_argc = 1;
    char m_name[16] = "kx_editor_tests";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_application;
};

ApplicationEnvironment* const gEnvironment =
    static_cast<ApplicationEnvironment*>(::testing::AddGlobalTestEnvironment(new ApplicationEnvironment));

} // namespace

QApplication& EditorTestApplication()
{
    return gEnvironment->Application();
}

kxMessageBoxAnswer::kxMessageBoxAnswer() : m_timer(new QTimer())
{
    m_timer->setInterval(5);
    QObject::connect(m_timer, &QTimer::timeout, [this] { Poll(); });
    m_timer->start();
}

kxMessageBoxAnswer::~kxMessageBoxAnswer()
{
    delete m_timer;
}

void kxMessageBoxAnswer::Poll()
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box)
        return;
    m_text = box->text();
    ++m_count;
    box->accept();
}
