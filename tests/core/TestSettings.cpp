// The settings form: what it stores, where the program picks it up, and what it refuses.
#include "Fixture.h"
#include "ModalBoxes.h"
#include "TestRunner.h"

#include "core/U_DM.h"
#include "core/U_Head1.h"
#include "app/U_Main.h"
#include "core/U_MakeTable.h"
#include "platform/Paths.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The exact refusal text expected when an old-edition folder is typed into the data folder field.
const QString kOldEdition = u"このデータパス名は改訂6版用のものですので、使用できません。"_s;

// Reads a value straight from a database file over a separate connection named "probe", so the
// test sees what was written to the file rather than what the program's own connections report.
// The connection is closed before the value is returned.
QVariant sql(const QString &file, const QString &statement, const QVariantList &params = {})
{
    Db::Connection c(u"probe"_s);
    c.setDatabase(file);
    QVariant v = c.scalar(statement, params);
    c.close();
    return v;
}

// Types into a control as a user would; a key event carrying the text also stands for the
// input method, since QTest::keyClicks knows ASCII only.
void type(QLineEdit *e, const QString &text)
{
    // The field's text is selected first, so typed text replaces what is there. Empty text is
    // handled by pressing Delete on that selection.
    e->setFocus();
    e->selectAll();
    if (text.isEmpty()) {
        QTest::keyClick(e, Qt::Key_Delete);
        return;
    }
    // Key_unknown together with the text inserts the whole string in one event, including
    // non-ASCII characters.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(e, &press);
}

// Returns null when the form has no QLineEdit of that object name.
QLineEdit *edit(QWidget *form, const char *name) { return form->findChild<QLineEdit *>(QString::fromLatin1(name)); }

// Local and main databases made, the data folder stored in the settings row.
struct Settings
{
    // Declared before f, so the form is destroyed before the fixture, because members are
    // destroyed in reverse order of declaration.
    Fixture fx;
    std::unique_ptr<THead1> f;

    Settings()
    {
        fx.openDatabases();
        // Stores the fixture's data folder, so the form opens showing the folder whose main
        // database is already open.
        DM->FDConnectionHM.exec(u"UPDATE head SET PathName1 = ?"_s, {fx.dataDir});
    }
    // The column name is pasted into the SQL text, so only column names written in the test itself
    // belong here.
    QVariant hm(const QString &column) { return sql(fx.hmPath(), u"SELECT "_s + column + u" FROM head"_s); }
    QVariant banDays(const QString &file) { return sql(file, u"SELECT N1 FROM Reg WHERE ID = 2"_s); }

