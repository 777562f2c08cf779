#pragma once

#include <QList>
#include <QString>
#include <optional>

// One version a project pins for an asdf plug-in. Both fields are safe tokens, so they can
// reach a script without changing it.
struct AsdfToolVersion {
    QString plugin;
    QString version;

    friend bool operator==(const AsdfToolVersion&, const AsdfToolVersion&) = default;
};

// Letters, digits and . _ + : @ -, at least one.
bool isSafeAsdfToken(const QString& text);

// The pins of one .tool-versions text, in order. Lines that do not fit are skipped, and so is
// every word from the first unsafe one on.
QList<AsdfToolVersion> parseAsdfToolVersionsFile(const QString& text);
// The first of every equal (plugin, version) pair, in input order.
QList<AsdfToolVersion> dedupeAsdfToolVersions(const QList<AsdfToolVersion>& versions);

enum class AsdfInstallMarkerKind { start, already, done, fail, missing };

// "AsdfInstallMarkerKind.<value>".
QString textForm(AsdfInstallMarkerKind kind);

// One progress line of the project versions script ("ASDF_TOOL_DONE|nodejs|22.14.0").
struct AsdfInstallMarker {
    AsdfInstallMarkerKind kind = AsdfInstallMarkerKind::start;
    // None for the missing marker.
    std::optional<QString> plugin;
    std::optional<QString> version;

    friend bool operator==(const AsdfInstallMarker&, const AsdfInstallMarker&) = default;
};

// None for a line that is not a well-formed marker.
std::optional<AsdfInstallMarker> parseAsdfInstallMarker(const QString& line);
