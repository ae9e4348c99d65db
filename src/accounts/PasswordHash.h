#pragma once

#include <QString>

// Account passwords are kept as libsodium Argon2id hash strings. Accounts prepared by hand may
// still hold their password in plain text; such a value is accepted once, by exact comparison,
// and the caller replaces it with its hash at once (without sending the plain value anywhere).
namespace PasswordHash {

enum class Check {
    NoMatch,
    Match,
    // The password is right but the stored value must be replaced by hash(): it is plain text,
    // or a hash made with weaker limits than today's.
    MatchRehash,
};

// An Argon2id string with the interactive limits. Throws std::runtime_error when the memory for
// hashing cannot be had.
QString hash(const QString& password);

// True when the stored value is a libsodium Argon2 hash string rather than a plain password.
bool isHashString(const QString& stored);

// Compares a typed password with the stored value; letter case counts. Every call does the
// same Argon2id work, whether the stored value is a hash, plain text or empty. An empty
// password never matches.
Check verify(const QString& stored, const QString& typed);

// Costs what a verification costs, for a log-in name that matched no account, so the time taken
// does not tell a wrong name from a wrong password.
void verifyDummy(const QString& typed);

} // namespace PasswordHash
