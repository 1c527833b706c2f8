#pragma once

#include <stdexcept>

#include <QString>

// An error of the collection database: its message is the text the user sees.
class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const QString& message, int code = 0)
        : std::runtime_error(message.toStdString()), message_(message), code_(code) {}

    QString message() const { return message_; }
    // SQLite's extended result code; 0 for errors found before SQLite saw the statement.
    int code() const { return code_; }

private:
    QString message_;
    int code_;
};
