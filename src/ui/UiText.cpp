/*
 * Resolves the language for an object by walking up its parents, then looks texts up in it.
 */
#include "ui/UiText.h"

#include <QCoreApplication>
#include <QObject>
#include <QVariant>

namespace kivo {

QString uiLanguage(const QObject *context)
{
    static const char *const kProperty = "kivoLanguage";
    // The nearest non-empty value wins; an empty one does not stop the walk, and a null context
    // goes straight to the application object.
    for (const QObject *o = context; o; o = o->parent()) {
        const QVariant value = o->property(kProperty);
        if (value.isValid() && !value.toString().isEmpty())
            return value.toString();
    }
    if (const QObject *app = QCoreApplication::instance()) {
        const QVariant value = app->property(kProperty);
        if (value.isValid() && !value.toString().isEmpty())
            return value.toString();
    }
    return QStringLiteral("en");
}

QString uiText(const QObject *context, const QString &key, const TrParams &params)
{
    return kivo::tr(uiLanguage(context), key, params);
}

} // namespace kivo
