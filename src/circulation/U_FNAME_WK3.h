#pragma once
// The users' barcodes: labels on two sheet layouts and user cards (fronts and backs, ten to a
// sheet or one business card a page). The card title, logo and back text are kept per PC and
// copied to the shared settings row and Memo2.txt, from which a PC without its own values reads.
#include <QDialog>
#include <QImage>
#include <memory>

namespace Ui { class TFName_wk3; }
namespace Report { class ReportDocument; }
class DataSet;
class QAction;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTextEdit;

class TFName_wk3 : public QDialog
{
    Q_OBJECT
public:
    explicit TFName_wk3(QWidget *parent = nullptr);
    ~TFName_wk3() override;

    enum Layout { Labels3x10, Labels4x11, CardFronts, CardBacks, CardFront, CardBack };

    QGroupBox *RadioGroup2; // sheet layout
    QGroupBox *RadioGroup3; // range or number list
    QLineEdit *REdit1;      // first user number
    QLineEdit *REdit2;      // pages
    QLineEdit *REdit3;      // positions to skip
    QLineEdit *REdit4;      // top offset, mm
    QLineEdit *REdit5;      // left offset, mm
    QLineEdit *REdit6;      // size of the library name on labels
    QTableWidget *StringGrid1;
    QLineEdit *Edit1;       // card title
    QTextEdit *RichEdit1;   // card back text
    QLineEdit *Edit2;       // size of the back text
    QLabel *Image1;         // logo preview
    QAction *FontChangeAction;
    QPushButton *LogoButton;
    QPushButton *Button1;
    DataSet *WTB;           // the work table the sheets are printed from

    int RadioGroup2Index() const;
    void setRadioGroup2Index(int index);
    bool listMode() const;
    void setListMode(bool on);
    bool logoWanted() const;
    void setLogoWanted(bool on);
    QString logoPath() const { return m_logoPath; }

    void FormShow();
    void FormActivate();
    void FormClose();
    void RadioGroup2Click();
    void RadioGroup3Click();
    void REdit2Exit();
    void REdit3Exit();
    void LogoButtonClick();
    void FontChangeClick();
    void Button1Click();

    // What a sheet shows besides the users.
    struct Settings
    {
        int layout = Labels4x11;
        double topOffset = 0;  // mm, added to the sheet's top margin
        double leftOffset = 0; // mm, added to the sheet's left margin
        QString library;
        double librarySize = 9;
        QString title;
        QImage logo;           // null: no picture
        QString backText;
        double backSize = 9;
    };
    // Positions on one page of a layout.
    static int LabelsPerPage(int layout);
    // Lays the rows of the work table (NAME_ID, Seito_No, Name) out on the layout's sheet; a
    // row with a negative number is a skipped position and stays blank.
    static void LayoutUserLabels(Report::ReportDocument &doc, DataSet &rows, const Settings &s);
    // The shared copy of the back text.
    static QString MemoFile();

protected:
    void showEvent(QShowEvent *e) override;
    void changeEvent(QEvent *e) override;
    void done(int r) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void print();
    void fillFromRange(const QString &start, int count);
    void fillFromList(const QStringList &numbers);
    void copyUsers(DataSet &users);
    QStringList listedNumbers() const;
    void showLogo();
    void showRichEditMenu(const QPoint &pos);

    std::unique_ptr<Ui::TFName_wk3> ui;
    QButtonGroup *m_layouts;
    QString m_logoPath;
    bool m_shown = false;
    bool m_loaded = false; // the settings were read: closing may write them back
};
