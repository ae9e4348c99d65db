#include "accounts/PasswordHash.h"

#include <sodium.h>

#include <stdexcept>

namespace PasswordHash {

namespace {

void ensureSodium() {
    // sodium_init() is safe to call more than once and from several threads; it answers 1 once
    // the library is already set up.
    static const int ready = sodium_init();
    if (ready < 0)
        throw std::runtime_error("The password library could not be initialised.");
}

// Constant-time equality, so a plain-text comparison does not leak the common prefix length.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size())
        return false;
    return a.isEmpty() || sodium_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

} // namespace

QString hash(const QString& password) {
    ensureSodium();
    const QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, pw.constData(), static_cast<unsigned long long>(pw.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("Not enough memory to hash the password.");
    return QString::fromLatin1(out);
}

bool isHashString(const QString& stored) {
    return stored.startsWith(QLatin1String("$argon2id$")) ||
           stored.startsWith(QLatin1String("$argon2i$"));
}

namespace {

// A hash no password opens, with today's limits: the work a check costs when there is no hash
// of the account's own to check against.
const QByteArray& dummyHash() {
    static const QByteArray dummy = hash(QStringLiteral("no account has this password")).toLatin1();
    return dummy;
}

bool argon2Verify(const QByteArray& h, const QByteArray& pw) {
    return crypto_pwhash_str_verify(h.constData(), pw.constData(),
                                    static_cast<unsigned long long>(pw.size())) == 0;
}

} // namespace

Check verify(const QString& stored, const QString& typed) {
    ensureSodium();
    const QByteArray pw = typed.toUtf8();
    if (!isHashString(stored)) {
        // A plain-text value costs the same Argon2id work as a hash, so the time taken does not
        // tell which accounts still hold their password in plain text.
        (void)argon2Verify(dummyHash(), pw);
        if (pw.isEmpty() || stored.isEmpty())
            return Check::NoMatch;
        return sameBytes(stored.toUtf8(), pw) ? Check::MatchRehash : Check::NoMatch;
    }

    const QByteArray h = stored.toLatin1();
    if (!argon2Verify(h, pw) || pw.isEmpty())
        return Check::NoMatch;
    const int stale = crypto_pwhash_str_needs_rehash(
        h.constData(), crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE);
    return stale == 0 ? Check::Match : Check::MatchRehash;
}

void verifyDummy(const QString& typed) {
    ensureSodium();
    (void)argon2Verify(dummyHash(), typed.toUtf8());
}

} // namespace PasswordHash
