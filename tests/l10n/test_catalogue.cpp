/*
 * Tests the translation catalogue at three levels: the table from catalogueEntries(), the
 * generated accessors and message() of AppLocalizations, and the LocalizationScope that hands both
 * to QML. The table is first checked for completeness, then used as the reference for the
 * generated code, with render() as a second, independent way to fill in a template. Later tests
 * pin single texts: wording shared between languages, punctuation, quotation marks, plural forms
 * and language lookup. Slots ending in _data supply rows to the slot of the same name. Two tests
 * change process-wide state: one sets the default QLocale and resets it to C, the other leaves the
 * LocalizationScope singleton on German.
 */
#include "generated/localizations/app_localizations.h"
#include "generated/localizations/localization_scope.h"
#include "l10n/plural_rules.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

// These codes serve both as keys into CatalogueEntry::templates and as names for QLocale. The
// table test compares the number of languages in each entry with the size of this list, so a
// language has to be added here and in the table together.
const QStringList languages{"de", "en", "es", "fr", "it", "nl", "pl"};

// The caller owns the result, and two calls do not share one pointer. The lookup throws
// UnsupportedLocaleError for a language without a catalogue, so only codes from the languages list
// belong here.
std::unique_ptr<AppLocalizations> catalogue(const QString& code) {
    return lookupAppLocalizations(QLocale(code));
}

// Keys whose Spanish, French, Italian, Dutch and Polish texts are the English one.
const QStringList englishOutsideGerman{"local_tool_status_one_version_installed",
                                       "local_tool_hint_codex_desktop",
                                       "local_tool_hint_claude_desktop",
                                       "local_tool_hint_cv_cli",
                                       "local_tool_settings_information_section",
                                       "local_tool_settings_install_path",
                                       "local_tool_uninstall_description",
                                       "local_tool_open_path_failed",
                                       "local_tool_extension_editors_section",
                                       "local_tool_extension_status_installed",
                                       "local_tool_extension_status_missing",
                                       "local_tool_extension_status_unavailable",
                                       "local_tool_uninstall_confirm_title",
                                       "local_tool_uninstall_confirm_body",
                                       "local_tool_status_n_versions_installed",
                                       "local_tool_status_cv_update_available",
                                       "local_tool_info_cv_cli_shell_path",
                                       "local_tool_info_asdf_shell_path",
                                       "local_install_cancel_confirm_action",
                                       "local_install_cancel_confirm_body",
                                       "local_install_cancel_confirm_title",
                                       "local_install_queue_status_starting",
                                       "local_brew_install_confirm_body",
                                       "local_brew_install_confirm_manual",
                                       "local_brew_install_confirm_proceed",
                                       "local_brew_install_confirm_title",
                                       "local_brew_install_manual_failed",
                                       "local_brew_install_manual_started",
                                       "local_missing_tools_clone_anyway",
                                       "local_missing_tools_clone_body",
                                       "local_missing_tools_install_action",
                                       "local_missing_tools_open_anyway",
                                       "local_remote_development_network_access_locked_hint",
                                       "local_rdp_browser_subtitle",
                                       "local_rdp_browser_toggle",
                                       "local_rdp_gateway_body",
                                       "local_rdp_gateway_toggle",
                                       "local_rdp_port_closed_title",
                                       "local_rdp_port_closed_warning",
                                       "local_rdp_port_helper",
                                       "local_rdp_port_label",
                                       "local_rdp_port_listening",
                                       "local_rdp_port_save",
                                       "local_cloud_remote_development_org_required_message",
                                       "local_cloud_remote_development_org_required_title",
                                       "local_settings_about_environment",
                                       "local_settings_app_section",
                                       "local_settings_check_for_updates",
                                       "local_update_available_download",
                                       "local_update_available_open_failed",
                                       "local_update_available_title",
                                       "local_update_install_button",
                                       "local_update_install_cancelled",
                                       "local_update_install_downloading",
                                       "local_update_install_failed",
                                       "local_update_install_previous_failed",
                                       "local_update_install_starting",
                                       "local_update_install_verifying",
                                       "local_version_check_failed",
                                       "local_version_check_latest_label",
                                       "local_version_check_local_label",
                                       "local_version_check_up_to_date_body",
                                       "local_version_check_up_to_date_title",
                                       "local_version_check_update_available_body",
                                       "local_version_check_update_download_only_body",
                                       "local_tab_remote_development",
                                       "local_action_tool_settings_tooltip",
                                       "local_action_uninstall",
                                       "local_action_update",
                                       "local_section_ai_tools_apps",
                                       "local_section_ai_tools_terminal"};

