// Qt's own buttons and dialogs speak Japanese: with Qt's translation, and without it.
#include "TestRunner.h"

#include "platform/Application.h"
#include "platform/Dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// A button's text as the user reads it: "はい(&Y)" reads "はい".
QString plain(QString text)
{
    // Drops a trailing mnemonic in parentheses such as "(&Y)", the form Japanese button texts
    // take; the pattern takes exactly one character after the ampersand, and only at the end of
    // the text.
    text.remove(QRegularExpression(u"\\(&.\\)$"_s));
    // Any ampersand still left is an inline mnemonic such as "&Open", which then reads "Open".
    text.remove(u'&');
    return text;
}

// Runs once the modal window is up, then closes it.
template <class W>
void whenShown(std::function<void(W *)> look)
{
    // The zero-delay timer fires inside the dialog's own modal loop, so the dialog must be opened
    // right after this is called, and the widget found is the active modal one.
    QTimer::singleShot(0, [look] {
        auto *w = qobject_cast<W *>(QApplication::activeModalWidget());
        QVERIFY(w);
        look(w);
        // Rejecting closes the dialog, so the call under test returns as if the user had
        // cancelled.
        w->reject();
    });
}

} // namespace

class TestJapaneseDialogs : public QObject
{
    Q_OBJECT
private slots:
    // Reloads Qt's translation from its usual place after each row, so a row that loaded from an
    // empty folder does not leave later tests untranslated.
    void cleanup() { Application::loadQtTranslation(); }

    void confirmationButtons_data()
    {
        QTest::addColumn<bool>("qtTranslation");
        QTest::newRow("Qt's Japanese translation") << true;
        QTest::newRow("translation file missing") << false;
    }

    void confirmationButtons()
    {
        QFETCH(bool, qtTranslation);
        QTemporaryDir empty;
        // Loading from an empty folder has to fail, which leaves Qt without its Japanese
        // translation for this row.
        if (!qtTranslation)
            QVERIFY(!Application::loadQtTranslation(empty.path()));
        QCOMPARE(Application::qtSpeaksJapanese(), qtTranslation);

        QStringList buttons;
        QString text;
        whenShown<QMessageBox>([&](QMessageBox *box) {
            text = box->text();
            buttons << plain(box->button(QMessageBox::Yes)->text()) << plain(box->button(QMessageBox::No)->text());
        });
        // A rejected confirmation answers false.
        QVERIFY(!Dialogs::instance().confirm(nullptr, u"削除します。"_s));
        QCOMPARE(text, u"削除します。"_s);
        // Both rows expect the same words, so without Qt's translation the Japanese texts must
        // come from the application itself.
        QCOMPARE(buttons, (QStringList{u"はい"_s, u"いいえ"_s}));
    }

    // The same two rows: with and without Qt's translation.
    void fileDialogButtons_data() { confirmationButtons_data(); }

    void fileDialogButtons()
    {
        QFETCH(bool, qtTranslation);
        QTemporaryDir empty;
        if (!qtTranslation)
            QVERIFY(!Application::loadQtTranslation(empty.path()));

        QStringList buttons;
        QString lookIn;
        whenShown<QFileDialog>([&](QFileDialog *d) {
            // The buttons are read from the dialog's child button box, so this relies on Qt's own
            // widget file dialog being shown.
            auto *box = d->findChild<QDialogButtonBox *>();
            QVERIFY(box);
            for (QAbstractButton *b : box->buttons())
                buttons << plain(b->text());
            lookIn = d->labelText(QFileDialog::LookIn);
        });
        QVERIFY(Dialogs::instance().openFile(nullptr, u"CSVファイルの選択"_s, empty.path(), u"CSV (*.csv)"_s).isEmpty());
        // Both lists are sorted, so the order in which the box lays out its buttons does not
        // matter.
        buttons.sort();
        QStringList expected{u"キャンセル"_s, u"開く"_s};
        expected.sort();
        QCOMPARE(buttons, expected);
        // The "Look in" label must not keep Qt's English text in either row.
        QVERIFY2(!lookIn.contains(u"Look"_s), qPrintable(lookIn));
    }
};

LBX_TEST(TestJapaneseDialogs);
#include "TestJapaneseDialogs.moc"
