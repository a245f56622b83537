/*
 * Shows a pass's progress in a window-modal dialog that start creates and finish destroys. Before
 * start and after finish, step does nothing and wasCanceled reports false.
 */
#include "platform/Progress.h"

#include <QProgressDialog>

DialogProgress::DialogProgress(QWidget *owner) : m_owner(owner) {}

DialogProgress::~DialogProgress() = default;

void DialogProgress::start(int total, const QString &label)
{
    m_dialog = std::make_unique<QProgressDialog>(label, u"キャンセル"_qs, 0, total, m_owner);
    m_dialog->setWindowModality(Qt::WindowModal);
    // The dialog appears only once the pass has run for 500 ms. Without auto close and reset, it
    // stays up at total until finish.
    m_dialog->setMinimumDuration(500);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->setValue(0);
}

void DialogProgress::step(int done)
{
    if (m_dialog)
        m_dialog->setValue(done);
}

bool DialogProgress::wasCanceled() const { return m_dialog && m_dialog->wasCanceled(); }

void DialogProgress::finish()
{
    if (m_dialog)
        m_dialog->close();
    m_dialog.reset();
}
