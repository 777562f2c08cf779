#!/usr/bin/env python3
"""Generates the C++ message catalogue from the message tables in this folder.

    generate_catalogue.py OUTPUT_DIR TABLE...

Writes into OUTPUT_DIR: app_localizations.h/.cpp (abstract catalogue, lookup, key table),
app_localizations_<lang>.h/.cpp (one class per language) and localization_scope.h/.cpp
(the object the QML views read). A table that breaks a rule stops the build with the file
and line of the fault, so a broken text never reaches a user.

Table format (see README.md):

    key_name(arg: int, other: string) plural
      en: text with {arg}
      de!: locked text with {arg}
      en.one: ...            (plural keys: one, other; Polish may add few and many)
      same: es fr it nl pl   (these languages carry the English text word for word)
"""

import os
import re
import sys

LANGUAGES = ["de", "en", "es", "fr", "it", "nl", "pl"]
CLASS_SUFFIX = {code: code.capitalize() for code in LANGUAGES}
PLURAL_FORMS = ["one", "few", "many", "other"]
EXTRA_FORMS = {"pl": ["few", "many"]}

KEY_LINE = re.compile(r"^([a-z][a-z0-9_]*)(?:\((.*)\))?(\s+plural)?\s*$")
ENTRY_LINE = re.compile(r"^\s+([a-z]{2})(?:\.([a-z]+))?(!?):\s?(.*)$")
SAME_LINE = re.compile(r"^\s+same:\s*(.*)$")
PLACEHOLDER = re.compile(r"\{([A-Za-z][A-Za-z0-9]*)\}")
ARG = re.compile(r"^\s*([a-z][A-Za-z0-9]*)\s*:\s*(int|string)\s*$")
CPP_RESERVED = {"delete", "new", "default", "class", "this", "template", "operator"}


class TableError(Exception):
    pass


class Key:
    def __init__(self, name, args, plural, where):
        self.name = name
        self.args = args  # list of (name, "int" | "string")
        self.plural = plural
        self.where = where
        self.texts = {}  # lang -> {form: text}; form "" for a plain text
        self.locked = {}  # lang -> set of forms whose wording is fixed
        self.same = set()

    @property
    def is_message(self):
        return bool(self.args)


def parse_table(path, keys, order):
    current = None
    with open(path, encoding="utf-8") as handle:
        for number, raw in enumerate(handle, 1):
            line = raw.rstrip("\n")
            where = f"{path}:{number}"
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            if not line[0].isspace():
                match = KEY_LINE.match(line)
                if not match:
                    raise TableError(f"{where}: not a key line: {line!r}")
                name, arg_text, plural = match.groups()
                if name in keys:
                    raise TableError(f"{where}: key {name} already defined at {keys[name].where}")
                if name in CPP_RESERVED:
                    raise TableError(f"{where}: key {name} is a C++ word")
                args = []
                if arg_text is not None:
                    for part in arg_text.split(","):
                        arg = ARG.match(part)
                        if not arg:
                            raise TableError(f"{where}: bad argument {part!r}")
                        args.append((arg.group(1), arg.group(2)))
                if plural and (len(args) != 1 or args[0][1] != "int"):
                    raise TableError(f"{where}: a plural key takes exactly one int argument")
                current = Key(name, args, bool(plural), where)
                keys[name] = current
                order.append(name)
                continue
            if current is None:
                raise TableError(f"{where}: entry before the first key")
            same = SAME_LINE.match(line)
            if same:
                for code in same.group(1).split():
                    if code not in LANGUAGES or code == "en":
                        raise TableError(f"{where}: bad language {code!r} in same:")
                    current.same.add(code)
                continue
            entry = ENTRY_LINE.match(line)
            if not entry:
                raise TableError(f"{where}: not an entry line: {line!r}")
            code, form, lock, text = entry.groups()
            if code not in LANGUAGES:
                raise TableError(f"{where}: unknown language {code}")
            form = form or ""
            if current.plural and form not in PLURAL_FORMS:
                raise TableError(f"{where}: plural key needs a form (one, other, few, many)")
            if not current.plural and form:
                raise TableError(f"{where}: plain key takes no plural form")
            if text != text.strip() or not text:
                raise TableError(f"{where}: empty text or stray white space")
            if "\\" in text:
                raise TableError(f"{where}: backslash in text")
            forms = current.texts.setdefault(code, {})
            if form in forms:
                raise TableError(f"{where}: {code}{'.' + form if form else ''} given twice")
            forms[form] = text
            if lock:
                current.locked.setdefault(code, set()).add(form)


