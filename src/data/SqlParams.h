#pragma once

#include <QString>
#include <QVariant>

#include <optional>

#include <utility>
#include <vector>

// Values bound to the :name placeholders of a statement. A null QVariant is SQL NULL; dates
// travel as yyyy-MM-dd text, everything else as its text.
using SqlParams = std::vector<std::pair<QString, QVariant>>;

struct PreparedSql {
    QByteArray text;            // the statement with $1..$n in place of :name
    std::vector<QString> order; // parameter name of $1, $2, ...
};

// Turns ":name" placeholders into $n. "::type" casts, quoted literals, quoted identifiers and
// comments are left alone; the same name used twice becomes the same $n.
PreparedSql prepareNamed(const QString& sql);

// The text a value is sent as; nullopt for NULL. A text holding a NUL character cannot be sent
// whole: it throws DbError (SQLSTATE 22021) rather than being cut short.
std::optional<QByteArray> paramText(const QVariant& v);

// Escapes \, % and _ so that a typed name compared with ILIKE matches only itself (ignoring
// letter case).
QString escapeLike(const QString& text);
