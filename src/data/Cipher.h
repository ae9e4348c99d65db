#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// The connection values of System_Control.ini are enciphered with a 16-bit running key: each
// byte is XORed with the key's high byte, and the key then moves on from the enciphered byte.
namespace Cipher {

inline constexpr std::uint16_t Multiplier = 52845;
inline constexpr std::uint16_t Addend = 22719;

QString DecryptStr(const QString& s, std::uint16_t key);
QString EncryptStr(const QString& s, std::uint16_t key);

// Whether an enciphered text is written to and read back from the INI file unchanged:
// printable, no leading or trailing blank, no ';', '=' or line break.
bool survivesIniFile(const QString& enciphered);

// The first key, counting up from `start` and wrapping, whose enciphered text survives the INI
// file; none when no key does (a very long value).
std::optional<std::uint16_t> pickKey(const QString& plain, std::uint16_t start);

} // namespace Cipher
