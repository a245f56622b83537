#pragma once
// The data module: the three connections, the shared table objects and queries, and the
// state every screen reads.
#include "core/U_Lookup.h"
#include "platform/DataSet.h"
#include "platform/Db.h"

#include <QObject>
#include <QString>

class TDM : public QObject
{
    Q_OBJECT
public:
    explicit TDM(QObject *parent = nullptr);
    ~TDM() override;

    Db::Connection FDConnectionMain{u"FDConnectionMain"_qs};
    Db::Connection FDConnectionHM{u"FDConnectionHM"_qs};
    Db::Connection FDConnection1{u"FDConnection1"_qs};

    DataSet *NDC;
    DataSet *ZAIGEN;
    DataSet *NAME;
    DataSet *BOOK;
    DataSet *KASHIBO;
    DataSet *YOYAKU;
    DataSet *RegTB;
    DataSet *Syozoku;
    DataSet *HKN;
    DataSet *UKEIRE;
    DataSet *Book2;
    DataSet *Head;
    // What reports print of the settings row: the library name only, so that no password or
    // account kept in the same row can reach a printout or an export.
    struct ReportHead
    {
        QString meisyou;
    };
    // From the current row of Head when it is open, else read from the local database.
    ReportHead frxHead();
    DataSet *RegistTB;
    DataSet *NDLTB;

    // Scratch record sets: each user gives them its own SQL (DataSet::setSql) before use.
    DataSet *AQry;
    DataSet *Aqry2;
    DataSet *WQry;
    // Reservations of a copy, or of any copy with the same non-empty ISBN, oldest first.
    DataSet *YoyakuFindQry;
    void OpenYoyakuFind(qint64 bookId, const QString &isbn);

    // The EAN-13 form of an ISBN, or the argument unchanged when it is not 9, 10, 12 or 13
    // characters long. Throws Db::Error when one of the first twelve is not a digit.
    static QString CalcISBN13(const QString &isbn);
    // The check digit of twelve characters; a non-digit counts as 0.
    static QChar Ean13CheckDigit(const QString &twelve);

    // Writes one value into the settings row (made when the table has none) and closes it.
    void SetHeadValue(const QString &field, const QVariant &value);

    // Positions RegistTB (opened when closed) on the row of a screen, appending it when missing;
    // seed fills a new row before it is stored.
    void OpenRegist(int id, const std::function<void(DataSet &)> &seed = {});

    void DataModuleCreate();

    // Bibliographic look-ups by ISBN or title. Each fills LookupRecord and writes it through the
    // fill rule into the current row of BOOK (target "Book") or of Book2 (any other target).
    void SetBookData(const QString &target);
    void NDLN(const QString &isbn, const QString &token, const QString &target);
    void NDLN2(const QString &title, const QString &author, const QString &publisher);
    void NDLNA(const QString &text);
    void NDLNB(const QString &bookId, const QString &isbn, const QString &target);
    // Drops and recreates the title-search work table wk.
    void NDLMKQry();
    void NewMarc(const QString &isbn, const QString &token, const QString &target, const QString &ksno);
    void rakuten(const QString &isbn, const QString &target);

private:
    static void BOOKCalcFields(Record &r);
    static void NAMECalcFields(Record &r);
};

extern TDM *DM;

// Shared state of the whole program.
extern QString ProgFolder;
extern QString DataFolder;
extern QString ExeStem;
extern QString SchoolName;
extern int Nendo;
extern int UserNoMode;
extern int ISBNLength;
extern QString RengeFrom;
extern QString RengeTo;
extern int LookupSilentFlg;
extern QString NDLItemText;
extern QString NDLAnswer;
extern QString MarcUserID;
extern QString MarcPassword;
