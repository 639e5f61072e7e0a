// kxMessageBoxAnswer: while it lives, answers every message box the code under test opens (with
// OK) and records the last text, for code that may or may not raise one.
#pragma once

#include "tests/editor/EditorTestSupport.h"

#include <QMessageBox>
#include <QTimer>

#include <memory>

class kxMessageBoxAnswer
{
public:
    kxMessageBoxAnswer() : m_timer(std::make_unique<QTimer>())
    {
        EditorTestApplication();
        m_timer->setInterval(5);
        QObject::connect(m_timer.get(), &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            m_text = box->text();
            ++m_count;
            box->done(QMessageBox::Ok);
        });
        m_timer->start();
    }

    int Count() const { return m_count; }
    const QString& Text() const { return m_text; }

private:
    int m_count = 0;
    QString m_text;
    std::unique_ptr<QTimer> m_timer;
};

// Deletes the windows closed during a test (a closed dialog that deletes itself waits for the
// event loop), so none outlives the test's data.
inline void DeleteClosedWindows()
{
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
