#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

// Small bash scripts standing in for outside programs. Each records its arguments,
// environment and standard input, then runs the body it was given (which can still read
// that standard input).
class FakePrograms {
public:
    struct Call {
        QStringList arguments;
        QMap<QString, QString> environment;
        QByteArray standardInput;
        QString workingDirectory;
    };

    FakePrograms();

    // The folder that holds the scripts; put it first on PATH.
    QString binDir() const;

    // Writes `name` into binDir() with `body` as its bash code; returns its path. Without
    // `recordStandardInput` the body gets standard input as it is (for a long-lived child that
    // watches it) and the call records none.
    QString add(const QString& name, const QString& body, bool recordStandardInput = true);
    // The same at any path (for fixed system paths under a test root).
    QString addAt(const QString& path, const QString& body, bool recordStandardInput = true);
    // A program that prints `output` and exits with `exitCode`.
    QString answer(const QString& name, const QString& output, int exitCode = 0);

    // Calls of the program with this name (file name), oldest first.
    QList<Call> calls(const QString& name) const;

    // PATH holds binDir() and, with `withSystemTools`, /usr/bin and /bin after it.
    QProcessEnvironment environment(bool withSystemTools = true) const;

private:
    QTemporaryDir m_dir;
};
