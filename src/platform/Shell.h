#pragma once
// The desktop's shell: open a web address or a local document with its default application,
// start a program. Anything else (other address schemes, missing files) is refused.
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

namespace Shell {

enum class Kind { OpenUrl, OpenDocument, StartProgram };

// Only http and https addresses; false when refused or when no application took it.
bool openUrl(const QUrl &url);
// A file on this PC, opened with the application the desktop associates with its type.
bool openDocument(const QString &file);
// Starts a program file on its own (the program does not wait for it), in its folder.
bool startProgram(const QString &program, const QStringList &arguments = {});

// A test puts its own handler in place of the desktop: it gets what passed the checks
// above (the address, document or program, and the arguments) and answers for the shell.
// An empty handler restores the desktop.
using Handler = std::function<bool(Kind kind, const QString &target, const QStringList &arguments)>;
void setHandler(Handler handler);

} // namespace Shell
