#pragma once
// The counter form opened as the main window opens it, over fresh databases, with the clock
// fixed and its confirmation dialog recorded instead of shown.
#include "Fixture.h"

#include "circulation/U_Fgyoumu1.h"
#include "circulation/U_kakunin.h"
#include "core/U_DM.h"
#include "platform/Clock.h"
#include "platform/ReportPreview.h"

#include <QFile>

#include <QLineEdit>
#include <QTest>
#include <memory>

struct CounterScreen
{
    Fixture fx;
    std::unique_ptr<TFgyoumu1> f;
    QStringList confirmations; // the texts Tkakunin showed
    QColor confirmColour;

    explicit CounterScreen(const QDate &today)
    {
        Clock::set(QDateTime(today, QTime(10, 0)));
        fx.openDatabases();
        ISBNLength = 12;
        fx.dialogs.onModal(QStringLiteral("Tkakunin"), [this](QDialog *d) {
            confirmations << static_cast<Tkakunin *>(d)->Label1->text();
            confirmColour = static_cast<Tkakunin *>(d)->background();
            return int(QDialog::Accepted);
        });
    }
    ~CounterScreen() { close(); }
    CounterScreen(const CounterScreen &) = delete;
    CounterScreen &operator=(const CounterScreen &) = delete;

    TFgyoumu1 &open()
    {
        f = std::make_unique<TFgyoumu1>();
        f->show();
        f->activateWindow();
        if (!QTest::qWaitForWindowActive(f.get()))
            qWarning("the counter did not become active");
        return *f;
    }
    void close()
    {
        if (f)
            f->accept();
        f.reset();
    }
    // Runs a print command and exports what its preview shows; the PDF's file, or empty when no
    // preview was shown.
    QString previewedPdf(const std::function<void()> &print)
    {
        const QString pdf = fx.root() + QStringLiteral("/preview.pdf");
        QFile::remove(pdf);
        bool shown = false;
        fx.dialogs.onModal(QStringLiteral("Report::ReportPreview"), [&](QDialog *dlg) {
            shown = true;
            fx.dialogs.answerFile(pdf);
            qobject_cast<Report::ReportPreview *>(dlg)->exportPdf();
            return int(QDialog::Accepted);
        });
        print();
        return shown ? pdf : QString();
    }
    // Typed or scanned into a field, ended with Enter as a scanner ends it.
    static void scan(QLineEdit *e, const QString &text)
    {
        e->clear();
        QTest::keyClicks(e, text);
        QTest::keyClick(e, Qt::Key_Return);
    }
};
