/*
 * Builds the data module: one data set per table, each given its column layout and sort order on
 * one of two connections, plus scratch query sets and the program-wide settings it starts with.
 * The main connection carries the catalogue, borrower, loan and reservation tables. The local
 * connection carries the settings row, the per-screen registration rows and the title-search work
 * table. Helpers here turn ISBNs into their EAN-13 form and fill the calculated columns of BOOK
 * and NAME. Settings are written through Head and read back by frxHead, and screens keep their
 * state in RegistTB rows keyed by an id.
 */
#include "core/U_DM.h"

using namespace Qt::StringLiterals;

// Null until a TDM is assigned to it; that TDM's destructor sets it back to null only while it
// still points to that object.
TDM *DM = nullptr;

QString ProgFolder;
QString DataFolder;
QString ExeStem;
QString SchoolName;
int Nendo = 0;
int UserNoMode = 0;
// ISBNLength and LookupSilentFlg get their starting values (12 and -1) from DataModuleCreate each
// time a TDM is built.
int ISBNLength = 0;
QString RengeFrom;
QString RengeTo;
int LookupSilentFlg = 0;
QString NDLItemText;
QString NDLAnswer;
QString MarcUserID;
QString MarcPassword;

namespace {

// Builds one column definition; size is the text length and is passed as 0 for types that take
// none, and the label is optional.
FieldDef F(const QString &name, FieldType type, int size = 20, const QString &label = {})
{
    FieldDef d;
    d.name = name;
    d.type = type;
    d.size = size;
    d.label = label;
    return d;
}

// Marks a column as part of the key; required=false makes a key column that is not required, as
// NAME_ID, BOOK_ID and AutoID are.
FieldDef Key(FieldDef d, bool required = true)
{
    d.key = true;
    d.required = required;
    return d;
}

FieldDef Required(FieldDef d)
{
    d.required = true;
    return d;
}

// A string column flagged as calculated; BOOK and NAME fill theirs through the callback they
// register with setCalcFields.
FieldDef Calc(const QString &name, const QString &label = {})
{
    FieldDef d = F(name, FieldType::String, 20, label);
    d.calculated = true;
    return d;
}

// Short names for the field types, used to keep the long column lists below readable.
constexpr auto S = FieldType::String;
constexpr auto M = FieldType::Memo;
constexpr auto I = FieldType::Integer;
constexpr auto SI = FieldType::SmallInt;
constexpr auto R = FieldType::Float;
constexpr auto DT = FieldType::DateTime;
constexpr auto B = FieldType::Boolean;

} // namespace

