#include "circulation/U_Cyosei.h"

#include "core/U_DM.h"
#include "platform/Db.h"
#include "platform/Dialogs.h"
#include "ui_U_Cyosei.h"

#include <QApplication>
#include <QPushButton>
#include <QScopeGuard>

using namespace Qt::StringLiterals;

void ReadjustLendingRecords(Db::Connection &c)
{
    // Only the numbers that differ are written: most stay as they were from one run to the next.
    c.exec(u"UPDATE kashibo SET seitoNo=(SELECT seito_No FROM name WHERE kashibo.name_ID=name.name_ID)\n"
           "WHERE name_ID IN (SELECT name_ID FROM name WHERE kashibo.name_ID=name.name_ID)\n"
           "AND seitoNo IS NOT (SELECT seito_No FROM name WHERE kashibo.name_ID=name.name_ID)"_s);
    c.runScript(u"UPDATE Book SET KashidashiF=0;UPDATE Book SET YoyakuF=0;UPDATE Name SET MihenkyakuSU=0;"_s);
    // kashiFlg is a text column: "1" selects the same rows as the number 1, and only the text
    // lets SQLite read the open records from their partial indexes instead of every record.
    c.exec(u"UPDATE book SET kashidashiF=1\nWHERE book_ID IN (SELECT book_ID FROM kashibo WHERE kashiFlg='1')"_s);

    QList<QPair<qint64, QString>> counts;
    {
        QSqlQuery q = c.exec(u"SELECT name_ID , COUNT(*) as cnt FROM kashibo WHERE kashiFlg = '1' GROUP BY name_ID"_s);
        while (Db::next(q))
            counts.append({q.value(1).toLongLong(), q.value(0).toString()});
    }
    QSqlQuery update = c.prepare(u"UPDATE name SET mihenkyakuSU = ? WHERE name_ID = ?"_s);
    for (const auto &[count, nameId] : std::as_const(counts))
        Db::execPrepared(update, {count, nameId});

    c.exec(u"UPDATE book SET yoyakuF = 1 WHERE book_ID IN (SELECT book_ID FROM yoyaku)"_s);
}

TCyosei::TCyosei(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TCyosei>())
{
    ui->setupUi(this);
    connect(ui->Button1, &QPushButton::clicked, this, &TCyosei::Button1Click);
    connect(ui->CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

TCyosei::~TCyosei() = default;

void TCyosei::Button1Click()
{
    Db::Connection &c = DM->FDConnectionMain;
    try {
        Db::Transaction tr(c);
        {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
            ReadjustLendingRecords(c);
        }
        // Stored before the end message: while the message waits for the librarian, every other
        // PC's lend must not meet a held write lock.
        tr.commit();
    } catch (const Db::Error &e) {
        Dialogs::instance().error(this, u"貸出簿調整が出来ませんでした。データは調整前の状態のままです。\n\n"_s
                                            + Db::userMessage(e));
        return;
    }
    Dialogs::instance().information(this, u"貸出簿調整が終わりました。 "_s);
    accept();
}
