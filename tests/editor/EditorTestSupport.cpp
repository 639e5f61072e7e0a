/*
 * Holds a QApplication in a gtest environment: the first call of EditorTestApplication builds it,
 * later calls return the same object, and the environment's teardown, which gtest runs after the
 * last test, destroys it.
 */
#include "tests/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

class ApplicationEnvironment : public ::testing::Environment
{
public:
    QApplication& Application()
    {
        if (!m_application)
        {
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
            m_application = std::make_unique<QApplication>(m_argc, m_argv);
        }
        return *m_application;
    }

    // The windows a test left go first (closed dialogs wait for the event loop to be deleted).
    void TearDown() override
    {
        if (!m_application)
            return;
        for (QWidget* widget : QApplication::topLevelWidgets())
            widget->deleteLater();
        // No event loop runs here, so the posted deletions are delivered by hand while the
        // application still exists.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_application.reset();
    }

private:
    // QApplication keeps references to these, so they are declared before it and outlive it.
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
