/*
 * LBX_TEST fills a name-keyed registry at static initialisation, and run executes the classes in
 * name order. A first argument not starting with "-" selects one class and is removed before Qt
 * Test sees the arguments.
 */
#include "TestRunner.h"

#include "platform/Application.h"

#include <QApplication>
#include <QTest>
#include <map>
#include <memory>

namespace {
std::map<QByteArray, TestRunner::Factory> &registry()
{
    // A function-local static is built on first use, so registrations from other files' static
    // initialisers find it ready.
    static std::map<QByteArray, TestRunner::Factory> r;
    return r;
}
}

int TestRunner::add(const char *name, Factory make)
{
    // With a duplicate name, emplace keeps the first registration.
    registry().emplace(name, std::move(make));
    return 0;
}

// `test_x ClassName [qtest args]` runs one class; without a class name every class runs.
int TestRunner::run(int argc, char **argv)
{
    // Without a platform set, tests run offscreen, so no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    GuardedApplication app(argc, argv);
    Application::setUp();
    QStringList args = app.arguments();
    QByteArray only;
    if (args.size() > 1 && !args.at(1).startsWith(u'-')) {
        only = args.at(1).toUtf8();
        args.removeAt(1);
    }
    int failed = 0;
    bool found = false;
    for (auto &[name, make] : registry()) {
        if (!only.isEmpty() && name != only)
            continue;
        found = true;
        std::unique_ptr<QObject> test(make());
        failed += QTest::qExec(test.get(), args);
    }
    // It also returns 2 when no class is registered at all.
    if (!found) {
        qWarning("no test class named %s", only.constData());
        return 2;
    }
    return failed ? 1 : 0;
}
