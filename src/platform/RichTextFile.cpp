#include "platform/RichTextFile.h"

#include "platform/Db.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTextEdit>

using namespace Qt::StringLiterals;

namespace RichTextFile {

bool load(const QString &file, QTextEdit *edit)
{
    QFile f(file);
    if (!f.exists())
        return false;
    if (!f.open(QIODevice::ReadOnly))
        throw Db::Error(u"%1 を読み込めません。"_s.arg(QDir::toNativeSeparators(file)));
    const QString text = QString::fromUtf8(f.readAll());
    if (Qt::mightBeRichText(text))
        edit->setHtml(text);
    else
        edit->setPlainText(text);
    return true;
}

void save(const QString &file, const QTextEdit *edit)
{
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(edit->toHtml().toUtf8()) < 0 || !f.commit())
        throw Db::Error(u"%1 を保存できません。"_s.arg(QDir::toNativeSeparators(file)));
}

} // namespace RichTextFile
