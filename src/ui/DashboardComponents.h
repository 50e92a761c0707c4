#pragma once

#include "ui/Theme.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QAbstractButton;

namespace kivo {

class ResponsiveGridLayout;
class Surface;

// The pieces of the finance dashboards. All figures arrive as finished texts;
// choices leave through the callbacks.

// One headline figure of the dashboard hero.
struct AppHeroStatData {
    QString label;
    QString value;
};

// One figure of the portfolio grid.
struct AppPortfolioStatData {
    QString label;
    QString value;
    QString iconName;
    // The theme's primary colour when absent.
    std::optional<QColor> color;
    // Set when the figure needs attention (drawn in red).
    bool highlight = false;
};

// The period chooser of the finance screens: six options (Today, Yesterday,
// Week, Month, Year, Custom). Choosing "custom" asks for a range through
// onPickCustomRange and nothing else; any other option reports its key, also
// when it is already selected. On the dark hero it draws pills, elsewhere
// chips.
class AppFinancePeriodFilter : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        QString periodKey;
        std::function<void(const QString &periodKey)> onPeriodChanged;
        std::function<void()> onPickCustomRange;
        // Shown only while the period is "custom" ("3 Mar – 9 Mar 2024").
        QString customRangeLabel;
        bool onHero = false;
        // Language of the option labels.
        QString languageCode = QStringLiteral("en");
    };

    // The options in order: (period key, text key of the label).
    static const std::vector<std::pair<QString, QString>> &options();

    explicit AppFinancePeriodFilter(Fields fields, QWidget *parent = nullptr);

    // "periodOption_<key>" in option order (pills on the hero, chips elsewhere).
    const std::vector<QAbstractButton *> &optionButtons() const { return m_options; }
    // The custom range box (hero) or chip (plain): "customRangeBox" /
    // "customRangeChip"; nullptr when not shown.
    QWidget *customRangeControl() const { return m_customRange; }

private:
    void choose(const QString &key);

    Fields m_fields;
    std::vector<QAbstractButton *> m_options;
    QWidget *m_customRange = nullptr;
};

// A headline figure chip of the hero: the value over its label.
class AppHeroStat : public QWidget {
    Q_OBJECT
public:
    explicit AppHeroStat(AppHeroStatData data, QWidget *parent = nullptr);
};

// The dark gradient header of a finance dashboard: title and subtitle, an
// icon in a circle, the period chooser, and a row of headline figures (left
// out when there are none).
class AppDashboardHero : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        QString title;
        QString subtitle;
        // Kept for the owner; the hero does not call it.
        std::function<void(const QString &periodKey)> onPeriodChanged;
        std::vector<AppHeroStatData> stats;
        QString iconName;
        QColor gradientFrom = theme::heroStart;
        QColor gradientTo = theme::heroEnd;
        // Normally an AppFinancePeriodFilter with onHero set; the hero takes ownership.
        QWidget *periodFilter = nullptr;
    };

    explicit AppDashboardHero(Fields fields, QWidget *parent = nullptr);

    const std::vector<AppHeroStat *> &statChips() const { return m_stats; }
    const std::function<void(const QString &)> &onPeriodChanged() const { return m_onPeriodChanged; }

private:
    std::vector<AppHeroStat *> m_stats;
    std::function<void(const QString &)> m_onPeriodChanged;
};

// A shortcut tile of the quick-menu grid.
class AppQuickMenuTile : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        QString title;
        QString iconName;
        QColor color;
        QString subtitle;
        std::function<void()> onTap;
    };
    explicit AppQuickMenuTile(Fields fields, QWidget *parent = nullptr);
    Surface *card() const { return m_card; }

private:
    Surface *m_card = nullptr;
};

// Tiles in as many columns as the width allows: 4 from 820, 3 from 520, else 2.
class AppQuickMenuGrid : public QWidget {
    Q_OBJECT
public:
    explicit AppQuickMenuGrid(std::vector<QWidget *> tiles, QWidget *parent = nullptr);
    // Columns at the current width.
    int columns() const;
    static int columnsForWidth(int width);

private:
    ResponsiveGridLayout *m_grid = nullptr;
};

// One portfolio figure: an icon badge, the value and its label.
class AppPortfolioStatTile : public QWidget {
    Q_OBJECT
public:
    explicit AppPortfolioStatTile(AppPortfolioStatData data, QWidget *parent = nullptr);
    // Red when highlighted, else the data's colour or the theme's primary.
    QColor accent() const { return m_accent; }
    Surface *card() const { return m_card; }

private:
    QColor m_accent;
    Surface *m_card = nullptr;
};

// Portfolio figures in 4 columns from 920, 3 from 620, else 2.
class AppPortfolioStatGrid : public QWidget {
    Q_OBJECT
public:
    explicit AppPortfolioStatGrid(const std::vector<AppPortfolioStatData> &stats, QWidget *parent = nullptr);
    int columns() const;
    static int columnsForWidth(int width);
    const std::vector<AppPortfolioStatTile *> &tiles() const { return m_tiles; }

private:
    ResponsiveGridLayout *m_grid = nullptr;
    std::vector<AppPortfolioStatTile *> m_tiles;
};

// Tells the user that the figures come from data saved on the device and
// will refresh when the connection returns.
class AppOfflineStatusBanner : public QWidget {
    Q_OBJECT
public:
    explicit AppOfflineStatusBanner(QWidget *parent = nullptr);
};

} // namespace kivo
