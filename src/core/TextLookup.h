#pragma once

#include <QHash>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace kivo {

class AppState;
class Preferences;

// Placeholder values in the order the caller gives them: {"name", "value"}.
using TrParams = std::vector<std::pair<QString, QString>>;

// One language of the screens: its code and its name.
struct Language {
    QString code;
    QString name;
};

// The six languages in their fixed order: en, sw, fr, es, ar, pt.
const std::vector<Language> &supportedLanguages();
bool isSupportedLanguage(const QString &code);

// Turns a text key or an English text into a key: trimmed and lower case, the
// alias table applied, and a text of several words (with no "_") made into
// its slug ("Add A New User" -> "add_a_new_user").
QString normalizeKey(const QString &text);

// Lower case; every run of characters other than a-z and 0-9 becomes one "_",
// with no "_" at either end.
QString textSlug(const QString &text);

// What joins the items of a list in running text: ", ", and in Arabic the
// Arabic comma "، ".
QString listSeparator(const QString &language);

// Looks a text up by key (or by its English text) in the given language,
// then English, then the supplementary table; fills "{name}" placeholders in
// the given order. A text found nowhere comes back exactly as given.
QString tr(const QString &language, const QString &key, const TrParams &params = {});

// The same, in the current language of the application.
QString tr(const AppState &state, const QString &key, const TrParams &params = {});

// The same, in the language of the application state that the given widget
// (or object) belongs to: the first "kivoAppState" property found on it, its
// ancestors, or the application object; English when there is none. The
// language is read once; a screen shows a new language when it is rebuilt.
QString trContext(const QObject *context, const QString &key, const TrParams &params = {});

// Marks a window (or any object) as belonging to the given application state,
// for trContext and appStateOf.
void setAppStateContext(QObject *object, AppState *state);
// The application state the object belongs to, or nullptr.
AppState *appStateOf(const QObject *context);

// Translated name of a business type, with its English label as fall-back.
QString trBusinessType(const QString &language, const QString &typeKey);
// Translated name of a business group given by its slug.
QString trBusinessGroup(const QString &language, const QString &groupSlug);

// The locale of a language code: that language, no particular country.
// Codes that are not one of the six give English.
QLocale localeFor(const QString &code);

// The loaded text tables, for checks of the data. Empty for an unknown code.
const QHash<QString, QString> &textTable(const QString &language);
// Supplementary table: key -> (language code -> text).
const QHash<QString, QHash<QString, QString>> &supplementaryTextTable();

// The language of the screens: one of the six codes, "en" until a stored
// choice is restored. Stored under the preference "language".
class LanguageController : public QObject {
    Q_OBJECT
public:
    explicit LanguageController(Preferences &prefs, QObject *parent = nullptr);

    const QString &state() const { return m_code; }

    // Reads the stored choice; anything but one of the six codes gives "en".
    void restore();
    // Switches to the code and stores it; a code that is not one of the six is
    // ignored. When the choice cannot be stored, StorageError is thrown and the
    // language stays as it was.
    void set(const QString &code);

Q_SIGNALS:
    void changed();

private:
    void apply(const QString &code);
    Preferences &m_prefs;
    QString m_code = QStringLiteral("en");
};

} // namespace kivo
