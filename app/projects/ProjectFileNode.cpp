// SPDX-License-Identifier: MIT
#include "projects/ProjectFileNode.h"

#include <QByteArray>
#include <QStringList>

#include <algorithm>

namespace qrv {

bool operator==(const ProjectFileNode& a, const ProjectFileNode& b)
{
    if (a.relativePath != b.relativePath || a.name != b.name || a.isDirectory != b.isDirectory
        || a.hasUndecodableName != b.hasUndecodableName || a.children.has_value() != b.children.has_value())
        return false;
    if (!a.children)
        return true;
    return std::equal(a.children->cbegin(), a.children->cend(), b.children->cbegin(), b.children->cend());
}

const ProjectFileNode* findProjectFileNode(const QList<ProjectFileNode>& tree, const QString& relativePath)
{
    const QList<ProjectFileNode>* level = &tree;
    QString prefix;
    const QStringList components = relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < components.size(); ++i) {
        prefix += (prefix.isEmpty() ? QString() : QStringLiteral("/")) + components[i];
        const auto found = std::find_if(level->cbegin(), level->cend(),
                                        [&prefix](const ProjectFileNode& node) { return node.relativePath == prefix; });
        if (found == level->cend())
            return nullptr;
        if (i + 1 == components.size())
            return &*found;
        if (!found->children)
            return nullptr;
        level = &*found->children;
    }
    return nullptr;
}

QString readableFileName(const QByteArray& bytes, bool* undecodable)
{
    QString text;
    bool any = false;
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const qsizetype length = lead < 0x80           ? 1
                                 : (lead >> 5) == 0x6  ? 2
                                 : (lead >> 4) == 0xE  ? 3
                                 : (lead >> 3) == 0x1E ? 4
                                                       : 0;
        bool valid = length > 0 && i + length <= size;
        for (qsizetype k = 1; valid && k < length; ++k)
            valid = (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80;
        QString decoded;
        if (valid) {
            const QByteArray sequence = bytes.mid(i, length);
            decoded = QString::fromUtf8(sequence);
            // Overlong forms, surrogates and values past U+10FFFF come out as
            // the replacement character; a real one is written EF BF BD.
            if (decoded.contains(QChar::ReplacementCharacter) && sequence != QByteArrayLiteral("\xEF\xBF\xBD"))
                valid = false;
        }
        if (valid) {
            text += decoded;
            i += length;
        } else {
            text += QStringLiteral("\\x") + QString::number(lead, 16).rightJustified(2, QLatin1Char('0')).toUpper();
            any = true;
            ++i;
        }
    }
    if (undecodable)
        *undecodable = any;
    return text;
}

} // namespace qrv
