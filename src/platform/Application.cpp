#include "platform/Application.h"

#include "platform/Db.h"
#include "platform/Dialogs.h"
#include "platform/FieldFocus.h"
#include "platform/HeldScans.h"
#include "platform/ScanReader.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QScopeGuard>
#include <QTranslator>
#include <exception>
#include <memory>

using namespace Qt::StringLiterals;

namespace {
std::unique_ptr<QTranslator> g_qt;
}

void Application::setUp()
{
    loadQtTranslation();
    InstallFieldFocusRules(QCoreApplication::instance());
}

bool Application::loadQtTranslation(const QString &folder)
{
    if (g_qt) {
        QCoreApplication::removeTranslator(g_qt.get());
        g_qt.reset();
    }
    const QString dir = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    auto t = std::make_unique<QTranslator>();
    // "qt_ja" gathers the translations of every Qt module installed (qtbase_ja and others).
    if (!t->load(u"qt_ja"_s, dir) && !t->load(u"qtbase_ja"_s, dir))
        return false;
    QCoreApplication::installTranslator(t.get());
    g_qt = std::move(t);
    return true;
}

bool Application::qtSpeaksJapanese()
{
    return QCoreApplication::translate("QPlatformTheme", "&Yes") != u"&Yes"_s;
}

GuardedApplication::GuardedApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject *receiver, QEvent *event)
{
    if (event->type() == QEvent::Hide && !event->spontaneous() && !m_paintsTold.isEmpty() && receiver->isWidgetType())
        m_paintsTold.remove(static_cast<QWidget *>(receiver));
    const QEvent::Type type = event->type();
    try {
        // A desk's reader sees its keys before any widget or filter: a scanner's keys reach none.
        if (ScanReader::readFirst(receiver, event))
            return true;
        return QApplication::notify(receiver, event);
    } catch (const BoxHostGone &) {
        // The box's window was deleted under it; its codes were told.
    } catch (const std::exception &e) {
        qWarning("an exception reached the event loop: %s", e.what());
        tell(Db::userMessage(e), receiver, type);
    } catch (...) {
        qWarning("an exception reached the event loop");
        tell(Db::unexpectedCause(), receiver, type);
    }
    return false;
}

void GuardedApplication::tell(const QString &message, QObject *receiver, QEvent::Type type)
{
    if (type == QEvent::Paint && receiver && receiver->isWidgetType()) {
        QWidget *window = static_cast<QWidget *>(receiver)->window();
        QStringList &told = m_paintsTold[window];
        if (told.contains(message))
            return;
        told << message;
    }
    if (message == m_told || m_waiting.contains(message))
        return;
    m_waiting << message;
    if (m_telling)
        return;
    m_telling = true;
    // Told once the event that failed is over (it may be a paint).
    QMetaObject::invokeMethod(this, &GuardedApplication::tellNext, Qt::QueuedConnection);
}

void GuardedApplication::tellNext()
{
    const auto done = qScopeGuard([this] {
        m_told.clear();
        // Left by a box whose window went: the others are still told.
        if (!m_waiting.isEmpty())
            QMetaObject::invokeMethod(this, &GuardedApplication::tellNext, Qt::QueuedConnection);
        else
            m_telling = false;
    });
    while (!m_waiting.isEmpty()) {
        m_told = m_waiting.takeFirst();
        tellError(activeWindow(), m_told);
        m_told.clear();
    }
}
