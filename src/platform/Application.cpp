#include "platform/Application.h"
#include "platform/Db.h"
#include "platform/Dialogs.h"
#include "platform/FieldFocus.h"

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
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        qWarning("an exception reached the event loop: %s", e.what());
        tell(Db::userMessage(e));
    } catch (...) {
        qWarning("an exception reached the event loop");
        tell(Db::unexpectedCause());
    }
    return false;
}

void GuardedApplication::tell(const QString &message)
{
    // Told once the event that failed is over (it may be a paint), and one at a time: a fault
    // that repeats while its message is up is the same fault.
    if (m_telling)
        return;
    m_telling = true;
    QMetaObject::invokeMethod(
        this,
        [this, message] {
            const auto done = qScopeGuard([this] { m_telling = false; });
            Dialogs::instance().error(activeWindow(), message);
        },
        Qt::QueuedConnection);
}
