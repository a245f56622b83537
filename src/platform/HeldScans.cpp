#include "platform/HeldScans.h"

#include <QApplication>
#include <QEventLoop>
#include <QFrame>
#include <QHash>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMetaProperty>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

bool isScannerText(const QKeyEvent *k)
{
    const QString t = k->text();
    return !t.isEmpty() && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        && std::all_of(t.cbegin(), t.cend(), [](QChar c) { return c.isPrint() && !c.isSpace(); });
}

namespace {

bool inside(const QWidget *box, const QObject *o)
{
    const auto *w = qobject_cast<const QWidget *>(o);
    return w && (w == box || box->isAncestorOf(w));
}

QHash<QWidget *, std::function<void(const QStringList &)>> &desks();

// The layer a box stands on inside its host's window: it covers the window, takes every mouse
// press meant for the window's widgets, and sends every key that reaches the window to the box.
// It is made and deleted by runInWindow; a window deleted under it deletes it first, and it then
// gives the box back and ends the box's loop.
class BoxLayer : public QWidget
{
public:
    BoxLayer(QWidget *window, QDialog *box, QEventLoop *loop)
        : QWidget(window), m_window(window), m_box(box), m_loop(loop)
    {
        setObjectName(u"BoxLayer"_s);
        setFocusPolicy(Qt::StrongFocus);
        setGeometry(window->rect());

        m_panel = new QFrame(this);
        m_panel->setObjectName(u"BoxPanel"_s);
        m_panel->setFrameShape(QFrame::Box);
        m_panel->setAutoFillBackground(true);
        auto *caption = new QLabel(box->windowTitle(), m_panel);
        caption->setObjectName(u"BoxCaption"_s);
        QFont bold = caption->font();
        bold.setBold(true);
        caption->setFont(bold);
        caption->setAutoFillBackground(true);
        QPalette bar = caption->palette();
        bar.setColor(QPalette::Window, bar.color(QPalette::Highlight));
        bar.setColor(QPalette::WindowText, bar.color(QPalette::HighlightedText));
        caption->setPalette(bar);
        caption->setContentsMargins(8, 4, 8, 4);
        auto *column = new QVBoxLayout(m_panel);
        column->setContentsMargins(1, 1, 1, 1);
        column->setSpacing(0);
        column->addWidget(caption);
        m_oldParent = box->parentWidget();
        m_oldFlags = box->windowFlags();
        m_oldMinimum = box->minimumSize();
        m_wasMoved = box->testAttribute(Qt::WA_Moved);
        // The size the form was laid out for, within the window.
        const QSize laidOut = box->size().boundedTo(window->size() - QSize(40, 60));
        box->setParent(m_panel, Qt::Widget);
        box->setAttribute(Qt::WA_Moved); // placed by the layer, not centred as a window
        box->setAutoFillBackground(true);
        box->setMinimumSize(laidOut.expandedTo(m_oldMinimum));
        column->addWidget(box, 1);

        auto *grid = new QGridLayout(this);
        grid->addWidget(m_panel, 1, 1);
        grid->setRowStretch(0, 1);
        grid->setRowStretch(2, 1);
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(2, 1);

        window->installEventFilter(this);
        qApp->installEventFilter(this);
        layers().append(this);
        show();
        raise();
        // The window's focus rests here until the box takes it: nothing the window held is left
        // with the keyboard.
        setFocus(Qt::OtherFocusReason);
    }
    ~BoxLayer() override
    {
        layers().removeAll(this);
        if (qApp)
            qApp->removeEventFilter(this);
        if (!m_released) {
            // The window is being deleted with its children: the box's loop ends.
            if (m_loop)
                m_loop->quit();
        }
        if (m_box) {
            m_box->hide();
            m_box->setMinimumSize(m_oldMinimum);
            m_box->setAttribute(Qt::WA_Moved, m_wasMoved);
            // A box owned by the dying window is left to whoever holds it, not deleted with it.
            QWidget *back = m_oldParent;
            if (!m_released && back && (back == m_window || m_window->isAncestorOf(back)))
                back = nullptr;
            m_box->setParent(back, m_oldFlags);
        }
    }
    // Deleted by runInWindow, the window alive.
    void release()
    {
        m_released = true;
        delete this;
    }

