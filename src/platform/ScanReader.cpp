#include "platform/ScanReader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>
#include <limits>

namespace {

QList<ScanReader *> &readers()
{
    static QList<ScanReader *> all;
    return all;
}

// What a scanner types: one printable ASCII character, no shortcut's modifier. Space presses the
// button that has the focus; no code holds it.
bool scannerKey(const QKeyEvent *k)
{
    const QString t = k->text();
    return t.size() == 1 && t.at(0).unicode() > 0x20 && t.at(0).unicode() < 0x7f
        && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

bool endsCode(const QKeyEvent *k)
{
    const int key = k->key();
    return (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab) && !(k->modifiers() & ~Qt::KeypadModifier);
}

bool modifierOnly(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta
        || key == Qt::Key_AltGr || key == Qt::Key_CapsLock;
}

// The window that window was opened over: its parent's, else the one the window system keeps it
// above (a dialog made without a parent widget).
QWidget *ownerOf(const QWidget *window)
{
    if (QWidget *parent = window->parentWidget())
        return parent->window();
    const QWindow *handle = window->windowHandle();
    const QWindow *over = handle ? handle->transientParent() : nullptr;
    if (!over)
        return nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->windowHandle() == over)
            return top;
    return nullptr;
}

} // namespace

ScanReader::ScanReader(QWidget *window, TakeCode takeCode)
    : QObject(window), m_window(window), m_takeCode(std::move(takeCode))
{
    m_wait.setSingleShot(true);
    connect(&m_wait, &QTimer::timeout, this, &ScanReader::waitOver);
    readers().append(this);
}

ScanReader::~ScanReader() { readers().removeAll(this); }

bool ScanReader::opensOver(const QWidget *window, const QWidget *desk)
{
    // A short chain: a box over a dialog over the desk at most, in practice.
    int depth = 0;
    for (const QWidget *w = window ? window->window() : nullptr; w && depth < 16; w = ownerOf(w), ++depth)
        if (w == desk)
            return true;
    return false;
}

QWidget *ScanReader::windowOver(const QWidget *desk)
{
    for (QWidget *w : {QApplication::activePopupWidget(), QApplication::activeModalWidget()})
        if (w && w != desk && opensOver(w, desk))
            return w;
    return nullptr;
}

bool ScanReader::readFirst(QObject *receiver, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        || !receiver->isWidgetType() || readers().isEmpty())
        return false;
    auto *w = static_cast<QWidget *>(receiver);
    for (ScanReader *r : std::as_const(readers()))
        if (opensOver(w, r->m_window))
            return r->read(w, event);
    return false;
}

ScanReader::Moment ScanReader::momentOf(const QKeyEvent *k)
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return {k->timestamp(), clock.elapsed()};
}

// The time between two keys, by the keyboard's stamps where both have one.
qint64 ScanReader::between(const Moment &from, const Moment &to)
{
    if (!from.valid() || !to.valid())
        return std::numeric_limits<qint64>::max();
    if (from.stamp != 0 && to.stamp != 0)
        return to.stamp < from.stamp ? 0 : qint64(to.stamp - from.stamp);
    return std::max<qint64>(0, to.handled - from.handled);
}

void ScanReader::hold(QWidget *to, const QKeyEvent *k, const Moment &at)
{
    if (m_keys.isEmpty()) {
        // What the librarian typed just before these keys decides what they can be.
        const qint64 sinceTyped = between(m_lastTyped, at);
        m_afterTyping = sinceTyped <= kAfterTypingMs;
        // Keys typed a moment before may be the code's own first keys: one sent late by a busy
        // computer, or a pair at a scanner's pace cut from the rest by a longer stall.
        if (sinceTyped <= kLateKeyMs)
            m_typedBefore = m_typedRun;
        else if (sinceTyped <= kAfterTypingMs && m_typedFast.size() >= 2)
            m_typedBefore = m_typedFast;
        else
            m_typedBefore.clear();
    }
    m_keys.append({to, k->key(), int(k->modifiers()), k->text(), k->nativeScanCode(), k->nativeVirtualKey(),
                   k->nativeModifiers(), at});
    if (m_swallowed.size() > 64)
        m_swallowed.clear(); // releases that never came (the keyboard went to another program)
    m_swallowed << k->key();
}

// A key that went to its widget as the librarian's.
void ScanReader::typed(const QString &text, const Moment &at)
{
    const qint64 since = between(m_lastTyped, at);
    if (since > kLateKeyMs)
        m_typedRun.clear();
    if (since > kScanKeyMs)
        m_typedFast.clear();
    m_typedRun += text;
    m_typedFast += text;
    m_lastTyped = at;
}

