/*
 * Keeps one fixed, ordered table of developer tools and turns its rows into the statuses that
 * checks begin with. The table is built on the first call of `rows()` and kept until the program
 * ends; the lookup, the id list and the shared slice all read it and hand out copies. A status
 * comes either from the tool's own row or, after a failed check, from a temporary row made of
 * name, id and category alone. Both ways pass through `ToolCatalogueRow::baseStatus`, so a field
 * set there reaches both.
 */
#include "services/tools/tool_catalogue.h"

#include <stdexcept>

namespace {
using C = DeveloperToolCategory;
using K = ToolCheckKind;

// Decodes the literals as UTF-8 because the texts hold umlauts, as in "Geräte", which a Latin-1
// conversion would garble. The plug-in rows pass `pluginName` because their id, such as
// `asdf-plugin-nodejs`, differs from the name `nodejs` their check works with; the other rows get
// an empty string.
ToolCatalogueRow row(const char* name, const char* executable, C category, bool required,
                     const char* installLabel, const char* installHint, K kind, const char* pluginName = "") {
    return {QString::fromUtf8(name),
            QString::fromUtf8(executable),
            category,
            required,
            QString::fromUtf8(installLabel),
            QString::fromUtf8(installHint),
            kind,
            QString::fromUtf8(pluginName)};
}

QList<ToolCatalogueRow> buildRows() {
    // Position is part of the data: `sharedRows()` cuts by index, and `ToolChecks::entries` splits
    // its loops at 12 and 23. Docker sits at index 11, Chrome at 12, the editor extension at 22
    // and the Android SDK at 23. A row added or removed before index 23 shifts these borders, so
    // the numbers in both places have to move with it. Ids must stay unique, since `row()` stops
    // at its first match.
    return {
        row("Git", "git", C::system, true, "Git installieren",
            "Versionsverwaltung, Klonen und Installationen (Git Bash unter Windows inklusive)", K::git),
        row("Homebrew", "brew", C::system, true, "Homebrew installieren",
            "Installiert und aktualisiert lokale Entwickler-Tools", K::generic),
        row("asdf", "asdf", C::system, true, "asdf installieren", "Verwaltet Tool-Versionen pro Projekt",
            K::asdf),
        row("Wendmark CLI", "cv", C::system, true, "cv CLI installieren",
            "Startet lokale Dev-Server (wk run-local), listet Geräte und validiert Commits",
            K::commandLineTool),
        row("Node.js Plugin", "asdf-plugin-nodejs", C::asdfPlugin, false, "Node.js Plugin installieren",
            "Wird für Backend-Services, Build-Tools und KI-CLIs benötigt", K::asdfPlugin, "nodejs"),
        row("Flutter Plugin", "asdf-plugin-flutter", C::asdfPlugin, false, "Flutter Plugin installieren",
            "Wird für die Entwicklung von Web-, Desktop- und App-Clients benötigt", K::asdfPlugin, "flutter"),
        row("Java Plugin", "asdf-plugin-java", C::asdfPlugin, false, "Java Plugin installieren",
            "Wird für JVM-Tools, Android-Builds und IntelliJ-Projekte benötigt", K::asdfPlugin, "java"),
        row("Hugo Plugin", "asdf-plugin-hugo", C::asdfPlugin, false, "Hugo Plugin installieren",
            "Wird für Homepages, Dokumentation und statische Websites benötigt", K::asdfPlugin, "hugo"),
        row("Python Plugin", "asdf-plugin-python", C::asdfPlugin, false, "Python Plugin installieren",
            "Wird für FastAPI-Backends und Python-Tools benötigt", K::asdfPlugin, "python"),
        row("PHP Plugin", "asdf-plugin-php", C::asdfPlugin, false, "PHP Plugin installieren",
            "Wird für Laravel-Backends benötigt", K::asdfPlugin, "php"),
        row("Ruby Plugin", "asdf-plugin-ruby", C::asdfPlugin, false, "Ruby Plugin installieren",
            "Wird für Ruby-, Rails- und Jekyll-Projekte benötigt", K::asdfPlugin, "ruby"),
        row("Docker Desktop", "docker", C::system, false, "Docker Desktop installieren",
            "Startet lokale Container und Projekt-Services", K::docker),
        row("Google Chrome", "chrome", C::system, false, "Google Chrome installieren",
            "Browser für Flutter-Web, Expo-Web und lokale Web-Entwicklung", K::chrome),
        row("Claude Code CLI", "claude", C::aiTerminal, false, "Claude Code CLI installieren",
            "KI-Agent für Terminal-Workflows und Code-Aufgaben", K::generic),
        row("Codex CLI", "codex", C::aiTerminal, false, "Codex CLI installieren",
            "KI-Agent für Code- und Automatisierungsaufgaben im Terminal", K::generic),
        row("Claude Code Desktop", "claude-desktop", C::aiApp, false, "Claude Code Desktop installieren",
            "Claude-Desktop-App mit grafischer Code-Oberfläche (macOS und Windows)", K::desktopApp),
        row("ChatGPT Desktop", "codex-desktop", C::aiApp, false, "ChatGPT Desktop installieren",
            "OpenAI-ChatGPT-Desktop-App mit Codex für parallele Agenten und Worktrees", K::desktopApp),
        row("Cursor", "cursor", C::aiApp, false, "Cursor installieren",
            "Editor mit integrierten KI-Entwicklungsfunktionen", K::generic),
        row("Antigravity", "antigravity", C::aiApp, false, "Antigravity installieren",
            "Google Antigravity IDE mit integrierten KI-Agenten", K::generic),
        row("VS Code", "code", C::ide, false, "VS Code installieren",
            "Editor für Web-, Backend- und Script-Projekte", K::generic),
        row("Code-Server", "code-server", C::ide, false, "Code-Server installieren",
            "Startet VS Code im Browser für die lokale Remote-Entwicklung pro Projekt", K::codeServer),
        row("IntelliJ IDEA Ultimate Edition", "idea", C::ide, false,
            "IntelliJ IDEA Ultimate Edition installieren",
            "IDE für JVM-, Backend- und komplexe Projektstrukturen", K::generic),
        row("Wendmark Extension", "corvana-extension", C::ide, false, "Extension installieren",
            "VS-Code-Extension für VS Code, Cursor, Antigravity und Code-Server (Projekt-Workflows, Services "
            "starten)",
            K::editorExtension),
        row("Android SDK", "android-sdk", C::mobile, false, "Android SDK installieren",
            "Android SDK, Emulator und Build-Tools für Flutter- und Expo-Apps", K::androidSdk),
        row("Xcode Command Line Tools", "xcode-clt", C::mobile, true, "Xcode Command Line Tools installieren",
            "Grundlage für Git, Homebrew, Compiler und alle weiteren Entwicklertools unter macOS",
            K::xcodeCommandLineTools),
        row("Xcode", "xcode", C::mobile, false, "Xcode installieren",
            "Xcode, iOS-Simulatoren und CocoaPods für Flutter- und Expo-iOS-Builds", K::xcode),
        row("CocoaPods", "pod", C::mobile, false, "CocoaPods installieren",
            "Verwaltet iOS- und macOS-Abhängigkeiten für Flutter- und native Apple-Projekte", K::generic),
    };
}
} // namespace