TDM::TDM(QObject *parent) : QObject(parent)
{
    // The local file holds this PC's settings and work tables: the counter's pending list is
    // written at every scan, and must not wait for the disk as the shared main file does.
    FDConnectionHM.setLocalOnly(true);
    // Each data set is parented to the module, so it is deleted with the TDM; its object name
    // matches the member that holds it.
    auto make = [this](Db::Connection &c, const QString &table, const char *name) {
        auto *ds = new DataSet(&c, table, this);
        ds->setObjectName(QString::fromLatin1(name));
        return ds;
    };

    NDC = make(FDConnectionMain, u"ndc"_s, "NDC");
    NDC->setFieldDefs({Key(F(u"NDC_ID"_s, R)), F(u"NDC"_s, S, 24)});
    NDC->setIndexFieldNames(u"NDC_ID"_s);

    ZAIGEN = make(FDConnectionMain, u"ZAIGEN"_s, "ZAIGEN");
    ZAIGEN->setFieldDefs({Key(F(u"ZAIGEN_ID"_s, I, 0, u"ID"_s)), F(u"ZAIGEN"_s, S, 20, u"財源"_s)});
    ZAIGEN->setIndexFieldNames(u"ZAIGEN_ID"_s);

    NAME = make(FDConnectionMain, u"name"_s, "NAME");
    NAME->setFieldDefs({Key(F(u"NAME_ID"_s, S, 6, u"固定番号"_s), false), F(u"seito_No"_s, S, 5, u"運用番号"_s),
                        F(u"sex"_s, SI, 0, u"性別"_s), F(u"NAME"_s, S, 20, u"氏名"_s),
                        F(u"mihenkyakuSU"_s, SI, 0, u"未返却数"_s), F(u"PostNo"_s, S, 10), F(u"Adress"_s, S, 40),
                        Calc(u"利用者番号"_s)});
    NAME->setIndexFieldNames(u"NAME_ID"_s);
    // NAMECalcFields fills the calculated column 利用者番号 with a copy of NAME_ID.
    NAME->setCalcFields(&TDM::NAMECalcFields);

    BOOK = make(FDConnectionMain, u"BOOK"_s, "BOOK");
    {
        QVector<FieldDef> f{Key(F(u"BOOK_ID"_s, I, 0, u"図書番号"_s), false), F(u"tourokubi"_s, DT, 0, u"登録日"_s),
                            F(u"syomei1"_s, S, 60, u"シリーズ名"_s), F(u"syomei2"_s, S, 60, u"書名"_s),
                            F(u"syomei3"_s, S, 60, u"副題"_s)};
        // The four author columns cyosya1 to cyosya4 share one label, and yobi1_ID to yobi5_ID
        // below have none.
        for (int i = 1; i <= 4; ++i)
            f << F(u"cyosya%1"_s.arg(i), S, 30, u"著作者"_s);
        f << F(u"NDC_ID"_s, R, 0, u"NDCコード"_s) << F(u"kenmei1"_s, M, 0, u"検索件名"_s)
          << F(u"HKN_ID"_s, I, 0, u"保管場所コード"_s) << F(u"ZAIGEN_ID"_s, I, 0, u"財源コード"_s)
          << F(u"UKEIRE_ID"_s, I, 0, u"受入コード"_s) << F(u"syuppansya"_s, S, 30, u"出版社"_s)
          << F(u"syuppannen"_s, S, 14, u"出版年"_s) << F(u"ookisa"_s, S, 15, u"大きさ"_s)
          << F(u"pageSuu"_s, S, 10, u"ページ数"_s) << F(u"kakaku"_s, R, 0, u"価格"_s)
          << F(u"seikyu"_s, S, 14, u"請求記号"_s) << F(u"biko"_s, S, 10, u"備考"_s)
          << F(u"kashidashiF"_s, B, 0, u"貸出フラグ"_s) << F(u"yoyakuF"_s, B, 0, u"予約フラグ"_s)
          << F(u"kintaiF"_s, B, 0, u"勤怠フラグ"_s) << F(u"tenkenF"_s, B, 0, u"点検フラグ"_s)
          << F(u"heikaF"_s, B, 0, u"閉架フラグ"_s) << F(u"haikiF"_s, B, 0, u"廃棄フラグ"_s)
          << F(u"key1"_s, S, 30, u"ﾌﾘｶﾅ"_s) << F(u"key2"_s, S, 30) << F(u"ISBN"_s, S, 15);
        for (int i = 1; i <= 5; ++i)
            f << F(u"yobi%1_ID"_s.arg(i), I, 0);
        // isbn2, Phaiki and Pkintai are calculated; of these, BOOKCalcFields fills only isbn2.
        f << F(u"haiki_date"_s, DT, 0, u"廃棄日"_s) << Calc(u"isbn2"_s) << F(u"URL"_s, S, 100)
          << Calc(u"Phaiki"_s, u"廃棄"_s) << Calc(u"Pkintai"_s, u"襟帯"_s) << F(u"sakujoF"_s, B, 0)
          << F(u"count"_s, I, 0);
        BOOK->setFieldDefs(f);
    }
    BOOK->setIndexFieldNames(u"BOOK_ID"_s);
    BOOK->setCalcFields(&TDM::BOOKCalcFields);

    KASHIBO = make(FDConnectionMain, u"kashibo"_s, "KASHIBO");
    {
        // AutoID is an auto-increment column, so it is read-only and a key that is not required;
        // the loan rows are sorted by it.
        FieldDef autoId = Key(F(u"AutoID"_s, FieldType::AutoInc, 0), false);
        autoId.readOnly = true;
        KASHIBO->setFieldDefs({F(u"BOOK_ID"_s, I, 0, u"図書番号"_s), F(u"NAME_ID"_s, S, 6, u"固定番号"_s),
                               F(u"henkyakuyotei"_s, DT, 0, u"返却予定日"_s), F(u"kashiFlg"_s, S, 1, u"貸出"_s),
                               F(u"seitoNo"_s, S, 5, u"運用番号"_s), F(u"kashidashibi"_s, DT, 0, u"貸出日"_s),
                               F(u"henkyakubi"_s, DT, 0, u"返却日"_s), F(u"ISBN_ID"_s, S, 15), autoId});
    }
    KASHIBO->setIndexFieldNames(u"AutoID"_s);

    YOYAKU = make(FDConnectionMain, u"yoyaku"_s, "YOYAKU");
    // Reservations are keyed and sorted by copy first, then by reservation number within the copy.
    YOYAKU->setFieldDefs({Key(F(u"Book_ID"_s, I, 0), false), Key(F(u"yoyaku_No"_s, I, 0), false),
                          F(u"Name_ID"_s, S, 6), F(u"Seito_No"_s, S, 5), F(u"Name"_s, S, 20),
                          F(u"yoyakubi"_s, DT, 0), F(u"ISBN_ID"_s, S, 15), F(u"yoyakuDTime"_s, DT, 0),
                          F(u"Memo"_s, S, 40)});
    YOYAKU->setIndexFieldNames(u"Book_ID;yoyaku_No"_s);

    RegTB = make(FDConnectionMain, u"Reg"_s, "RegTB");
    RegTB->setIndexFieldNames(u"ID"_s);

    Syozoku = make(FDConnectionMain, u"SYOZOKU"_s, "Syozoku");
    Syozoku->setFieldDefs({Key(F(u"SYOZOKU_ID"_s, I, 0, u"ID"_s), false), F(u"SYOZOKU"_s, S, 20, u"所属"_s)});
    Syozoku->setIndexFieldNames(u"SYOZOKU_ID"_s);

    HKN = make(FDConnectionMain, u"HKN"_s, "HKN");
    HKN->setFieldDefs({Key(F(u"HKN_ID"_s, I, 0, u"ID"_s)), F(u"HKN"_s, S, 24, u"保管場所"_s)});
    HKN->setIndexFieldNames(u"HKN_ID"_s);

    UKEIRE = make(FDConnectionMain, u"UKEIRE"_s, "UKEIRE");
    UKEIRE->setFieldDefs({Key(F(u"UKEIRE_ID"_s, I, 0, u"ID"_s)), F(u"UKEIRE"_s, S, 20, u"受入先"_s)});
    UKEIRE->setIndexFieldNames(u"UKEIRE_ID"_s);

    Book2 = make(FDConnectionMain, u"Book2"_s, "Book2");
    {
        QVector<FieldDef> f{Key(F(u"BOOK2_ID"_s, I, 0)), F(u"tourokubi2"_s, DT, 0), F(u"HKN_ID2"_s, I, 0),
                            F(u"ZAIGEN_ID2"_s, I, 0), F(u"UKEIRE_ID2"_s, I, 0), F(u"ISBN2"_s, S, 15)};
        for (int i = 1; i <= 5; ++i)
            f << F(u"yobi%1"_s.arg(i), I, 0);
        for (int i = 1; i <= 3; ++i)
            f << F(u"syomei%1"_s.arg(i), S, 60);
        for (int i = 1; i <= 4; ++i)
            f << F(u"cyosya%1"_s.arg(i), S, 30);
        f << F(u"syuppansya"_s, S, 30) << F(u"syuppannen"_s, S, 14) << F(u"ookisa"_s, S, 15)
          << F(u"pageSuu"_s, S, 10) << F(u"kakaku"_s, R, 0) << F(u"seikyu"_s, S, 20) << F(u"biko"_s, S, 10)
          << F(u"kenmei1"_s, M, 0) << F(u"NDC_ID"_s, R, 0) << F(u"kashidashiF"_s, B, 0) << F(u"yoyakuF"_s, B, 0)
          << F(u"kintaiF"_s, B, 0) << F(u"heikaF"_s, B, 0) << F(u"tenkenF"_s, B, 0) << F(u"key1"_s, S, 30)
          << F(u"key2"_s, S, 30) << F(u"haiki_date"_s, DT, 0) << F(u"URL"_s, S, 100) << F(u"sakujoF"_s, B, 0)
          << F(u"count"_s, I, 0);
        Book2->setFieldDefs(f);
    }
    Book2->setIndexFieldNames(u"BOOK2_ID"_s);

    // Head, RegistTB and the work table wk use the local connection; the other tables use the main
    // one.
    Head = make(FDConnectionHM, u"head"_s, "Head");
    RegistTB = make(FDConnectionHM, u"Regist"_s, "RegistTB");
    RegistTB->setIndexFieldNames(u"ID"_s);
    // NDLTB sits on wk, the table that NDLMKQry drops and recreates for each title search.
    NDLTB = make(FDConnectionHM, u"wk"_s, "NDLTB");

    // The scratch sets have no table: AQry, Aqry2 and YoyakuFindQry query the main file, and WQry
    // queries the local one.
    AQry = make(FDConnectionMain, {}, "AQry");
    Aqry2 = make(FDConnectionMain, {}, "Aqry2");
    WQry = make(FDConnectionHM, {}, "WQry");
    YoyakuFindQry = make(FDConnectionMain, {}, "YoyakuFindQry");

    // Runs last, after every data set exists, and resets ISBNLength and LookupSilentFlg for the
    // whole program.
    DataModuleCreate();
}

