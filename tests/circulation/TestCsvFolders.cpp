// Where the CSV file pickers of the user register and the book form open when the program runs
// from the root folder, as a desktop menu starts it: first in the home folder, then in the folder
// last chosen for a CSV file, whichever screen chose it.
#include "Fixture.h"
#include "TestRunner.h"

#include "catalogue/U_FBOOK.h"
#include "catalogue/U_FBOOK_Tools.h"
#include "catalogue/U_SetRenge0.h"
#include "circulation/U_FNAME.h"
#include "core/U_DM.h"

#include <QDir>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

enum Command { UsersOut, UsersIn, BooksOut, BooksIn };

struct Screens
{
    Fixture fx;
    std::unique_ptr<TFNAME> users;
    std::unique_ptr<TFBOOK> books;

    Screens()
    {
        fx.openDatabases();
        DM->FDConnectionMain.exec(u"INSERT INTO Name (NAME_ID, NAME) VALUES ('000001', '山田')"_s);
        DM->FDConnectionMain.exec(u"INSERT INTO Book (BOOK_ID, syomei2) VALUES (1, '本')"_s);
        // The range dialog of the book export answers 1 to 9.
        fx.dialogs.onModal(u"TSetRenge0"_s, [](QDialog *dlg) {
            auto *d = static_cast<TSetRenge0 *>(dlg);
            d->REdit1->setText(u"1"_s);
            d->REdit2->setText(u"9"_s);
            d->findChild<QPushButton *>(u"Button1"_s)->click();
            return int(QDialog::Accepted);
        });
    }

    static void show(QWidget *w)
    {
        w->show();
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w))
            qWarning("the form did not become active");
    }

    // Runs the command, answering its file picker with answer; returns where the picker opened.
    QString run(Command c, const QString &answer)
    {
        fx.dialogs.clear();
        fx.dialogs.answerFile(answer);
        if (c == UsersOut || c == UsersIn) {
            books.reset();
            if (!users) {
                users = std::make_unique<TFNAME>();
                show(users.get());
            }
            QPushButton *b = c == UsersOut ? users->Button2 : users->Button3;
            users->PageControl1->setCurrentWidget(b->parentWidget());
            b->click();
        } else {
            users.reset();
            if (!books) {
                books = std::make_unique<TFBOOK>();
                show(books.get());
            }
            books->PageControl1->setCurrentIndex(3);
            auto *tools = books->findChild<TFBOOK_Tools *>();
            (c == BooksOut ? tools->Button11 : tools->Button4)->click();
        }
        for (const ScriptedDialogs::Shown &s : std::as_const(fx.dialogs.shown))
            if (s.kind == Dialogs::Kind::OpenFile || s.kind == Dialogs::Kind::SaveFile)
                return s.path;
        return u"(no file picker)"_s;
    }
};

QString nameOf(Command c) { return c == UsersOut || c == UsersIn ? u"Name.CSV"_s : u"Book.CSV"_s; }

} // namespace

class TestCsvFolders : public QObject
{
    Q_OBJECT
private slots:
    void pickersOpenInTheHomeFolderThenTheLastOne_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::newRow("users: export, then import") << int(UsersOut) << int(UsersIn);
        QTest::newRow("users: import, then export") << int(UsersIn) << int(UsersOut);
        QTest::newRow("books: export, then import") << int(BooksOut) << int(BooksIn);
        QTest::newRow("books: import, then export") << int(BooksIn) << int(BooksOut);
        QTest::newRow("books export, then users import") << int(BooksOut) << int(UsersIn);
        QTest::newRow("users export, then books export") << int(UsersOut) << int(BooksOut);
    }

    void pickersOpenInTheHomeFolderThenTheLastOne()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        Screens s;
        QVERIFY(QDir::setCurrent(QDir::rootPath()));
        const QString chosen = s.fx.root() + u"/csv"_s;
        QVERIFY(QDir().mkpath(chosen));
        const QString home = QDir(s.fx.homeDir).absolutePath();

        // Nothing chosen yet: the home folder, not the working folder.
        const auto a = Command(first);
        const QString firstFile = chosen + u"/"_s + nameOf(a);
        if (a == UsersIn || a == BooksIn)
            Fixture::writeFile(firstFile, "\xEF\xBB\xBF");
        QCOMPARE(s.run(a, firstFile), home + u"/"_s + nameOf(a));

        // Then the folder of the CSV file chosen last, with this command's own file name.
        const auto b = Command(second);
        QCOMPARE(s.run(b, QString()), chosen + u"/"_s + nameOf(b));
    }
};

LBX_TEST(TestCsvFolders);
#include "TestCsvFolders.moc"
