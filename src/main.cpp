#include "catalogue/U_FBook_chkOut.h"
#include "catalogue/U_SetRenge0.h"
#include "circulation/U_Fgyoumu1_W2.h"
#include "circulation/U_Name_Search.h"
#include "circulation/U_SetRenge1.h"
#include "circulation/U_kakunin.h"
#include "core/U_DM.h"
#include "core/U_ListData.h"
#include "app/U_Main.h"
#include "core/U_PW.h"
#include "core/U_SetPathName.h"
#include "platform/Application.h"
#include "platform/ScreenFit.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char *argv[])
{
    GuardedApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("すいすい書架"));
    Application::setUp();

    // Created in this order: the main window first (it runs before the data module exists),
    // then the data module and the dialogs that screens reuse.
    Main = new TMain;
    DM = new TDM(&app);
    PW = new TPW(Main);
    SetRenge0 = new TSetRenge0(Main);
    SetRenge1 = new TSetRenge1(Main);
    Name_Search = new TName_Search(Main);
    FBook_chkOut = new TFBook_chkOut(Main);
    kakunin = new Tkakunin(Main);
    Fgyoumu1_W2 = new TFgyoumu1_W2(Main);
    ListData = new TListData(Main);
    SetPathName = new TSetPathName(Main);

    // The window is shown from inside the loop, as its start-up steps expect.
    QTimer::singleShot(0, Main, [] {
        FitToScreen(Main);
        Main->show();
    });
    int rc = app.exec();
    delete Main;
    return rc;
}