    static QList<BoxLayer *> &layers()
    {
        static QList<BoxLayer *> all;
        return all;
    }
    QDialog *box() const { return m_box; }
    QWidget *window() const { return m_window; }
    bool closeAsked() const { return m_closeAsked; }
    bool windowHidden() const { return m_windowHidden; }
    const QList<QPoint> &clicks() const { return m_clicks; }
    void addClick(const QPoint &at) { m_clicks << at; }
    // The layer of the topmost box in window; nullptr when none is up.
    static BoxLayer *top(const QWidget *window)
    {
        const QList<BoxLayer *> &all = layers();
        for (auto it = all.crbegin(); it != all.crend(); ++it)
            if ((*it)->window() == window)
                return *it;
        return nullptr;
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 60)); }
    void mousePressEvent(QMouseEvent *e) override
    {
        e->accept();
        // A click on the window under the box is done once the box has gone; over a desk, in its
        // place among the codes the box keeps.
        if (e->button() == Qt::LeftButton && !m_panel->geometry().contains(e->position().toPoint())) {
            const QPoint at = mapTo(m_window, e->position().toPoint());
            ScanKeeper *keeper = m_box ? m_box->findChild<ScanKeeper *>() : nullptr;
            if (keeper && desks().contains(m_window))
                keeper->keepClick(at);
            else
                m_clicks << at;
        }
    }
    void mouseReleaseEvent(QMouseEvent *e) override { e->accept(); }
    void mouseDoubleClickEvent(QMouseEvent *e) override { e->accept(); }
    void wheelEvent(QWheelEvent *e) override { e->accept(); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window) {
            if (event->type() == QEvent::Resize) {
                setGeometry(m_window->rect());
            } else if (event->type() == QEvent::Close) {
                // The window closes once its box has been answered.
                m_closeAsked = true;
                event->ignore();
                return true;
            } else if (event->type() == QEvent::Hide && !event->spontaneous() && m_box && !m_windowHidden) {
                // Hidden by the program under the box: nobody can answer it any more.
                m_windowHidden = true;
                if (m_box->isVisible())
                    m_box->done(QDialog::Rejected);
                if (m_loop)
                    m_loop->quit();
            }
            return false;
        }
        if (!m_box || layers().isEmpty() || layers().constLast() != this)
            return false;
        const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
        QObject *at = watched;
        if (auto *shortcut = qobject_cast<QShortcut *>(watched); shortcut && event->type() == QEvent::Shortcut)
            at = shortcut->parent(); // a shortcut of the window's, not only a button's
        auto *w = qobject_cast<QWidget *>(at);
        if (!m_box->isVisible()) {
            // Answered, and going: keys that come meanwhile are the next codes, kept by the box.
            if (!key || !w || w->window() != m_window)
                return false;
            if (auto *keeper = m_box->findChild<ScanKeeper *>(); keeper && event->type() == QEvent::KeyPress)
                keeper->keepKey(static_cast<QKeyEvent *>(event));
            return true;
        }
        if (!w || w->window() != m_window || inside(m_box, w))
            return false;
        if (key && (w == m_panel || m_panel->isAncestorOf(w) || (w == this && !hasFocus()))) {
            // Passed up from the box, which did not take it: it stops here, never to go back
            // down to the box.
            return true;
        }
        switch (event->type()) {
        case QEvent::KeyPress:
            // A key that reached another widget of the window (or this layer, while it holds the
            // keyboard before the box takes it) belongs to the box.
            QCoreApplication::sendEvent(target(), event);
            return true;
        case QEvent::KeyRelease:
            return true;
        case QEvent::Shortcut:
            return true; // the window's buttons wait under the box
        case QEvent::FocusIn:
            if (w != this) // Tab or a program moved the keyboard out of the box: it goes back
                QMetaObject::invokeMethod(this, [this] {
                    if (m_box && m_box->isVisible() && !inside(m_box, QApplication::focusWidget()))
                        target()->setFocus(Qt::OtherFocusReason);
                }, Qt::QueuedConnection);
            return false;
        default:
            return false;
        }
    }

