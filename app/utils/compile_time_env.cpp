#include "utils/compile_time_env.h"

namespace {
const QHash<QString, QString>* g_override = nullptr;
const QLatin1StringView kNotConfigured{"not-configured"};

bool isUnset(const QString& trimmed) { return trimmed.isEmpty() || trimmed == kNotConfigured; }
} // namespace

const QHash<QString, QString>& CompileTimeEnv::table() { return g_override ? *g_override : compiledValues(); }

QString CompileTimeEnv::buildSetting(const QString& name) {
    const QString value = table().value(name).trimmed();
    return isUnset(value) ? QString() : value;
}

CompileTimeEnv::Override::Override(QHash<QString, QString> values)
    : m_previous(g_override), m_values(std::move(values)) {
    g_override = &m_values;
}

CompileTimeEnv::Override::~Override() { g_override = m_previous; }

QString readCompileTimeEnv(const QString& key) {
    if (!CompileTimeEnv::tableKeys().contains(key))
        return {};
    const QString value = CompileTimeEnv::table().value(key);
    return value.trimmed().isEmpty() ? QString() : value;
}

QString requireEnvString(const QString& key) {
    const QString value = readCompileTimeEnv(key).trimmed();
    if (isUnset(value))
        throw ConfigurationError(QStringLiteral("Required env ") + key +
                                 QStringLiteral(" is not configured."));
    return value;
}

QString requireEnvUrl(const QString& key) {
    QString value = requireEnvString(key);
    if (value.endsWith(QLatin1Char('/')))
        value.chop(1);
    return value;
}

int requireEnvInt() {
    const QString value = requireEnvString(QStringLiteral("REMOTE_DEVELOPMENT_GATEWAY_LOCAL_PORT"));
    bool ok = false;
    const int number = value.toInt(&ok);
    if (!ok)
        throw ConfigurationError(
            QStringLiteral("Required env REMOTE_DEVELOPMENT_GATEWAY_LOCAL_PORT must be an integer."));
    return number;
}

std::optional<QString> optionalEnvString() {
    const QString value = readCompileTimeEnv(QStringLiteral("CORVANA_VSCODE_VSIX_URL")).trimmed();
    if (isUnset(value))
        return std::nullopt;
    return value;
}
