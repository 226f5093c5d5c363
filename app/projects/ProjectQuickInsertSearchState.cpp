// SPDX-License-Identifier: MIT
#include "projects/ProjectQuickInsertSearchState.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace qrv {

ProjectQuickInsertSearchState::ProjectQuickInsertSearchState(QObject* parent) : QObject(parent) {}

void ProjectQuickInsertSearchState::setState(bool visible, const QString& text, int selectedIndex)
{
    if (visible == m_isVisible && text == m_text && selectedIndex == m_selectedIndex)
        return;
    m_isVisible = visible;
    m_text = text;
    m_selectedIndex = selectedIndex;
    emit changed();
}

bool ProjectQuickInsertSearchState::handleKeyDown(const KeyEvent& event)
{
    if (event.type != KeyEventType::KeyDown)
        return false;
    switch (event.keyCode) {
    case kReturnKey:
    case kKeypadEnterKey:
        if (!m_isVisible)
            return false;
        emit selectCurrentRequested();
        return true;
    case kDeleteKey:
        if (!m_isVisible)
            return false;
        if (m_text.isEmpty())
            setState(false, m_text, 0);
        else
            setState(true, removingLastCharacter(m_text), 0);
        return true;
    case kDownKey:
        if (!m_isVisible)
            return false;
        setState(true, m_text, std::min(std::max(m_resultCount - 1, 0), m_selectedIndex + 1));
        return true;
    case kUpKey:
        if (!m_isVisible)
            return false;
        setState(true, m_text, std::max(m_selectedIndex - 1, 0));
        return true;
    default:
        break;
    }
    if ((event.flags & kTypingBlockingFlags) != 0)
        return false;
    if (event.text.isEmpty() || !isTypable(event.text))
        return false;
    setState(true, m_text + event.text, 0);
    return true;
}

bool ProjectQuickInsertSearchState::handleEscape()
{
    if (!m_isVisible)
        return false;
    if (!m_text.isEmpty())
        setState(true, QString(), 0);
    else
        setState(false, QString(), 0);
    return true;
}

void ProjectQuickInsertSearchState::updateResultCount(int count)
{
    m_resultCount = count;
    setState(m_isVisible, m_text, count < 1 ? 0 : std::min(count - 1, std::max(m_selectedIndex, 0)));
}

void ProjectQuickInsertSearchState::openSearch()
{
    setState(true, m_text, 0);
}

void ProjectQuickInsertSearchState::reset()
{
    m_resultCount = 0;
    setState(false, QString(), 0);
}

bool ProjectQuickInsertSearchState::isTypable(const QString& text)
{
    for (const QChar c : text) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            return false;
    }
    const auto isBreak = [](QChar c) {
        return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x2028) || c == QChar(0x2029)
               || c == QChar(0x85) || c == QChar(0x0B) || c == QChar(0x0C);
    };
    return !std::all_of(text.cbegin(), text.cend(), isBreak);
}

QString ProjectQuickInsertSearchState::removingLastCharacter(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    const qsizetype previous = finder.toPreviousBoundary();
    return previous < 0 ? QString() : text.left(previous);
}

} // namespace qrv

#include "moc_ProjectQuickInsertSearchState.cpp"
