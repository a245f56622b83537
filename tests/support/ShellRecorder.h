#pragma once
// Records what the program would open or start instead of handing it to the desktop.
#include "platform/Shell.h"

#include <QList>
#include <QStringList>

class ShellRecorder
{
public:
    struct Call
    {
        Shell::Kind kind;
        QString target;
        QStringList arguments;
    };

    // answer: what the desktop reports (true: it took the address, document or program).
    explicit ShellRecorder(bool answer = true) : m_answer(answer)
    {
        Shell::setHandler([this](Shell::Kind k, const QString &t, const QStringList &a) {
            calls.append({k, t, a});
            return m_answer;
        });
    }
    ~ShellRecorder() { Shell::setHandler({}); }
    ShellRecorder(const ShellRecorder &) = delete;
    ShellRecorder &operator=(const ShellRecorder &) = delete;

    void setAnswer(bool answer) { m_answer = answer; }

    QStringList targets(Shell::Kind kind) const
    {
        QStringList out;
        for (const Call &c : calls)
            if (c.kind == kind)
                out << c.target;
        return out;
    }

    QList<Call> calls;

private:
    bool m_answer;
};
