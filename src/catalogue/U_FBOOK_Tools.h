#pragma once
// The book form's page "補助作業": book CSV export and import, the merge of another main
// database's books, the hidden maintenance commands, and the buttons of the tool screens.
#include "catalogue/FBookPage.h"

#include <QByteArray>
#include <QVector>
#include <functional>
#include <memory>

namespace Ui { class TFBOOK_Tools; }
namespace Db { class Connection; }
class DataSet;
struct FieldDef;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;

class TFBOOK_Tools : public FBookPage
{
    Q_OBJECT
public:
    TFBOOK_Tools(TFBOOK *form, QWidget *sheet);
    ~TFBOOK_Tools() override;

    QPushButton *Button4;  // CSV入力
    QPushButton *Button11; // CSV出力
    QPushButton *Button9;  // 図書ﾃﾞｰﾀの併合
    QPushButton *Button12, *Button32, *Button33, *Button34, *Button8, *Button15;
    QPushButton *Button14; // CSVデータ読込２
    QPushButton *Button30; // ISBNコード変換
    QPushButton *Button37; // テキスト清書
    QGroupBox *RadioGroup8;
    QGroupBox *RadioGroup9;
    QFrame *Panel5;
    QFrame *Panel10;
    QLabel *Label32;
    QLabel *Label82;

    // The export query, the import target, and the two Book tables of a merge.
    DataSet *Query2;
    DataSet *CsvTB;
    DataSet *FDTable1;
    DataSet *FDTable2;

    // "内容紹介を": 0 含めない, 1 含める. "併合": 0 追加のみ, 1 更新及び追加.
    bool withContents() const;
    void setWithContents(bool on);
    bool mergeUpdates() const;
    void setMergeUpdates(bool on);

    void Button11Click();
    void Button4Click();
    void Button9Click();
    void Button14Click();
    void Button30Click();
    void Button37Click();
    void Button15Click();
    void Button12Click(); // データの一括削除
    void Button32Click(); // コードの一括変換
    void Button33Click(); // 廃棄図書の連続設定
    void Button34Click(); // 禁帯図書の連続設定
    void Button8Click();  // 保管場所の連続設定

    void formActivated() override;

    // The columns of the book CSV file in their order, with the header labels; the contents
    // text last and only when asked for.
    static QVector<FieldDef> BookCsvFields(bool withContents);
    // Puts "978" before every 9-character ISBN that does not start with it; returns the rows changed.
    static int ConvertOldIsbns(Db::Connection &c);
    // Cuts a character broken in two off the end of the titles and authors; returns the rows changed.
    // One transaction: a row that cannot be read, or a failing file, throws with nothing written.
    static int CleanBrokenTexts(Db::Connection &c);
    // The stored bytes of a text in the file's encoding ("UTF-8", "UTF-16le", "UTF-16be") with a
    // last UTF-16 unit that is a leading surrogate cut off; false when it ends otherwise.
    static bool CutLeadingSurrogate(QByteArray &stored, const QString &encoding);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void closeBook();
    void reopenBook();
    // The discard or the not-for-loan screen.
    void openSerialScreen(bool discard);
    // A pass over Book after the librarian's Yes; the first book is shown afterwards. False
    // when the answer was No.
    bool bookPass(const QString &question, const std::function<void()> &pass);

    std::unique_ptr<Ui::TFBOOK_Tools> ui;
};
