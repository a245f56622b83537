#pragma once
// The settings form: this PC's settings row (school name, school year, loan period and limit,
// password, data folder, school MARC account) and the new-book lending ban of the main database.
#include <QDialog>
#include <memory>

namespace Ui { class THead1; }
class DataSet;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

class THead1 : public QDialog
{
    Q_OBJECT
public:
    explicit THead1(QWidget *parent = nullptr);
    ~THead1() override;

    // 1: the new-book ban days are shown and stored (panel Panel2).
    int Flg = 0;

    // The form's own table object over the settings row.
    DataSet *Head;

    QLineEdit *RDBEdit9; // meisyou
    QLineEdit *RDBEdit1; // NENDO
    QLineEdit *RDBEdit2; // PM1
    QLineEdit *RDBEdit3; // kashisuu
    QLineEdit *RDBEdit4; // PM5
    QLineEdit *RDBEdit8; // PATHNAME1
    QLineEdit *RDBEdit5; // PathName3
    QLineEdit *RDBEdit6; // PathName4
    QLineEdit *RDBEdit7; // PM4
    QLabel *Label1;
    QLabel *Label4;
    QFrame *Panel2;
    QPushButton *Button2;
    QPushButton *Button3;

    void FormShow();
    void FormActivate();
    void RDBEdit8Exit();
    void Button3Click();
    void Button2Click();

    // A folder of the previous edition's data, which this edition cannot use.
    static bool IsOldEditionFolder(const QString &folder);

protected:
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int r) override;

private:
    // The data folder of the row being edited as it is stored: with its trailing separator,
    // the default folder when empty.
    QString folderToStore();
    void writeBanDays(const QVariant &days);

    std::unique_ptr<Ui::THead1> ui;
    bool m_shown = false;
    bool m_saved = false;
};