private:
    QWidget *target() const
    {
        QWidget *f = m_box->focusWidget();
        return f && inside(m_box, f) ? f : m_box.data();
    }

    QWidget *m_window;
    QPointer<QDialog> m_box;
    QPointer<QEventLoop> m_loop;
    QFrame *m_panel;
    QPointer<QWidget> m_oldParent;
    Qt::WindowFlags m_oldFlags;
    QSize m_oldMinimum;
    bool m_wasMoved = false;
    bool m_released = false;
    bool m_windowHidden = false;
    bool m_closeAsked = false;
    QList<QPoint> m_clicks; // in the window's coordinates
};

// The desks and what takes the codes kept by boxes shown over them.
QHash<QWidget *, std::function<void(const QStringList &)>> &desks()
{
    static QHash<QWidget *, std::function<void(const QStringList &)>> all;
    return all;
}

// A code as the librarian reads it in a message.
QString readable(const QString &code)
{
    if (ScanKeeper::isClick(code))
        return {};
    if (ScanKeeper::isKeyCode(code) || ScanKeeper::isUnended(code))
        return code.mid(1);
    if (ScanKeeper::isUncertain(code)) {
        const auto [typed, scanned] = ScanKeeper::uncertainParts(code);
        return typed + u' ' + scanned;
    }
    return code;
}

} // namespace

ScanKeeper::ScanKeeper(QWidget *box, EnterAfterCode enter, Keys keys)
    : QObject(box), m_box(box), m_enter(enter), m_keys(keys)
{
    // The keys reach whichever widget of the box has the focus, or the box itself: they are
    // looked at on their way through the application.
    qApp->installEventFilter(this);
}

ScanKeeper::~ScanKeeper()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

QStringList ScanKeeper::take()
{
    QStringList codes = std::exchange(m_codes, {});
    // A code whose last keys came after the box had gone: they go on where the keyboard is now.
    if (!m_typed.isEmpty())
        codes << unended(std::exchange(m_typed, {}));
    return codes;
}

int ScanKeeper::count() const
{
    return int(std::count_if(m_codes.cbegin(), m_codes.cend(), [](const QString &c) { return !isClick(c); }));
}

void ScanKeeper::keepClick(const QPoint &at)
{
    m_codes << QChar(0x1d) + QString::number(at.x()) + u',' + QString::number(at.y());
}

bool ScanKeeper::isClick(const QString &code) { return code.startsWith(QChar(0x1d)); }

QPoint ScanKeeper::clickPoint(const QString &code)
{
    return QPoint(code.mid(1).section(u',', 0, 0).toInt(), code.section(u',', 1, 1).toInt());
}

QString ScanKeeper::unended(const QString &typed) { return QChar(0x02) + typed; }

bool ScanKeeper::isUnended(const QString &code) { return code.startsWith(QChar(0x02)); }

QString ScanKeeper::uncertain(const QString &typedBefore, const QString &code)
{
    return QChar(0x1e) + typedBefore + QChar(0x1f) + code;
}

bool ScanKeeper::isUncertain(const QString &code) { return code.startsWith(QChar(0x1e)); }

std::pair<QString, QString> ScanKeeper::uncertainParts(const QString &entry)
{
    const qsizetype split = entry.indexOf(QChar(0x1f));
    return {entry.mid(1, split - 1), entry.mid(split + 1)};
}

