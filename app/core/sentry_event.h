#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <exception>

// The type and text of an error as an error report shows them.
struct ErrorDescription {
    QString type;
    QString value;

    static ErrorDescription of(std::exception_ptr error);
    static ErrorDescription of(const std::exception& error);
};

// One error-reporting event, built by the capture operations and serialised into an envelope.
struct SentryEvent {
    QString eventId; // 32 hexadecimal digits; made by the constructor
    QString level = QStringLiteral("error");
    QString message; // a message event when `exception` is empty
    std::optional<ErrorDescription> exception;
    QString stackTrace; // newest frame first, one per line, as captured
    QMap<QString, QString> tags;
    QJsonObject contexts;
    QJsonObject extra;
    QStringList fingerprint;
    QString release;

    SentryEvent();

    QJsonObject toJson() const;
    // The envelope body: header line, item header line, event payload.
    QByteArray toEnvelope() const;
};

// The current call stack, newest frame first, one line per frame.
QString currentStackTrace();

// Removes what looks like a credential (bearer tokens, authorization headers, GitLab tokens,
// token fields, passwords in URLs) from text bound for an error report or a debug report;
// reports leave the machine, secrets never do.
QString scrubSecrets(const QString& text);
