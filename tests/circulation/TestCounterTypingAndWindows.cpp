// Keys that come near a scanner's pace stay the librarian's where a plain field would have taken
// them as typing (a fast roll at the end of a number or a name, a key held down, a Tab typed by
// hand); a key typed just before a code is told with it, never joined to it; and a code scanned
// into a window of its own opened over the counter (a picker, the print dialog, a question, a
// calendar) does nothing there and runs once the window has gone. Keys and clicks go through a
// real X server with a window manager (x11.TestCounterTypingAndWindows), the scanner at 1 and 8 ms
// a key.
#include "PacedDesk.h"
#include "TestRunner.h"

using namespace Qt::StringLiterals;
using namespace PacedDesk;

class TestCounterTypingAndWindows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() == u"offscreen"_s)
            QSKIP("needs an X server with a window manager: runs as x11.TestCounterTypingAndWindows");
    }

    // What a plain field would have taken as typing stays the librarian's: a few keys rolled fast at
    // the end of a number or a name typed by hand, a key held down, a Tab typed by hand. The whole
    // number or name runs on the librarian's own Enter (copies 45 and 46 and 888 and 8888 are what
    // the tail alone would name).
    void typingThatComesNearAScannersPace_data()
    {
        rowColumns();
        const QStringList toReturns{u"RETURN\n"_s, u"wait:Edit5"_s};
        addRow("1000 by hand, 045 rolled", toReturns + QStringList{u"hand:{200}1000{35}045\n"_s}, u"Edit5"_s,
               u"returned 1000045 / cancelled - / lent - / told - / field -"_s);
        addRow("10000 by hand, 4, 6 and Enter rolled", toReturns + QStringList{u"hand:{200}10000{35}46\n"_s},
               u"Edit5"_s, u"returned 1000046 / cancelled - / lent - / told - / field -"_s);
        // The keyboard repeats the 8 into the field; the field's number is no copy.
        addRow("100004 by hand, 8 held down",
               toReturns + QStringList{u"hand:100004"_s, u"hold:8:1000"_s, u"enter:Edit5~1000048{3,}"_s},
               u"Edit5"_s, u"returned - / cancelled - / lent - / told この図書は貸出中のものではありません。 / field -"_s);
        addRow("Tab by hand", toReturns + QStringList{u"hand:1000047\t"_s}, u"Edit5"_s,
               u"returned - / cancelled - / lent - / told - / field 1000047"_s);
        const QStringList nameSearch{u"|Button7|"_s, u"wait:TName_Search"_s};
        const QStringList chosen{u"row:100005"_s, u"|Button1|"_s, u"show:Edit3=100005"_s, u"1000002\nACTION\n"_s};
        addRow("satou with u and Enter rolled", nameSearch + QStringList{u"hand:{100}sat{35}ou\n"_s} + chosen,
               u"Edit3"_s, u"returned - / cancelled - / lent 1000002:100005 / told - / field -"_s);
        addRow("tou rolled, Enter after a pause",
               nameSearch + QStringList{u"hand:{100}sa{40}tou"_s, u"pause:300"_s, u"hand:\n"_s} + chosen, u"Edit3"_s,
               u"returned - / cancelled - / lent 1000002:100005 / told - / field -"_s);
    }
    void typingThatComesNearAScannersPace() { playRow(); }

    // A key typed by hand 100-150 ms before a code may be the code's own first key, sent late: the
    // counter runs neither reading and tells both (the joined codes name user 120031 and no copy).
    void keyJustBeforeACode_data()
    {
        rowColumns();
        addRow("1 by hand, pupil card 20031", {u"{120}1{s}20031\n"_s}, u"Edit3"_s,
               u"returned - / cancelled - / lent - / told %1 / field 1"_s.arg(uncertain(u"1"_s, u"20031"_s)));
        addRow("5 by hand, copy 1000011", {u"RETURN\n"_s, u"wait:Edit5"_s, u"{100}5{s}1000011\n"_s}, u"Edit5"_s,
               u"returned - / cancelled - / lent - / told %1 / field 5"_s.arg(uncertain(u"5"_s, u"1000011"_s)));
    }
    void keyJustBeforeACode() { playRow(); }

    // A code scanned into a window of its own opened over the counter does nothing there: no file
    // is named, nothing printed, no question answered, no date changed. It waits, said so, and
    // runs once the window has gone, or is told where no field takes it.
    void codeIntoAWindowOverTheCounter_data()
    {
        rowColumns();
        const QStringList preview{u"RETURN\n"_s,     u"wait:Edit5"_s, u"|Button4|"_s, u"wait:TSetRenge1"_s,
                                  u"|Button1|"_s,     u"wait:Report::ReportPreview"_s};
        const QStringList scanned{u"1000011\n"_s, u"held:1000011"_s};
        const QString returned = u"returned 1000011 / cancelled - / lent - / told - / field -"_s;
        addRow("the preview's file picker",
               preview + QStringList{u"|actPdf|"_s, u"wait:QFileDialog"_s} + scanned
                   + QStringList{u"still:QFileDialog"_s, u"hand:<Escape>"_s, u"wait:Report::ReportPreview"_s,
                                 u"hand:<Escape>"_s},
               u"Edit5"_s, returned);
        addRow("the preview's print dialog",
               preview + QStringList{u"|actPrint|"_s, u"wait:QPrintDialog"_s} + scanned
                   + QStringList{u"still:QPrintDialog"_s, u"hand:<Escape>"_s, u"wait:Report::ReportPreview"_s,
                                 u"hand:<Escape>"_s},
               u"Edit5"_s, returned);
        addRow("the date range's calendar",
               {u"RETURN\n"_s, u"wait:Edit5"_s, u"|Button4|"_s, u"wait:TSetRenge1"_s, u"|>DateEdit1|"_s,
                u"wait:QCalendarPopup"_s, u"1000011\n"_s, u"held:1000011"_s, u"still:QCalendarPopup"_s, u"hand:<Escape>"_s,
                u"value:DateEdit1=2025/05/20"_s, u"|CancelButton|"_s},
               u"Edit5"_s, returned);
        addRow("the warning of 貸出・返却と予約について",
               QStringList{u"RETURN\n"_s, u"wait:Edit5"_s, u"|Panel12|"_s, u"wait:QMessageBox"_s} + scanned
                   + QStringList{u"still:QMessageBox"_s, u"hand:<Return>"_s},
               u"Edit5"_s, returned, kNoManual);
        addRow("Excelに出力しますか？ on the 予約状況 tab",
               {u"|#3|"_s, u"|Button10|"_s, u"wait:QMessageBox"_s, u"1000011\n"_s,
                u"still:QMessageBox"_s, u"hand:<Return>"_s},
               u"Edit5"_s,
               u"returned - / cancelled - / lent - / told %1 / field -"_s.arg(kUnplaced.arg(u"1000011"_s)),
               u"Excelに出力しますか？"_s);
    }
    void codeIntoAWindowOverTheCounter() { playRow(); }
};

LBX_TEST(TestCounterTypingAndWindows);
#include "TestCounterTypingAndWindows.moc"
