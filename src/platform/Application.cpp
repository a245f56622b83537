#include "platform/Application.h"
#include "platform/FieldFocus.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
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
