#pragma once
// The book form: one copy of a book shown, registered by ISBN look-up or by hand, copied,
// edited, written and deleted, and found by its number or ISBN.
#include <QColor>
#include <QDate>
#include <QDialog>
#include <memory>

namespace Ui { class TFBOOK; }
class DataNavigator;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QFrame;
class QButtonGroup;
class FBookPage;

class TFBOOK : public QDialog
{
    Q_OBJECT
public:
    explicit TFBOOK(QWidget *parent = nullptr);
    ~TFBOOK() override;

    enum class Mode { Browse, Edit, New, Copy };

    // Controls the tests and the other pages reach by name.
    QTabWidget *PageControl1;
    QFrame *Panel1;
    QFrame *Panel11;
    QLabel *LSosuu;
    QLineEdit *Edit1;
    QLineEdit *RDBEdit1;
    QLineEdit *DBEdit3;
    QLineEdit *DBEdit2;
    QFrame *Panel9;
    QPushButton *B1, *B2, *B3, *B4, *B5, *B6;
    QPushButton *Button29;
    QPushButton *Button38;
    DataNavigator *DBNavigator1;

    Mode mode() const { return m_mode; }

    // The tab of a page (0 the record page, 1 "一覧表" … 5 "図書登録(一括引当)").
    QWidget *sheet(int index) const;
    // Pages register themselves here (FBookPage does it).
    void addPage(FBookPage *page);
    // Selects a page from a command: none of the page-change steps run.
    void selectPage(int index);
    // The count label and the record page's browse state, for pages that change the catalogue.
    void updateCount();

    void FormShow();
    void FormActivate();
    void FormClose();
    void B1Click();
    void B2Click();
    void B3Click();
    void B4Click();
    void B5Click();
    void B6Click();
    void Button29Click();
    void Button38Click();
    void RDBEdit1Enter();
    bool RDBEdit1Exit(); // false when the number was refused and the focus stays
    void DBEdit3Enter();
    void Edit1Enter();
    void DBCheckBox6Exit();

    // The look-up source "ISBNの検索先": 0 国会図書, 1 楽天book, 2 国会+楽天, 3 楽天+国会, 4 日書連.
    int lookupSource() const;
    void setLookupSource(int index);
    // Looks an ISBN up by a look-up source into the current row of the target ("Book" or
    // "Book2"). Of a pair, the second runs also when the first fails; the failure is then rethrown.
    static void LookUpIsbn(int source, const QString &isbn, const QString &target);

    // The ISBN field's text as it is looked up: the digits of all characters but the last, the
    // last kept when it is a digit or X; ten characters get "978" in front.
    static QString NormaliseIsbnEntry(const QString &text);
    // What the number search seeks: a book number, or an ISBN (isIsbn) for a 13-digit "9784" scan.
    static QString NumberSearchKey(const QString &text, bool *isIsbn);
    // The spine-label colour of a main-class code; the page colour for other values.
    static QColor SpineColour(const QString &code);

protected:
    void showEvent(QShowEvent *e) override;
    void changeEvent(QEvent *e) override;
    void done(int r) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void bindFields();
    void setMode(Mode m);
    void browseState();
    void numberFieldEnabled(bool on);
    void createPages();
    void updateUrlButton();
    void pageChanged(int index);
    void lookUp(const QString &key);
    void afterNavigate();
    qint64 lastBookId();

    std::unique_ptr<Ui::TFBOOK> ui;
    QList<FBookPage *> m_pages;
    QButtonGroup *m_sources;
    Mode m_mode = Mode::Browse;
    QDate m_lastDate;
    bool m_editMark = false;
    qint64 m_pendingNew = 0; // the row "新規登録" added and not yet written
    bool m_shown = false;
    bool m_closed = false;
    bool m_pageBySelf = false;
};
