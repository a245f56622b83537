#pragma once
// The book search over a large catalogue, for the benchmarks of the search and its filter row:
// the form with a free word that every copy holds, and the statement the form runs, for the
// sqlite3 shell.
#include "LargeLibrary.h"
#include "catalogue/U_Fkensaku.h"
#include "platform/DataGrid.h"
#include "platform/DataSet.h"

#include <QApplication>
#include <QLineEdit>

namespace Bench {

// Every copy's title holds it.
inline const QString kEveryCopy = u"書名"_s;

// The free-word search's statement with its pattern written in, as the form runs it.
inline QString freeWordSelect()
{
    return u"Select Book.* ,kashibo.*, HKN.HKN , NDC.NDC,"
           " COALESCE (syomei1,'')||COALESCE (syomei2,'')||COALESCE (syomei3,'') As syomei,"
           "COALESCE (cyosya1,'')||COALESCE (cyosya2,'')||COALESCE (cyosya3,'')||COALESCE (cyosya4,'') As cyosya"
           " From Book Left Join kashibo On Book.Book_ID=kashibo.Book_ID and kashibo.kashiFlg='1'"
           " Left Join HKN On Book.HKN_ID=HKN.HKN_ID Left Join NDC On Book.NDC_ID=NDC.NDC_ID Where"
           " COALESCE (syomei1,'')||COALESCE (syomei2,'')||COALESCE (syomei3,'')||COALESCE (cyosya1,'')||"
           "COALESCE (cyosya2,'')||COALESCE (cyosya3,'')||COALESCE (cyosya4,'')||COALESCE (kenmei1,'')||"
           "COALESCE (key1,'')||COALESCE (key2,'') Like '%"_s
        + kEveryCopy + u"%' ESCAPE '\\'"_s;
}

// The search form shown at a usual size; the grid paints what is in view.
struct SearchScreen
{
    TFkensaku form;
    SearchScreen()
    {
        form.resize(1280, 900);
        form.show();
        QApplication::processEvents();
        paint();
    }
    void paint()
    {
        form.DBGrid1->viewport()->grab();
        QApplication::processEvents();
    }
    // Enter in the free-word field, then the grid's first screen painted.
    void search(const QString &word)
    {
        form.Edit1->setText(word);
        form.Edit1Enter();
        paint();
    }
};

} // namespace Bench