def check_placeholders(key, code, form, text):
    where = f"{key.where} ({key.name}, {code}{'.' + form if form else ''})"
    stripped = PLACEHOLDER.sub("", text)
    if "{" in stripped or "}" in stripped:
        raise TableError(f"{where}: stray brace in {text!r}")
    used = PLACEHOLDER.findall(text)
    names = [name for name, _ in key.args]
    for name in used:
        if name not in names:
            raise TableError(f"{where}: unknown placeholder {{{name}}}")
    if len(used) != len(set(used)):
        raise TableError(f"{where}: placeholder used twice")
    if key.plural and form == "one":
        return  # the one form may name the number itself
    if set(used) != set(names):
        raise TableError(f"{where}: placeholders {sorted(used)} differ from arguments {sorted(names)}")


def complete(keys, order):
    for name in order:
        key = keys[name]
        if "en" not in key.texts:
            raise TableError(f"{key.where}: {name} has no English text")
        for code in key.same:
            if code in key.texts:
                raise TableError(f"{key.where}: {name} gives {code} and also names it in same:")
            key.texts[code] = dict(key.texts["en"])
        for code in LANGUAGES:
            forms = key.texts.get(code)
            if not forms:
                raise TableError(f"{key.where}: {name} has no text in {code}")
            if key.plural:
                wanted = {"one", "other"}
                extra = set(forms) - wanted
                if not wanted <= set(forms):
                    raise TableError(f"{key.where}: {name} ({code}) needs the forms one and other")
                if extra and (extra != set(EXTRA_FORMS.get(code, [])) or code not in EXTRA_FORMS):
                    raise TableError(f"{key.where}: {name} ({code}) has forms {sorted(extra)} this language lacks")
            for form, text in forms.items():
                check_placeholders(key, code, form, text)


def cpp_literal(text):
    escaped = text.replace("\\", "\\\\").replace('"', '\\"')
    return f'QStringLiteral("{escaped}")'


def cpp_expression(key, text):
    types = dict(key.args)
    pieces = []
    position = 0
    for match in PLACEHOLDER.finditer(text):
        if match.start() > position:
            pieces.append(cpp_literal(text[position:match.start()]))
        name = match.group(1)
        pieces.append(f"QString::number({name})" if types[name] == "int" else name)
        position = match.end()
    if position < len(text):
        pieces.append(cpp_literal(text[position:]))
    if len(pieces) == 1 and pieces[0].startswith("QStringLiteral"):
        return pieces[0]
    if len(pieces) == 1:
        return f"QString({pieces[0]})"
    return f"QString({pieces[0]}) + " + " + ".join(pieces[1:])


def parameter_list(key):
    return ", ".join(f"qint64 {n}" if t == "int" else f"const QString& {n}" for n, t in key.args)


def signature(key, qualifier=""):
    if key.is_message:
        return f"QString {qualifier}{key.name}({parameter_list(key)}) const"
    return f"QString {qualifier}{key.name}() const"


def body(key, code):
    forms = key.texts[code]
    if not key.plural:
        return f"    return {cpp_expression(key, forms[''])};\n"
    count = key.args[0][0]
    out = [f"    switch (pluralFormFor(localeName(), {count})) {{\n",
           "    case PluralForm::one:\n",
           f"        return {cpp_expression(key, forms['one'])};\n"]
    for form in ("few", "many"):
        if form in forms:
            out.append(f"    case PluralForm::{form}:\n        return {cpp_expression(key, forms[form])};\n")
    out.append("    default:\n")
    out.append(f"        return {cpp_expression(key, forms['other'])};\n    }}\n")
    return "".join(out)


HEADER_NOTE = "// Generated from the message tables in app/l10n/ by generate_catalogue.py. Do not edit.\n"


def write(path, content):
    # Rewriting an unchanged file would rebuild everything that includes it.
    if os.path.exists(path):
        with open(path, encoding="utf-8") as handle:
            if handle.read() == content:
                return
    with open(path, "w", encoding="utf-8") as handle:
        handle.write(content)


