/*
 * Copies the shared strings and the first sheet out of the archive to stdout, with unzip or,
 * failing that, a python3 zipfile script that skips missing members. A regular expression then
 * takes every <t> element's text. Entities such as &amp; stay as written, and an empty <t/> yields
 * nothing. The wait's result is not checked, and whatever output arrived is used.
 */
#include "SheetTools.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

QStringList xlsxTexts(const QString &file)
{
    QProcess p;
    if (!QStandardPaths::findExecutable(u"unzip"_s).isEmpty()) {
        p.start(u"unzip"_s, {u"-p"_s, file, u"xl/sharedStrings.xml"_s, u"xl/worksheets/sheet1.xml"_s});
    } else if (!QStandardPaths::findExecutable(u"python3"_s).isEmpty()) {
        p.start(u"python3"_s, {u"-c"_s, u"import sys, zipfile\n"
                                        "z = zipfile.ZipFile(sys.argv[1])\n"
                                        "for n in ('xl/sharedStrings.xml', 'xl/worksheets/sheet1.xml'):\n"
                                        "    if n in z.namelist(): sys.stdout.buffer.write(z.read(n))\n"_s,
                                file});
    } else {
        return {};
    }
    p.waitForFinished(30000);
    const QString xml = QString::fromUtf8(p.readAllStandardOutput());
    QStringList out;
    static const QRegularExpression text(u"<t(?: [^>]*)?>([^<]*)</t>"_s);
    for (auto it = text.globalMatch(xml); it.hasNext();)
        out << it.next().captured(1);
    return out;
}
