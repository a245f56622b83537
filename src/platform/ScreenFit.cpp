#include "platform/ScreenFit.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// The window frame is known only once the window manager has framed a shown window; until then
// leave room for a usual title bar and borders.
QMargins frameOf(QWidget *w)
{
    if (w->isVisible()) {
        const QRect outer = w->frameGeometry(), inner = w->geometry();
        if (outer != inner)
            return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom()};
    }
    if (w->windowHandle() && !w->windowHandle()->frameMargins().isNull())
        return w->windowHandle()->frameMargins();
    return {4, 32, 4, 4};
}

QScreen *screenOf(QWidget *w)
{
    if (w->parentWidget() && w->parentWidget()->window()->isVisible())
        return w->parentWidget()->window()->screen();
    if (QScreen *s = w->screen())
        return s;
    return QGuiApplication::primaryScreen();
}

// Moves the window's content into a scroll area that fills it.
void makeScrollable(QWidget *w)
{
    if (w->findChild<QScrollArea *>(QStringLiteral("screenFitScroll"), Qt::FindDirectChildrenOnly))
        return;
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("screenFitScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);

    if (auto *mw = qobject_cast<QMainWindow *>(w)) {
        QWidget *central = mw->takeCentralWidget();
        if (!central)
            return;
        scroll->setWidget(central);
        mw->setCentralWidget(scroll);
        return;
    }

    auto *inner = new QWidget;
    inner->setObjectName(QStringLiteral("screenFitContent"));
    const QSize designed = w->size();
    // The layout first, with its controls: a control taken away on its own would leave it.
    QLayout *l = w->layout();
    if (l)
        inner->setLayout(l); // takes the layout over from the window
    else
        inner->setMinimumSize(designed); // controls placed by position need the designed area
    const QList<QWidget *> children = w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *c : children) {
        if (c->isWindow() || c == inner)
            continue;
        const bool hidden = c->isHidden();
        const QPoint pos = c->pos();
        c->setParent(inner);
        c->move(pos);
        c->setHidden(hidden);
    }
    scroll->setWidget(inner);
    auto *outer = new QVBoxLayout(w);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
}

} // namespace

void FitToScreen(QWidget *w)
{
    if (!w || !w->isWindow())
        return;
    QScreen *screen = screenOf(w);
    if (!screen)
        return;
    const QRect avail = screen->availableGeometry();
    const QMargins frame = frameOf(w);
    const QSize room(avail.width() - frame.left() - frame.right(), avail.height() - frame.top() - frame.bottom());

    w->ensurePolished();
    if (QLayout *l = w->layout())
        l->activate();
    // A window never resized opens at its preferred size.
    if (!w->testAttribute(Qt::WA_Resized) && !w->isVisible())
        w->adjustSize();

    const QSize minimum = w->minimumSizeHint().expandedTo(w->minimumSize());
    const QSize size0 = w->size();
    // Controls placed by position have no minimum to go by: the designed size is theirs.
    const bool placed = !w->layout() && (size0.width() > room.width() || size0.height() > room.height());
    if (placed || minimum.width() > room.width() || minimum.height() > room.height()) {
        makeScrollable(w);
        w->setMinimumSize(w->minimumSize().boundedTo(room));
        if (QLayout *l = w->layout())
            l->activate();
    }

    if (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return; // the window manager gives it the screen
    const QSize size = w->size();
    if (size.width() <= room.width() && size.height() <= room.height())
        return;
    const QSize fitted = size.boundedTo(room);
    w->resize(fitted);
    // Narrower, a layout of wrapping texts may need more height than the screen has.
    if (QLayout *l = w->layout())
        l->activate();
    const QSize narrower = w->minimumSizeHint().expandedTo(w->minimumSize());
    if (narrower.width() > room.width() || narrower.height() > room.height()) {
        makeScrollable(w);
        w->setMinimumSize(w->minimumSize().boundedTo(room));
        w->resize(fitted);
    }
    const int outerWidth = fitted.width() + frame.left() + frame.right();
    const int outerHeight = fitted.height() + frame.top() + frame.bottom();
    w->move(avail.x() + (avail.width() - outerWidth) / 2, avail.y() + (avail.height() - outerHeight) / 2);
}
