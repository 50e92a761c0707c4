#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

class QVBoxLayout;

namespace kivo {

class AppState;

// One numbered section of the help guide and its steps.
struct GuideSection {
    QString title;
    QStringList steps;
};

// The help guide of one language: fixed texts kept in the program.
struct Guide {
    QString title;
    QString heading;
    QString introduction;
    std::vector<GuideSection> sections;
    QString closing;
};

// The language codes of the guide table, in order ("en", "sw", "fr", "es", "pt", "ar").
QStringList helpGuideLanguages();
// The guide of a language code; the English guide for a code the table does not hold.
const Guide &helpGuideFor(const QString &code);
// The icon of the n-th section (0-based), by position.
QString helpGuideSectionIcon(int index);

// The read-only help guide page: an introduction card, one expandable card
// per section (closed at first; its steps numbered "1. ", "2. " ...), and the
// closing line. It follows the language of the screens at once, right to
// left for Arabic.
class LocalizedHelpGuideScreen : public QWidget {
    Q_OBJECT
public:
    explicit LocalizedHelpGuideScreen(AppState &state, QWidget *parent = nullptr);

    // The language code of the guide shown (the table's code, "en" for unknown ones).
    QString shownLanguage() const { return m_language; }
    const Guide &shownGuide() const;

private:
    void build();

    AppState &m_state;
    QString m_language;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_layout = nullptr;
};

} // namespace kivo
