// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace qrv {

// The folders expanded in the quick-insert panel's tree, by node id. Kept for
// the life of the app, so that they survive closing and reopening the panel,
// and emptied when another project (or none) becomes the panel's project.
// Main thread only.
class QuickInsertExpansionState final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuickInsertExpansionState)
public:
    explicit QuickInsertExpansionState(QObject* parent = nullptr) : QObject(parent) {}

    const QSet<QString>& expandedNodeIDs() const { return m_expanded; }
    bool isExpanded(const QString& nodeID) const { return m_expanded.contains(nodeID); }
    void toggle(const QString& nodeID)
    {
        if (!m_expanded.remove(nodeID))
            m_expanded.insert(nodeID);
        emit changed();
    }
    // Empties the set when `projectID` is not the project it belongs to.
    void resetIfNeeded(const std::optional<QUuid>& projectID)
    {
        if (projectID == m_projectID)
            return;
        m_projectID = projectID;
        m_expanded.clear();
        emit changed();
    }

signals:
    void changed();

private:
    QSet<QString> m_expanded;
    std::optional<QUuid> m_projectID;
};

} // namespace qrv
