#include "services/workspace/editor_trust_settings_service.h"

#include "core/fk_logger.h"
#include "utils/ordered_json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <stdexcept>

namespace {
const QStringList& editorIds() {
    static const QStringList ids{QStringLiteral("code"), QStringLiteral("cursor"),
                                 QStringLiteral("antigravity")};
    return ids;
}

QString settingsFolderName(const QString& editorId) {
    if (editorId == QLatin1String("code"))
        return QStringLiteral("Code");
    if (editorId == QLatin1String("cursor"))
        return QStringLiteral("Cursor");
    if (editorId == QLatin1String("antigravity"))
        return QStringLiteral("Antigravity");
    return {};
}

QList<QPair<QString, OrderedJson>> wantedSettings() {
    return {
        {QStringLiteral("security.workspace.trust.enabled"), OrderedJson::boolean(false)},
        {QStringLiteral("security.workspace.trust.startupPrompt"),
         OrderedJson::string(QStringLiteral("never"))},
        {QStringLiteral("security.workspace.trust.emptyWindow"), OrderedJson::boolean(true)},
    };
}
} // namespace

EditorTrustSettingsService::EditorTrustSettingsService(QString home, HostPlatform platform)
    : m_home(home.trimmed()), m_platform(platform) {}

QStringList EditorTrustSettingsService::launchArgumentsFor(const QString& executable) {
    if (executable == QLatin1String("cursor"))
        return {QStringLiteral("--disable-workspace-trust"), QStringLiteral("--new-window"),
                QStringLiteral("--classic")};
    if (executable == QLatin1String("code") || executable == QLatin1String("antigravity"))
        return {QStringLiteral("--disable-workspace-trust")};
    return {};
}

std::optional<QString> EditorTrustSettingsService::userSettingsPath(const QString& editorId) const {
    const QString folder = settingsFolderName(editorId);
    if (m_home.isEmpty() || folder.isEmpty())
        return std::nullopt;
    const QString base = m_platform == HostPlatform::macos ? QStringLiteral("/Library/Application Support/")
                                                           : QStringLiteral("/.config/");
    return m_home + base + folder + QStringLiteral("/User/settings.json");
}

QCoro::Task<> EditorTrustSettingsService::ensureConfigured() {
    for (const auto& id : editorIds()) {
        const auto path = userSettingsPath(id);
        if (!path)
            continue;
        try {
            mergeSettings(*path);
        } catch (const std::exception& error) {
            FkLogger::error(QStringLiteral("[EditorTrustSettings] failed for ") + id, error);
        }
    }
    co_return;
}

void EditorTrustSettingsService::mergeSettings(const QString& path) const {
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        throw std::runtime_error("cannot create the settings folder");

    OrderedJson settings = OrderedJson::object();
    const bool exists = info.exists();
    if (exists) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read the settings file");
        const QByteArray bytes = file.readAll();
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder(bytes);
        if (decoder.hasError()) {
            FkLogger::warning(
                QStringLiteral("[EditorTrustSettings] %1 is not UTF-8 text; left unchanged").arg(path));
            return;
        }
        if (!text.trimmed().isEmpty()) {
            auto parsed = OrderedJson::parse(text);
            // The user's own file with comments, trailing commas or another shape: rewriting
            // it would lose what they wrote, so it stays as it is.
            if (!parsed || !parsed->isObject()) {
                FkLogger::warning(
                    QStringLiteral("[EditorTrustSettings] %1 is not a plain JSON object; left unchanged")
                        .arg(path));
                return;
            }
            settings = std::move(*parsed);
        }
    }

    bool changed = false;
    for (const auto& [key, value] : wantedSettings()) {
        const OrderedJson* present = settings.member(key);
        if (present && *present == value)
            continue;
        settings.setMember(key, value);
        changed = true;
    }
    if (!changed && exists)
        return;

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the settings file");
    file.write((settings.serialize(2) + QLatin1Char('\n')).toUtf8());
    if (!file.commit())
        throw std::runtime_error("cannot write the settings file");
}
