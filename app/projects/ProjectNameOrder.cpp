// SPDX-License-Identifier: MIT
#include "projects/ProjectNameOrder.h"

#include <QLocale>

namespace qrv {

ProjectNameOrder::ProjectNameOrder()
{
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    m_collator.setNumericMode(false);
    const QLocale locale = m_collator.locale();
    m_plain = locale.language() == QLocale::C || locale.name() == QLatin1String("C");
}

int ProjectNameOrder::compare(const QString& a, const QString& b) const
{
    if (m_plain)
        return a.toCaseFolded().compare(b.toCaseFolded());
    return m_collator.compare(a, b);
}

ProjectNameOrder::Key ProjectNameOrder::key(const QString& name) const
{
    if (m_plain)
        return Key{std::nullopt, name.toCaseFolded()};
    return Key{m_collator.sortKey(name), QString()};
}

} // namespace qrv
