#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

// A required build-time value is missing or malformed. The message is the exact text the
// rest of the program and its error reports rely on.
class ConfigurationError : public std::logic_error {
public:
    explicit ConfigurationError(const QString& message) : std::logic_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// The values fixed when the library was built. Readers go through a table that tests may
// replace for the duration of a scope.
class CompileTimeEnv {
public:
    // The key table and the build settings as compiled.
    static const QHash<QString, QString>& compiledValues();
    // The keys of the key table; any other name reads as empty through the readers below.
    static const QStringList& tableKeys();
    static QString compiledVersion();
    static QString compiledBuildNumber();

    // The table in force: the compiled one, or a test's replacement.
    static const QHash<QString, QString>& table();

    // A build setting outside the key table (backend origin, DSN, host lists), trimmed.
    static QString buildSetting(const QString& name);

    // Replaces the table while alive (tests only).
    class Override {
    public:
        explicit Override(QHash<QString, QString> values);
        ~Override();
        Override(const Override&) = delete;
        Override& operator=(const Override&) = delete;

    private:
        const QHash<QString, QString>* m_previous;
        QHash<QString, QString> m_values;
    };
};

// The key's value unchanged when it holds anything but white space, else empty.
QString readCompileTimeEnv(const QString& key);
// Trimmed value; throws "Required env <key> is not configured." when empty or "not-configured".
QString requireEnvString(const QString& key);
// requireEnvString without one trailing "/".
QString requireEnvUrl(const QString& key);
// REMOTE_DEVELOPMENT_GATEWAY_LOCAL_PORT as an integer.
int requireEnvInt();
// CORVANA_VSCODE_VSIX_URL, or none when unset.
std::optional<QString> optionalEnvString();
