// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QString>

namespace qrv {

// The value of `key` in the "[Desktop Entry]" group of "<appId>.desktop" in
// the XDG applications folders, trimmed; empty when there is no such entry
// or key. Any thread.
QString desktopEntryValue(const QString& appId, const QByteArray& key);

// The icon that an application's desktop entry ("<appId>.desktop" in the
// XDG applications folders) names, at about `size` pixels: an absolute path
// is read as it is; a name is looked up in the icon theme, then among the
// shared pixmaps. A null image when there is no entry, no Icon key or no
// such icon. Main thread (the icon theme is the GUI's).
QImage desktopEntryIcon(const QString& appId, int size);

} // namespace qrv