    // Replacing f destroys any form opened earlier. Flg is set before show because the form
    // decides at that point whether to show the ban-days panel. A form that does not become active
    // only logs a warning, so the test goes on to its own checks.
    THead1 &open(int flg = 1)
    {
        f = std::make_unique<THead1>();
        f->Flg = flg;
        f->show();
        f->activateWindow();
        if (!QTest::qWaitForWindowActive(f.get()))
            qWarning("the settings form did not become active");
        return *f;
    }
    // Opens the form from the main window; fill runs on the form, then "閉じる" is pressed.
    void viaMainWindow(TMain &main, std::function<void(QDialog *)> fill)
    {
        // The handler fills the form, presses the close button and returns the dialog's result, so
        // the main window acts on whatever that button decided.
        fx.dialogs.onModal(u"THead1"_s, [fill](QDialog *dlg) {
            fill(dlg);
            dlg->findChild<QPushButton *>(u"Button2"_s)->click();
            return dlg->result();
        });
        main.findChild<QPushButton *>(u"Head1Button"_s)->click();
    }
};

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    void everySettingReachesTheProgram()
    {
        Settings t;
        TMain main;
        // The trailing separator is dropped here; the stored value, compared below, has to have it
        // added back.
        const QString typedFolder = t.fx.dataDir.chopped(1); // the separator is added on closing
        t.viaMainWindow(main, [&](QDialog *f) {
            type(edit(f, "RDBEdit9"), u"みどり小学校"_s);
            type(edit(f, "RDBEdit1"), u"2026"_s);
            type(edit(f, "RDBEdit2"), u"14"_s);
            type(edit(f, "RDBEdit3"), u"3"_s);
            type(edit(f, "RDBEdit4"), u"1234"_s);
            type(edit(f, "RDBEdit8"), typedFolder);
            type(edit(f, "RDBEdit5"), u"user01"_s);
            type(edit(f, "RDBEdit6"), u"s3cret"_s);
            type(edit(f, "RDBEdit7"), u"7"_s);
        });

        // No message box of any kind appeared while the form was closed.
        QCOMPARE(t.fx.dialogs.texts(), QStringList());
        QCOMPARE(t.hm(u"meisyou"_s).toString(), u"みどり小学校"_s);
        QCOMPARE(t.hm(u"nendo"_s).toInt(), 2026);
        QCOMPARE(t.hm(u"PM1"_s).toInt(), 14);
        QCOMPARE(t.hm(u"kashisuu"_s).toInt(), 3);
        QCOMPARE(t.hm(u"PM5"_s).toInt(), 1234);
        QCOMPARE(t.hm(u"PathName1"_s).toString(), t.fx.dataDir);
        QCOMPARE(t.hm(u"PathName3"_s).toString(), u"user01"_s);
        QCOMPARE(t.hm(u"PathName4"_s).toString(), u"s3cret"_s);
        QCOMPARE(t.hm(u"PM4"_s).toInt(), 7);
        // The ban days typed into the form reach both head.PM4 and row 2 of Reg in the main
        // database.
        QCOMPARE(t.banDays(t.fx.mainPath()).toInt(), 7);

        QCOMPARE(SchoolName, u"みどり小学校"_s);
        QCOMPARE(main.L1->text(), u"みどり小学校"_s);
        QCOMPARE(DataFolder, t.fx.dataDir);
        QCOMPARE(Nendo, 2026);
        QCOMPARE(MarcUserID, u"user01"_s);
        QCOMPARE(MarcPassword, u"s3cret"_s);
        QCOMPARE(main.Edit1->text(), t.fx.dataDir);
    }

    void secretsStayMasked()
    {
        Settings t;
        DM->FDConnectionHM.exec(u"UPDATE head SET PM5 = 2468, PathName4 = 'hidden9'"_s);
        THead1 &f = t.open();
        // Both the password and the second secret field are masked. The loops below also check
        // that neither stored value shows up in any field's displayed text or in any label.
        QCOMPARE(f.RDBEdit4->echoMode(), QLineEdit::Password);
        QCOMPARE(f.RDBEdit6->echoMode(), QLineEdit::Password);
        for (QLineEdit *e : f.findChildren<QLineEdit *>()) {
            QVERIFY(!e->displayText().contains(u"2468"_s));
            QVERIFY(!e->displayText().contains(u"hidden9"_s));
        }
        for (QLabel *l : f.findChildren<QLabel *>())
            QVERIFY(!l->text().contains(u"2468"_s) && !l->text().contains(u"hidden9"_s));
    }

    void enterMovesThroughTheFields()
    {
        Settings t;
        THead1 &f = t.open();
        f.RDBEdit9->setFocus();
        QStringList order{f.focusWidget()->objectName()};
        // Eight presses of Return from the first field should visit all nine fields in this order,
        // and the form must still be open afterwards, so Return never closes it along the way.
        for (int i = 0; i < 8; ++i) {
            QTest::keyClick(f.focusWidget(), Qt::Key_Return);
            QCoreApplication::processEvents();
            order << f.focusWidget()->objectName();
        }
        QCOMPARE(order, (QStringList{u"RDBEdit9"_s, u"RDBEdit1"_s, u"RDBEdit2"_s, u"RDBEdit3"_s, u"RDBEdit4"_s,
                                     u"RDBEdit8"_s, u"RDBEdit5"_s, u"RDBEdit6"_s, u"RDBEdit7"_s}));
        QVERIFY(f.isVisible());
    }

    void dataFolderStored_data()
    {
        QTest::addColumn<QString>("typed"); // relative to the test's root; "~" the home folder
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("asked"); // the folder holds no data yet
        QTest::newRow("current, without separator") << u"data"_s << u"data/"_s << false;
        QTest::newRow("new folder") << u"new/Kodex"_s << u"new/Kodex/"_s << true;
        // A doubled trailing separator collapses to a single one when stored.
        QTest::newRow("doubled separator") << u"new/Kodex//"_s << u"new/Kodex/"_s << true;
        // Clearing the field stores the default folder under the home folder, and that counts as a
        // new folder, so the question is asked.
        QTest::newRow("emptied: the default folder") << QString() << u"~/Kodex/"_s << true;
    }

    void dataFolderStored()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(bool, asked);
        Settings t;
        // Maps "~" to the fixture's home folder and anything else to a path under the test root.
        // Empty stays empty, so the "emptied" row clears the field.
        auto path = [&](const QString &p) {
            if (p.isEmpty())
                return p;
            return p.startsWith(u'~') ? QString(t.fx.homeDir + p.mid(1)) : QString(t.fx.root() + u'/' + p);
        };
        const QString folder = path(stored);
        // The main database starts with 4 ban days, so the checks can tell whether 9 was written
        // to it.
        DM->FDConnectionMain.exec(u"UPDATE Reg SET N1 = 4 WHERE ID = 2"_s);
        // Every question about creating the new folder is answered Yes.
        t.fx.dialogs.answerConfirm(true);
        TMain main;
        t.viaMainWindow(main, [&](QDialog *f) {
            type(edit(f, "RDBEdit8"), path(typed));
            type(edit(f, "RDBEdit7"), u"9"_s);
        });

        QCOMPARE(t.hm(u"PathName1"_s).toString(), folder);
        QCOMPARE(DataFolder, folder);
        QCOMPARE(t.fx.dialogs.texts().size(), asked ? 1 : 0);
        if (asked)
            QVERIFY(t.fx.dialogs.texts().at(0).contains(folder));
        // The main database of that folder is open, with its schema.
        QCOMPARE(DM->FDConnectionMain.database(), folder + u"LbxNData.db3"_s);
        QCOMPARE(main.Edit2->text(), folder);
        // The folder's main database has its Reg rows, at least ten of them, not just an empty
        // file.
        QVERIFY(sql(folder + u"LbxNData.db3"_s, u"SELECT count(*) FROM Reg"_s).toInt() >= 10);
        // The ban days are written only where the database already was.
        QCOMPARE(t.banDays(t.fx.mainPath()).toInt(), asked ? 4 : 9);
        // head.PM4 gets the typed 9 in every row, whichever database received it.
        QCOMPARE(t.hm(u"PM4"_s).toInt(), 9);
    }

    // Declining to create the folder keeps the form open, writes nothing, leaves the folder
    // uncreated and puts the focus back on the folder field. The second half shows the same form
    // can then be closed normally.
    void newFolderDeclined()
    {
        Settings t;
        const QString folder = t.fx.root() + u"/elsewhere/"_s;
        THead1 &f = t.open();
        type(f.RDBEdit8, folder);
        type(f.RDBEdit9, u"みどり小学校"_s);
        t.fx.dialogs.answerConfirm(false);
        f.Button2->click();
        QCoreApplication::processEvents();
        QVERIFY(f.isVisible());
        QCOMPARE(t.fx.dialogs.texts().size(), 1);
        QCOMPARE(t.hm(u"PathName1"_s).toString(), t.fx.dataDir);
        QVERIFY(t.hm(u"meisyou"_s).toString().isEmpty());
        QVERIFY(!QDir(folder).exists());
        QCOMPARE(QApplication::focusWidget(), f.RDBEdit8);

        // Back to the current folder: closing stores it all.
        type(f.RDBEdit8, t.fx.dataDir);
        f.Button2->click();
        QVERIFY(!f.isVisible());
        QCOMPARE(t.hm(u"meisyou"_s).toString(), u"みどり小学校"_s);
    }

    void banDaysFromTheMainDatabase_data()
    {
        QTest::addColumn<int>("flg");
        // Three states: QVariant(5) is a value, a null int QVariant is valid but null (N1 is
        // NULL), and an invalid QVariant means row 2 is deleted.
        QTest::addColumn<QVariant>("n1");    // row 2 N1 before; invalid: no row 2
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("typed");  // null: left as shown
        QTest::addColumn<QVariant>("after"); // row 2 N1 after closing
        QTest::newRow("days in force") << 1 << QVariant(5) << u"5"_s << QString() << QVariant(5);
        QTest::newRow("changed") << 1 << QVariant(5) << u"5"_s << u"10"_s << QVariant(10);
        QTest::newRow("emptied stores NULL") << 1 << QVariant(5) << u"5"_s << u""_s << QVariant();
        // In the typed column, a null QString leaves the field alone, while the empty u""_s in the
        // row above clears it, which stores NULL.
        QTest::newRow("no ban yet") << 1 << QVariant(QMetaType::fromType<int>()) << QString() << u"3"_s << QVariant(3);
        QTest::newRow("row 2 missing") << 1 << QVariant() << QString() << u"3"_s << QVariant(3);
        QTest::newRow("without the flag") << 0 << QVariant(5) << QString() << QString() << QVariant(5);
    }

    void banDaysFromTheMainDatabase()
    {
        QFETCH(int, flg);
        QFETCH(QVariant, n1);
        QFETCH(QString, shown);
        QFETCH(QString, typed);
        QFETCH(QVariant, after);
        Settings t;
        // PM4 is set to 30 so that the field showing row 2's N1, and never 30, proves which value
        // the form reads.
        DM->FDConnectionHM.exec(u"UPDATE head SET PM4 = 30"_s); // the last entry, not what is in force
        if (!n1.isValid())
            DM->FDConnectionMain.exec(u"DELETE FROM Reg WHERE ID = 2"_s);
        else
            DM->FDConnectionMain.exec(u"UPDATE Reg SET N1 = ? WHERE ID = 2"_s,
                                      {n1.isNull() ? QVariant() : QVariant(n1.toInt())});

        THead1 &f = t.open(flg);
        // The ban-days panel is visible only when the form is opened with Flg 1, and only then is
        // the field's text checked.
        QCOMPARE(f.Panel2->isVisible(), flg == 1);
        if (flg == 1)
            QCOMPARE(f.RDBEdit7->text(), shown);
        if (!typed.isNull())
            type(f.RDBEdit7, typed);
        f.Button2->click();
        QVERIFY(!f.isVisible());

        const QVariant n1After = t.banDays(t.fx.mainPath());
        QCOMPARE(n1After.isNull(), after.isNull());
        if (!after.isNull())
            QCOMPARE(n1After.toInt(), after.toInt());
        if (flg == 1) {
            QCOMPARE(t.hm(u"PM4"_s).isNull(), after.isNull());
            QCOMPARE(t.hm(u"PM4"_s).toInt(), after.toInt());
        }
        // Row 2 exists afterwards when it existed before, or when the form had Flg set; for
        // example, "row 2 missing" with Flg 1 ends with one row.
        QCOMPARE(sql(t.fx.mainPath(), u"SELECT count(*) FROM Reg WHERE ID = 2"_s).toInt(), n1.isValid() || flg ? 1 : 0);
    }

    void oldEditionFolder_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("refused");
        QTest::newRow("Windows path") << u"C:\\Book\\Data\\"_s << true;
        QTest::newRow("lower case") << u"c:\\book"_s << true;
        QTest::newRow("home folder of the old edition") << Paths::oldEditionFolder() << true;
        QTest::newRow("data folder") << Paths::defaultDataFolder() << false;
    }

    void oldEditionFolder()
    {
        QFETCH(QString, typed);
        QFETCH(bool, refused);
        Settings t;
        THead1 &f = t.open();
        ModalBoxes boxes(t.fx.dialogs); // the message takes the focus from the field
        type(f.RDBEdit8, typed);
        // Return leaves the field, which triggers the check. A refused folder keeps the focus on
        // RDBEdit8; an accepted one moves it to RDBEdit5, the next field in the Return order.
        QTest::keyClick(f.RDBEdit8, Qt::Key_Return);
        // Gives the message box and the focus change time to happen before they are checked.
        QTest::qWait(20);
        QCOMPARE(t.fx.dialogs.texts(), refused ? QStringList{kOldEdition} : QStringList());
        QTRY_COMPARE(QApplication::focusWidget(), refused ? f.RDBEdit8 : f.RDBEdit5);
    }

    void badInputRefused_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        // "2O25" uses the letter O in place of a zero, so it looks like a year but is not an
        // integer.
        QTest::newRow("school year") << u"RDBEdit1"_s << u"2O25"_s << u"'2O25' は有効な整数値ではありません。"_s;
        QTest::newRow("loan period") << u"RDBEdit2"_s << u"7日"_s << u"'7日' は有効な整数値ではありません。"_s;
        QTest::newRow("loan limit") << u"RDBEdit3"_s << u"x"_s << u"'x' は有効な整数値ではありません。"_s;
        QTest::newRow("password") << u"RDBEdit4"_s << u"ab12"_s << u"'ab12' は有効な整数値ではありません。"_s;
        QTest::newRow("ban days") << u"RDBEdit7"_s << u"1週"_s << u"'1週' は有効な整数値ではありません。"_s;
    }

    void badInputRefused()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        Settings t;
        DM->FDConnectionMain.exec(u"UPDATE Reg SET N1 = 4 WHERE ID = 2"_s);
        THead1 &f = t.open();
        type(f.RDBEdit9, u"みどり小学校"_s);
        type(f.findChild<QLineEdit *>(field), typed);
        f.Button2->click();
        // Exactly one message, the one for the bad field, and the form stays open.
        QCOMPARE(t.fx.dialogs.texts(), QStringList{message});
        QVERIFY(f.isVisible());
        // Nothing is written while one value is refused.
        QVERIFY(t.hm(u"meisyou"_s).toString().isEmpty());
        QCOMPARE(t.banDays(t.fx.mainPath()).toInt(), 4);
    }

    // Uses the same rows as badInputRefused.
    void badInputSaidOnceWhenClosingByMouse_data() { badInputRefused_data(); }

    void badInputSaidOnceWhenClosingByMouse()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        Settings t;
        DM->FDConnectionMain.exec(u"UPDATE Reg SET N1 = 4 WHERE ID = 2"_s);
        THead1 &f = t.open();
        ModalBoxes boxes(t.fx.dialogs); // the message takes the focus from the field
        QLineEdit *e = f.findChild<QLineEdit *>(field);
        const QString before = e->text();
        type(e, typed);
        // A mouse click on the button, as a user closes the form: the field is not left first.
        QTest::mouseClick(f.Button2, Qt::LeftButton);
        QCOMPARE(t.fx.dialogs.texts(), QStringList{message});
        QVERIFY(f.isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), e);
        // The refused text is replaced by the value the field held before typing.
        QCOMPARE(e->text(), before); // the value that is stored
        QCOMPARE(t.banDays(t.fx.mainPath()).toInt(), 4);
    }

    void browseForFolder_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("chosen"); // relative to the root; empty: picker cancelled
        QTest::addColumn<QString>("stored"); // empty: unchanged
        QTest::newRow("answered No") << false << QString() << QString();
        QTest::newRow("picker cancelled") << true << QString() << QString();
        QTest::newRow("folder chosen") << true << u"share/Kodex"_s << u"share/Kodex/"_s;
    }

    void browseForFolder()
    {
        QFETCH(bool, yes);
        QFETCH(QString, chosen);
        QFETCH(QString, stored);
        Settings t;
        // A file answer is queued only when a folder is chosen; otherwise the picker returns
        // nothing, which stands for Cancel.
        t.fx.dialogs.answerConfirm(yes);
        if (!chosen.isEmpty())
            t.fx.dialogs.answerFile(t.fx.root() + u'/' + chosen);
        THead1 &f = t.open();
        f.Button3->click();

        // The first box is the warning that names the current folder, shown whether or not the
        // user goes on.
        QCOMPARE(t.fx.dialogs.shown.at(0).text,
                 u" 現在のデータパス名は\n"_s + t.fx.dataDir
                     + u"\nです。\n\n必ず、現在のデータパス名をメモしてから、この処理を実行してください。"_s);
        // The picker only appears after a Yes, as a second entry in the list of shown dialogs.
        const bool picked = t.fx.dialogs.shown.size() > 1;
        QCOMPARE(picked, yes);
        if (picked) {
            QCOMPARE(t.fx.dialogs.shown.at(1).caption, u"Kodexフォルダの選択"_s);
            // The picker starts at the current folder without its trailing separator.
            QCOMPARE(t.fx.dialogs.shown.at(1).path, QDir::cleanPath(t.fx.dataDir)); // never at "/"
        }
        const QString want = stored.isEmpty() ? t.fx.dataDir : QString(t.fx.root() + u'/' + stored);
        QCOMPARE(f.RDBEdit8->text(), want);
        // The chosen folder is written to head as soon as it is picked, before the form is closed.
        QCOMPARE(t.hm(u"PathName1"_s).toString(), want);

        // The chosen folder is already stored: closing with the close box opens the database in it.
        f.close();
        TMain main;
        // Calls the main window's handler for a closed settings form directly, which opens the
        // main database in the stored folder.
        main.Head1Closed();
        QCOMPARE(DM->FDConnectionMain.database(), want + u"LbxNData.db3"_s);
    }

    void closeBoxDropsTheEdits()
    {
        Settings t;
        TMain main;
        // Closing by the close box discards every edit: the school name stays empty, PM1 keeps 5,
        // the folder is unchanged and the same main database stays open.
        t.fx.dialogs.onModal(u"THead1"_s, [](QDialog *f) {
            type(edit(f, "RDBEdit9"), u"みどり小学校"_s);
            type(edit(f, "RDBEdit2"), u"21"_s);
            type(edit(f, "RDBEdit8"), u"/nowhere/Kodex/"_s);
            f->close();
            return f->result();
        });
        main.findChild<QPushButton *>(u"Head1Button"_s)->click();
        QVERIFY(t.hm(u"meisyou"_s).toString().isEmpty());
        QCOMPARE(t.hm(u"PM1"_s).toInt(), 5);
        QCOMPARE(t.hm(u"PathName1"_s).toString(), t.fx.dataDir);
        QCOMPARE(DM->FDConnectionMain.database(), t.fx.mainPath());
    }

    void newPcShowsTheDefaultFolder()
    {
        Settings t;
        // A NULL folder, as on a PC that has never been set up, makes the form show the default
        // folder under the home folder.
        DM->FDConnectionHM.exec(u"UPDATE head SET PathName1 = NULL"_s);
        THead1 &f = t.open();
        QCOMPARE(f.RDBEdit8->text(), Paths::defaultDataFolder());
        QVERIFY(Paths::defaultDataFolder().startsWith(t.fx.homeDir));
        QCOMPARE(f.Label4->text(), u"指定した場所にデータフォルダがない場合は、\n新規にデータフォルダが作成されます。"_s);
    }

    void nextStartUsesTheSettings()
    {
        Settings t;
        {
            THead1 &f = t.open();
            type(f.RDBEdit9, u"みどり小学校"_s);
            type(f.RDBEdit2, u"14"_s);
            // An emptied password field stores NULL in PM5, and a NULL there means the password
            // form is not shown on the next start.
            type(f.RDBEdit4, QString()); // no password
            f.Button2->click();
            QVERIFY(!f.isVisible());
            QVERIFY(t.hm(u"PM5"_s).isNull());
        }
        TMain main;
        // The main window's start is played through in its order, show and then activate. ending
        // false means it did not decide to quit.
        main.FormShow();
        main.FormActivate();
        QVERIFY(!main.ending());
        QVERIFY(!t.fx.dialogs.modalsShown.contains(u"TPW"_s));
        QCOMPARE(t.hm(u"PM1"_s).toInt(), 14);
        QCOMPARE(main.L1->text(), u"みどり小学校"_s);
        QCOMPARE(DataFolder, t.fx.dataDir);
    }
};

LBX_TEST(TestSettings);
#include "TestSettings.moc"
