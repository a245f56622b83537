#include "platform/FieldFocus.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QScrollArea>

namespace {

class FieldFocusRules : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::FocusIn || !watched->isWidgetType())
            return false;
        const Qt::FocusReason why = static_cast<QFocusEvent *>(event)->reason();
        // A click places the caret where it was made; a context menu closing changes nothing.
        if (why == Qt::MouseFocusReason || why == Qt::PopupFocusReason)
            return false;
        auto *w = static_cast<QWidget *>(watched);
        if (auto *edit = qobject_cast<QLineEdit *>(w))
            edit->selectAll();
        // The window coming back leaves the view where the user scrolled it.
        if (why != Qt::ActiveWindowFocusReason) {
            for (QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
                if (auto *area = qobject_cast<QScrollArea *>(p)) {
                    area->ensureWidgetVisible(w);
                    break;
                }
            }
        }
        return false;
    }
};

} // namespace

bool LeavesTheField(const QEvent *focusOut)
{
    if (focusOut->type() != QEvent::FocusOut)
        return false;
    const Qt::FocusReason why = static_cast<const QFocusEvent *>(focusOut)->reason();
    return why != Qt::ActiveWindowFocusReason && why != Qt::PopupFocusReason;
}

void InstallFieldFocusRules(QCoreApplication *app)
{
    static const char *const kInstalled = "lbxFieldFocusRules";
    if (app->property(kInstalled).toBool())
        return;
    app->setProperty(kInstalled, true);
    app->installEventFilter(new FieldFocusRules(app));
}
