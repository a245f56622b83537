#pragma once
// Half-width conversion and the code pages of files made on Japanese Windows PCs.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <memory>
#include <stdexcept>

namespace Text {

// Full-width letters, digits, blanks and punctuation to half-width; katakana to half-width
// katakana (ガ → ｶﾞ); hiragana and kanji unchanged.
QString ToHalfWidth(const QString &s);

enum class Encoding { Utf8Bom, Utf16LE, Utf16BE, Cp932, Utf8 };

// A text file that cannot be read as text: its bytes are not clean in their encoding, or it
// could not be read to its end. The message is for the user.
class Error : public std::runtime_error
{
public:
    explicit Error(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Decides the encoding of a whole file from its bytes, given in order in pieces (the first at
// least three bytes long unless it is the whole file). A byte-order mark decides; without one
// the bytes are checked as UTF-8 and as CP932 to the end: the reading that is clean wins, and
// where both are, the one that gives Japanese text (CP932 half-width katakana rather than
// Greek or Cyrillic letters from UTF-8) and else UTF-8. The one decision every import takes.
class EncodingCheck
{
public:
    EncodingCheck();
    ~EncodingCheck();
    EncodingCheck(const EncodingCheck &) = delete;
    EncodingCheck &operator=(const EncodingCheck &) = delete;
    void feed(const char *bytes, qsizetype size);
    struct Verdict
    {
        Encoding encoding = Encoding::Utf8;
        QList<qint64> bad; // offsets of the first byte sequences not clean in it
        int badCount = 0;  // how many there are (at least)
        bool clean() const { return bad.isEmpty(); }
    };
    // After the last piece.
    Verdict verdict() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The 1-based lines (of text in encoding e) that hold the byte offsets given in ascending order,
// counted over the bytes given in pieces from the start; a line ends at CR LF, CR or LF.
class LineCounter
{
public:
    LineCounter(Encoding e, QList<qint64> offsets);
    // False once every offset has its line.
    bool feed(const char *bytes, qsizetype size);
    QList<int> lines() const { return m_lines; }

private:
    bool m_wide;
    bool m_bigEndian;
    QList<qint64> m_offsets;
    QList<int> m_lines;
    qint64 m_at = 0;
    int m_line = 1;
    bool m_afterCr = false;
    int m_high = -1; // the first byte of a UTF-16 unit split between pieces
};

// The user's message for text not clean in its encoding, naming the lines.
QString badTextMessage(const EncodingCheck::Verdict &v, const QList<int> &lines);

// The encoding EncodingCheck decides for the whole of bytes.
Encoding detect(const QByteArray &bytes);
// Decodes as detect finds (a byte-order mark is dropped); throws Error naming the first bad
// lines when the bytes are not clean in that encoding.
QString decode(const QByteArray &bytes);
// The bytes of a whole file; throws Error when it cannot be opened or read to its end.
QByteArray readFileBytes(const QString &fileName);
// Reads a whole text file and decodes it as decode does; throws Error when it cannot be read
// to its end or is not clean.
QString readTextFile(const QString &fileName);
QString decodeCp932(const QByteArray &bytes);
// Characters CP932 holds under another code point are written as that one, as Windows writes
// them (〜 U+301C as ～, − U+2212 as －, ‖ as ∥, ¢ £ ¬ as ￠ ￡ ￢, …); any other character CP932
// cannot hold becomes "?", and *unwritable, when given, counts them.
QByteArray encodeCp932(const QString &s, int *unwritable = nullptr);
// The character CP932 writes for c when it has no code of its own for c; c itself otherwise.
char16_t cp932BestFit(char16_t c);

// Decodes bytes given in pieces; a character split between pieces is completed by the next.
class Decoder
{
public:
    explicit Decoder(Encoding encoding);
    ~Decoder();
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;
    // The bytes after any byte-order mark; last: no more bytes follow.
    QString decode(const char *bytes, qsizetype size, bool last);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Reads a text file in pieces, decoded as detect would decode the whole file: the encoding is
// decided by a first pass over the bytes, so that a large file never has to be held whole.
// open refuses a file not clean in its encoding; read and readBytes throw Error when the file
// cannot be read to the size it had when opened (it shrank or grew, or a read failed).
class FileReader
{
public:
    bool open(const QString &fileName);
    // Why open failed, for the user (the file's name included).
    QString errorString() const { return m_error; }
    Encoding encoding() const { return m_encoding; }
    // The next piece of text, empty at the end.
    QString read();
    // Whether the file is UTF-8 (every byte sequence of it valid, as open checked): its bytes
    // can be used as they are.
    bool validUtf8() const { return m_encoding == Encoding::Utf8 || m_encoding == Encoding::Utf8Bom; }
    // The next piece of the file's bytes after the byte-order mark, empty at the end; for a file
    // read this way instead of by read().
    QByteArray readBytes();
    qint64 size() const { return m_size; }
    qint64 pos() const { return m_file.pos(); }

private:
    QByteArray nextPiece();
    [[noreturn]] void notToTheEnd();

    QFile m_file;
    QString m_error;
    qint64 m_size = 0;
    Encoding m_encoding = Encoding::Cp932;
    std::unique_ptr<Decoder> m_decoder;
    bool m_done = false;
};

} // namespace Text
