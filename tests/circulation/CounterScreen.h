#pragma once
// The counter form opened as the main window opens it, over fresh databases, with the clock
// fixed and its confirmation dialog recorded instead of shown.
#include "CirculationRows.h"
#include "Fixture.h"
#include "ModalBoxes.h"

#include "circulation/U_Fgyoumu1.h"
#include "circulation/U_kakunin.h"
#include "core/U_DM.h"
#include "platform/Clock.h"
#include "platform/DataGrid.h"
#include "platform/ReportPreview.h"

#include <QApplication>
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
    // From now on the confirmation runs as the real modal window it is (and every message as a
    // real box). Once it has the focus, the next of these scans is typed into whatever has the
    // focus and ended with Enter, as a scanner in a queue does; with none left, Enter alone, the
    // librarian's answer.
    std::unique_ptr<ModalBoxes> boxes;
    void scanWhileConfirming(const QStringList &scans)
    {
        m_scansWhileConfirming = scans;
        boxes = std::make_unique<ModalBoxes>(fx.dialogs);
        boxes->runModal(QStringLiteral("Tkakunin"), [this](QDialog *d) {
            confirmations << static_cast<Tkakunin *>(d)->Label1->text();
            confirmColour = static_cast<Tkakunin *>(d)->background();
            const QString scan = m_scansWhileConfirming.isEmpty() ? QString() : m_scansWhileConfirming.takeFirst();
            QTest::keyClicks(QApplication::focusWidget(), scan);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        });
    }
    // The book numbers the window's pending list shows, in its order.
    QString listed() const { return listed(*f); }
    static QString listed(TFgyoumu1 &form)
    {
        QAbstractItemModel *m = form.DBGrid1->model();
        QStringList ids;
        for (int r = 0; r < m->rowCount(); ++r)
            ids << m->data(m->index(r, 0)).toString();
        return ids.join(u' ');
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
    // The book-number scans every counter field shortens alike, with the copy each one names
    // (columns "scanned" and "copy").
    static void bookScanRows()
    {
        QTest::addColumn<QString>("scanned");
        QTest::addColumn<qint64>("copy");
        QTest::newRow("plain") << QStringLiteral("42") << qint64(42);
        QTest::newRow("leading zeros") << QStringLiteral("0000042") << qint64(42);
        QTest::newRow("13 digits: last 9") << QStringLiteral("1234000000042") << qint64(42);
        QTest::newRow("12 digits: 1 + 6th to 11th") << QStringLiteral("123451234567") << qint64(1123456);
        QTest::newRow("10 digits: last 7") << QStringLiteral("9990000042") << qint64(42);
        QTest::newRow("11 digits: last 7") << QStringLiteral("99990000042") << qint64(42);
        QTest::newRow("14 digits: last 7") << QStringLiteral("12345670000042") << qint64(42);
        QTest::newRow("15 digits: last 7") << QStringLiteral("123456780000042") << qint64(42);
    }
    // A click into a field the focus is not in, as the librarian does before scanning into it.
    static void click(QLineEdit *field) { QTest::mouseClick(field, Qt::LeftButton); }
    // Scanned as a scanner does it: the digits go to whatever has the focus, nothing is cleared
    // first, and Enter ends them. field is where the scan has to land.
    static void scan(QLineEdit *field, const QString &text)
    {
        QWidget *w = QApplication::focusWidget();
        QVERIFY2(w == field, qPrintable(QStringLiteral("the scan lands in %1, not in %2")
                                            .arg(w ? w->objectName() : QStringLiteral("nothing"), field->objectName())));
        QTest::keyClicks(w, text);
        QTest::keyClick(w, Qt::Key_Return);
    }

private:
    QStringList m_scansWhileConfirming;
};

// The counter of two users (000001 and 000002) and two copies (42 and 7), none lent, with a scan
// into each of its number fields.
struct TwoUsersCounter : CounterScreen
{
    explicit TwoUsersCounter(const QDate &today) : CounterScreen(today)
    {
        using namespace CirculationRows;
        addUser(QStringLiteral("000001"), QStringLiteral("10101"), QStringLiteral("あおき"), 0);
        addUser(QStringLiteral("000002"), QStringLiteral("10102"), QStringLiteral("いとう"), 0);
        addBook(42, QStringLiteral("よんじゅうに"));
        addBook(7, QStringLiteral("なな"));
    }
    void user(const QString &text) { scan(f->Edit3, text); }
    void book(const QString &text) { scan(f->Edit4, text); }
    void back(const QString &text) { scan(f->Edit5, text); }
};