void ScanKeeper::append(const QStringList &codes, bool endedByEnter)
{
    if (codes.isEmpty())
        return;
    m_codes += codes;
    if (isUnended(m_codes.constLast()))
        m_typed = m_codes.takeLast().mid(1) + m_typed;
    emit waitingChanged(waiting());
    if (endedByEnter && m_enter == EnterAfterCode::AlsoActs && m_box->isVisible())
        if (auto *dialog = qobject_cast<QDialog *>(m_box))
            dialog->accept();
}

QString ScanKeeper::waitingText(int count, const QWidget *box)
{
    if (count <= 0)
        return {};
    if (const QVariant runnable = box ? box->window()->property(kRunnableProperty) : QVariant();
        runnable.isValid() && !runnable.toBool())
        return u"読み取ったコードが %1 件あります。この画面では処理できないため、閉じた後にお知らせします。"_s.arg(count);
    return u"読み取ったコードが %1 件待っています。この画面を閉じると処理します。"_s.arg(count);
}

QString ScanKeeper::keyCode(int key) { return QChar(0x1b) + QKeySequence(key).toString(); }

bool ScanKeeper::isKeyCode(const QString &code) { return code.startsWith(QChar(0x1b)); }

void ScanKeeper::keep()
{
    m_codes << std::exchange(m_typed, {});
    emit waitingChanged(waiting());
}

bool ScanKeeper::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_box) {
        if (event->type() == QEvent::Show) {
            // A new showing: what an earlier one kept was taken by its opener.
            m_typed.clear();
            m_codes.clear();
            m_before = m_box->window()->property(kWaitingProperty).toInt();
            if (m_before > 0)
                emit waitingChanged(waiting());
        }
    }
    if (m_keys == Keys::LeftToTheBox || event->type() != QEvent::KeyPress || !m_box->isVisible()
        || !inside(m_box, watched))
        return false;
    return keepKey(static_cast<const QKeyEvent *>(event));
}

bool ScanKeeper::keepKey(const QKeyEvent *k)
{
    const bool plain = !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier));
    switch (k->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_typed.isEmpty())
            return false;
        keep();
        return m_enter == EnterAfterCode::OnlyKeeps;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Some scanners end a code with Tab: it ends it as Enter does, so that codes never join.
        if (m_typed.isEmpty())
            return false;
        keep();
        return true;
    case Qt::Key_Space:
        // Not the librarian's answer while a code is coming in.
        return !m_typed.isEmpty();
    default:
        break;
    }
    if (plain && k->key() >= Qt::Key_F1 && k->key() <= Qt::Key_F12) {
        // A command key of the desk: it takes its place after the codes before it.
        if (!m_typed.isEmpty())
            keep();
        m_typed = keyCode(k->key());
        keep();
        return true;
    }
    if (!isScannerText(k))
        return false;
    m_typed += k->text();
    return true;
}