// Keys whose French, Italian, Dutch and Polish texts are the English one; Spanish has its own.
const QStringList englishOutsideGermanAndSpanish{
    "local_tool_hint_antigravity", "local_missing_tools_open_dev_setup",
    "local_missing_tools_title",   "local_settings_wiki_title",
    "local_auth_sign_in_cta",      "local_auth_subtitle",
    "local_docs_open_body",        "local_docs_open_title",
    "local_docs_page_label"};

// Keys with one text in all seven languages.
const QStringList sameEverywhere{"local_tool_extension_editor_vscode",
                                 "local_tool_extension_editor_cursor",
                                 "local_tool_extension_editor_antigravity",
                                 "local_tool_extension_editor_code_server",
                                 "local_tool_settings_version_label",
                                 "local_progress_percent",
                                 "local_token_remaining_days",
                                 "local_token_remaining_hours",
                                 "local_token_remaining_minutes",
                                 "local_settings_about_build",
                                 "local_settings_about_version",
                                 "local_settings_app_version_label"};

// Hands out a pointer to the table's own entry and not to a copy, which holds only as long as
// catalogueEntries() refers to a lasting container. With duplicate keys the first entry would win;
// the table test rules duplicates out.
const CatalogueEntry* entryFor(const QString& key) {
    for (const CatalogueEntry& entry : catalogueEntries())
        if (entry.key == key)
            return &entry;
    // Null lets a caller tell an unknown key from an entry that exists but has no text for a
    // language.
    return nullptr;
}

// Fills in a template without using the generated code, so that the two can be compared. Values
// are matched to arguments by position and to the text by name: "{a} of {b}" with arguments a, b
// and values 3, 27 becomes "3 of 27". The text is taken by value because it is changed in place.
// There must be at least as many values as arguments, since values[i] is not checked here.
QString render(QString text, const QList<CatalogueArgument>& arguments, const QVariantList& values) {
    // Each pass works on the result of the one before, so a value that itself contained a later
    // "{name}" would be replaced too. The values used in this class for the comparison are numbers
    // and texts in angle brackets, which have no braces.
    for (qsizetype i = 0; i < arguments.size(); ++i)
        text.replace("{" + arguments[i].name + "}", values[i].toString());
    return text;
}

} // namespace

// QTest runs the private slots in the order they are declared, all in one process and on one
// object. A failed check returns from its slot at once, so within a loop the first broken key
// hides those after it.
class CatalogueTest : public QObject {
    Q_OBJECT

private slots:
    // Looks at the table alone and calls no generated code. For every key it checks the set of
    // languages, then the plural forms of each language, then the placeholders of each form. The
    // order matters for reading a failure: a missing language shows up as a wrong set of forms
    // before any text is looked at.
    void everyKeyHasEveryLanguageWithItsArguments() {
        // A name starts with a letter and goes on with letters and digits. "{count}" matches and
        // captures "count", while "{0}" or "{first_name}" does not match and is later reported as
        // a stray brace.
        static const QRegularExpression placeholder(QStringLiteral("\\{([A-Za-z][A-Za-z0-9]*)\\}"));
        // With an empty table the loop below would run zero times and the test would pass without
        // checking anything.
        QVERIFY(!catalogueEntries().isEmpty());
        QSet<QString> keys;
        for (const CatalogueEntry& entry : catalogueEntries()) {
            // A second entry with the same key could not be reached through entryFor(), which
            // stops at the first match.
            QVERIFY2(!keys.contains(entry.key), qPrintable(entry.key));
            keys.insert(entry.key);
            QSet<QString> arguments;
            for (const CatalogueArgument& argument : entry.arguments)
                arguments.insert(argument.name);
            // The set drops repeated names, so the sizes differ when an entry lists one argument
            // name twice. render() replaces by name and would give such a pair the first value in
            // both places.
            QCOMPARE(arguments.size(), entry.arguments.size());
            // An equal count is enough here. If one language were missing and an unknown one took
            // its place, value(language) below would give an empty map, which fails the check of
            // the forms.
            QCOMPARE(entry.templates.keys().size(), languages.size());
            for (const QString& language : languages) {
                const QMap<QString, QString> forms = entry.templates.value(language);
                const QString where = entry.key + " (" + language + ")";
                if (entry.plural) {
                    // Every plural entry needs exactly "one" and "other". Only Polish may have
                    // more, and then "few" and "many" must come as a pair: "few" without "many"
                    // fails, and so does "many" without "few", because the larger set is expected
                    // only when "few" is there.
                    QSet<QString> expected{"one", "other"};
                    if (language == "pl" && forms.contains("few"))
                        expected += {"few", "many"};
                    QCOMPARE(QSet<QString>(forms.keyBegin(), forms.keyEnd()), expected);
                } else {
                    // An entry without plural keeps its single text under the empty form name,
                    // which is also how the rendering test fetches it.
                    QVERIFY2(forms.keys() == QStringList{QString()}, qPrintable(where));
                }
                for (auto form = forms.cbegin(); form != forms.cend(); ++form) {
                    QVERIFY2(!form.value().isEmpty(), qPrintable(where));
                    // Space at either end of a text fails, so a caller that joins texts has to add
                    // the space itself.
                    QVERIFY2(form.value().trimmed() == form.value(), qPrintable(where));
                    QString rest = form.value();
                    // Once the well-formed placeholders are gone, any brace still in the text
                    // belongs to a broken one, such as "{count" or "{ count }".
                    rest.remove(placeholder);
                    QVERIFY2(!rest.contains('{') && !rest.contains('}'), qPrintable(where + ": stray brace"));
                    QSet<QString> used;
                    for (const auto& match : placeholder.globalMatch(form.value()))
                        used.insert(match.captured(1));
                    // The "one" form has to write the digit 1 itself: "1 day left" passes,
                    // "{count} day left" fails. It may therefore do without placeholders, but if
                    // it uses any it must use all of them.
                    if (entry.plural && form.key() == "one") {
                        QVERIFY2(form.value().contains(QLatin1Char('1')), qPrintable(where));
                        QVERIFY2(used.isEmpty() || used == arguments, qPrintable(where));
                    } else {
                        // The sets must be equal both ways. An argument the translation forgot
                        // fails, and so does a placeholder that matches no argument and would stay
                        // in the text as it is.
                        QVERIFY2(used == arguments,
                                 qPrintable(where + ": placeholders differ from arguments"));
                    }
                }
            }
        }
    }

