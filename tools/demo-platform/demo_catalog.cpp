#include "demo_catalog.h"

#include <QDateTime>

namespace {

QJsonObject repository(const QString& type, const QString& name, const QString& techStack) {
    return QJsonObject{{QStringLiteral("type"), type},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("repositoryName"), name},
                       {QStringLiteral("techStack"), techStack}};
}

} // namespace

DemoCatalog::DemoCatalog(QUrl baseUrl, int extraProjects) : m_baseUrl(std::move(baseUrl)) {
    addOrganization(QStringLiteral("org-nordlicht"), QStringLiteral("Nordlicht Labs"),
                    QStringLiteral("nordlicht-labs"), QStringLiteral("owner"),
                    QStringLiteral("Produktteam für mobile Apps"));
    addOrganization(QStringLiteral("org-kuestenwerk"), QStringLiteral("Küstenwerk GmbH"),
                    QStringLiteral("kuestenwerk"), QStringLiteral("developer"),
                    QStringLiteral("Logistik-Plattform"));

    addProject(QStringLiteral("org-nordlicht"), QStringLiteral("prj-polarstern"),
               QStringLiteral("Polarstern"), QStringLiteral("polarstern"),
               QStringLiteral("Reise-App mit Offline-Karten"), QStringLiteral("2026-02-03T09:15:00Z"),
               QJsonArray{repository(QStringLiteral("frontend"), QStringLiteral("polarstern-app"),
                                     QStringLiteral("flutter")),
                          repository(QStringLiteral("backend"), QStringLiteral("polarstern-api"),
                                     QStringLiteral("nestjs"))});
    addProject(QStringLiteral("org-nordlicht"), QStringLiteral("prj-fjord"),
               QStringLiteral("Fjord Dashboard"), QStringLiteral("fjord-dashboard"),
               QStringLiteral("Interne Auswertungen"), QStringLiteral("2025-11-20T14:00:00Z"),
               QJsonArray{repository(QStringLiteral("frontend"), QStringLiteral("fjord-web"),
                                     QStringLiteral("react"))});
    addProject(QStringLiteral("org-nordlicht"), QStringLiteral("prj-aurora"), QStringLiteral("Aurora"),
               QStringLiteral("aurora"), QString(), QStringLiteral("2026-03-01T08:00:00Z"), QJsonArray{});
    addProject(QStringLiteral("org-kuestenwerk"), QStringLiteral("prj-hafenlotse"),
               QStringLiteral("Hafenlotse"), QStringLiteral("hafenlotse"),
               QStringLiteral("Disposition für Containerterminals"), QStringLiteral("2025-09-12T10:30:00Z"),
               QJsonArray{repository(QStringLiteral("backend"), QStringLiteral("hafenlotse-service"),
                                     QStringLiteral("java")),
                          repository(QStringLiteral("frontend"), QStringLiteral("hafenlotse-web"),
                                     QStringLiteral("angular"))});
    addProject(QStringLiteral("org-kuestenwerk"), QStringLiteral("prj-leuchtturm"),
               QStringLiteral("Leuchtturm"), QStringLiteral("leuchtturm"),
               QStringLiteral("Status-Seite der Flotte"), QStringLiteral("2026-01-08T16:45:00Z"),
               QJsonArray{repository(QStringLiteral("frontend"), QStringLiteral("leuchtturm"),
                                     QStringLiteral("vue"))});
    const QDateTime firstCreated(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    for (int i = 1; i <= extraProjects; ++i) {
        const QString number = QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0'));
        addProject(QStringLiteral("org-nordlicht"), QStringLiteral("prj-sample-") + number,
                   QStringLiteral("Sample ") + number, QStringLiteral("sample-") + number,
                   QStringLiteral("Generated sample project"),
                   firstCreated.addSecs(60LL * i).toString(Qt::ISODate), QJsonArray{});
    }
}

QString DemoCatalog::url(const QString& path) const {
    QUrl url = m_baseUrl;
    url.setPath(path);
    return url.toString();
}

void DemoCatalog::addOrganization(const QString& id, const QString& name, const QString& slug,
                                  const QString& role, const QString& description) {
    m_organizations.append(QJsonObject{{QStringLiteral("id"), id},
                                       {QStringLiteral("name"), name},
                                       {QStringLiteral("slug"), slug},
                                       {QStringLiteral("description"), description},
                                       {QStringLiteral("role"), role},
                                       {QStringLiteral("projectCount"), 0},
                                       {QStringLiteral("logoUrl"), QJsonValue::Null}});
}

void DemoCatalog::addProject(const QString& organizationId, const QString& id, const QString& name,
                             const QString& slug, const QString& description, const QString& createdAt,
                             const QJsonArray& repositories) {
    QString organizationSlug;
    for (qsizetype i = 0; i < m_organizations.size(); ++i) {
        QJsonObject organization = m_organizations.at(i).toObject();
        if (organization.value(QStringLiteral("id")).toString() != organizationId)
            continue;
        organizationSlug = organization.value(QStringLiteral("slug")).toString();
        organization.insert(QStringLiteral("projectCount"),
                            organization.value(QStringLiteral("projectCount")).toInt() + 1);
        m_organizations.replace(i, organization);
    }
    const QString groupPath = QStringLiteral("customers/%1/%2").arg(organizationSlug, slug);

    QJsonArray cloneRepositories;
    for (const auto& value : repositories) {
        const QJsonObject entry = value.toObject();
        const QString repositoryName = entry.value(QStringLiteral("repositoryName")).toString();
        const QString gitlabPath = groupPath + u'/' + repositoryName;
        cloneRepositories.append(
            QJsonObject{{QStringLiteral("name"), repositoryName},
                        {QStringLiteral("source"), QStringLiteral("gitlab")},
                        {QStringLiteral("gitlabPath"), gitlabPath},
                        {QStringLiteral("cloneUrl"),
                         url(QStringLiteral("/gitlab/") + gitlabPath + QStringLiteral(".git"))},
                        {QStringLiteral("componentType"), entry.value(QStringLiteral("type"))},
                        {QStringLiteral("techStack"), entry.value(QStringLiteral("techStack"))},
                        {QStringLiteral("readAccessScope"), QStringLiteral("project")}});
    }

    Project project;
    project.organizationId = organizationId;
    project.json = QJsonObject{{QStringLiteral("id"), id},
                               {QStringLiteral("name"), name},
                               {QStringLiteral("slug"), slug},
                               {QStringLiteral("description"), description},
                               {QStringLiteral("gitlabGroupPath"), groupPath},
                               {QStringLiteral("accessLevel"), QStringLiteral("developer")},
                               {QStringLiteral("createdAt"), createdAt},
                               {QStringLiteral("iconUrl"), QJsonValue::Null},
                               {QStringLiteral("repositories"), repositories}};
    project.clonePlan = QJsonObject{{QStringLiteral("gitlabGroupPath"), groupPath},
                                    {QStringLiteral("repositories"), cloneRepositories}};
    m_projects.append(project);
}

QJsonArray DemoCatalog::organizations() const { return m_organizations; }

bool DemoCatalog::hasOrganization(const QString& id) const {
    for (const auto& value : m_organizations) {
        if (value.toObject().value(QStringLiteral("id")).toString() == id)
            return true;
    }
    return false;
}

QJsonArray DemoCatalog::projectsOf(const QString& organizationId) const {
    QJsonArray list;
    for (const auto& project : m_projects) {
        if (project.organizationId == organizationId)
            list.append(project.json);
    }
    return list;
}

std::optional<DemoCatalog::Project> DemoCatalog::project(const QString& projectId) const {
    for (const auto& project : m_projects) {
        if (project.id() == projectId)
            return project;
    }
    return std::nullopt;
}

QJsonObject DemoCatalog::appManifest() const {
    // No installer is listed: the demo never offers to replace the app being tried out.
    return QJsonObject{{QStringLiteral("version"), QString::fromLatin1(kAppVersion)},
                       {QStringLiteral("build"), kAppBuild},
                       {QStringLiteral("version_label"),
                        QStringLiteral("%1-%2").arg(QLatin1String(kAppVersion)).arg(kAppBuild)},
                       {QStringLiteral("assets"), QJsonArray{}}};
}

QJsonObject DemoCatalog::cliManifest() const {
    // The downloads are added by the demo's download part, with their digests.
    return QJsonObject{{QStringLiteral("version"), QStringLiteral("2.4.0")},
                       {QStringLiteral("build"), 17},
                       {QStringLiteral("version_label"), QStringLiteral("2.4.0-17")},
                       {QStringLiteral("updated_at"), QStringLiteral("2026-03-10T12:00:00Z")}};
}

QJsonObject DemoCatalog::editorExtensionManifest() const {
    // The package address and its digest are added by the demo's download part.
    return QJsonObject{{QStringLiteral("version"), QStringLiteral("1.3.0")},
                       {QStringLiteral("updated_at"), QStringLiteral("2026-03-05T08:00:00Z")}};
}
