#pragma once
// Registry of the Qt Test classes of one test executable.
#include <QObject>
#include <functional>

namespace TestRunner {
using Factory = std::function<QObject *()>;
int add(const char *name, Factory make);
int run(int argc, char **argv);
}

#define LBX_TEST(Class) \
  static const int Class##_registered = TestRunner::add(#Class, [] { return new Class; })