    // The generated classes must say what the table says, in every language and form.
    void generatedCodeRendersTheTable() {
        // The expected text comes from the table through render(), the actual one from message()
        // by key. This test relies on the table being well formed, which the test before it
        // checks.
        for (const QString& language : languages) {
            const auto l10n = catalogue(language);
            QCOMPARE(l10n->localeName(), language);
            for (const CatalogueEntry& entry : catalogueEntries()) {
                const QMap<QString, QString> forms = entry.templates.value(language);
                if (entry.plural) {
                    // In Polish, 1, 2 and 5 reach one, few and many, and 22 shows that few returns
                    // after the teens. In the other languages 1 stands against the rest, with 0 as
                    // the count most easily put on the wrong side.
                    for (const qint64 count : {0, 1, 2, 5, 22}) {
                        QString form = "other";
                        switch (pluralFormFor(language, count)) {
                        case PluralForm::one:
                            form = "one";
                            break;
                        case PluralForm::few:
                            // Polish entries that keep the English text have only "one" and
                            // "other". There a count of 2 still gives PluralForm::few, and the
                            // text falls back to "other": local_token_remaining_days gives "2 days
                            // left" in Polish.
                            form = forms.contains("few") ? "few" : "other";
                            break;
                        case PluralForm::many:
                            form = forms.contains("many") ? "many" : "other";
                            break;
                        case PluralForm::other:
                            break;
                        }
                        // The count is the only value handed over, so a plural entry has to have a
                        // single argument. With a second one render() would read past the end of
                        // the list.
                        QCOMPARE(l10n->message(entry.key, {count}),
                                 render(forms[form], entry.arguments, {count}));
                    }
                    continue;
                }
                // Each argument gets its own value, so that two swapped arguments show up.
                // values.size() is the position at the time of the append: the first argument, if
                // a number, becomes 40, the second 41. A text argument becomes its own name in
                // angle brackets.
                QVariantList values;
                for (const CatalogueArgument& argument : entry.arguments)
                    values.append(argument.isInteger ? QVariant(qint64(40 + values.size()))
                                                     : QVariant(QStringLiteral("<%1>").arg(argument.name)));
                QCOMPARE(l10n->message(entry.key, values), render(forms[QString()], entry.arguments, values));
            }
        }
    }

