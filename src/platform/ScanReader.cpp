#include "platform/ScanReader.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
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

} // namespace

ScanReader::ScanReader(QWidget *window, TakeCode takeCode)
    : QObject(window), m_window(window), m_takeCode(std::move(takeCode))
{
    m_wait.setSingleShot(true);
    connect(&m_wait, &QTimer::timeout, this, &ScanReader::waitOver);
    readers().append(this);
}

ScanReader::~ScanReader() { readers().removeAll(this); }

bool ScanReader::readFirst(QObject *receiver, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        || !receiver->isWidgetType())
        return false;
    auto *w = static_cast<QWidget *>(receiver);
    for (ScanReader *r : std::as_const(readers()))
        if (r->m_window == w->window())
            return r->read(w, event);
    return false;
}

// The time since the key before, by the keyboard's stamps where both have one.
qint64 ScanReader::gap(const QKeyEvent *k) const
{
    if (k->timestamp() != 0 && m_lastStamp != 0)
        return k->timestamp() < m_lastStamp ? 0 : qint64(k->timestamp() - m_lastStamp);
    return m_lastAt.isValid() ? m_lastAt.elapsed() : std::numeric_limits<qint64>::max();
}

void ScanReader::hold(QWidget *to, const QKeyEvent *k)
{
    m_keys.append({to, k->key(), int(k->modifiers()), k->text(), k->nativeScanCode(), k->nativeVirtualKey(),
                   k->nativeModifiers()});
    if (m_swallowed.size() > 64)
        m_swallowed.clear(); // releases that never came (the keyboard went to another program)
    m_swallowed << k->key();
    m_lastStamp = k->timestamp();
    m_lastAt.start();
}

bool ScanReader::read(QWidget *w, QEvent *event)
{
    if (m_releasing)
        return false;
    auto *k = static_cast<QKeyEvent *>(event);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Held keys are no shortcut: they reach no widget until it is plain whose they are.
        if (!scannerKey(k))
            return false;
        event->accept();
        return true;
    case QEvent::KeyRelease:
        return m_swallowed.removeOne(k->key());
    default:
        break;
    }
    if (modifierOnly(k->key()))
        return false; // a scanner's Shift before a capital: the code goes on
    if (scannerKey(k)) {
        const qint64 since = m_keys.isEmpty() ? std::numeric_limits<qint64>::max() : gap(k);
        if (!m_keys.isEmpty() && !m_begun && since > kLateKeyMs)
            release(); // a pause: the keys before it were the librarian's
        m_run = since <= kScanKeyMs ? m_run + 1 : 1;
        hold(w, k);
        if (m_run >= kShortestRun)
            m_begun = true;
        // The wait is counted from handling, which a busy program does late: a little over the
        // gap allowed, and waitOver reads the keys already come before it decides.
        m_wait.start(m_begun ? kRestOfCodeMs : kLateKeyMs + 20);
        return true;
    }
    if (m_keys.isEmpty())
        return false;
    if (endsCode(k)) {
        if (!m_begun && !(gap(k) <= kScanKeyMs && m_run + 1 >= kShortestRun)) {
            release(); // the librarian's own Enter, after the keys typed
            emit settled();
            return false;
        }
        QString code;
        for (const HeldKey &held : std::as_const(m_keys))
            code += held.text;
        QPointer<QWidget> landed = m_keys.constFirst().to;
        m_keys.clear();
        m_begun = false;
        m_run = 0;
        m_wait.stop();
        m_swallowed << k->key();
        QPointer<ScanReader> alive(this);
        m_takeCode(code, landed, k->key() != Qt::Key_Tab);
        if (alive && m_keys.isEmpty())
            emit settled();
        return true;
    }
    if (!m_begun) {
        release(); // typed by hand before this key
        emit settled();
    }
    // A code begun goes on after the key (Escape closing a window, a function key).
    return false;
}

void ScanReader::release()
{
    const QList<HeldKey> keys = std::exchange(m_keys, {});
    m_begun = false;
    m_run = 0;
    m_wait.stop();
    m_releasing = true;
    for (const HeldKey &held : keys) {
        QWidget *to = held.to;
        if (!to || !to->isVisible() || !to->isEnabled() || to->window() != m_window) {
            to = QApplication::focusWidget();
            if (!to || to->window() != m_window)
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
    const quint64 stamp = m_lastStamp;
    QPointer<ScanReader> alive(this);
    QCoreApplication::processEvents();
    if (!alive || m_keys.isEmpty() || m_keys.size() != before || m_lastStamp != stamp || m_wait.isActive())
        return;
    release();
    emit settled();
}
