// A scanner's code is one code for the counter, whatever comes between or around its keys: digits
// the librarian typed by hand and left in the field, a click, a box or a window of the counter
// coming up or closed, the name search's list that its keys land in. The librarian's own digits
// and Enter stay the librarian's. Keys and clicks go through a real X server with a window manager
// (x11.TestCounterScanPace), the scanner at 1 and 8 ms a key, the librarian at 250 ms. The copies a
// joined or cut number would name are on loan to another user or on the shelf, so that it shows.
#include "PacedDesk.h"
#include "TestRunner.h"

using namespace Qt::StringLiterals;
using namespace PacedDesk;

class TestCounterScanPace : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() == u"offscreen"_s)
            QSKIP("needs an X server with a window manager: runs as x11.TestCounterScanPace");
    }

    // Digits the librarian typed by hand and left in the return field: a code scanned after them
    // is a code of its own, the digits are no part of it (12345 and 1000011 would read as copy
    // 1100001); a click before the scan changes nothing of that. Enter typed on a button presses
    // it, not the digits. A code scanned into the date range waits with the counter saying so.
    void handTypedDigitsBesideAScan_data()
    {
        rowColumns();
        const QStringList toReturns{u"RETURN\n"_s, u"wait:Edit5"_s};
        addRow("12345 by hand, a pause, a scan", toReturns + QStringList{u"hand:12345"_s, u"pause:3000"_s, u"1000011\n"_s},
               u"Edit5"_s, u"returned 1000011 / cancelled - / lent - / told - / field -"_s);
        addRow("12345 by hand, a pause, 返却確認 なし, a scan",
               toReturns + QStringList{u"hand:12345"_s, u"pause:3000"_s, u"|RadioGroup7_1|1000011\n"_s}, u"Edit5"_s,
               u"returned 1000011 / cancelled - / lent - / told - / field -"_s);
        addRow("12345 by hand, a pause, 図書番号 display, a scan",
               toReturns + QStringList{u"hand:12345"_s, u"pause:3000"_s, u"|Edit16|1000011\n"_s}, u"Edit5"_s,
               u"returned 1000011 / cancelled - / lent - / told - / field -"_s);
        addRow("12 by hand, Enter on 返却日報印刷",
               toReturns + QStringList{u"hand:12"_s, u"|Button4|"_s, u"wait:TSetRenge1"_s, u"|CancelButton|"_s,
                                       u"wait:Button4"_s, u"hand:<Return>"_s, u"wait:TSetRenge1"_s, u"|CancelButton|"_s},
               u"Edit5"_s, u"returned - / cancelled - / lent - / told - / field 12"_s);
        addRow("12 by hand, a scan into the date range, another after it",
               toReturns + QStringList{u"hand:12"_s, u"|Button4|"_s, u"wait:TSetRenge1"_s, u"1000061\n"_s,
                                       u"|CancelButton|"_s, u"held:1000061"_s, u"1000062\n"_s},
               u"Edit5"_s, u"returned 1000061 1000062 / cancelled - / lent - / told - / field -"_s);
    }
    void handTypedDigitsBesideAScan() { playRow(); }

    // A code whose keys a window or a box of the counter cut in two, or a click on another tab:
    // its first keys and its last are one code, run where it was scanned for (0002 and 0021 alone
    // name copies 2 and 21, 3 alone copy 3).
    void codeCutByAWindow_data()
    {
        rowColumns();
        addRow("name search answered by Escape",
               {u"100001\n"_s, u"wait:Edit4"_s, u"|Button7|"_s, u"wait:TName_Search"_s, u"100<Escape>0002\nACTION\n"_s},
               u"Edit3"_s, u"returned - / cancelled - / lent 1000002:100001 / told - / field -"_s);
        addRow("date range answered by キャンセル",
               {u"RETURN\n"_s, u"wait:Edit5"_s, u"|Button4|"_s, u"wait:TSetRenge1"_s, u"100|CancelButton|0021\n"_s},
               u"Edit5"_s, u"returned 1000021 / cancelled - / lent - / told - / field -"_s);
        addRow("fault box",
               {u"RETURN\n"_s, u"wait:Edit5"_s, u"100"_s, u"fault"_s, u"wait:HoldingMessageBox"_s, u"0021\n"_s,
                u"hand:<Return>"_s},
               u"Edit5"_s, u"returned 1000021 / cancelled - / lent - / told (fault) / field -"_s);
        addRow("返却 tab clicked", {u"100002\n"_s, u"wait:Edit4"_s, u"100000|#1|3\nACTION\n"_s}, u"Edit3"_s,
               u"returned - / cancelled - / lent 1000003:100002 / told - / field -"_s, kBusyLending);
    }
    void codeCutByAWindow() { playRow(); }

    // A code whose keys land where no code belongs: in the name search's list it finds no user
    // there (the user clicked stays chosen), in the user field a copy's number is told and goes.
    void codeLandingOutsideItsField_data()
    {
        rowColumns();
        addRow("into the name search's list",
               {u"|Button7|"_s, u"wait:TName_Search"_s, u"hand:3\n"_s, u"row:100023"_s, u"1000002\n"_s, u"|Button1|"_s,
                u"show:Edit3=100023"_s, u"ACTION\n"_s},
               u"Edit3"_s, u"returned - / cancelled - / lent 1000002:100023 / told - / field -"_s);
        addRow("a copy not registered into the user field", {u"1009999\n"_s}, u"Edit3"_s,
               u"returned - / cancelled - / lent - / told %1 / field -"_s.arg(kNoUser));
    }
    void codeLandingOutsideItsField() { playRow(); }
};

LBX_TEST(TestCounterScanPace);
#include "TestCounterScanPace.moc"
