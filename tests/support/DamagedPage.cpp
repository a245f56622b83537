/*
 * Finds a table's root page through SQLite, reads the whole file into memory and walks the table's
 * b-tree from that root to list its leaf pages from left to right. It collects the middle leaf's
 * rowids, then overwrites that page in place with zeros or seeded random bytes. The SQLite
 * connection is closed before the file is opened for writing, and only that one page is rewritten.
 */
#include "DamagedPage.h"

#include <QFile>
#include <QRandomGenerator>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

// Big-endian unsigned value of n bytes, the byte order the SQLite format uses for page numbers,
// cell counts and cell offsets.
quint32 be(const uchar *p, int n)
{
    quint32 v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}

// SQLite's varint: up to eight bytes give seven bits each while their high bit is set, and a ninth
// byte gives all eight. It returns the bytes read; for example, 0x81 0x00 gives (1<<7)|0 = 128 in
// two bytes.
int varint(const uchar *p, qint64 *out)
{
    quint64 v = 0;
    for (int i = 0; i < 8; ++i) {
        v = (v << 7) | (p[i] & 0x7f);
        if (!(p[i] & 0x80)) {
            *out = qint64(v);
            return i + 1;
        }
    }
    *out = qint64((v << 8) | p[8]);
    return 9;
}

struct File
{
    QByteArray bytes;
    int pageSize = 0;

    // Pages count from 1, so page n starts at (n-1)*pageSize. It returns null for page 0 or for a
    // page reaching past the bytes read.
    const uchar *page(quint32 n) const
    {
        if (n == 0 || qint64(n) * pageSize > bytes.size())
            return nullptr;
        return reinterpret_cast<const uchar *>(bytes.constData()) + qint64(n - 1) * pageSize;
    }

    // The leaf pages of a table's b-tree, left to right.
    void leaves(quint32 pageNo, QList<quint32> *out, int depth = 0) const
    {
        const uchar *p = page(pageNo);
        // The depth limit ends the walk when damaged child pointers form a cycle.
        if (!p || depth > 20)
            return;
        // Page 1 begins with the 100-byte file header, so its b-tree header sits at offset 100.
        const int hdr = pageNo == 1 ? 100 : 0;
        const int cells = int(be(p + hdr + 3, 2));
        // 0x0d marks a table leaf. 0x05 marks an interior table page, whose cell pointers start at
        // hdr+12; each of its cells begins with a 4-byte left child, and the right-most child sits
        // at hdr+8. Any other type ends this branch quietly.
        if (p[hdr] == 0x0d) {
            out->append(pageNo);
            return;
        }
        if (p[hdr] != 0x05)
            return;
        for (int i = 0; i < cells; ++i)
            leaves(be(p + be(p + hdr + 12 + 2 * i, 2), 4), out, depth + 1);
        leaves(be(p + hdr + 8, 4), out, depth + 1);
    }

    QList<qint64> rowids(quint32 leaf) const
    {
        const uchar *p = page(leaf);
        QList<qint64> ids;
        const int cells = int(be(p + 3, 2));
        for (int i = 0; i < cells; ++i) {
            const uchar *cell = p + be(p + 8 + 2 * i, 2);
            qint64 size, key;
            // A leaf cell holds the payload size varint first and the rowid varint next; only the
            // rowid is kept.
            varint(cell + varint(cell, &size), &key);
            ids << key;
        }
        return ids;
    }
};

} // namespace

bool damageLeafPage(const QString &file, const QString &table, PageDamage how, QList<qint64> *rowids, QString *why)
{
    quint32 root = 0;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        // Only rows of type 'table' are matched. The read-only connection is closed before QFile
        // opens the file for writing.
        sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE type='table' AND name=?", -1, &st, nullptr);
        const QByteArray name = table.toUtf8();
        sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW)
            root = quint32(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    QFile f(file);
    if (!root || !f.open(QIODevice::ReadWrite)) {
        *why = u"no table %1 in %2"_s.arg(table, file);
        return false;
    }
    File pages;
    pages.bytes = f.readAll();
    pages.pageSize = int(be(reinterpret_cast<const uchar *>(pages.bytes.constData()) + 16, 2));
    // A stored page size of 1 stands for 65536, which does not fit in two bytes.
    if (pages.pageSize == 1)
        pages.pageSize = 65536;
    QList<quint32> leaves;
    pages.leaves(root, &leaves);
    if (leaves.size() < 3) {
        *why = u"table %1 has %2 leaf pages, too few to damage one in the middle"_s.arg(table).arg(leaves.size());
        return false;
    }
    // Integer division picks the middle: 7 leaves give index 3, which leaves sound leaves on both
    // sides.
    const quint32 leaf = leaves.at(leaves.size() / 2);
    *rowids = pages.rowids(leaf);
    QByteArray bad(pages.pageSize, '\0');
    if (how == PageDamage::RandomBytes) {
        // The fixed seed makes RandomBytes write the same page on every run; Zeroed keeps the
        // buffer as it was built.
        QRandomGenerator random(7);
        for (char &c : bad)
            c = char(random.bounded(256));
    }
    if (!f.seek(qint64(leaf - 1) * pages.pageSize) || f.write(bad) != bad.size()) {
        *why = f.errorString();
        return false;
    }
    return true;
}
