#include "platform/HeldScans.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// What a scanner types: printable characters without a shortcut's modifier. Space is left out:
// it presses the button that has the focus.
bool scannerText(const QKeyEvent *k)
{
    const QString t = k->text();
    return !t.isEmpty() && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        && std::all_of(t.cbegin(), t.cend(), [](QChar c) { return c.isPrint() && !c.isSpace(); });
}

} // namespace

ScanKeeper::ScanKeeper(QWidget *window, EnterAfterCode enter) : QObject(window), m_window(window), m_enter(enter)
{
    // The keys reach whichever widget of the window has the focus, or the window itself: they are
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
    m_typed.clear();
    return std::exchange(m_codes, {});
}

QString ScanKeeper::waitingText(int count)
{
    if (count <= 0)
        return {};
    return u"読み取ったコードが %1 件待っています。この画面を閉じると処理します。"_s.arg(count);
}

void ScanKeeper::keep()
{
    m_codes << std::exchange(m_typed, {});
    emit kept(count());
}

bool ScanKeeper::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        if (event->type() == QEvent::Show) {
            // A new showing: what an earlier one kept was taken by its opener.
            m_typed.clear();
            m_codes.clear();
        } else if (event->type() == QEvent::Hide) {
            m_typed.clear(); // a code never ended is no scan
        }
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *w = qobject_cast<QWidget *>(watched);
    if (!w || w->window() != m_window)
        return false;
    const auto *k = static_cast<QKeyEvent *>(event);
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
    if (!scannerText(k))
        return false;
    m_typed += k->text();
    return true;
}

HoldingMessageBox::HoldingMessageBox(QWidget *parent, Dialogs::Kind kind, const QString &text, const QString &caption)
    : QDialog(parent)
{
    setWindowTitle(caption.isEmpty() ? QApplication::applicationDisplayName() : caption);
    setModal(true);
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
    m_note->setWordWrap(true);
    QFont bold = m_note->font();
    bold.setBold(true);
    m_note->setFont(bold);
    m_note->hide();
    m_ok = new QPushButton(u"OK"_s, this);
    m_ok->setDefault(true);

    auto *top = new QHBoxLayout;
    top->addWidget(icon);
    top->addWidget(m_text, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_note);
    layout->addLayout(buttons);
    setMinimumWidth(360);

    m_keeper = new ScanKeeper(this, ScanKeeper::EnterAfterCode::OnlyKeeps);
    connect(m_keeper, &ScanKeeper::kept, this, [this](int count) {
        m_note->setText(ScanKeeper::waitingText(count));
        m_note->show();
    });
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
}

QString HoldingMessageBox::text() const { return m_text->text(); }

QString HoldingMessageBox::waitingNote() const { return m_note->text(); }

void HoldingMessageBox::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    m_ok->setFocus();
}

void HoldingMessageBox::changeEvent(QEvent *e)
{
    QDialog::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        m_ok->setFocus();
}

QStringList showHoldingMessage(QWidget *parent, Dialogs::Kind kind, const QString &text, const QString &caption)
{
    HoldingMessageBox box(parent, kind, text, caption);
    box.exec();
    return box.takeScans();
}