TDM::~TDM()
{
    // Clears the global only when it points to this module, so destroying another TDM leaves the
    // one in use reachable.
    if (DM == this)
        DM = nullptr;
}

void TDM::DataModuleCreate()
{
    // Twelve is the ISBN length the fill rule stores: the EAN-13 form without its check digit,
    // which BOOKCalcFields adds back as isbn2.
    ISBNLength = 12;
    LookupSilentFlg = -1;
}

void TDM::OpenYoyakuFind(qint64 bookId, const QString &isbn)
{
    // Closed before the SQL changes, so the next open runs the new statement with the new
    // parameters.
    YoyakuFindQry->close();
    // The ISBN branch also requires a non-empty, non-null ISBN_ID, so reservations saved without
    // an ISBN match only by Book_ID. Example: copy 15 with ISBN 9784774100005 finds its own
    // reservations and those of every other copy with that ISBN, ordered by yoyakuDTime.
    YoyakuFindQry->setSql(u"Select yoyakuDTime, Book_ID,Name_ID From yoyaku"
                          " where Book_ID=? or (ISBN_ID=? AND (ISBN_ID<>'' AND ISBN_ID is NOT NULL) )"
                          " Order By YoyakuDTime"_s,
                          {bookId, isbn});
    YoyakuFindQry->open();
}

