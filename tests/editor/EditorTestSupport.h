// Fixtures of the editor tests: the one QApplication of the test process (offscreen), and a
// helper that answers the next message box the code under test opens.
#pragma once

#include <QString>

class QApplication;

// Made at the first call, on the offscreen platform unless another is set.
QApplication& EditorTestApplication();

// Closes the next modal message box with its default button once it shows, and records its text.
// The recording lives until the box has been answered.
class kxMessageBoxAnswer
{
public:
    kxMessageBoxAnswer();
    ~kxMessageBoxAnswer();
    kxMessageBoxAnswer(const kxMessageBoxAnswer&) = delete;
    kxMessageBoxAnswer& operator=(const kxMessageBoxAnswer&) = delete;

    int Count() const { return m_count; }
    const QString& Text() const { return m_text; }

private:
    void Poll();

    int m_count = 0;
    QString m_text;
    class QTimer* m_timer;
};
