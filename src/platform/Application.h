#pragma once
// What every run sets up once the application object exists: the program and the tests alike,
// so that tests see the texts users see.
#include <QApplication>
#include <QHash>
#include <QStringList>
#include <QString>

namespace Application {

// Qt's own Japanese translation for standard buttons and dialogs; line edits selecting their text on focus.
void setUp();

// Loads Qt's Japanese translation from folder (Qt's translations folder when empty), in place of
// the one loaded before. False when the folder holds none: Qt's texts are then English and the
// dialogs give their buttons texts of their own.
bool loadQtTranslation(const QString &folder = {});

// True while Qt's standard texts are Japanese.
bool qtSpeaksJapanese();

} // namespace Application

// The application object of the program and of the tests. An exception that reaches Qt's event
// loop (out of a timer, a paint, any event) is told to the user in Japanese, with its own text as
// the detail, and the program goes on. This is the last catch: the work that fails says so where
// it is done, and this one only keeps a fault it missed from ending the program.
// Faults are told one at a time, in order; one raised while another is told waits for it (the same
// fault again meanwhile is the same fault). A paint that fails is told once until its window has
// been closed and shown again: it would fail again at every repaint.
class GuardedApplication : public QApplication
{
public:
    GuardedApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

private:
    void tell(const QString &message, QObject *receiver, QEvent::Type type);
    void tellNext();
    bool m_telling = false;
    QString m_told;        // the fault told now
    QStringList m_waiting; // faults to tell after it, in order
    QHash<QWidget *, QStringList> m_paintsTold; // by window, until it is hidden
};
