#pragma once
// The one reader of the keyboard in a window a scanner types into (a desk), and in every window
// opened over it (boxes, file and print dialogs, pop-up calendars). It tells a scanner's codes from
// the librarian's own typing by how the keys come, not by where they land: a scanner types a whole
// code a few milliseconds a key and ends it with Enter or Tab; a person types tens to hundreds of
// milliseconds a key. The times are those the keyboard stamped on the keys, so a busy program
// reads a scan as a scan however late it handles it.
//
// A code runs only where its keys are plainly a scanner's; nothing else is guessed at:
// - at least kShortestCode keys, each within kScanKeyMs of the one before, ended by Enter or Tab:
//   a scanner's code, handed whole to the desk, never to the widget its keys landed in;
// - everything else is the librarian's: the keys go to the widget they were typed into, in order,
//   as soon as a slower key, a pause or another key shows it. A key held down (repeated by the
//   keyboard) is the librarian's at once, and so is a short fast roll at the end of typing;
// - a code whose first key came within kLateKeyMs of a key the librarian typed may have had that
//   key as its own first one, sent late by a busy computer, and so may a code within
//   kAfterTypingMs of two or more keys at a scanner's pace: it is handed over as uncertain, with
//   the keys typed just before it, for the desk to tell rather than run.
// A code whose keys are broken by a click, a box or a window closing goes on after it: keys at a
// scanner's pace, kShortestRun in a row after a pause in the librarian's typing, are a code begun,
// and its next keys continue it for up to kRestOfCodeMs; left longer, they are taken as typed.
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
    // key) and shorter than a person leaves between keys typed one by one.
    static constexpr int kScanKeyMs = 50;
    // The fewest keys of a code (a pupil's number; user cards have 6, copies 7, the control
    // codes 6 or 7), its end not counted. A person may roll two to four keys that fast.
    static constexpr int kShortestCode = 5;
    // Keys in a row at a scanner's pace, long after the librarian's last key: a code begun.
    static constexpr int kShortestRun = 3;
    // Fast keys this soon after the librarian's last key are a roll at the end of the typing
    // unless they make a whole code.
    static constexpr int kAfterTypingMs = 1000;
    // A key typed by hand this close before a code may be the scanner's own first key, sent late
    // by a busy computer: the code is not certain.
    static constexpr int kLateKeyMs = 150;
    // How long the first keys of a code wait for the rest across a break.
    static constexpr int kRestOfCodeMs = 1500;
    // A held key with no key after it this long is the librarian's.
    static constexpr int kTypedKeyMs = 2 * kScanKeyMs;

    // What takes a scanner's code: the code, the widget its first key landed in, whether Enter
    // ended it (else Tab), and the keys the librarian typed just before it (empty for a code that
    // is certain).
    using TakeCode = std::function<void(const QString &code, QWidget *landedIn, bool endedByEnter,
                                        const QString &typedJustBefore)>;

    // Reads the keys of window and of the windows opened over it.
    ScanReader(QWidget *window, TakeCode takeCode);
    ~ScanReader() override;

    // Keys are held, a code's or the librarian's not yet told apart.
    bool holdsKeys() const { return !m_keys.isEmpty(); }

    // Called by the application for every key event before anything else sees it; true when a
    // reader took it.
    static bool readFirst(QObject *receiver, QEvent *event);
    // Whether window is desk or a window opened over it (its owner, or its owner's, is desk).
    static bool opensOver(const QWidget *window, const QWidget *desk);
    // A window of its own opened over desk that holds the keyboard now (a modal dialog, a pop-up);
    // nullptr when none.
    static QWidget *windowOver(const QWidget *desk);

signals:
    // Nothing is held any more: what waited for the keys to be told apart may go on.
    void settled();

private:
    // When a key came: the keyboard's stamp, and when the program handled it.
    struct Moment
    {
        quint64 stamp = 0;
        qint64 handled = -1;
        bool valid() const { return handled >= 0; }
    };
    struct HeldKey
    {
        QPointer<QWidget> to;
        int key;
        int modifiers;
        QString text;
        quint32 scanCode;
        quint32 virtualKey;
        quint32 nativeModifiers;
        Moment at;
    };
    bool read(QWidget *receiver, QEvent *event);
    static Moment momentOf(const QKeyEvent *key);
    static qint64 between(const Moment &from, const Moment &to);
    bool repeatedByTheKeyboard(const QKeyEvent *key, const Moment &at);
    void hold(QWidget *to, const QKeyEvent *key, const Moment &at);
    void typed(const QString &text, const Moment &at);
    void release();
    void forget();
    void forgetTyped();
    void waitOver();

    QWidget *m_window;
    TakeCode m_takeCode;
    QList<HeldKey> m_keys;
    bool m_begun = false;     // the held keys are a code begun
    bool m_afterTyping = false; // the held keys came soon after the librarian's typing
    QString m_typedBefore;    // the librarian's keys just before the held ones, close enough to be theirs
    int m_run = 0;            // keys in a row at a scanner's pace, the last held included
    Moment m_last;            // the last key a scanner could have typed, held or not
    struct KeyAt
    {
        int key = 0;
        Moment at;
    };
    KeyAt m_down;             // the last key pressed, but for the keyboard's repeats of it
    KeyAt m_released;         // the last key released
    Moment m_lastTyped;       // the last such key that was the librarian's
    QString m_typedRun;       // the librarian's keys up to it, each within kLateKeyMs of the next
    QString m_typedFast;      // the same, each within kScanKeyMs of the next
    QList<int> m_swallowed;   // keys held whose release is not the widget's either
    QTimer m_wait;
    bool m_releasing = false; // held keys are being sent on
};
