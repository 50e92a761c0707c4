#pragma once

#include "core/TextLookup.h"

#include <QJsonObject>
#include <QString>
#include <functional>

class QObject;
class QVBoxLayout;
class QWidget;

namespace kivo {

class AppState;

// What the builder of one section of a report reads: the state, the report,
// its currency and period, and where the section goes.
struct ReportBuild {
    const AppState &state;
    const QJsonObject &report;
    QString currency;
    QVBoxLayout *layout = nullptr;
    QWidget *body = nullptr;
    // The period key the comparison names ("month", "week" …).
    QString periodKey;
    // Opens the preview of a report kind (the page's choices), connected
    // with the page as the receiver, so that the action holds its button.
    std::function<void(const QString &kind)> openPreview;
    QObject *receiver = nullptr;

    // A money text of a field of a record of the report.
    QString money(const QJsonObject &object, const char *key) const;
    // A screen text by its key.
    QString text(const char *key, const TrParams &params = {}) const;
    // An object of the report ({} when missing).
    QJsonObject part(const char *key) const;
};

// One section of a report: it adds its widgets to the build's layout.
using ReportSection = void (*)(const ReportBuild &);

// Builds the sections in order into a new body widget of that name.
QWidget *buildReportBody(const ReportBuild &build, const QString &name, const QList<ReportSection> &sections);

// The sections of the reports page, from the header to the payment methods.
const QList<ReportSection> &reportsPageSections();
// The sections of the preview of a report kind ("sales", "inventory",
// "profit", "spending", "staff"; anything else is the full report).
const QList<ReportSection> &reportPreviewSections(const QString &kind);

} // namespace kivo