QChar TDM::Ean13CheckDigit(const QString &twelve)
{
    int sum = 0;
    // Reads at most the first twelve characters; a shorter string simply sums fewer. Weights
    // alternate 1 and 3, starting with 1 at the left.
    for (int i = 0; i < 12 && i < twelve.size(); ++i) {
        // A non-digit counts as 0, and the d<0 check keeps a negative digitValue out of the sum.
        int d = twelve.at(i).isDigit() ? twelve.at(i).digitValue() : 0;
        if (d < 0)
            d = 0;
        sum += (i % 2 == 0) ? d : 3 * d;
    }
    // Example: 978477410000 gives 28 at weight 1 and 19×3=57 at weight 3, a total of 85, so check
    // is 10-5=5. A sum ending in 0 gives 10, which wraps to 0.
    int check = 10 - sum % 10;
    if (check == 10)
        check = 0;
    return QChar(u'0' + check);
}

QString TDM::CalcISBN13(const QString &isbn)
{
    // Trim as the original did: blanks and control characters at both ends.
    qsizetype b = 0, e = isbn.size();
    // Every character up to U+0020 counts as blank, so tabs, newlines and other control characters
    // are cut too.
    while (b < e && isbn.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && isbn.at(e - 1).unicode() <= 0x20)
        --e;
    QString s = isbn.mid(b, e - b);
    // Hyphens anywhere are dropped before the length test, so 4-7741-0000-0 counts as ten
    // characters.
    s.remove(u'-');
    // A 9- or 10-character ISBN gets the 978 prefix. The truncation to twelve then drops the old
    // check digit of a 10- or 13-character one, so a fresh check digit is computed.
    if (s.size() == 9 || s.size() == 10)
        s.prepend(u"978"_s);
    // Example: 4774100000 becomes 9784774100000, then 978477410000, and the method returns
    // 9784774100005. An 11-character result stays short, and the input comes back as given,
    // untrimmed.
    s.truncate(12);
    if (s.size() != 12)
        return isbn;
    // Only ASCII digits pass. A trailing X check digit is already gone through the truncation; any
    // other non-digit throws.
    for (QChar c : std::as_const(s))
        if (c < u'0' || c > u'9')
            throw Db::Error(u"'%1' は有効な整数値ではありません。"_s.arg(QString(c)));
    return s + Ean13CheckDigit(s);
}

