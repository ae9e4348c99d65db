#pragma once

#include <stdexcept>
#include <string>

// Every database failure is one of these, carrying the server's message and SQLSTATE. The data
// layer throws it and never shows it; the application's error report does.
class DbError : public std::runtime_error {
public:
    enum class Kind {
        Statement,      // the server refused a statement
        ConnectionLost, // the session went away
        CommitUnknown,  // the session went away while a COMMIT was on its way
    };

    DbError(const std::string& message, std::string sqlState = {}, Kind kind = Kind::Statement)
        : std::runtime_error(message), sqlState_(std::move(sqlState)), kind_(kind) {}

    const std::string& sqlState() const { return sqlState_; }
    Kind kind() const { return kind_; }
    bool connectionLost() const { return kind_ == Kind::ConnectionLost; }

private:
    std::string sqlState_;
    Kind kind_;
};
