/*
 * Locates rows and pages of an SQLite file by reading its bytes directly. rootPage asks SQLite for
 * a table's root page through a read-only connection that it closes again, and readPages loads the
 * whole file together with its page size. recordOffset or Pages::leaves then walks the table's
 * b-tree from that root. The public functions overwrite bytes at the offsets found, or in the
 * 100-byte header, through QFile. Each lookup works on a copy read once before the write.
 */
#include "DamagedRecord.h"

#include <QFile>
#include <QRandomGenerator>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {


// Big-endian value of n bytes, the byte order of every integer in the file format.
quint32 be(const uchar *p, int n)
{
    quint32 v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}

// SQLite's variable-length integer; returns the bytes it took.
int varint(const uchar *p, qint64 *out)
{
    // For example, bytes 0x81 0x00 give (1<<7)|0 = 128 and take two bytes; only a ninth byte
    // contributes all eight of its bits.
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

struct Pages
{
    QByteArray bytes;
    int size = 0;

    // Pages count from 1. A null result, for page 0 or for a page reaching past the bytes read,
    // stops the walks below.
    const uchar *page(quint32 n) const
    {
        if (n == 0 || qint64(n) * size > bytes.size())
            return nullptr;
        return reinterpret_cast<const uchar *>(bytes.constData()) + qint64(n - 1) * size;
    }

    // The leaf pages of a table's b-tree, left to right.
    void leaves(quint32 pageNo, QList<quint32> *out, int depth = 0) const
    {
        const uchar *p = page(pageNo);
        // The depth limit ends the walk when damaged child pointers loop back on themselves.
        if (!p || depth > 20)
            return;
        // Page 1 starts with the 100-byte file header, so its b-tree header sits at offset 100.
        const int hdr = pageNo == 1 ? 100 : 0;
        const int cells = int(be(p + hdr + 3, 2));
        // 0x0d marks a table leaf. 0x05 marks a table interior page: its cell pointers start at
        // hdr+12, each cell opens with a 4-byte left child, and the right-most child sits at
        // hdr+8.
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
            // Leaf cells hold the payload size varint and then the rowid varint.
            varint(cell + varint(cell, &size), &key);
            ids << key;
        }
        return ids;
    }
};

// The offset in the file of the row's record, found by walking the table's b-tree from its root.
qint64 recordOffset(const Pages &f, quint32 pageNo, qint64 rowid, qint64 *payload, quint32 *leaf = nullptr,
                    int depth = 0)
{
    const uchar *page = f.page(pageNo);
    // A missing page or too deep a walk returns -1, the same as a row that is not found.
    if (!page || depth > 20)
        return -1;
    const int hdr = pageNo == 1 ? 100 : 0;
    const uchar type = page[hdr];
    const int cells = int(be(page + hdr + 3, 2));
    // Interior cells are ordered by key, and the first cell whose key is at least the rowid leads
    // to the child holding it. For example, rowid 50 with keys 40 and 80 goes to the second cell's
    // child, while a rowid above every key goes to the right-most child.
    if (type == 0x05) {
        const uchar *ptrs = page + hdr + 12;
        for (int i = 0; i < cells; ++i) {
            const uchar *cell = page + be(ptrs + 2 * i, 2);
            qint64 key;
            // cell+4 skips the 4-byte left child page number to reach the key.
            varint(cell + 4, &key);
            if (rowid <= key)
                return recordOffset(f, be(cell, 4), rowid, payload, leaf, depth + 1);
        }
        return recordOffset(f, be(page + hdr + 8, 4), rowid, payload, leaf, depth + 1);
    }
    if (type != 0x0d)
        return -1;
    // A leaf's cell pointer array starts at hdr+8, because a leaf header is four bytes shorter
    // than an interior one.
    const uchar *ptrs = page + hdr + 8;
    for (int i = 0; i < cells; ++i) {
        const int at = int(be(ptrs + 2 * i, 2));
        const uchar *cell = page + at;
        qint64 size, key;
        int n = varint(cell, &size);
        n += varint(cell + n, &key);
        // On a match the offset points past both varints, at the record itself, starting with its
        // header-length byte. *payload receives the record's size in bytes.
        if (key == rowid) {
            *payload = size;
            if (leaf)
                *leaf = pageNo;
            return qint64(pageNo - 1) * f.size + at + n;
        }
    }
    return -1;
}

quint32 rootPage(const QString &file, const QString &table)
{
    quint32 root = 0;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        // Only rows of type 'table' are matched, so an index with the same name is never picked.
        // The connection is closed before any QFile write.
        sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE type='table' AND name=?", -1, &st, nullptr);
        const QByteArray name = table.toUtf8();
        sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW)
            root = quint32(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return root;
}

