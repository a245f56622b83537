#include "platform/HeldScans.h"

#include <QApplication>
#include <QEventLoop>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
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

// The layer a box stands on inside its host's window: it covers the window, takes every mouse
// press meant for the window's widgets, and sends every key that reaches the window to the box.
class BoxLayer : public QWidget
{
public:
    BoxLayer(QWidget *window, QDialog *box) : QWidget(window), m_window(window), m_box(box)
    {
        setObjectName(u"BoxLayer"_s);
        setFocusPolicy(Qt::StrongFocus);
        setGeometry(window->rect());

        auto *panel = new QFrame(this);
        panel->setObjectName(u"BoxPanel"_s);
        panel->setFrameShape(QFrame::Box);
        panel->setAutoFillBackground(true);
        auto *caption = new QLabel(box->windowTitle(), panel);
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
        auto *column = new QVBoxLayout(panel);
        column->setContentsMargins(1, 1, 1, 1);
        column->setSpacing(0);
        column->addWidget(caption);
        m_oldParent = box->parentWidget();
        m_oldFlags = box->windowFlags();
        m_oldMinimum = box->minimumSize();
        m_wasMoved = box->testAttribute(Qt::WA_Moved);
        // The size the form was laid out for, within the window.
        const QSize laidOut = box->size().boundedTo(window->size() - QSize(40, 60));
        box->setParent(panel, Qt::Widget);
        box->setAttribute(Qt::WA_Moved); // placed by the layer, not centred as a window
        box->setAutoFillBackground(true);
        box->setMinimumSize(laidOut.expandedTo(m_oldMinimum));
        column->addWidget(box, 1);

        auto *grid = new QGridLayout(this);
        grid->addWidget(panel, 1, 1);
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
        if (m_box) {
            m_box->hide();
            m_box->setMinimumSize(m_oldMinimum);
            m_box->setAttribute(Qt::WA_Moved, m_wasMoved);
            m_box->setParent(m_oldParent, m_oldFlags);
        }
    }

    static QList<BoxLayer *> &layers()
    {
        static QList<BoxLayer *> all;
        return all;
    }
    QDialog *box() const { return m_box; }
    QWidget *window() const { return m_window; }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 60)); }
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent *e) override { e->accept(); }
    void mouseDoubleClickEvent(QMouseEvent *e) override { e->accept(); }
    void wheelEvent(QWheelEvent *e) override { e->accept(); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window) {
            if (event->type() == QEvent::Resize)
                setGeometry(m_window->rect());
            else if (event->type() == QEvent::Close) {
                // The window closes once its box has been answered.
                event->ignore();
                return true;
            }
            return false;
        }
        if (!m_box || layers().isEmpty() || layers().constLast() != this)
            return false;
        if (!m_box->isVisible()) {
            // Answered, and going: keys that come meanwhile are the next codes, kept by the box.
            if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
                auto *w = qobject_cast<QWidget *>(watched);
                if (!w || w->window() != m_window)
                    return false;
                if (auto *keeper = m_box->findChild<ScanKeeper *>(); keeper && event->type() == QEvent::KeyPress)
                    keeper->keepKey(static_cast<QKeyEvent *>(event));
                return true;
            }
            return false;
        }
        const auto *w = qobject_cast<QWidget *>(watched);
        if (!w || w->window() != m_window || inside(m_box, w))
            return false;
        switch (event->type()) {
        case QEvent::KeyPress:
            // A key that reached another widget of the window belongs to the box.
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
    QPointer<QWidget> m_oldParent;
    Qt::WindowFlags m_oldFlags;
    QSize m_oldMinimum;
    bool m_wasMoved = false;
};

} // namespace

ScanKeeper::ScanKeeper(QWidget *box, EnterAfterCode enter) : QObject(box), m_box(box), m_enter(enter)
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

QString ScanKeeper::unended(const QString &typed) { return QChar(0x02) + typed; }

bool ScanKeeper::isUnended(const QString &code) { return code.startsWith(QChar(0x02)); }

void ScanKeeper::append(const QStringList &codes)
{
    if (codes.isEmpty())
        return;
    m_codes += codes;
    if (isUnended(m_codes.constLast()))
        m_typed = m_codes.takeLast().mid(1) + m_typed;
    emit waitingChanged(waiting());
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
    if (event->type() != QEvent::KeyPress || !m_box->isVisible() || !inside(m_box, watched))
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
    m_text = new QLabel(text, this);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::NoTextInteraction);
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
    top->addWidget(m_text, 1);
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
    });
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    if (m_no)
        connect(m_no, &QPushButton::clicked, this, &QDialog::reject);
}

QString HoldingMessageBox::text() const { return m_text->text(); }

QString HoldingMessageBox::waitingNote() const { return m_note->isVisible() ? m_note->text() : QString(); }

void HoldingMessageBox::showEvent(QShowEvent *e)
{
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
    QWidget *window = host->window();
    QPointer<QWidget> before = window->focusWidget();
    box->setResult(0);
    int result = 0;
    {
        BoxLayer layer(window, box);
        QEventLoop loop;
        QObject::connect(box, &QDialog::finished, &loop, &QEventLoop::quit);
        QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
        box->show();
        // The widget the box chose as it showed takes the keyboard now that it can.
        if (QWidget *f = box->focusWidget(); f && inside(box, f))
            f->setFocus(Qt::OtherFocusReason);
        if (box->isVisible())
            loop.exec(QEventLoop::DialogExec);
        result = box->result();
    }
    // Back where the keyboard was, as a window coming back to the front gives it.
    if (before && before->isVisible() && before->isEnabled())
        before->setFocus(Qt::ActiveWindowFocusReason);
    return result;
}

QDialog *boxInWindow(const QWidget *host)
{
    const QWidget *window = host ? host->window() : nullptr;
    const QList<BoxLayer *> &layers = BoxLayer::layers();
    for (auto it = layers.crbegin(); it != layers.crend(); ++it)
        if ((*it)->window() == window)
            return (*it)->box();
    return nullptr;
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