// The keyboard repeats a key held down as a release and a press at the very same time. Qt marks
// such a press as repeated, but only when it has read both already (a busy program may not have),
// and a scanner sending the same character twice within a millisecond looks the same. A key held
// down is repeated only after the keyboard's delay (some hundreds of ms): a press like a repeat
// of a key that has been down longer than a scanner holds one.
bool ScanReader::repeatedByTheKeyboard(const QKeyEvent *k, const Moment &at)
{
    const bool likeARepeat = k->isAutoRepeat()
        || (at.stamp != 0 && m_released.key == k->key() && m_released.at.stamp == at.stamp);
    if (likeARepeat && m_down.key == k->key() && between(m_down.at, at) > kScanKeyMs)
        return true;
    m_down = {k->key(), at};
    return false;
}

bool ScanReader::read(QWidget *w, QEvent *event)
{
    if (m_releasing)
        return false;
    auto *k = static_cast<QKeyEvent *>(event);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Held keys are no shortcut: they reach no widget until it is plain whose they are.
        if (!scannerKey(k) || k->isAutoRepeat())
            return false;
        event->accept();
        return true;
    case QEvent::KeyRelease:
        m_released = {k->key(), momentOf(k)};
        return m_swallowed.removeOne(k->key());
    default:
        break;
    }
    if (modifierOnly(k->key()))
        return false; // a scanner's Shift before a capital: the code goes on
    const Moment now = momentOf(k);
    if (scannerKey(k)) {
        if (repeatedByTheKeyboard(k, now)) {
            // A key held down: the keyboard repeats it, a scanner never does.
            const bool held = !m_keys.isEmpty();
            release();
            typed(k->text(), now);
            m_last = now;
            if (held)
                emit settled();
            return false;
        }
        const qint64 since = between(m_last, now);
        if (!m_keys.isEmpty() && !m_begun && since > kScanKeyMs)
            release(); // no scanner's key followed in time: the keys were the librarian's
        m_run = !m_keys.isEmpty() && since <= kScanKeyMs ? m_run + 1 : 1;
        hold(w, k, now);
        m_last = now;
        // Right after the librarian's typing only a whole code begins one: fewer fast keys are a roll
        // at the end of the typing.
        if (!m_begun && m_run >= (m_afterTyping ? kShortestCode : kShortestRun))
            m_begun = true;
        // The wait is counted from handling, which a busy program does late: a little over the
        // gap allowed, and waitOver reads the keys already come before it decides.
        m_wait.start(m_begun ? kRestOfCodeMs : kTypedKeyMs + 20);
        return true;
    }
    m_down = {k->key(), now};
    if (m_keys.isEmpty()) {
        forgetTyped(); // the librarian ended or edited the keys typed
        return false;
    }
    if (endsCode(k)) {
        if (m_keys.size() < kShortestCode || (!m_begun && between(m_last, now) > kScanKeyMs)) {
            release(); // the librarian's own Enter or Tab, after the keys typed
            forgetTyped();
            emit settled();
            return false;
        }
        QString code;
        for (const HeldKey &held : std::as_const(m_keys))
            code += held.text;
        QPointer<QWidget> landed = m_keys.constFirst().to;
        const QString typedBefore = m_typedBefore;
        forget();
        // The code ends the librarian's typing: the next code is judged on its own.
        m_lastTyped = {};
        forgetTyped();
        m_swallowed << k->key();
        QPointer<ScanReader> alive(this);
        m_takeCode(code, landed, k->key() != Qt::Key_Tab, typedBefore);
        if (alive && m_keys.isEmpty())
            emit settled();
        return true;
    }
    if (!m_begun) {
        release(); // typed by hand before this key
        forgetTyped();
        emit settled();
    }
    // A code begun goes on after the key (Escape closing a window, a function key).
    return false;
}

void ScanReader::forgetTyped()
{
    m_typedRun.clear();
    m_typedFast.clear();
}

void ScanReader::forget()
{
    m_keys.clear();
    m_begun = false;
    m_run = 0;
    m_wait.stop();
}

void ScanReader::release()
{
    const QList<HeldKey> keys = m_keys;
    forget();
    m_releasing = true;
    for (const HeldKey &held : keys) {
        typed(held.text, held.at);
        QWidget *to = held.to;
        if (!to || !to->isVisible() || !to->isEnabled() || !opensOver(to, m_window)) {
            to = QApplication::focusWidget();
            if (!to || !opensOver(to, m_window))
                continue;
        }
        QKeyEvent press(QEvent::KeyPress, held.key, Qt::KeyboardModifiers(held.modifiers), held.scanCode,
                        held.virtualKey, held.nativeModifiers, held.text);
        QCoreApplication::sendEvent(to, &press);
    }
    m_releasing = false;
}

void ScanReader::waitOver()
{
    if (m_keys.isEmpty())
        return;
    // Keys stamped in time may wait behind the work the program did meanwhile: they are read
    // first, and decide.
    const qsizetype before = m_keys.size();
    const qint64 handled = m_last.handled;
    QPointer<ScanReader> alive(this);
    QCoreApplication::processEvents();
    if (!alive || m_keys.isEmpty() || m_keys.size() != before || m_last.handled != handled || m_wait.isActive())
        return;
    release();
    emit settled();
}
