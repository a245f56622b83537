#pragma once
// The main window: start-up checks, settings load and the menu of every command.
#include <QMainWindow>
#include <memory>

namespace Ui { class TMain; }
class QLabel;
class QLineEdit;
class QTabWidget;
class QFrame;

class TMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TMain(QWidget *parent = nullptr);
    ~TMain() override;

    QFrame *Panel1;
    QLabel *L1;
    QLabel *L3;
    QLineEdit *Edit1;
    QLineEdit *Edit2;
    QTabWidget *PageControl1;
    QLabel *Label3;
    QLabel *Label6;

    void FormCreate();
    void FormShow();
    void FormActivate();
    void FormClose();
    // Loads the settings, opens (or creates) the main database and runs the schema step.
    // False when the user gave up choosing a data folder; the program then ends.
    bool SetPath();

    // True once a start-up step decided that the program ends.
    bool ending() const { return m_ending; }

    // Commands without a screen of their own.
    void BookClick();
    void NameClick();
    void RepairClick();
    void VersionUpClick();
    void RemoteClick();
    void HomePageClick();
    void NewsClick();
    void ManualClick(int topic); // 1 to 18, in the order of the manual tab
    void AdminManualClick();
    // A double-click on Label3 or Label6 reveals the conversion command.
    void LabelDblClick();
    // After the settings form closes: the library name, then the settings and data folder again.
    void Head1Closed();

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void changeEvent(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void pointConnection();
    bool runSetPath();
    void endProgram(const QString &message);

    std::unique_ptr<Ui::TMain> ui;
    int ActivateFlg = 0;
    bool m_shown = false;
    bool m_ending = false;
    QString m_lockWarned; // the data folder the shared-folder warning was given for
};

extern TMain *Main;
