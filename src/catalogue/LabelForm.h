#pragma once
// What the label screens share: opening and closing run once per show, number fields are made
// integers when they are left, radio groups are read by item index, a sheet begun part-way
// starts with skipped positions, and a label's barcode carries its number in seven digits at least.
#include <QDialog>
#include <QList>
#include <QMarginsF>
#include <QVariant>
#include <QVector>

namespace Report { struct PageSetup; }
class DataSet;
class QButtonGroup;
class QFont;
class QLineEdit;
class QRadioButton;

class LabelForm : public QDialog
{
    Q_OBJECT
public:
    ~LabelForm() override;

    // A sheet of labels, positions in millimetres.
    struct Sheet
    {
        QVector<double> lefts; // column left edges from the left margin
        double width = 0;      // of a column
        int rows = 0;
        double pitch = 0;      // label height
        QMarginsF margins;     // base margins
        int perSheet() const { return int(lefts.size()) * rows; }
        // The report's page: the base margins moved by the user's top and left adjustments (mm).
        Report::PageSetup page(double top, double left) const;
    };

    virtual void FormShow() = 0;
    virtual void FormClose() = 0;

    // The numbers of count skipped positions: −11, −12, …; they sort before every book number,
    // so a sheet read in number order prints them first.
    static QVector<qint64> SkippedNumbers(int count);
    static qint64 IntegerOf(const QString &text, qint64 otherwise = 0);
    // A number field's value as the settings row keeps it: null when the field holds no integer.
    static QVariant IntegerOrNull(const QString &text);
    // A number field's text once it is left: the integer, or "0" when it holds none.
    static QString IntegerText(const QString &text);
    // Adds the calculated text column "code", the barcode's content: the number field with at
    // least seven digits.
    static void AddCodeField(DataSet &rows, const QString &numberField);
    // The text cut where it would run past widthMm in the font: a long title stays on its label.
    static QString FitWidth(const QString &text, const QFont &font, double widthMm);

protected:
    explicit LabelForm(QWidget *parent);

    // Runs fieldExit when one of these fields is left for another control.
    void watchExits(const QList<QLineEdit *> &edits);
    virtual void fieldExit(QLineEdit *edit);

    // Row 1 of Regist, which the label screens share: found, or made when missing.
    static DataSet &SettingsRow();
    // Writes the values into that row and closes it.
    static void StoreSettings(const QList<QPair<QString, QVariant>> &values);

    static QButtonGroup *radioGroup(QObject *owner, const QList<QRadioButton *> &buttons);
    static void checkItem(QButtonGroup *group, int index);
    static int checkedItem(const QButtonGroup *group);

    void showEvent(QShowEvent *e) override;
    void done(int r) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QLineEdit *> m_exits;
    bool m_shown = false;
};
