#include "services/workspace/workspace_root_settings.h"

#include "services/desktop/workspace_runtime.h"
#include "system/preferences.h"
#include "utils/mac_os_icloud_path.h"

#include <QDir>

WorkspaceRootSettings::WorkspaceRootSettings(Preferences& preferences, QString home,
                                             const ICloudSyncTest& iCloud, WorkspaceRuntime* runtime)
    : m_preferences(preferences), m_home(std::move(home)), m_iCloud(iCloud), m_runtime(runtime) {}

void WorkspaceRootSettings::load() {
    m_workspaceRoot = m_preferences.getString(QString(kPreferenceKey));
    // A blank stored value would put project folders at the top of the file system.
    if (m_workspaceRoot && m_workspaceRoot->trimmed().isEmpty())
        m_workspaceRoot.reset();
}

QString WorkspaceRootSettings::suggestedWorkspaceRoot() const {
    return m_home + QStringLiteral("/Documents/Wendmark");
}

QString WorkspaceRootSettings::workspaceModeSuggestedRoot() const {
    return m_home + QStringLiteral("/workspace");
}

QString WorkspaceRootSettings::workspaceRoot() const {
    if (m_workspaceRoot)
        return *m_workspaceRoot;
    return m_workspaceMode ? workspaceModeSuggestedRoot() : suggestedWorkspaceRoot();
}

QCoro::Task<bool> WorkspaceRootSettings::setWorkspaceRoot(QString path) {
    const QString root = path.trimmed();
    const bool custom = !root.isEmpty() && root != suggestedWorkspaceRoot();
    if (custom) {
        const bool synced = co_await m_iCloud.isICloudSyncedPath(root);
        if (synced)
            co_return false;
    }
    if (custom) {
        m_workspaceRoot = root;
        m_preferences.setString(QString(kPreferenceKey), root);
    } else {
        m_workspaceRoot.reset();
        m_preferences.remove(QString(kPreferenceKey));
    }
    co_return true;
}

QCoro::Task<bool> WorkspaceRootSettings::isWorkspaceRootICloudSynced() const {
    co_return co_await m_iCloud.isICloudSyncedPath(workspaceRoot());
}

QCoro::Task<bool> WorkspaceRootSettings::isWorkspaceRuntime() const {
    if (!m_runtime)
        co_return false;
    co_return co_await m_runtime->isWorkspaceRuntime();
}

QCoro::Task<> WorkspaceRootSettings::ensureWorkspaceDefaults() {
    const bool workspaceRuntime = co_await isWorkspaceRuntime();
    if (!workspaceRuntime) {
        m_workspaceMode = false;
        co_return;
    }
    m_workspaceMode = true;
    const QString stored = m_preferences.getString(QString(kPreferenceKey)).value_or(QString()).trimmed();
    if (!stored.isEmpty()) {
        m_workspaceRoot = stored;
        co_return;
    }
    m_workspaceRoot = workspaceModeSuggestedRoot();
    m_preferences.setString(QString(kPreferenceKey), *m_workspaceRoot);
    QDir().mkpath(*m_workspaceRoot);
}
