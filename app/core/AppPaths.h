// SPDX-License-Identifier: MIT
#pragma once

#include "core/SettingsFile.h"

#include <QString>

#include <memory>

namespace qrv {

// Where the app keeps its files. Everything follows the XDG variables, so a
// test with a temporary home never touches the user's files.
namespace AppPaths {

// "<XDG_DATA_HOME>/Quorvellantis": recordings, rules, projects, models, logs.
// Created on first use (0700: it holds recordings and transcripts, and an
// existing folder is narrowed to that too); empty when it cannot be created.
QString dataFolder();

// "<data folder>/Logs" (0700, as the data folder).
QString logsFolder();

// "<XDG_CONFIG_HOME>/Quorvellantis/Quorvellantis.conf": the preferences file
// (INI). Every preference and every other stored key (the feedback queue,
// ...) lives there, one key per name. The dictation history has a file of its
// own beside it (TranscriptionHistoryStore).
QString settingsFilePath();

// A checked QSettings on the preferences file (see SettingsFile). Objects
// opened on the same file in one process share their data.
std::unique_ptr<SettingsFile> openSettings();

// Creates `path` with its parents when missing and makes it 0700 (owner
// only), also when it existed with wider permissions. Empty on failure,
// else `path`.
QString privateFolder(const QString& path);

// Narrows what older versions left open: every folder below the data folder
// (and the data folder) to 0700, every file to 0600, and the preferences
// folder and file likewise. Links are not followed. Runs once at start.
void makeStoredFilesPrivate();

} // namespace AppPaths
} // namespace qrv
