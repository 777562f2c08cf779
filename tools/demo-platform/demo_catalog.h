#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

// The sample data the demo platform serves: two organizations with a few projects each,
// their clone plans, and the version manifests of the homepage.
class DemoCatalog {
public:
    struct Project {
        QString organizationId;
        QJsonObject json;
        QJsonObject clonePlan;
        QString id() const { return json.value(QStringLiteral("id")).toString(); }
    };

    // `extraProjects` generated projects without repositories join the first organization, to
    // try the app with a large organization.
    explicit DemoCatalog(QUrl baseUrl, int extraProjects = 0);

    QJsonArray organizations() const;
    bool hasOrganization(const QString& id) const;
    QJsonArray projectsOf(const QString& organizationId) const;
    std::optional<Project> project(const QString& projectId) const;
    const QList<Project>& projects() const { return m_projects; }

    QJsonObject appManifest() const;
    QJsonObject cliManifest() const;
    QJsonObject editorExtensionManifest() const;

    // The version the app manifest announces; a build of the app at this version and build
    // number finds itself up to date.
    static constexpr const char* kAppVersion = "1.0.0";
    static constexpr int kAppBuild = 1;

private:
    void addOrganization(const QString& id, const QString& name, const QString& slug, const QString& role,
                         const QString& description);
    void addProject(const QString& organizationId, const QString& id, const QString& name,
                    const QString& slug, const QString& description, const QString& createdAt,
                    const QJsonArray& repositories);
    QString url(const QString& path) const;

    QUrl m_baseUrl;
    QJsonArray m_organizations;
    QList<Project> m_projects;
};