def generate_base(keys, order, out):
    h = [HEADER_NOTE, "#pragma once\n\n#include <QHash>\n#include <QList>\n#include <QLocale>\n",
         "#include <QMap>\n#include <QString>\n#include <QStringList>\n#include <QVariantList>\n",
         "#include <memory>\n#include <stdexcept>\n\n",
         "// The message catalogue of one language. Instances are immutable; plain texts are\n",
         "// constants and messages build a new string on every call.\n",
         "class AppLocalizations {\npublic:\n",
         "    explicit AppLocalizations(QString localeName) : _localeName(std::move(localeName)) {}\n",
         "    virtual ~AppLocalizations() = default;\n",
         "    AppLocalizations(const AppLocalizations&) = delete;\n",
         "    AppLocalizations& operator=(const AppLocalizations&) = delete;\n\n",
         "    // The two-letter language code; it selects the plural rule.\n",
         "    const QString& localeName() const { return _localeName; }\n\n",
         "    // The text of a key by name, with its arguments in table order (ints as numbers).\n",
         "    // An unknown key, or arguments that do not fit, give an empty string.\n",
         "    QString message(const QString& key, const QVariantList& arguments = {}) const;\n\n"]
    for name in order:
        h.append(f"    virtual {signature(keys[name])} = 0;\n")
    h.append("\nprivate:\n    QString _localeName;\n};\n\n")
    h.append("// Raised when a catalogue is asked for a language it does not have.\n")
    h.append("class UnsupportedLocaleError : public std::runtime_error {\npublic:\n")
    h.append("    using std::runtime_error::runtime_error;\n};\n\n")
    h.append("// The catalogue of the locale's language; script and country play no role.\n")
    h.append("// Throws UnsupportedLocaleError for any language outside the seven.\n")
    h.append("std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QLocale& locale);\n")
    h.append("bool isSupportedAppLocale(const QLocale& locale);\n\n")
    h.append("// The table the catalogue was generated from, for checks of its structure.\n")
    h.append("struct CatalogueArgument {\n    QString name;\n    bool isInteger = false;\n};\n")
    h.append("struct CatalogueEntry {\n    QString key;\n    QList<CatalogueArgument> arguments;\n")
    h.append("    bool plural = false;\n")
    h.append("    // language code -> form -> template; a plain key has the one form \"\".\n")
    h.append("    QHash<QString, QMap<QString, QString>> templates;\n};\n")
    h.append("const QList<CatalogueEntry>& catalogueEntries();\n")
    write(os.path.join(out, "app_localizations.h"), "".join(h))

    c = [HEADER_NOTE, '#include "generated/localizations/app_localizations.h"\n\n']
    for code in LANGUAGES:
        c.append(f'#include "generated/localizations/app_localizations_{code}.h"\n')
    c.append("\nstd::unique_ptr<AppLocalizations> lookupAppLocalizations(const QLocale& locale) {\n")
    c.append("    const QString code = QLocale::languageToCode(locale.language());\n")
    for code in LANGUAGES:
        c.append(f'    if (code == QLatin1String("{code}"))\n'
                 f"        return std::make_unique<AppLocalizations{CLASS_SUFFIX[code]}>();\n")
    c.append('    throw UnsupportedLocaleError(QStringLiteral("AppLocalizations.delegate failed to load unsupported '
             'locale \\"%1\\". This points to a problem in generating the message catalogue: the app '
             'should only ask for one of its supported languages.").arg(locale.bcp47Name()).toStdString());\n}\n\n')
    c.append("bool isSupportedAppLocale(const QLocale& locale) {\n")
    c.append("    static const QStringList codes{" + ", ".join(f'QStringLiteral("{x}")' for x in LANGUAGES) + "};\n")
    c.append("    return codes.contains(QLocale::languageToCode(locale.language()));\n}\n\n")

    # Plain data and small functions only: one huge initializer would take the compiler
    # minutes under the sanitizers.
    c.append("namespace {\n\nusing Call = QString (*)(const AppLocalizations&, const QVariantList&);\n\n")
    for index, name in enumerate(order):
        key = keys[name]
        args = []
        for i, (_, kind) in enumerate(key.args):
            args.append(f"a[{i}].toLongLong()" if kind == "int" else f"a[{i}].toString()")
        c.append(f"QString call{index}(const AppLocalizations& l, [[maybe_unused]] const QVariantList& a) {{\n"
                 f"    return l.{name}({', '.join(args)});\n}}\n")
    c.append("\nstruct RawEntry {\n    const char* key;\n    int argumentCount;\n    bool plural;\n    Call call;\n};\n")
    c.append("struct RawArgument {\n    int entry;\n    const char* name;\n    bool isInteger;\n};\n")
    c.append("struct RawTemplate {\n    int entry;\n    const char* language;\n    const char* form;\n"
             "    const char* text;\n};\n\n")
    c.append("constexpr RawEntry rawEntries[] = {\n")
    for index, name in enumerate(order):
        key = keys[name]
        c.append(f'    {{"{name}", {len(key.args)}, {"true" if key.plural else "false"}, &call{index}}},\n')
    c.append("};\n\nconstexpr RawArgument rawArguments[] = {\n")
    for index, name in enumerate(order):
        for arg, kind in keys[name].args:
            c.append(f'    {{{index}, "{arg}", {"true" if kind == "int" else "false"}}},\n')
    c.append("};\n\nconstexpr RawTemplate rawTemplates[] = {\n")
    for index, name in enumerate(order):
        key = keys[name]
        for code in LANGUAGES:
            for form, text in sorted(key.texts[code].items()):
                escaped = text.replace("\\", "\\\\").replace('"', '\\"')
                c.append(f'    {{{index}, "{code}", "{form}", "{escaped}"}},\n')
    c.append("};\n\n} // namespace\n\n")

    c.append("QString AppLocalizations::message(const QString& key, const QVariantList& arguments) const {\n")
    c.append("    static const QHash<QString, int> indexByKey = [] {\n        QHash<QString, int> index;\n")
    c.append("        for (int i = 0; i < int(std::size(rawEntries)); ++i)\n")
    c.append("            index.insert(QString::fromLatin1(rawEntries[i].key), i);\n        return index;\n    }();\n")
    c.append("    const auto it = indexByKey.constFind(key);\n")
    c.append("    if (it == indexByKey.constEnd() || rawEntries[*it].argumentCount != arguments.size())\n")
    c.append("        return {};\n    return rawEntries[*it].call(*this, arguments);\n}\n\n")

    c.append("const QList<CatalogueEntry>& catalogueEntries() {\n")
    c.append("    static const QList<CatalogueEntry> entries = [] {\n        QList<CatalogueEntry> list;\n")
    c.append("        for (const RawEntry& raw : rawEntries)\n")
    c.append("            list.append(CatalogueEntry{QString::fromLatin1(raw.key), {}, raw.plural, {}});\n")
    c.append("        for (const RawArgument& raw : rawArguments)\n")
    c.append("            list[raw.entry].arguments.append({QString::fromLatin1(raw.name), raw.isInteger});\n")
    c.append("        for (const RawTemplate& raw : rawTemplates)\n")
    c.append("            list[raw.entry].templates[QString::fromLatin1(raw.language)].insert(\n")
    c.append("                QString::fromLatin1(raw.form), QString::fromUtf8(raw.text));\n")
    c.append("        return list;\n    }();\n    return entries;\n}\n")
    write(os.path.join(out, "app_localizations.cpp"), "".join(c))


