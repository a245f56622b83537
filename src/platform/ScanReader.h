#pragma once
// The one reader of the keyboard in a window a scanner types into (a desk). It tells a scanner's
// codes from the librarian's own typing by how the keys come, not by where they land: a scanner
// types a whole code a few milliseconds a key and ends it with Enter or Tab; a person types tens
// to hundreds of milliseconds a key. The times are those the keyboard stamped on the keys, so a
// busy program reads a scan as a scan however late it handles it.
//
// Every key that a scanner can type, reaching any widget of the window (a box or a window shown
// in it included), is held until it is plain whose it is:
// - keys at a scanner's pace ended by Enter or Tab are a scanner's code: handed whole to the
//   desk, never to the widget they landed in;
// - anything else is the librarian's: the keys go to the widget they were typed into, in order,
//   as soon as a slower key, a pause or another key shows it.
// A code whose keys are broken by a click, a box or a window closing goes on after it: keys at a
// scanner's pace, kShortestRun in a row, are a code begun, and its next keys continue it for up to
// kRestOfCodeMs; left longer, they are taken as typed by hand. Keys before a code begun count in it
// while no gap between them is longer than kLateKeyMs: a scanner's key sent late by a busy
// computer, never a person's key right before a scan.
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

class QEvent;
class QKeyEvent;
class QWidget;

class ScanReader : public QObject
{
    Q_OBJECT
public:
    // The longest time between two keys of a scanner (slow wireless ones send about 30-40 ms a
    // key) and shorter than a person leaves between three keys in a row (about 60 ms or more).
    static constexpr int kScanKeyMs = 50;
    // Keys in a row at that pace that no person types: a code has begun.
    static constexpr int kShortestRun = 3;
    // The longest gap in a code before it has begun (a busy computer sends a key late); a person
    // types a key every 150 ms or more, and no one types the moment before a scan.
    static constexpr int kLateKeyMs = 150;
    // How long the first keys of a code wait for the rest across a break.
    static constexpr int kRestOfCodeMs = 1500;

    // What takes a scanner's code: the code, the widget its first key landed in, and whether Enter
    // ended it (else Tab).
    using TakeCode = std::function<void(const QString &code, QWidget *landedIn, bool endedByEnter)>;

    // Reads the keys of window.
    ScanReader(QWidget *window, TakeCode takeCode);
    ~ScanReader() override;

    // Keys are held, a code's or the librarian's not yet told apart.
    bool holdsKeys() const { return !m_keys.isEmpty(); }

    // Called by the application for every key event before anything else sees it; true when a
    // reader took it.
    static bool readFirst(QObject *receiver, QEvent *event);

signals:
    // Nothing is held any more: what waited for the keys to be told apart may go on.
    void settled();

private:
    struct HeldKey
    {
        QPointer<QWidget> to;
        int key;
        int modifiers;
        QString text;
        quint32 scanCode;
        quint32 virtualKey;
        quint32 nativeModifiers;
    };
    bool read(QWidget *receiver, QEvent *event);
    qint64 gap(const QKeyEvent *key) const;
    void hold(QWidget *to, const QKeyEvent *key);
    void release();
    void waitOver();

    QWidget *m_window;
    TakeCode m_takeCode;
    QList<HeldKey> m_keys;
    bool m_begun = false;     // the held keys are a code begun
    int m_run = 0;            // keys in a row at a scanner's pace, the last held included
    quint64 m_lastStamp = 0;  // the keyboard's time of the last key
    QElapsedTimer m_lastAt;   // since the last key was handled, for keys without a time
    QList<int> m_swallowed;   // keys held whose release is not the widget's either
    QTimer m_wait;
    bool m_releasing = false; // held keys are being sent on
};
