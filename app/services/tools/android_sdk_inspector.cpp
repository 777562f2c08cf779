#include "services/tools/android_sdk_inspector.h"

#include "services/tools/tool_catalogue.h"
#include "services/tools/tool_inspector.h"

#include <QDir>
#include <QFileInfo>

namespace {
QStringList adbVersionArguments() { return {QStringLiteral("version")}; }

bool isFile(const QString& path) { return QFileInfo(path).isFile(); }

// Folders only, links not followed, in the order the file system lists them.
QStringList subfolders(const QString& path) {
    QStringList folders;
    const auto entries = QDir(path).entryInfoList(
        QDir::Dirs | QDir::NoSymLinks | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted);
    for (const auto& entry : entries)
        folders.append(entry.filePath());
    return folders;
}
} // namespace

AndroidSdkInspector::AndroidSdkInspector(ExecutableResolver& resolver, const CommandRunner& commands)
    : m_resolver(resolver), m_commands(commands) {}

DeveloperToolStatus AndroidSdkInspector::androidSdkStatus() {
    DeveloperToolStatus status = ToolCatalogue::baseStatus(QStringLiteral("android-sdk"));
    status.infoText =
        QStringLiteral("Installiert Android Studio (Windows/macOS), Java, SDK-Pakete, Emulator und "
                       "setzt ANDROID_HOME. Unter Linux werden die Command Line Tools direkt "
                       "eingerichtet.");
    status.versionLabel = ToolInspector::kNotInstalled;
    return status;
}

QStringList AndroidSdkInspector::androidSdkHomeCandidates() const {
    const auto& environment = m_resolver.host().environment;
    const QString home = m_resolver.paths().home();
    QStringList raw;
    for (const auto& name : {QStringLiteral("ANDROID_HOME"), QStringLiteral("ANDROID_SDK_ROOT")}) {
        const QString value = environment.value(name);
        if (!value.trimmed().isEmpty())
            raw.append(value);
    }
    raw << home + QStringLiteral("/Library/Android/sdk") << home + QStringLiteral("/Android/Sdk");
    QStringList candidates;
    for (const auto& entry : std::as_const(raw)) {
        const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(entry.trimmed()));
        if (!candidates.contains(absolute))
            candidates.append(absolute);
    }
    return candidates;
}

std::optional<QString> AndroidSdkInspector::resolveAndroidSdkHome() const {
    std::optional<QString> firstExisting;
    for (const auto& candidate : androidSdkHomeCandidates()) {
        if (!QFileInfo(candidate).isDir())
            continue;
        if (isFile(candidate + QStringLiteral("/platform-tools/adb")))
            return candidate;
        if (!firstExisting)
            firstExisting = candidate;
    }
    return firstExisting;
}

std::optional<QString> AndroidSdkInspector::findAndroidAdbPath(const QString& sdkHome) {
    const QString adb = sdkHome + QStringLiteral("/platform-tools/adb");
    return isFile(adb) ? std::optional<QString>(adb) : std::nullopt;
}

std::optional<QString> AndroidSdkInspector::findAndroidSdkmanagerPath(const QString& sdkHome) {
    for (const auto& relative :
         {QStringLiteral("/cmdline-tools/latest/bin/sdkmanager"), QStringLiteral("/tools/bin/sdkmanager")}) {
        if (isFile(sdkHome + relative))
            return sdkHome + relative;
    }
    for (const auto& folder : subfolders(sdkHome + QStringLiteral("/cmdline-tools"))) {
        const QString sdkmanager = folder + QStringLiteral("/bin/sdkmanager");
        if (isFile(sdkmanager))
            return sdkmanager;
    }
    return std::nullopt;
}

bool AndroidSdkInspector::androidSdkHasPlatform(const QString& sdkHome) {
    for (const auto& folder : subfolders(sdkHome + QStringLiteral("/platforms")))
        if (folder.section(QLatin1Char('/'), -1).startsWith(QLatin1String("android-")))
            return true;
    return false;
}

QCoro::Task<DeveloperToolStatus> AndroidSdkInspector::inspectAndroidSdk() {
    DeveloperToolStatus status = androidSdkStatus();
    std::optional<QString> adb;
    std::optional<QString> sdkmanager;
    bool hasPlatform = false;
    if (const auto sdkHome = resolveAndroidSdkHome()) {
        adb = findAndroidAdbPath(*sdkHome);
        sdkmanager = findAndroidSdkmanagerPath(*sdkHome);
        hasPlatform = androidSdkHasPlatform(*sdkHome);
    }
    status.executablePath = adb;
    status.installed = adb.has_value() && (sdkmanager.has_value() || hasPlatform);
    if (status.installed) {
        const auto output = co_await m_commands.runResolved(*adb, adbVersionArguments());
        status.versionLabel =
            output ? output->section(QLatin1Char('\n'), 0, 0).trimmed() : ToolInspector::kInstalled;
    } else if (adb || sdkmanager) {
        status.versionLabel = QStringLiteral("SDK unvollständig");
    }
    co_return status;
}
