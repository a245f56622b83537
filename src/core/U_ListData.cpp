/*
 * Keeps the default NDC class list in the read-only text box of a window that is never shown, so
 * the list can be read either from that box or from a static copy. Memo2Lines reads back whatever
 * the box holds, split at line feeds, while DefaultNdcLines returns the static copy whether or not
 * a window exists. The global ListData points at one instance, and that instance's destructor
 * clears it, so readers can test the pointer for null before they use the box.
 */
#include "core/U_ListData.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Null until a window is created and assigned here, and set back to null by that same window's
// destructor.
TListData *ListData = nullptr;

TListData::TListData(QWidget *parent) : QWidget(parent, Qt::Window)
{
    // A window of its own that nobody shows, not a child painted inside its owner.
    setObjectName(u"ListData"_s);
    // Filled at construction from the built-in list joined with line feeds. Memo2Lines splits on
    // the same character, so reading the box straight back gives the same lines.
    Memo2 = new QPlainTextEdit(this);
    Memo2->setObjectName(u"Memo2"_s);
    Memo2->setReadOnly(true);
    // Without wrapping, each CSV line stays on one visual line, however long its name is.
    Memo2->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo2->setPlainText(DefaultNdcLines().join(u'\n'));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Memo2);
}

TListData::~TListData()
{
    // The global is cleared only when it points at this instance, so destroying a different
    // TListData leaves the assigned window in place.
    if (ListData == this)
        ListData = nullptr;
}

QStringList TListData::Memo2Lines() const
{
    // A trailing line feed in the box would give a last empty string; readers that skip blank
    // lines, as the NDC fill does, are not affected.
    return Memo2->toPlainText().split(u'\n');
}

// The static list is built on the first call and returned as a QStringList: a header line first,
// then one code and quoted name per line, ordered by code.
QStringList TListData::DefaultNdcLines()
{
    // Blanks are as the classes have always been printed: mostly full-width, a few half-width.
    static const QStringList lines{
        u"\"NDC_ID\",\"NDC\""_s,
        u"0,\"＜総　記＞\""_s,
        u"10,\"図　書　館\""_s,
        u"20,\"図書書誌学\""_s,
        u"30,\"百科辞典\""_s,
        u"40,\"一般論文、講演集\""_s,
        u"50,\"逐次刊行物、年鑑\""_s,
        u"60,\"学会、団体、機関\""_s,
        u"70,\"ｼﾞｬｰﾅﾘｽﾞﾑ、新 聞\""_s,
        u"80,\"叢書、全集\""_s,
        u"90,\"特別資料\""_s,
        u"100,\"＜哲　学＞\""_s,
        u"110,\"哲学各論\""_s,
        u"120,\"東洋思想\""_s,
        u"130,\"西洋哲学\""_s,
        u"140,\"心　理　学\""_s,
        u"150,\"倫　理　学\""_s,
        u"160,\"宗　　　教\""_s,
        u"170,\"神　　　道\""_s,
        u"180,\"仏　　　教\""_s,
        u"190,\"キリスト教\""_s,
        u"200,\"＜歴　史＞\""_s,
        u"210,\"日　本　史\""_s,
        u"220,\"アジア史東洋史\""_s,
        u"230,\"ﾖｰﾛｯﾊﾟ史西洋史\""_s,
        u"240,\"アフリカ史\""_s,
        u"250,\"北アメリカ史\""_s,
        u"260,\"南アメリカ史\""_s,
        u"270,\"オセアニア史\""_s,
        u"280,\"伝　　　記\""_s,
        u"290,\"地理地誌紀行\""_s,
        u"300,\"＜社会科学＞\""_s,
        u"310,\"政　　　治\""_s,
        u"320,\"法　　　律\""_s,
        u"330,\"経　　　済\""_s,
        u"340,\"財      政\""_s,
        u"350,\"統  　　計\""_s,
        u"360,\"社　　　会\""_s,
        u"370,\"教      育\""_s,
        u"380,\"風俗習慣民族学\""_s,
        u"390,\"国防、軍事\""_s,
        u"400,\"＜自然科学＞\""_s,
        u"410,\"数　　　学\""_s,
        u"420,\"物　理　学\""_s,
        u"430,\"化　　　学\""_s,
        u"440,\"天文学宇宙科学\""_s,
        u"450,\"地球科学、地質学\""_s,
        u"460,\"生物科学\""_s,
        u"470,\"植　物　学\""_s,
        u"480,\"動　物　学\""_s,
        u"490,\"医学、薬学\""_s,
        u"500,\"＜技術工学工業＞\""_s,
        u"510,\"建設土木工学\""_s,
        u"520,\"建　築　学\""_s,
        u"530,\"機械原子力\""_s,
        u"540,\"電気、電子\""_s,
        u"550,\"海洋船舶兵器\""_s,
        u"560,\"金属、鉱山\""_s,
        u"570,\"化学工業\""_s,
        u"580,\"製造工業\""_s,
        u"590,\"家政生活化学\""_s,
        u"600,\"＜産　業＞\""_s,
        u"610,\"農　　　業\""_s,
        u"620,\"園芸、造園\""_s,
        u"630,\"蚕　糸　業\""_s,
        u"640,\"畜産業獣医学\""_s,
        u"650,\"林　　　業\""_s,
        u"660,\"水　産　業\""_s,
        u"670,\"商　　　業\""_s,
        u"680,\"運輸、交通\""_s,
        u"690,\"通信事業\""_s,
        u"700,\"＜芸　術＞\""_s,
        u"710,\"彫　　　刻\""_s,
        u"720,\"絵画、書道\""_s,
        u"730,\"版　　　画\""_s,
        u"740,\"写真、印刷\""_s,
        u"750,\"工　　　芸\""_s,
        u"760,\"音楽、舞踊\""_s,
        u"770,\"演劇、映画\""_s,
        u"780,\"スポーツ体育\""_s,
        u"790,\"諸芸娯楽\""_s,
        u"800,\"＜言　語＞\""_s,
        u"810,\"日　本　語\""_s,
        u"820,\"中国語東洋言語\""_s,
        u"830,\"英　　　語\""_s,
        u"840,\"ドイツ語\""_s,
        u"850,\"フランス語\""_s,
        u"860,\"スペイン語\""_s,
        u"870,\"イタリア語\""_s,
        u"880,\"ロシア語\""_s,
        u"890,\"その他の諸言語\""_s,
        u"900,\"＜文　学＞\""_s,
        u"910,\"日本文学\""_s,
        u"920,\"中国東洋文学\""_s,
        u"930,\"英米文学\""_s,
        u"940,\"ドイツ文学\""_s,
        u"950,\"フランス文学\""_s,
        u"960,\"スペイン文学\""_s,
        u"970,\"イタリア文学\""_s,
        u"980,\"ロシア文学\""_s,
    };
    return lines;
}
