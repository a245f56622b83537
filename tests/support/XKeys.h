#pragma once
// Keys and clicks through the X server, as a USB scanner and a mouse send them: xdotool hands each
// key to whatever window has the keyboard at that moment, a few milliseconds after the one before,
// and waits for no window. For tests run under x11-run.sh.
#include <QApplication>
#include <QProcess>
#include <QTest>
#include <QWidget>

class XKeys
{
public:
    ~XKeys() { m_p.waitForFinished(30000); }

    // Starts xdotool with the commands given (type, key, mousemove, click ... chained) and returns
    // at once: the test's event loop runs the program meanwhile.
    void send(const QStringList &commands)
    {
        QVERIFY2(sent(), "xdotool is still sending");
        m_p.start(QStringLiteral("xdotool"), commands);
        QVERIFY2(m_p.waitForStarted(5000), "xdotool did not start");
    }
    // Commands for text typed as a scanner types it, every key delayMs after the one before: "\n"
    // is Enter, "\t" Tab; letters and digits. (xdotool's own "type" sends a line feed for "\n"
    // and takes no command after it.)
    static QStringList type(const QString &text, int delayMs = 8)
    {
        QStringList out{QStringLiteral("key"), QStringLiteral("--delay"), QString::number(delayMs)};
        for (QChar c : text)
            out << (c == u'\n' ? QStringLiteral("Return") : c == u'\t' ? QStringLiteral("Tab") : QString(c));
        return out;
    }
    // Commands for named keys: "Return", "Escape", "F1".
    static QStringList key(const QString &name) { return {QStringLiteral("key"), name}; }
    // Commands for a click on the middle of widget.
    static QStringList click(QWidget *widget)
    {
        const QPoint at = widget->mapToGlobal(widget->rect().center());
        return {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                QStringLiteral("click"), QStringLiteral("1")};
    }
    // Whether everything sent has reached the X server.
    bool sent() const { return m_p.state() == QProcess::NotRunning; }
    // Runs the event loop until everything sent has reached the X server.
    bool waitSent(int ms = 30000)
    {
        return QTest::qWaitFor([this] { return sent(); }, ms) && m_p.exitCode() == 0;
    }

private:
    QProcess m_p;
};