def generate_language(keys, order, code, out):
    cls = f"AppLocalizations{CLASS_SUFFIX[code]}"
    h = [HEADER_NOTE, '#pragma once\n\n#include "generated/localizations/app_localizations.h"\n\n',
         f"class {cls} final : public AppLocalizations {{\npublic:\n",
         f'    {cls}() : AppLocalizations(QStringLiteral("{code}")) {{}}\n\n']
    for name in order:
        h.append(f"    {signature(keys[name])} override;\n")
    h.append("};\n")
    write(os.path.join(out, f"app_localizations_{code}.h"), "".join(h))

    c = [HEADER_NOTE, f'#include "generated/localizations/app_localizations_{code}.h"\n\n',
         '#include "l10n/plural_rules.h"\n\n']
    for name in order:
        key = keys[name]
        c.append(f"{signature(key, cls + '::')} {{\n{body(key, code)}}}\n\n")
    write(os.path.join(out, f"app_localizations_{code}.cpp"), "".join(c))


def generate_scope(keys, order, out):
    h = [HEADER_NOTE, "#pragma once\n\n#include \"generated/localizations/app_localizations.h\"\n\n",
         "#include <QObject>\n#include <QtQml/qqmlregistration.h>\n\nclass QQmlEngine;\nclass QJSEngine;\n\n",
         "// The catalogue as the views read it: one property per plain text, one invokable per\n",
         "// message. The root view fixes the language; every binding follows a change of it.\n",
         "class LocalizationScope : public QObject {\n    Q_OBJECT\n    QML_NAMED_ELEMENT(L10n)\n    QML_SINGLETON\n",
         "    Q_PROPERTY(QString localeName READ localeName NOTIFY languageChanged)\n",
         "    // A binding re-evaluates only for properties it reads, so QML calls messages through\n",
         "    // this property (L10n.current.key(args)) to follow a change of language.\n",
         "    Q_PROPERTY(LocalizationScope* current READ current NOTIFY languageChanged)\n"]
    for name in order:
        if not keys[name].is_message:
            h.append(f"    Q_PROPERTY(QString {name} READ {name} NOTIFY languageChanged)\n")
    h.append("\npublic:\n")
    h.append("    // Takes the language code of the catalogue to show (one of the seven).\n")
    h.append("    explicit LocalizationScope(const QString& languageCode, QObject* parent = nullptr);\n\n")
    h.append("    // The process-wide scope; made on first use with the operating system's language.\n")
    h.append("    static LocalizationScope* instance();\n")
    h.append("    static LocalizationScope* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);\n\n")
    h.append("    // Throws UnsupportedLocaleError for a language outside the seven; the old one stays.\n")
    h.append("    void setLanguage(const QString& languageCode);\n")
    h.append("    const AppLocalizations& catalogue() const { return *_catalogue; }\n")
    h.append("    // For work that runs on behalf of a view and may outlive a language change.\n")
    h.append("    std::shared_ptr<const AppLocalizations> sharedCatalogue() const { return _catalogue; }\n")
    h.append("    QString localeName() const { return _catalogue->localeName(); }\n")
    h.append("    LocalizationScope* current() { return this; }\n")
    h.append("    Q_INVOKABLE QString message(const QString& key, const QVariantList& arguments = {}) const;\n\n")
    for name in order:
        key = keys[name]
        if key.is_message:
            h.append(f"    Q_INVOKABLE {signature(key)};\n")
        else:
            h.append(f"    {signature(key)} {{ return _catalogue->{name}(); }}\n")
    h.append("\nsignals:\n    void languageChanged();\n\nprivate:\n")
    h.append("    std::shared_ptr<const AppLocalizations> _catalogue;\n};\n")
    write(os.path.join(out, "localization_scope.h"), "".join(h))

    c = [HEADER_NOTE, '#include "generated/localizations/localization_scope.h"\n\n',
         '#include "utils/language_rules.h"\n\n#include <QJSEngine>\n\n',
         "LocalizationScope::LocalizationScope(const QString& languageCode, QObject* parent)\n",
         "    : QObject(parent), _catalogue(lookupAppLocalizations(QLocale(languageCode))) {}\n\n",
         "LocalizationScope* LocalizationScope::instance() {\n",
         "    static LocalizationScope* scope = new LocalizationScope(resolveSupportedLanguageCode(QLocale::system().name()));\n",
         "    return scope;\n}\n\n",
         "LocalizationScope* LocalizationScope::create(QQmlEngine*, QJSEngine*) {\n",
         "    LocalizationScope* scope = instance();\n",
         "    QJSEngine::setObjectOwnership(scope, QJSEngine::CppOwnership);\n    return scope;\n}\n\n",
         "void LocalizationScope::setLanguage(const QString& languageCode) {\n",
         "    std::shared_ptr<const AppLocalizations> next = lookupAppLocalizations(QLocale(languageCode));\n",
         "    if (next->localeName() == _catalogue->localeName())\n        return;\n",
         "    _catalogue = std::move(next);\n    emit languageChanged();\n}\n\n",
         "QString LocalizationScope::message(const QString& key, const QVariantList& arguments) const {\n",
         "    return _catalogue->message(key, arguments);\n}\n\n"]
    for name in order:
        key = keys[name]
        if key.is_message:
            call = ", ".join(n for n, _ in key.args)
            c.append(f"{signature(key, 'LocalizationScope::')} {{\n    return _catalogue->{name}({call});\n}}\n\n")
    write(os.path.join(out, "localization_scope.cpp"), "".join(c))


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    out = argv[1]
    keys, order = {}, []
    try:
        for path in argv[2:]:
            parse_table(path, keys, order)
        complete(keys, order)
    except TableError as error:
        print(f"message table: {error}", file=sys.stderr)
        return 1
    os.makedirs(out, exist_ok=True)
    generate_base(keys, order, out)
    for code in LANGUAGES:
        generate_language(keys, order, code, out)
    generate_scope(keys, order, out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