// `kind` and `pluginName` stay behind in the row: they choose and feed the check, while the status
// carries what is shown. Fields not set here keep the defaults of `DeveloperToolStatus`.
DeveloperToolStatus ToolCatalogueRow::baseStatus() const {
    DeveloperToolStatus status;
    status.name = name;
    status.executable = executable;
    status.category = category;
    status.installLabel = installLabel;
    status.installHint = installHint;
    status.required = required;
    // Set for required and optional tools alike, so a check that wants the main action disabled
    // has to clear it itself.
    status.installEnabled = true;
    return status;
}

const QList<ToolCatalogueRow>& ToolCatalogue::rows() {
    // A function-local static is initialised once, even if two threads arrive together, and the
    // reference returned stays valid for later callers without a copy.
    static const QList<ToolCatalogueRow> rows = buildRows();
    return rows;
}

// Compares ids exactly, including case: "git" finds the first row, "Git" finds nothing because
// that is its display name. The caller gets a copy, so changing it leaves the table as it was.
std::optional<ToolCatalogueRow> ToolCatalogue::row(const QString& executable) {
    for (const auto& entry : rows())
        if (entry.executable == executable)
            return entry;
    return std::nullopt;
}

// `mid(12, 11)` takes indexes 12 to 22, from Chrome to the editor extension. The second argument
// is a length, not an end index.
QList<ToolCatalogueRow> ToolCatalogue::sharedRows() { return rows().mid(12, 11); }

QStringList ToolCatalogue::executables() {
    QStringList ids;
    for (const auto& entry : rows())
        ids.append(entry.executable);
    return ids;
}

DeveloperToolStatus ToolCatalogue::baseStatus(const QString& executable) {
    const auto entry = row(executable);
    // An unknown id is treated as a programming error and throws, unlike `row()`, which lets the
    // caller handle the empty result. Ids from outside the catalogue therefore go through `row()`
    // first.
    if (!entry)
        throw std::logic_error("no catalogue row for " + executable.toStdString());
    return entry->baseStatus();
}

// Needs no catalogue row, so it cannot throw for an unknown id while a failure is already being
// handled. For "Git" and `git` it gives the label "Git installieren", the hint "Git" and
// `required` false, although the real row is required.
DeveloperToolStatus ToolCatalogue::fallbackStatus(const QString& name, const QString& executable,
                                                  DeveloperToolCategory category) {
    // Deliberately not the tool's own row: a failed check shows its name where the hint would
    // be and never counts as required.
    const ToolCatalogueRow failed{.name = name,
                                  .executable = executable,
                                  .category = category,
                                  .required = false,
                                  .installLabel = name + QStringLiteral(" installieren"),
                                  .installHint = name,
                                  .kind = ToolCheckKind::generic,
                                  .pluginName = {}};
    // Going through `baseStatus()` leaves the main action enabled, so a tool whose check failed
    // can still be offered for installation.
    DeveloperToolStatus status = failed.baseStatus();
    status.versionLabel = QStringLiteral("Nicht gefunden");
    return status;
}
