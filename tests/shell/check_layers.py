#!/usr/bin/python3
"""Fails on an include or import of app/ that breaks the layer table of docs/ARCHITECTURE.md
or the service domains' table (app/services/domains.toml).

Usage: check_layers.py APP_FOLDER
       check_layers.py --self-test
Each rule names the folders a layer may include from, or single headers where the table allows
only those. On top of the table, no two layers may include each other by any path; a bare
include ("x.h") names a file beside the includer or at the root of app/ (App's include folders
serve the type registration, not as a way round the table); a screen feature includes only
itself and screens/common/, except main_window, which composes the features; a feature's QML
imports only Zevurar, Zevurar.Common and its own module (main_window also the features') and
names no other feature's view, and QML outside screens/ imports no feature. Nothing under
screens/ looks a service up but the screens' composition root, the files at the root of
screens/. A service domain includes only the domains its row of the domains' table names, and
neither the table nor the includes between domains have a cycle. Under screens/, a class is
defined in one source file (the composition root aside, which defines the constructors QML
calls), and no two controllers include each other. No controller under screens/ is handed the
window after it is made: no `scaffold` property or setter, and no view sets one.
"""
import pathlib
import re
import sys
import tempfile
import tomllib

LOWER = ["system", "core", "utils", "models", "platform", "l10n", "generated", "services"]

# layer -> (folders it may include from, single headers it may include)
RULES = {
    "system": ({"system"}, set()),
    "core": ({"core", "system"}, {"utils/compile_time_env.h"}),
    "utils": ({"utils", "system"}, {"models/workspace_models.h", "models/workspace_project.h"}),
    "models": ({"models"}, {"system/signal_wait.h"}),
    "platform": ({"platform"}, set()),
    "l10n": ({"l10n", "generated", "models", "utils"}, set()),
    "services": ({"system", "core", "utils", "models", "platform", "l10n", "generated", "services"}, set()),
    "theme": ({"theme"}, set()),
    "shell": (set(LOWER) | {"theme", "shell"}, set()),
    "screens": (set(LOWER) | {"theme", "shell", "screens"}, set()),
}