HoldingMessageBox::HoldingMessageBox(QWidget *parent, Dialogs::Kind kind, const QString &text, const QString &caption)
    : QDialog(parent)
{
    setWindowTitle(caption.isEmpty() ? QApplication::applicationDisplayName() : caption);
    QStyle::StandardPixmap pixmap = QStyle::SP_MessageBoxInformation;
    if (kind == Dialogs::Kind::Warning)
        pixmap = QStyle::SP_MessageBoxWarning;
    else if (kind == Dialogs::Kind::Error)
        pixmap = QStyle::SP_MessageBoxCritical;
    else if (kind == Dialogs::Kind::Confirm)
        pixmap = QStyle::SP_MessageBoxQuestion;
    auto *icon = new QLabel(this);
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(pixmap, nullptr, this).pixmap(size, size));
    icon->setAlignment(Qt::AlignTop);
    m_text = new QLabel(text);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::NoTextInteraction);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A long text (a list of codes) scrolls rather than push the buttons out of the window.
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(u"HeldScansText"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->setWidget(m_text);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_note = new QLabel(this);
    m_note->setObjectName(u"HeldScansNote"_s);
    m_note->setWordWrap(true);
    QFont bold = m_note->font();
    bold.setBold(true);
    m_note->setFont(bold);
    m_note->hide();
    const bool question = kind == Dialogs::Kind::Confirm;
    m_ok = new QPushButton(question ? u"はい"_s : u"OK"_s, this);
    m_ok->setDefault(true);
    if (question)
        m_no = new QPushButton(u"いいえ"_s, this);

    auto *top = new QHBoxLayout;
    top->addWidget(icon);
    top->addWidget(m_scroll, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    if (m_no)
        buttons->addWidget(m_no);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_note);
    layout->addLayout(buttons);
    // The box grows with its text and note rather than cutting them off.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    setMinimumWidth(360);
    resize(360, 0);

    m_keeper = new ScanKeeper(this, ScanKeeper::EnterAfterCode::OnlyKeeps);
    connect(m_keeper, &ScanKeeper::waitingChanged, this, [this](int count) {
        m_note->setText(ScanKeeper::waitingText(count, this));
        m_note->show();
        fitText();
    });
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    if (m_no)
        connect(m_no, &QPushButton::clicked, this, &QDialog::reject);
}

QString HoldingMessageBox::text() const { return m_text->text(); }

QString HoldingMessageBox::waitingNote() const { return m_note->isVisible() ? m_note->text() : QString(); }

// The text area as tall as the text, but no taller than the window the box shows in leaves room for.
void HoldingMessageBox::fitText()
{
    const QWidget *host = window();
    const int room = host != this ? host->height() : screen()->availableGeometry().height();
    const int other = 160 + (m_note->isVisible() ? m_note->sizeHint().height() : 0);
    const int width = qMax(m_scroll->viewport()->width(), minimumWidth() - 100);
    const int wanted = m_text->heightForWidth(width) + 4;
    m_scroll->setMinimumHeight(qMax(fontMetrics().height() * 2, qMin(wanted, room - other)));
}

void HoldingMessageBox::showEvent(QShowEvent *e)
{
    fitText();
    QDialog::showEvent(e);
    m_ok->setFocus();
}

void HoldingMessageBox::changeEvent(QEvent *e)
{
    QDialog::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && isVisible() && !m_no)
        m_ok->setFocus();
}

int runInWindow(QWidget *host, QDialog *box)
{
    if (!host)
        return box->exec();
    QPointer<QWidget> window = host->window();
    QPointer<QWidget> before = window->focusWidget();
    QPointer<QDialog> alive = box;
    box->setResult(0);
    QEventLoop loop;
    // The window owns the layer as its child; a window deleted meanwhile deletes it.
    QPointer<BoxLayer> layer = new BoxLayer(window, box, &loop);
    QObject::connect(box, &QDialog::finished, &loop, &QEventLoop::quit);
    box->show();
    // The widget the box chose as it showed takes the keyboard now that it can.
    if (QWidget *f = box->focusWidget(); f && inside(box, f))
        f->setFocus(Qt::OtherFocusReason);
    if (box->isVisible())
        loop.exec(QEventLoop::DialogExec);
    const int result = alive ? box->result() : 0;
    const bool hidden = layer && layer->windowHidden();
    const bool closeAsked = layer && layer->closeAsked();
    const QList<QPoint> clicks = layer ? layer->clicks() : QList<QPoint>();
    if (layer)
        layer->release();

    if (!window || hidden) {
        // The codes were scanned for a window that is gone: told, not run.
        ScanKeeper *keeper = alive ? box->findChild<ScanKeeper *>() : nullptr;
        tellCodesNotRun(keeper ? keeper->take() : QStringList());
        if (!window)
            throw BoxHostGone();
        return result;
    }
    // Back where the keyboard was, as a window coming back to the front gives it.
    if (before && before->isVisible() && before->isEnabled())
        before->setFocus(Qt::ActiveWindowFocusReason);
    // What was asked of the window meanwhile is done now, in order, once the work that raised the
    // box has gone on: a box it raises next takes them again.
    for (const QPoint &at : clicks)
        QMetaObject::invokeMethod(window, [window, at] {
            if (!window || !window->isVisible())
                return;
            if (BoxLayer *up = BoxLayer::top(window)) {
                up->addClick(at); // another box came up meanwhile: after that one
                return;
            }
            clickAsTheLibrarian(window, at);
        }, Qt::QueuedConnection);
    if (!BoxLayer::top(window) && desks().contains(window))
        // The last box in a desk's window is answered: what the desk keeps may run now.
        QMetaObject::invokeMethod(window, [window] {
            if (window && !BoxLayer::top(window))
                if (auto take = desks().value(window))
                    take({});
        }, Qt::QueuedConnection);
    if (closeAsked)
        QMetaObject::invokeMethod(window, [window] {
            if (window)
                window->close();
        }, Qt::QueuedConnection);
    return result;
}