    // Holds the three key lists above against the table. Whole maps of forms are compared, so for
    // a plural entry the set of forms has to agree as well as the words. When a language gets its
    // own translation of a listed key, this test fails until the key is moved to another list or
    // taken out.
    void sharedTextsFollowEnglish() {
        // Gives an empty map for an unknown key, which is why the keys are checked before any
        // texts are compared.
        auto text = [](const QString& key, const QString& language) {
            const CatalogueEntry* entry = entryFor(key);
            return entry ? entry->templates.value(language) : QMap<QString, QString>();
        };
        // Has to come first. For a misspelt key text() would give an empty map in every language,
        // and the comparisons for equality below would pass on two empty maps.
        for (const QString& key : englishOutsideGerman + englishOutsideGermanAndSpanish + sameEverywhere)
            QVERIFY2(entryFor(key), qPrintable(key));
        // German must really differ. A key whose German text equals the English one in all forms
        // belongs in sameEverywhere.
        for (const QString& key : englishOutsideGerman) {
            QVERIFY2(text(key, "de") != text(key, "en"), qPrintable(key));
            for (const QString& language : QStringList{"es", "fr", "it", "nl", "pl"})
                QVERIFY2(text(key, language) == text(key, "en"), qPrintable(key + " " + language));
        }
        for (const QString& key : englishOutsideGermanAndSpanish) {
            QVERIFY2(text(key, "es") != text(key, "en"), qPrintable(key));
            for (const QString& language : QStringList{"fr", "it", "nl", "pl"})
                QVERIFY2(text(key, language) == text(key, "en"), qPrintable(key + " " + language));
        }
        for (const QString& key : sameEverywhere)
            for (const QString& language : languages)
                QVERIFY2(text(key, language) == text(key, "en"), qPrintable(key + " " + language));
        // Two texts call the tools required, in English, outside English, German and Spanish.
        for (const QString& key :
             QStringList{"local_missing_tools_body", "local_missing_tools_launch_tool_hint"}) {
            // French serves as the reference for Italian, Dutch and Polish. It must differ from
            // both English and Spanish, so these two keys fit none of the three lists.
            QVERIFY(text(key, "fr") != text(key, "en"));
            QVERIFY(text(key, "es") != text(key, "fr"));
            for (const QString& language : QStringList{"it", "nl", "pl"})
                QCOMPARE(text(key, language), text(key, "fr"));
        }
    }

    // The keys are fetched through message() without values, so they must have no arguments:
    // message() answers a missing value with an empty string, which would fail the checks on the
    // last character.
    void typographyThatTheViewsRelyOn() {
        for (const QString& language : languages) {
            const auto l10n = catalogue(language);
            for (const QString& key :
                 QStringList{"local_install_queue_status_running", "local_install_queue_status_starting",
                             "local_install_queue_status_uninstalling", "local_install_preparing",
                             "local_step_status_running", "local_tool_check_status_checking"}) {
                const QString value = l10n->message(key);
                // The ellipsis must be the single character U+2026. The badge test further down
                // takes off just one character to get at the bare word, which would leave two dots
                // behind if the text ended in three.
                QVERIFY2(value.endsWith(QChar(0x2026)) && !value.endsWith("..."),
                         qPrintable(key + " " + language));
            }
            for (const QString& key : QStringList{
                     "local_install_queue_enqueued", "local_install_queue_enqueued_start",
                     "local_install_queue_enqueued_uninstall", "local_install_queue_finished_failure",
                     "local_install_queue_finished_failure_start",
                     "local_install_queue_finished_failure_uninstall", "local_install_queue_finished_success",
                     "local_install_queue_finished_success_start",
                     "local_install_queue_finished_success_uninstall"}) {
                const QString value = l10n->message(key);
                QVERIFY2(value.endsWith(':'), qPrintable(key + " " + language));
                // For French the text has to end in a space and a colon; a no-break space is
                // accepted through the second operand. For the other languages the left side is
                // false, so a plain space before the colon fails: "Fertig:" passes, "Fertig :"
                // does not.
                QVERIFY2((language == "fr") == value.endsWith(QStringLiteral(" :")) ||
                             value.endsWith(QStringLiteral("\u00a0:")),
                         qPrintable(key + " " + language));
            }
            // These accessors take no argument, so the port number is written out in every
            // translation and could get lost or mistyped in any one of them.
            QVERIFY(l10n->local_remote_development_network_all_interfaces_hint().contains("9400"));
            QVERIFY(l10n->local_remote_development_network_localhost_hint().contains("9400"));
            QVERIFY(l10n->local_rdp_port_helper().contains("3389"));
            // The start action is told apart from the other main actions by its text.
            const QString start = l10n->local_action_start();
            for (const QString& other :
                 {l10n->local_tool_status_install(), l10n->local_action_update(),
                  l10n->local_action_configure(), l10n->local_tool_reinstall_corvana_extension()})
                QVERIFY2(start != other, qPrintable(language));
        }
    }

