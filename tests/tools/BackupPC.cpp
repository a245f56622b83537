// A backup run in a process of its own, for the backup tests that kill a run midway.
//
//   backup_pc <data folder> <destination> <files>
//       backs the data folder up into the destination as the backup form does, answering Yes
//       when asked to replace an earlier copy. With <files> above 0 it prints "stopped" once that
//       many files are copied and waits there to be killed; otherwise it prints "done".
#include "ScriptedDialogs.h"

#include "core/U_DataBackupB.h"
#include "platform/Progress.h"

#include <QApplication>
#include <QThread>
#include <cstdio>

namespace {

// Stops the run after a number of copied files, as a machine switched off midway would.
class StopAfter : public Progress
{
public:
    explicit StopAfter(int files) : m_files(files) {}
    void start(int, const QString &) override {}
    void step(int done) override
    {
        if (m_files <= 0 || done < m_files)
            return;
        std::printf("stopped\n");
        std::fflush(stdout);
        for (;;)
            QThread::sleep(60);
    }
    bool wasCanceled() const override { return false; }
    void finish() override {}

private:
    int m_files;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: backup_pc <data folder> <destination> <files>\n");
        return 2;
    }
    ScriptedDialogs dialogs;
    dialogs.answerConfirm(true);
    StopAfter progress(args.at(3).toInt());
    const bool ok = BackupDataFolder(nullptr, args.at(1), args.at(2), &progress);
    for (const QString &text : dialogs.texts())
        std::fprintf(stderr, "%s\n", qPrintable(text));
    std::printf(ok ? "done\n" : "failed\n");
    return ok ? 0 : 1;
}