QDialog *boxInWindow(const QWidget *host)
{
    BoxLayer *layer = host ? BoxLayer::top(host->window()) : nullptr;
    return layer ? layer->box() : nullptr;
}

void setScanDesk(QWidget *window, std::function<void(const QStringList &)> takeCodes)
{
    desks().insert(window, std::move(takeCodes));
    QObject::connect(window, &QObject::destroyed, [window] { desks().remove(window); });
}

QWidget *scanDeskOf(const QWidget *widget)
{
    QWidget *window = widget ? widget->window() : nullptr;
    return window && desks().contains(window) ? window : nullptr;
}

void handToDesk(QWidget *desk, const QStringList &codes, bool endedByEnter)
{
    if (codes.isEmpty() || !desk)
        return;
    if (QDialog *box = boxInWindow(desk))
        if (auto *keeper = box->findChild<ScanKeeper *>()) {
            keeper->append(codes, endedByEnter);
            return;
        }
    if (auto take = desks().value(desk))
        take(codes);
}

void clickAsTheLibrarian(QWidget *window, const QPoint &at)
{
    if (!window || !window->isVisible())
        return;
    QPointer<QWidget> target = window->childAt(at);
    if (!target)
        target = window;
    // What takes a click's focus under the point takes the keyboard first, as Qt gives it for a
    // press of the mouse itself (and only for such a press).
    for (QWidget *f = target; f; f = f->parentWidget()) {
        if (f->isEnabled() && (f->focusPolicy() & Qt::ClickFocus)) {
            f->setFocus(Qt::MouseFocusReason);
            break;
        }
        if (f->isWindow())
            break;
    }
    if (!target || !target->isVisible() || !target->isEnabled())
        return; // gone, or changed by the focus it took
    const QPointF local = target->mapFrom(window, at);
    const QPointF global = window->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    if (!target)
        return;
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

void tellCodesNotRun(const QStringList &codes)
{
    QStringList lost;
    for (const QString &code : codes)
        if (!readable(code).isEmpty())
            lost << readable(code);
    if (!lost.isEmpty())
        Dialogs::instance().warning(nullptr, u"画面が閉じられたため、読み取った次のコードは処理していません。"
                                             "もう一度読み取ってください。\n\n"_s + lost.join(u'\n'));
}

QStringList showHoldingMessage(QWidget *parent, Dialogs::Kind kind, const QString &text, const QString &caption)
{
    HoldingMessageBox box(parent, kind, text, caption);
    runInWindow(parent, &box);
    return box.takeScans();
}

bool askHoldingScans(QWidget *parent, const QString &text, QStringList &scans, const QString &caption)
{
    HoldingMessageBox box(parent, Dialogs::Kind::Confirm, text, caption);
    const bool yes = runInWindow(parent, &box) == QDialog::Accepted;
    scans += box.takeScans();
    return yes;
}