Pages readPages(QFile &f)
{
    Pages pages;
    pages.bytes = f.readAll();
    // A file shorter than its header keeps size 0.
    if (pages.bytes.size() < 100)
        return pages;
    pages.size = int(be(reinterpret_cast<const uchar *>(pages.bytes.constData()) + 16, 2));
    // A stored value of 1 stands for 65536.
    if (pages.size == 1)
        pages.size = 65536;
    return pages;
}

} // namespace

quint32 leafPageOf(const QString &file, const QString &table, qint64 rowid, int *pageSize)
{
    const quint32 root = rootPage(file, table);
    QFile f(file);
    if (!root || !f.open(QIODevice::ReadOnly))
        return 0;
    const Pages pages = readPages(f);
    qint64 payload = 0;
    quint32 leaf = 0;
    if (recordOffset(pages, root, rowid, &payload, &leaf) < 0)
        return 0;
    *pageSize = pages.size;
    return leaf;
}

bool writeBytes(const QString &file, qint64 at, const QByteArray &bytes)
{
    QFile f(file);
    return f.open(QIODevice::ReadWrite) && f.seek(at) && f.write(bytes) == bytes.size();
}

bool cutFile(const QString &file, qint64 size) { return QFile::resize(file, size); }

bool damageHeader(const QString &file, HeaderField field)
{
    // Each value breaks a rule of the header format: schema format 0xffffffff, a page size that is
    // not a power of two, 255 reserved bytes, or a leaf payload fraction of 33 where 32 is
    // required.
    switch (field) {
    case HeaderField::SchemaFormat:
        return writeBytes(file, 44, QByteArray(4, '\xff'));
    case HeaderField::PageSize:
        return writeBytes(file, 16, QByteArray("\x03\x00", 2)); // 768
    case HeaderField::ReservedBytes:
        return writeBytes(file, 20, QByteArray(1, '\xff'));
    case HeaderField::PayloadFractions:
        return writeBytes(file, 21, QByteArray("\x40\x20\x21", 3));
    }
    return false;
}

quint32 freeListTrunk(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray h = f.read(100);
    // Header bytes 32-35 hold the first trunk page; a short file gives 0, the same answer as an
    // empty list.
    return h.size() < 100 ? 0 : be(reinterpret_cast<const uchar *>(h.constData()) + 32, 4);
}

bool damageRecord(const QString &file, const QString &table, qint64 rowid, QString *why)
{
    const quint32 root = rootPage(file, table);
    QFile f(file);
    if (!root || !f.open(QIODevice::ReadWrite)) {
        *why = u"no table %1 in %2"_s.arg(table, file);
        return false;
    }
    const Pages pages = readPages(f);
    qint64 payload = 0;
    // at is the offset of the record header's first byte, which is its length varint.
    const qint64 at = recordOffset(pages, root, rowid, &payload);
    if (at < 0) {
        *why = u"no row %1 in %2"_s.arg(rowid).arg(table);
        return false;
    }
    // A one-byte header length past the record's end: only a record shorter than that can take it.
    if (payload >= 0x7f) {
        *why = u"the record of row %1 is %2 bytes, too long to damage"_s.arg(rowid).arg(payload);
        return false;
    }
    // 0x7f is a one-byte varint of 127, so the header claims 127 bytes. For example, a 40-byte
    // record then has its header running 87 bytes past its end.
    const char bad = 0x7f;
    if (!f.seek(at) || f.write(&bad, 1) != 1) {
        *why = f.errorString();
        return false;
    }
    return true;
}

bool damageLeafPage(const QString &file, const QString &table, PageDamage how, QList<qint64> *rowids, QString *why)
{
    const quint32 root = rootPage(file, table);
    QFile f(file);
    if (!root || !f.open(QIODevice::ReadWrite)) {
        *why = u"no table %1 in %2"_s.arg(table, file);
        return false;
    }
    const Pages pages = readPages(f);
    QList<quint32> leaves;
    pages.leaves(root, &leaves);
    if (leaves.size() < 3) {
        *why = u"table %1 has %2 leaf pages, too few to damage one in the middle"_s.arg(table).arg(leaves.size());
        return false;
    }
    // Index size/2 picks the middle leaf: 5 leaves give index 2.
    const quint32 leaf = leaves.at(leaves.size() / 2);
    *rowids = pages.rowids(leaf);
    QByteArray bad(pages.size, '\0');
    if (how == PageDamage::RandomBytes) {
        // Seed 7 makes RandomBytes write the same page on every run.
        QRandomGenerator random(7);
        for (char &c : bad)
            c = char(random.bounded(256));
    }
    // The whole page, header included, is overwritten at (leaf-1)*size.
    if (!f.seek(qint64(leaf - 1) * pages.size) || f.write(bad) != bad.size()) {
        *why = f.errorString();
        return false;
    }
    return true;
}
