#pragma once

#include <QString>
#include <optional>

namespace kivo {

// The one-line hint shown under the app bar for the open menu. The label is
// the canonical menu label (not the owner's display name), compared trimmed
// and in lower case. This is the English text; screens show the text of
// moduleTipKeyFor in the current language.
std::optional<QString> moduleTipFor(const QString &label);

// The text key of the tip for the label ("module_tip_sell"); absent when the
// label has no tip.
std::optional<QString> moduleTipKeyFor(const QString &label);
// The same for a business of this type (its stored business_type): where
// the general tip speaks of another family's work (a lender's repayments to
// a church, rent to a hotel, customers to a mosque), the family's own tip.
std::optional<QString> moduleTipKeyFor(const QString &label, const QString &businessType);

} // namespace kivo