    // The quoted column holds the name together with its marks, and for French and Italian also
    // the spaces inside them, so a lost space fails too. German and Polish open with the same low
    // mark but close with different ones.
    void quotationMarksAroundTheProjectName_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("quoted");
        // clang-format off
        QTest::newRow("de") << "de" << QString::fromUtf8("„Shop“");
        QTest::newRow("en") << "en" << "\"Shop\"";
        QTest::newRow("es") << "es" << "\"Shop\"";
        QTest::newRow("fr") << "fr" << QString::fromUtf8("« Shop »");
        QTest::newRow("it") << "it" << QString::fromUtf8("« Shop »");
        QTest::newRow("nl") << "nl" << "\"Shop\"";
        QTest::newRow("pl") << "pl" << QString::fromUtf8("„Shop”");
        // clang-format on
    }
    // Only the quoted name is looked for, anywhere in the text, so the sentence around it may be
    // reworded without touching the rows.
    void quotationMarksAroundTheProjectName() {
        QFETCH(QString, language);
        QFETCH(QString, quoted);
        const auto l10n = catalogue(language);
        QVERIFY(l10n->local_clone_membership_required_body("Shop").contains(quoted));
        QVERIFY(l10n->local_dev_setup_project_filter_hint("Shop").contains(quoted));
    }

    // A participle after a filled-in name agrees with a gender the template cannot know ("Página de ayuda
    // copiado"), so in Spanish, French and Italian the name closes the phrase.
    void filledInNamesCloseThePhraseWhereParticiplesHaveGender_data() {
        QTest::addColumn<QString>("language");
        // clang-format off
        for (const char* language : {"es", "fr", "it"})
            QTest::newRow(language) << language;
        // clang-format on
    }
    // Each text is filled with a marker and must end in it, apart from one closing full stop.
    // Italian "Impossibile aprire <name>" passes; a text built like the English "<name> copied"
    // would fail, which is why English is not among the rows.
    void filledInNamesCloseThePhraseWhereParticiplesHaveGender() {
        QFETCH(QString, language);
        const auto l10n = catalogue(language);
        const QString name = QStringLiteral("<name>");
        for (const QString& key :
             QStringList{"local_snackbar_copied", "local_snackbar_open_failed",
                         "local_tool_info_requires_asdf", "local_tool_info_requires_homebrew"}) {
            QString text = l10n->message(key, {name});
            // Takes off a single full stop, so a sentence with a period still counts as closing
            // with the name, while any other ending fails.
            if (text.endsWith('.'))
                text.chop(1);
            QVERIFY2(text.endsWith(name), qPrintable(key + ": " + l10n->message(key, {name})));
        }
    }

    // A badge that says something is under way must not read like the button that starts it: in Dutch
    // "Verwijderen…" stood next to the "Verwijderen" that takes a task off the queue.
    void stateBadgesDoNotReadAsButtons() {
        // The first key of a pair is the badge, the second the button. The uninstalling badge is
        // listed twice because it must differ from two buttons, the one that uninstalls and the
        // one that removes a task from the queue.
        const QList<std::pair<const char*, const char*>> pairs{
            {"local_tool_check_status_checking", "local_action_check"},
            {"local_install_queue_status_running", "local_tool_status_install"},
            {"local_install_queue_status_uninstalling", "local_action_uninstall"},
            {"local_install_queue_status_uninstalling", "local_install_queue_remove"},
            {"local_remote_overview_status_starting", "local_action_start"}};
        for (const QString& language : languages) {
            const auto l10n = catalogue(language);
            for (const auto& [state, action] : pairs) {
                QString badge = l10n->message(state);
                // Without this step "Verwijderen…" and "Verwijderen" would count as different and
                // the test would miss the very case it is for. Letter case is ignored in the
                // comparison for the same reason: a change of capitals alone does not set a badge
                // apart.
                if (badge.endsWith(QChar(0x2026)))
                    badge.chop(1);
                QVERIFY2(badge.compare(l10n->message(action), Qt::CaseInsensitive) != 0,
                         qPrintable(language + ": " + state + " / " + action));
            }
        }
    }

    // The check is on the start of the sentence, and the space at the end of the prefix makes sure
    // that the name is a whole word followed by more text. English is left out of the check.
    void theAppIsCalledByItsName() {
        for (const QString& language : languages) {
            const QString waiting = catalogue(language)->local_docker_desktop_confirm_body();
            if (language != "en")
                QVERIFY2(waiting.startsWith("Wendmark Zevurar "), qPrintable(language));
        }
    }

    // An empty expected column marks a language without a catalogue. The other rows show that
    // region does not matter, nor whether the parts are joined by an underscore or a hyphen.
    void lookupByLanguage_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        // clang-format off
        QTest::newRow("de") << "de" << "de";
        QTest::newRow("de_AT") << "de_AT" << "de";
        QTest::newRow("de_CH") << "de_CH" << "de";
        QTest::newRow("en_GB") << "en_GB" << "en";
        QTest::newRow("en-US") << "en-US" << "en";
        QTest::newRow("es_MX") << "es_MX" << "es";
        QTest::newRow("fr_CA") << "fr_CA" << "fr";
        QTest::newRow("it_CH") << "it_CH" << "it";
        QTest::newRow("nl_BE") << "nl_BE" << "nl";
        QTest::newRow("pl_PL") << "pl_PL" << "pl";
        QTest::newRow("sr_Latn_RS") << "sr_Latn_RS" << "";
        QTest::newRow("pt_BR") << "pt_BR" << "";
        QTest::newRow("ja") << "ja" << "";
        // The C locale is not taken for English, although Qt formats numbers and dates in it by
        // English conventions. A program started without a language setting has to choose a
        // catalogue itself.
        QTest::newRow("C") << "C" << "";
        // clang-format on
    }
    void lookupByLanguage() {
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        // isSupportedAppLocale() and the lookup must agree on every row: a caller that asks first
        // must never run into the exception.
        QCOMPARE(isSupportedAppLocale(QLocale(locale)), !expected.isEmpty());
        if (expected.isEmpty()) {
            // The failure line is reached only if the lookup returns normally. An exception of
            // another type is not caught here and leaves the slot, which also counts as a failure.
            try {
                lookupAppLocalizations(QLocale(locale));
                QFAIL("an unsupported language must not give a catalogue");
            } catch (const UnsupportedLocaleError& error) {
                // The message is compared only up to the opening quote in front of the locale, so
                // how the locale itself is written there is left open.
                const QString message = QString::fromStdString(error.what());
                QVERIFY2(message.startsWith("AppLocalizations.delegate failed to load unsupported locale \""),
                         qPrintable(message));
            }
            // Needed because the last check calls the lookup again, which for these rows would
            // throw outside the try block.
            return;
        }
        QCOMPARE(lookupAppLocalizations(QLocale(locale))->localeName(), expected);
    }

    // The projects column uses an entry with real translations, so Polish shows all its forms. The
    // daysLeft column uses an entry with the English text in every language, so the same Polish
    // counts only tell 1 from the rest.
    void pluralForms_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("projects");
        QTest::addColumn<QString>("daysLeft");
        // clang-format off
        QTest::newRow("pl 0") << "pl" << qint64(0) << QString::fromUtf8("0 projektów") << "0 days left";
        QTest::newRow("pl 1") << "pl" << qint64(1) << "1 projekt" << "1 day left";
        QTest::newRow("pl 2") << "pl" << qint64(2) << "2 projekty" << "2 days left";
        QTest::newRow("pl 4") << "pl" << qint64(4) << "4 projekty" << "4 days left";
        QTest::newRow("pl 5") << "pl" << qint64(5) << QString::fromUtf8("5 projektów") << "5 days left";
        // 12, 14 and 112 end in 2 or 4 but take the form of 5, because the last two digits lie
        // between 12 and 14. 22 goes back to the form of 2.
        QTest::newRow("pl 12") << "pl" << qint64(12) << QString::fromUtf8("12 projektów") << "12 days left";
        QTest::newRow("pl 14") << "pl" << qint64(14) << QString::fromUtf8("14 projektów") << "14 days left";
        // 21 and 1001 end in 1 and still take the form of 5. In Polish the singular is for the
        // number 1 itself, not for numbers ending in it.
        QTest::newRow("pl 21") << "pl" << qint64(21) << QString::fromUtf8("21 projektów") << "21 days left";
        QTest::newRow("pl 22") << "pl" << qint64(22) << "22 projekty" << "22 days left";
        QTest::newRow("pl 112") << "pl" << qint64(112) << QString::fromUtf8("112 projektów")
                                << "112 days left";
        QTest::newRow("pl 1001") << "pl" << qint64(1001) << QString::fromUtf8("1001 projektów")
                                 << "1001 days left";
        QTest::newRow("en 0") << "en" << qint64(0) << "0 projects" << "0 days left";
        QTest::newRow("en 1") << "en" << qint64(1) << "1 project" << "1 day left";
        QTest::newRow("en 3") << "en" << qint64(3) << "3 projects" << "3 days left";
        QTest::newRow("de 0") << "de" << qint64(0) << "0 Projekte" << "0 days left";
        QTest::newRow("de 1") << "de" << qint64(1) << "1 Projekt" << "1 day left";
        // French 0 takes the plural here, "0 projets", so zero must not be counted with one.
        QTest::newRow("fr 0") << "fr" << qint64(0) << "0 projets" << "0 days left";
        QTest::newRow("fr 1") << "fr" << qint64(1) << "1 projet" << "1 day left";
        QTest::newRow("es 2") << "es" << qint64(2) << "2 proyectos" << "2 days left";
        QTest::newRow("it 1") << "it" << qint64(1) << "1 progetto" << "1 day left";
        QTest::newRow("nl 2") << "nl" << qint64(2) << "2 projecten" << "2 days left";
        // The sign counts for the singular: -1 gives "-1 projects" and not "-1 project".
        QTest::newRow("en -1") << "en" << qint64(-1) << "-1 projects" << "-1 days left";
        // clang-format on
    }
    void pluralForms() {
        QFETCH(QString, language);
        QFETCH(qint64, count);
        QFETCH(QString, projects);
        QFETCH(QString, daysLeft);
        const auto l10n = catalogue(language);
        QCOMPARE(l10n->local_org_project_count(count), projects);
        QCOMPARE(l10n->local_token_remaining_days(count), daysLeft);
    }

    // Tests the rule itself, apart from any text. This matters because a missing form falls back
    // to "other" when a text is rendered, so a wrong rule could stay hidden in entries with only
    // two forms.
    void pluralRuleOfPolishByLastDigits() {
        QCOMPARE(pluralFormFor("pl", 1), PluralForm::one);
        QCOMPARE(pluralFormFor("pl", 3), PluralForm::few);
        // 13 ends in 3 like the line before, but its last two digits put it among the teens, so it
        // is many. 24 and 25 then show where few stops.
        QCOMPARE(pluralFormFor("pl", 13), PluralForm::many);
        QCOMPARE(pluralFormFor("pl", 24), PluralForm::few);
        QCOMPARE(pluralFormFor("pl", 25), PluralForm::many);
        // For the last digits the sign is ignored: -2 is few just as 2 is.
        QCOMPARE(pluralFormFor("pl", -2), PluralForm::few);
        // The smallest qint64 is -9223372036854775808. Its last digits 08 make it many, and it has
        // no positive counterpart in qint64, so a rule that simply negated the count would
        // overflow.
        QCOMPARE(pluralFormFor("pl", std::numeric_limits<qint64>::min()), PluralForm::many);
        QCOMPARE(pluralFormFor("en", 0), PluralForm::other);
        QCOMPARE(pluralFormFor("de", 1), PluralForm::one);
    }

    // Calls accessors with fixed values and compares whole sentences, to show that numbers and
    // texts reach the sentence unchanged in every language tried.
    void argumentsAreInsertedAsGiven() {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); // a locale that groups digits
        const auto en = catalogue("en");
        const auto de = catalogue("de");
        QCOMPARE(en->local_tool_check_progress(3, 27), "3 of 27 checked");
        QCOMPARE(de->local_tool_check_progress(3, 27), QString::fromUtf8("3 von 27 geprüft"));
        // Formatted with the German default locale, the first number would read 1.234.567. The
        // plain digits show that the default locale has no part in it, and the negative second
        // number goes through as well.
        QCOMPARE(en->local_tool_check_progress(1234567, -5), "1234567 of -5 checked");
        QCOMPARE(en->local_install_log_show(0), "Show installation log (0)");
        QCOMPARE(en->local_clone_progress(3, "Shop"), "Cloning or updating 3 repositories for Shop...");
        QCOMPARE(catalogue("nl")->local_clone_progress(3, "Shop"),
                 "3 repositories voor Shop klonen of bijwerken...");
        QCOMPARE(en->local_clone_asdf_done("nodejs", "20.11.0"), "Installed nodejs 20.11.0");
        QCOMPARE(de->local_clone_asdf_done("nodejs", "20.11.0"), "nodejs 20.11.0 installiert");
        // An empty argument is allowed and leaves the template's own space in front of the arrow,
        // hence the space right after the bracket.
        QCOMPARE(en->local_tool_status_extension_update_available("", "2.0.0"),
                 QString::fromUtf8("Update available ( → 2.0.0)"));
        // Nothing in an argument is read as a placeholder, trimmed or escaped.
        QCOMPARE(en->local_snackbar_copied(" {label} %1 "), " {label} %1  copied");
        QCOMPARE(en->local_snackbar_copied("Workspace root"), "Workspace root copied");
        QCOMPARE(catalogue("it")->local_snackbar_open_failed("Wiki"), "Impossibile aprire Wiki");
        QCOMPARE(en->local_tool_status_n_versions_installed(2), "2 versions installed");
        QCOMPARE(de->local_tool_status_n_versions_installed(2), "2 Versionen installiert");
        QCOMPARE(en->local_rdp_port_listening(3389), "An RDP server is running on port 3389.");
        QCOMPARE(de->local_rdp_port_listening(3389),
                 QString::fromUtf8("Auf Port 3389 läuft ein RDP-Server."));
        // These texts are the same in all seven languages, so one literal serves every pass. The
        // count of 1 for hours and minutes checks that each language picks the singular.
        for (const QString& language : languages) {
            const auto l10n = catalogue(language);
            QCOMPARE(l10n->local_progress_percent(100), "100%");
            QCOMPARE(l10n->local_settings_app_version_label("1.4.2-37"), "Version 1.4.2-37");
            QCOMPARE(l10n->local_token_remaining_days(3), "3 days left");
            QCOMPARE(l10n->local_token_remaining_hours(1), "1 hour left");
            QCOMPARE(l10n->local_token_remaining_minutes(1), "1 minute left");
            if (language != "de" && language != "en")
                QCOMPARE(l10n->local_rdp_port_listening(3389), "An RDP server is running on port 3389.");
        }
        // The default locale belongs to the whole process, so it must not stay German for the
        // tests that follow.
        QLocale::setDefault(QLocale::c());
    }

    // message() reports both an unknown key and too few values by an empty string, not by an
    // exception or a half-filled text. Plain int values are accepted for number arguments.
    void messageByNameRefusesWhatDoesNotFit() {
        const auto en = catalogue("en");
        QCOMPARE(en->message("local_tab_projects"), "Projects");
        QCOMPARE(en->message("local_tool_check_progress", {1, 2}), "1 of 2 checked");
        QVERIFY(en->message("local_tool_check_progress", {1}).isEmpty());
        QVERIFY(en->message("no_such_key").isEmpty());
    }

    // The first half drives a scope of its own from C++; the second half goes through the
    // singleton and a QML component. In both, a change of language has to reach texts that were
    // already read once.
    void scopeFollowsTheLanguageInQml() {
        LocalizationScope scope(QStringLiteral("en"));
        QSignalSpy changed(&scope, &LocalizationScope::languageChanged);
        QCOMPARE(scope.property("local_tab_projects").toString(), "Projects");
        scope.setLanguage("de");
        QCOMPARE(changed.count(), 1);
        QCOMPARE(scope.property("local_tab_projects").toString(), "Projekte");
        // Setting the current language again must stay silent. The count is still 1 from the
        // change to German, so bindings are not evaluated again for nothing.
        scope.setLanguage("de");
        QCOMPARE(changed.count(), 1);
        // A refused language must leave the scope as it was. The next check shows German still in
        // place, so the lookup has to succeed before the scope gives up its old catalogue.
        QVERIFY_THROWS_EXCEPTION(UnsupportedLocaleError, scope.setLanguage("ja"));
        QCOMPARE(scope.localeName(), "de");
        QString result;
        // invokeMethod() finds the method by name and argument types, so the literals have to be
        // passed as qint64; as plain int they would not match the signature.
        QVERIFY(QMetaObject::invokeMethod(&scope, "local_tool_check_progress", Q_RETURN_ARG(QString, result),
                                          Q_ARG(qint64, 3), Q_ARG(qint64, 27)));
        QCOMPARE(result, QString::fromUtf8("3 von 27 geprüft"));

        // The QML part works with the singleton, not with the local scope above, so its language
        // has to be set separately and before the component is created.
        LocalizationScope::instance()->setLanguage("en");
        QQmlEngine engine;
        // Lets the engine find the module imported below among the compiled-in resources.
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        // The two bindings cover the two ways to a text. A plain text is a property and brings its
        // own change signal. A text with arguments is a method call, which a binding cannot watch,
        // so the call goes through the property "current": reading that is what makes QML evaluate
        // the binding again after a change of language.
        component.setData("import QtQml\nimport Zevurar\nQtObject {\n"
                          "  property string tab: L10n.local_tab_projects\n"
                          "  property string progress: L10n.current.local_tool_check_progress(2, 5)\n}\n",
                          QUrl());
        std::unique_ptr<QObject> object(component.create());
        // create() gives null when the QML does not compile or the import fails, and errorString()
        // then says why. Without this check the next line would read through a null pointer.
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("tab").toString(), "Projects");
        QCOMPARE(object->property("progress").toString(), "2 of 5 checked");
        // The object is not created anew. Only bindings that evaluate themselves again can turn
        // "Projects" into "Projekte" here.
        LocalizationScope::instance()->setLanguage("de");
        QCOMPARE(object->property("tab").toString(), "Projekte");
        QCOMPARE(object->property("progress").toString(), QString::fromUtf8("2 von 5 geprüft"));
    }
};

// Starts the tests with a QCoreApplication and no window system. That is enough for the QML
// engine, since the component is a plain QtObject with nothing to draw.
QTEST_GUILESS_MAIN(CatalogueTest)
#include "test_catalogue.moc"
