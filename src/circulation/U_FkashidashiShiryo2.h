#pragma once
// The lending data look-up: every lending record, open or finished, joined with its copy and its
// user, narrowed by book number, ISBN or pupil number and exported to a spreadsheet.
#include <QDialog>
#include <QVariant>
#include <memory>

namespace Ui { class TFkashidashiShiryo2; }
class DataGrid;
class DataSet;
class QLineEdit;
class QPushButton;

class TFkashidashiShiryo2 : public QDialog
{
    Q_OBJECT
public:
    explicit TFkashidashiShiryo2(QWidget *parent = nullptr);
    ~TFkashidashiShiryo2() override;

    DataSet *Query1; // the records; rows of kashibo
    DataGrid *DBGrid1;
    QLineEdit *Edit1; // 図書番号検索
    QLineEdit *Edit2; // ＩＳＢＮ番号検索
    QLineEdit *Edit3; // 生徒番号検索
    QPushButton *Button1; // エクセル出力
    QPushButton *Button2; // 検索解除

    void FormActivate();
    void Edit1KeyPress();
    void Edit2KeyPress();
    void Edit3KeyPress();
    void Button1Click();
    void Button2Click();
    void FormClose();

protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Reopens the records under the condition (one bound value) in the order given.
    void reopen(const QString &tail, const QVariantList &params = {}, const QString &order = {});
    // Enter in a search field: its condition for the typed text, or every record when empty.
    void search(QLineEdit *edit, const QString &condition);

    std::unique_ptr<Ui::TFkashidashiShiryo2> ui;
    bool m_shown = false;
};
