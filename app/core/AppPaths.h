// SPDX-License-Identifier: MIT
#pragma once

#include <QSettings>
#include <QString>

#include <memory>

namespace qrv {

// Where the app keeps its files. Everything follows the XDG variables, so a
// test with a temporary home never touches the user's files.
namespace AppPaths {

// "<XDG_DATA_HOME>/Quorvellantis": recordings, rules, projects, models, logs.
// Created on first use; empty when it cannot be created.
QString dataFolder();

// "<data folder>/Logs".
QString logsFolder();

// "<XDG_CONFIG_HOME>/Quorvellantis/Quorvellantis.conf": the preferences file
// (INI). Every preference and every other stored key ("transcriptionHistoryItems",
// the feedback queue, ...) lives there, one key per name.
QString settingsFilePath();

// A QSettings on the preferences file. Objects opened on the same file in one
// process share their data.
std::unique_ptr<QSettings> openSettings();

} // namespace AppPaths
} // namespace qrv