# What every feature shares: hosts, dialogs several features present, rules and figures.
COMMON_FEATURE = "common"
# The one feature that may include the others: the main window shows them.
COMPOSING_FEATURE = "main_window"

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/([^"]+)"', re.MULTILINE)
BARE_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)"', re.MULTILINE)
# Screens are handed their services; the constructors QML calls and the production seams over the
# locator are defined at the screens' composition root (the files at the root of screens/), the
# one place that looks services up.
LOOKUP = re.compile(r"UiShell::current\(\)|\b(?:get|isRegistered)<[A-Z]\w*>\(\)")
QML_IMPORT = re.compile(r"^\s*import\s+(\"[^\"]*\"|Zevurar[\w.]*)", re.MULTILINE)
# A view of another module named by its path: "../Queue/X.qml" or "qrc:/Zevurar/Queue/X.qml".
QML_VIEW = re.compile(r'"(?:\.\./|qrc:/Zevurar/)(\w+)/\w+\.qml"')
# A member defined outside its class: at the start of a line, `Class::member(` after its return type.
MEMBER_DEFINITION = re.compile(r"^(?![ \t#/])(?:[^;{}()\n]*\s[*&]?)?([A-Z]\w*)::~?\w+\(", re.MULTILINE)
APP_MODULE = "Zevurar"
# A controller handed the window after construction, in C++ or by its view.
SCAFFOLD_SETTER = re.compile(r"\bsetScaffold\s*\(|Q_PROPERTY\([^)]*\bscaffold\b")
SCAFFOLD_BINDING = re.compile(r"\bscaffold\s*:")
DOMAIN_TABLE = "services/domains.toml"


def feature_module(feature: str) -> str:
    """The QML module of a screens feature: dev_setup is Zevurar.DevSetup (screens/CMakeLists.txt)."""
    return APP_MODULE + "." + "".join(part.capitalize() for part in feature.split("_"))


def feature_problem(source: pathlib.PurePath, folder: str, rest: str) -> str | None:
    """A screen feature including another feature, or common including any feature."""
    if folder != "screens" or len(source.parts) < 3:
        return None
    own = source.parts[1]
    target = rest.split("/")[0]
    if "/" not in rest or target in (own, COMMON_FEATURE) or own == COMPOSING_FEATURE:
        return None
    return f"{source}: screens/{own}/ may not include screens/{rest} (share it through screens/{COMMON_FEATURE}/)"


def cycle_in(edges: dict[str, set[str]]) -> list[str] | None:
    """One cycle of the graph as a path that ends where it starts, or None."""
    state: dict[str, int] = {}
    path: list[str] = []

    def visit(node: str) -> list[str] | None:
        state[node] = 1
        path.append(node)
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == 1:
                return path[path.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt)
                if found:
                    return found
        path.pop()
        state[node] = 2
        return None

    for node in sorted(edges):
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


def qml_problems(app: pathlib.Path) -> list[str]:
    """Imports and view paths of QML files that cross a feature's module."""
    problems = []
    for source in sorted(app.rglob("*.qml")):
        relative = source.relative_to(app)
        feature = relative.parts[1] if relative.parts[0] == "screens" and len(relative.parts) > 2 else None
        own = feature_module(feature) if feature else APP_MODULE
        allowed = {APP_MODULE}
        if feature:
            allowed |= {feature_module(COMMON_FEATURE), own}
        text = source.read_text(encoding="utf-8")
        for match in QML_IMPORT.finditer(text):
            module = match.group(1)
            if module.startswith('"'):
                problems.append(f"{relative}: imports the folder {module}; import the module instead")
            elif module not in allowed and not (feature == COMPOSING_FEATURE and module.startswith(APP_MODULE + ".")):
                where = f"screens/{feature}/" if feature else "QML outside screens/"
                problems.append(f"{relative}: {where} may not import {module} "
                                f"(share it through screens/{COMMON_FEATURE}/)")
        if feature:
            for match in SCAFFOLD_BINDING.finditer(text):
                problems.append(f"{relative}: hands a controller the window ({match.group(0)}); the window "
                                "makes the controller with its host and the view receives it")
        if feature == COMPOSING_FEATURE:
            continue
        for match in QML_VIEW.finditer(text):
            if f"{APP_MODULE}.{match.group(1)}" != own:
                problems.append(f"{relative}: names another module's view {match.group(0)}")
    return problems


def domain_problems(app: pathlib.Path, domain_edges: dict[str, set[str]]) -> list[str]:
    """Includes between service domains that the domains' table does not allow, and cycles."""
    folders = sorted(p.name for p in (app / "services").glob("*") if p.is_dir())
    if not folders:
        return []
    table_file = app / DOMAIN_TABLE
    if not table_file.exists():
        return [f"{DOMAIN_TABLE} is missing: every service domain needs its row"]
    table = tomllib.loads(table_file.read_text(encoding="utf-8"))
    problems = []
    for domain in folders:
        if domain not in table:
            problems.append(f"services/{domain}/ has no row in {DOMAIN_TABLE}")
    for domain, row in sorted(table.items()):
        for used in row.get("uses", []):
            if used not in table:
                problems.append(f"{DOMAIN_TABLE}: {domain} uses {used}, which has no row")
        for used in sorted(domain_edges.get(domain, ())):
            if used not in row.get("uses", []):
                problems.append(f"services/{domain}/ may not include services/{used}/ "
                                f"({DOMAIN_TABLE} does not name it in the row of {domain})")
    cycle = cycle_in({domain: set(row.get("uses", [])) for domain, row in table.items()})
    if cycle:
        problems.append(f"{DOMAIN_TABLE}: the domains use each other: " + " -> ".join(cycle))
    cycle = cycle_in(domain_edges)
    if cycle:
        problems.append("service domains include each other: " + " -> ".join(cycle))
    return problems


def screen_pair_problems(app: pathlib.Path) -> list[str]:
    """A class of screens/ whose members several source files define, and controllers of
    screens/ that include each other (a .h and its .cpp are one pair)."""
    problems = []
    defined_in: dict[str, set[str]] = {}
    includes: dict[str, set[str]] = {}
    for source in sorted((app / "screens").glob("*/*")):
        if source.suffix not in (".h", ".cpp"):
            continue
        relative = source.relative_to(app)
        pair = str(relative.with_suffix(""))
        text = source.read_text(encoding="utf-8")
        for match in INCLUDE.finditer(text):
            target = str(pathlib.PurePath(match.group(1), match.group(2)).with_suffix(""))
            if target != pair:
                includes.setdefault(pair, set()).add(target)
        if source.suffix == ".cpp":
            for match in MEMBER_DEFINITION.finditer(text):
                defined_in.setdefault(match.group(1), set()).add(str(relative))
    for name, files in sorted(defined_in.items()):
        if len(files) > 1:
            problems.append(f"{name} is defined across {', '.join(sorted(files))}: one class, one file pair; "
                            "give each flow a class of its own")
    for pair, targets in sorted(includes.items()):
        for target in sorted(targets):
            controllers = pair.endswith("_controller") and target.endswith("_controller")
            if controllers and pair < target and pair in includes.get(target, ()):
                problems.append(f"{pair} and {target} include each other; let one reach the other "
                                "through a small interface")
    return problems


def check(app: pathlib.Path) -> list[str]:
    problems = []
    layer_edges: dict[str, set[str]] = {}
    domain_edges: dict[str, set[str]] = {}
    for source in sorted(app.rglob("*")):
        if source.suffix not in (".h", ".cpp"):
            continue
        relative = source.relative_to(app)
        layer = relative.parts[0]
        text = source.read_text(encoding="utf-8")
        for match in BARE_INCLUDE.finditer(text):
            # Beside the includer, or one of the files at the root of app/ (start-up and the
            # composition root).
            if not (source.parent / match.group(1)).exists() and not (app / match.group(1)).exists():
                problems.append(f"{relative}: includes {match.group(1)} by its bare name; name its folder")
        if layer not in RULES:
            continue
        folders, headers = RULES[layer]
        for match in INCLUDE.finditer(text):
            folder, rest = match.group(1), match.group(2)
            if folder != layer and folder in RULES:
                layer_edges.setdefault(layer, set()).add(folder)
            if layer == "services" == folder and len(relative.parts) > 2 and "/" in rest:
                domain, used = relative.parts[1], rest.split("/")[0]
                if used != domain:
                    domain_edges.setdefault(domain, set()).add(used)
            problem = feature_problem(relative, folder, rest)
            if problem:
                problems.append(problem)
            if folder in folders or f"{folder}/{rest}" in headers:
                continue
            problems.append(f"{relative}: {layer}/ may not include {folder}/{rest}")
        if layer == "screens":
            for match in SCAFFOLD_SETTER.finditer(text):
                problems.append(f"{relative}: a controller is handed the window after it is made "
                                f"({match.group(0)}); take its host in the constructor")
        if layer == "screens" and len(relative.parts) > 2:
            for match in LOOKUP.finditer(text):
                problems.append(f"{relative}: only the screens' composition root (the files at the root of "
                                f"screens/) looks a service up, not {match.group(0)}; hand it its seam")
    cycle = cycle_in(layer_edges)
    if cycle:
        problems.append("layers include each other: " + " -> ".join(cycle))
    problems += domain_problems(app, domain_edges)
    problems += qml_problems(app)
    problems += screen_pair_problems(app)
    return problems


# A table of two domains, where tools/ may use desktop/ and nothing else.
TWO_DOMAINS = '[desktop]\nuses = []\n[tools]\nuses = ["desktop"]\n[cli]\nuses = ["tools", "desktop"]\n'


def self_test() -> int:
    """Shows that the rules refuse what they are for, each with its own reason, and pass a tree
    that keeps them."""
    # name -> (tree, what the refusal says)
    cases = {
        "a feature including another": (
            {"screens/projects/a_controller.cpp": '#include "screens/queue/b.h"\n'},
            "may not include screens/queue/b.h"),
        "a feature including the main window": (
            {"screens/search/a.cpp": '#include "screens/main_window/main_scaffold_controller.h"\n'},
            "may not include screens/main_window/"),
        "common including a feature": (
            {"screens/common/a.h": '#include "screens/projects/b.h"\n'}, "may not include screens/projects/"),
        "a lower-layer cycle": (
            {"core/a.cpp": '#include "system/b.h"\n', "system/b.cpp": '#include "core/a.h"\n'},
            "layers include each other"),
        "a bare include of another feature's header": (
            {"screens/projects/a.cpp": '#include "install_queue_rules.h"\n',
             "screens/queue/install_queue_rules.h": ""},
            "by its bare name"),
        "a bare include of the shell from a service": (
            {"services/tools/a.cpp": '#include "ui_shell.h"\n', "shell/ui_shell.h": "",
             DOMAIN_TABLE: TWO_DOMAINS},
            "by its bare name"),
        "a controller reaching for the shell": (
            {"screens/projects/new_controller.cpp": "auto& shell = UiShell::current();\n"}, "looks a service up"),
        "a controller looking a service up": (
            {"screens/queue/new_dialog_controller.cpp": "auto& s = locator.get<AuthSessionService>();\n"},
            "looks a service up"),
        "a model looking a service up": (
            {"screens/projects/project_tiles_model.cpp": "return m_locator.get<PlatformBackendClient>();\n"},
            "looks a service up"),
        "common asking the locator what it holds": (
            {"screens/common/docker_desktop_services.cpp": "if (locator.isRegistered<DeveloperWorkspaceService>())\n"},
            "looks a service up"),
        "a feature's QML importing another feature": (
            {"screens/queue/InstallQueueDialog.qml": "import Zevurar\nimport Zevurar.DevSetup\nItem {}\n"},
            "may not import Zevurar.DevSetup"),
        "common's QML importing a feature": (
            {"screens/common/ToolPicture.qml": "import Zevurar\nimport Zevurar.Queue\nItem {}\n"},
            "may not import Zevurar.Queue"),
        "the shell's QML importing a feature": (
            {"shell/ZDialogLayer.qml": "import Zevurar\nimport Zevurar.Queue\nItem {}\n"},
            "may not import Zevurar.Queue"),
        "a feature's QML importing another feature's folder": (
            {"screens/queue/A.qml": 'import Zevurar\nimport "../dev_setup"\nItem {}\n'}, "imports the folder"),
        "a feature naming another feature's view": (
            {"screens/projects/A.qml": 'Loader { source: "../Queue/InstallQueueDialog.qml" }\n'},
            "names another module's view"),
        "a domain including one its row does not name": (
            {"services/tools/tool_checks.cpp": '#include "services/cli/cv_cli_tool.h"\n',
             DOMAIN_TABLE: TWO_DOMAINS},
            "may not include services/cli/"),
        "domains using each other in the table": (
            {"services/tools/a.h": "", "services/cli/b.h": "",
             DOMAIN_TABLE: '[tools]\nuses = ["cli"]\n[cli]\nuses = ["tools"]\n'},
            "the domains use each other: cli -> tools -> cli"),
        "a domain folder without a row": (
            {"services/tools/a.h": "", "services/gadgets/b.h": "", DOMAIN_TABLE: TWO_DOMAINS},
            "services/gadgets/ has no row"),
        "a row using a domain without a row": (
            {"services/tools/a.h": "", DOMAIN_TABLE: '[tools]\nuses = ["gadgets"]\n'}, "which has no row"),
        "domains without a table": ({"services/tools/a.h": ""}, "is missing"),
        "a controller defined across two sources": (
            {"screens/projects/projects_section_controller.cpp":
                 "void ProjectsSectionController::reload() {}\n",
             "screens/projects/project_clone_flow.cpp":
                 "QCoro::Task<bool> ProjectsSectionController::cloneProject(WorkspaceProject project) {\n"},
            "ProjectsSectionController is defined across"),
        "a controller taking the window through a setter": (
            {"screens/projects/projects_section_controller.h":
                 "    void setScaffold(MainWindowScaffold* scaffold);\n"},
            "handed the window after it is made"),
        "a controller with a window property": (
            {"screens/remote/remote_development_section_controller.h":
                 "    Q_PROPERTY(MainWindowScaffold* scaffold READ scaffold CONSTANT FINAL)\n"},
            "handed the window after it is made"),
        "a view handing its controller the window": (
            {"screens/main_window/SectionFrame.qml":
                 "import QtQuick\nimport Zevurar\nProjectsSectionController { scaffold: frame.controller }\n"},
            "hands a controller the window"),
        "a dialog and its section including each other": (
            {"screens/projects/project_details_dialog_controller.cpp":
                 '#include "screens/projects/projects_section_controller.h"\n',
             "screens/projects/projects_section_controller.cpp":
                 '#include "screens/projects/project_details_dialog_controller.h"\n'},
            "include each other"),
    }
    allowed = {
        "screens/main_window/a.cpp": '#include "screens/projects/b.h"\n#include "screens/common/c.h"\n',
        "screens/projects/a_controller.cpp": '#include "screens/common/c.h"\n#include "shell/ui_shell.h"\n',
        "screens/projects/project_flow.cpp": '#include "screens/projects/b.h"\n#include "b.h"\n',
        "screens/projects/b.h": "",
        "screens/projects/b.cpp": '#include "screens/projects/b.h"\n'
                                  "void B::run() {}\nB::~B() = default;\n"
                                  "    helper::call(B::value());\n",
        "screens/projects/project_details_dialog_controller.cpp":
            '#include "screens/projects/project_details_actions.h"\n',
        "screens/projects/project_actions.cpp":
            '#include "screens/projects/project_details_dialog_controller.h"\n'
            '#include "screens/projects/project_details_actions.h"\n',
        "screens/screen_registration.cpp": "auto& s = UiShell::current().services().get<AuthSessionService>();\n"
                                           "B::B(QObject* parent) : B(make(), parent) {}\n",
        "screens/default_dev_setup_services.cpp": "if (locator.isRegistered<ToolInstallQueueService>())\n",
        "screens/main_window/SectionFrame.qml":
            'import QtQuick\nimport Zevurar\nimport Zevurar.MainWindow\nimport Zevurar.Projects\n'
            'Loader { source: "../DevSetup/DevSetupSection.qml" }\n'
            'ProjectsSection { controller: frame.controller.projects }\n',
        "screens/queue/InstallQueueDialog.qml":
            'import QtQuick\nimport Zevurar\nimport Zevurar.Common\nimport Zevurar.Queue\n'
            'Loader { source: "../Queue/InstallTaskDetailDialog.qml" }\n',
        "shell/ZDialogLayer.qml": "import QtQuick\nimport Zevurar\nItem {}\n",
        "services/tools/a.cpp": '#include "services/desktop/b.h"\n#include "services/tools/c.h"\n',
        "services/desktop/b.h": "",
        "services/cli/d.cpp": '#include "services/tools/c.h"\n',
        DOMAIN_TABLE: TWO_DOMAINS,
        "core/a.cpp": '#include "system/b.h"\n',
    }
    failures = []

    def run(files: dict[str, str]) -> list[str]:
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder)
            for name, text in files.items():
                (root / name).parent.mkdir(parents=True, exist_ok=True)
                (root / name).write_text(text, encoding="utf-8")
            return check(root)

    for name, (files, reason) in cases.items():
        found = run(files)
        if not any(reason in problem for problem in found):
            failures.append(f"not refused for its reason ({reason}): {name}; found: {found}")
    found = run(allowed)
    if found:
        failures.append("refused a tree that keeps the rules: " + "; ".join(found))
    for failure in failures:
        print(failure)
    return 1 if failures else 0


def main() -> int:
    if sys.argv[1] == "--self-test":
        return self_test()
    problems = check(pathlib.Path(sys.argv[1]))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
