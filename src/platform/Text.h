#pragma once
// Half-width conversion and the code pages of files made on Japanese Windows PCs.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>

namespace Text {

// Full-width letters, digits, blanks and punctuation to half-width; katakana to half-width
// katakana (ガ → ｶﾞ); hiragana and kanji unchanged.
QString ToHalfWidth(const QString &s);

enum class Encoding { Utf8Bom, Utf16LE, Utf16BE, Cp932, Utf8 };
// By byte-order mark; without one, UTF-8 when every byte sequence is valid UTF-8 (what current
// editors save; CP932 text of Japanese is practically never valid UTF-8), else CP932.
Encoding detect(const QByteArray &bytes);
// Decodes as detect finds (a byte-order mark is dropped).
QString decode(const QByteArray &bytes);
QString decodeCp932(const QByteArray &bytes);
// Characters CP932 holds under another code point are written as that one, as Windows writes
// them (〜 U+301C as ～, − U+2212 as －, ‖ as ∥, ¢ £ ¬ as ￠ ￡ ￢, …); any other character CP932
// cannot hold becomes "?", and *unwritable, when given, counts them.
QByteArray encodeCp932(const QString &s, int *unwritable = nullptr);
// The character CP932 writes for c when it has no code of its own for c; c itself otherwise.
char16_t cp932BestFit(char16_t c);

// Checks bytes given in pieces for valid UTF-8 (no overlong forms, surrogates or codes past
// U+10FFFF); a sequence may be split between pieces.
class Utf8Check
{
public:
    void feed(const char *bytes, qsizetype size);
    // True when every piece so far was valid and no sequence is left open.
    bool valid() const { return m_ok && m_need == 0; }
    // True once an invalid sequence was met (an open one at the end of a piece is not).
    bool failed() const { return !m_ok; }

private:
    bool m_ok = true;
    int m_need = 0;
    uchar m_lo = 0x80, m_hi = 0xBF;
};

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
// found from the byte-order mark or, without one, by a first pass over the bytes, so that a
// large file never has to be held whole.
class FileReader
{
public:
    bool open(const QString &fileName);
    QString errorString() const { return m_file.errorString(); }
    Encoding encoding() const { return m_encoding; }
    // The next piece of text, empty at the end.
    QString read();
    // Whether the file is UTF-8 and every byte sequence of it valid: its bytes can be used as
    // they are. For a file with a byte-order mark this reads the file once; call before reading.
    bool validUtf8();
    // The next piece of the file's bytes after the byte-order mark, empty at the end; for a file
    // read this way instead of by read().
    QByteArray readBytes();
    qint64 size() const { return m_file.size(); }
    qint64 pos() const { return m_file.pos(); }

private:
    QFile m_file;
    Encoding m_encoding = Encoding::Cp932;
    std::unique_ptr<Decoder> m_decoder;
    bool m_done = false;
};

} // namespace Text
