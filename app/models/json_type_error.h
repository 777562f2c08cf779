#pragma once

#include <QString>
#include <stdexcept>

// A JSON value of the wrong kind where a model expects text, a boolean or a list. Readers of
// stored data treat it as unreadable data; readers of backend answers pass it to their caller.
class JsonTypeError : public std::runtime_error {
public:
    explicit JsonTypeError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};
