#include "platform/FieldFocus.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>

namespace {

// Set on a field that keeps typed codes, and the text typed into it since its last Enter or Tab.
constexpr const char *kKeepsTyped = "lbxKeepsTypedCode";
constexpr const char *kTypedCode = "lbxTypedCode";

bool endsCode(const QEvent *event)
{
    const int key = static_cast<const QKeyEvent *>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab || key == Qt::Key_Backtab;
}

class FieldFocusRules : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && watched->property(kKeepsTyped).toBool() && endsCode(event)) {
            // The code is ended: what stays in the field afterwards is a finished value.
            watched->setProperty(kTypedCode, QVariant());
            return false;
        }
        if (event->type() != QEvent::FocusIn || !watched->isWidgetType())
            return false;
        const Qt::FocusReason why = static_cast<QFocusEvent *>(event)->reason();
        // A click places the caret where it was made; a context menu closing changes nothing.
        if (why == Qt::MouseFocusReason || why == Qt::PopupFocusReason)
            return false;
        auto *w = static_cast<QWidget *>(watched);
        if (auto *edit = qobject_cast<QLineEdit *>(w); edit && !HoldsUnendedCode(edit))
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

void KeepTypedCode(QLineEdit *field)
{
    if (field->property(kKeepsTyped).toBool())
        return;
    field->setProperty(kKeepsTyped, true);
    QObject::connect(field, &QLineEdit::textEdited, field,
                     [field](const QString &text) { field->setProperty(kTypedCode, text); });
    // Text the program puts there is no typed code (textEdited comes before textChanged).
    QObject::connect(field, &QLineEdit::textChanged, field, [field](const QString &text) {
        if (field->property(kTypedCode).toString() != text)
            field->setProperty(kTypedCode, QVariant());
    });
}

bool HoldsUnendedCode(const QLineEdit *field)
{
    if (!field || field->text().isEmpty())
        return false;
    const QVariant typed = field->property(kTypedCode);
    return typed.isValid() && typed.toString() == field->text();
}

void InstallFieldFocusRules(QCoreApplication *app)
{
    static const char *const kInstalled = "lbxFieldFocusRules";
    if (app->property(kInstalled).toBool())
        return;
    app->setProperty(kInstalled, true);
    app->installEventFilter(new FieldFocusRules(app));
}
