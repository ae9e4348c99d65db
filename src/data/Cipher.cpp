#include "data/Cipher.h"

namespace Cipher {

namespace {

std::uint16_t nextKey(std::uint16_t key, unsigned c) {
    return static_cast<std::uint16_t>((c + key) * Multiplier + Addend);
}

bool printable(unsigned c) {
    // ASCII without control characters, and Latin-1 letters and signs (written as UTF-8); the
    // no-break space 0xA0 and soft hyphen 0xAD are blanks in disguise.
    return (c >= 0x20 && c <= 0x7E) || (c >= 0xA1 && c <= 0xFF && c != 0xAD);
}

} // namespace

QString DecryptStr(const QString& s, std::uint16_t key) {
    QString result(s.size(), QChar(0));
    std::uint16_t k = key;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const unsigned c = s.at(i).unicode() & 0xFFu; // the high byte of a character is ignored
        result[i] = QChar(static_cast<char16_t>(c ^ (k >> 8)));
        k = nextKey(k, c);
    }
    return result;
}

QString EncryptStr(const QString& s, std::uint16_t key) {
    QString result(s.size(), QChar(0));
    std::uint16_t k = key;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const unsigned p = s.at(i).unicode() & 0xFFu;
        const unsigned c = (p ^ (k >> 8)) & 0xFFu;
        result[i] = QChar(static_cast<char16_t>(c));
        k = nextKey(k, c);
    }
    return result;
}

bool survivesIniFile(const QString& enciphered) {
    for (QChar ch : enciphered) {
        const unsigned c = ch.unicode();
        if (!printable(c) || c == ';' || c == '=')
            return false;
    }
    if (!enciphered.isEmpty() && (enciphered.front() == ' ' || enciphered.back() == ' '))
        return false;
    return true;
}

std::optional<std::uint16_t> pickKey(const QString& plain, std::uint16_t start) {
    std::uint16_t key = start;
    for (int tries = 0; tries < 65536; ++tries, ++key) {
        if (survivesIniFile(EncryptStr(plain, key)))
            return key;
    }
    return std::nullopt;
}

} // namespace Cipher