void TDM::BOOKCalcFields(Record &r)
{
    const QString isbn = r.value(u"ISBN"_s).toString();
    // isbn2 holds the full 13 characters only when the stored ISBN is 12 characters long; any
    // other length leaves it null.
    if (isbn.size() == 12 && isbn.left(4) != u"978・"_s)
        r.setValue(u"isbn2"_s, QString(isbn + Ean13CheckDigit(isbn)));
    else
        r.setValue(u"isbn2"_s, QVariant());
}

void TDM::NAMECalcFields(Record &r) { r.setValue(u"利用者番号"_s, r.value(u"NAME_ID"_s)); }

TDM::ReportHead TDM::frxHead()
{
    // An open Head answers from its current row; an open but empty table gives an empty name.
    if (Head->isActive())
        return {Head->isEmpty() ? QString() : Head->value(u"meisyou"_s).toString()};
    // With the local file closed, the result is an empty name, not an error.
    if (!FDConnectionHM.isOpen())
        return {};
    return {FDConnectionHM.scalar(u"SELECT meisyou FROM head LIMIT 1"_s).toString()};
}

void TDM::SetHeadValue(const QString &field, const QVariant &value)
{
    // Edits the current row when one exists and appends only into an empty table, so no second row
    // is ever made here.
    if (!Head->isActive())
        Head->open();
    if (Head->isEmpty())
        Head->append();
    else
        Head->edit();
    Head->setValue(field, value);
    Head->post();
    // After the close, frxHead reads the stored value through its own query.
    Head->close();
}

void TDM::OpenRegist(int id, const std::function<void(DataSet &)> &seed)
{
    if (!RegistTB->isActive())
        RegistTB->open();
    // A found row becomes the current one and is left untouched; seed runs only for a new row.
    if (RegistTB->locate(u"ID"_s, id))
        return;
    RegistTB->append();
    RegistTB->setValue(u"ID"_s, id);
    if (seed)
        seed(*RegistTB);
    // The new row is posted at once, so the next call with the same id finds it and does not
    // append a duplicate.
    RegistTB->post();
}
