// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QString>

namespace qrv {

class AppSettings;

// The stored marks of the first-run setup in the settings file: the accepted
// end-user agreement and the finished setup. Every write is synced at once,
// so the app shell (which reads "setupCompletedVersion" at each hotkey
// press) sees it straight away. Main thread.
namespace SetupRecord {

inline const QString kSetupCompletedVersionKey = QStringLiteral("setupCompletedVersion");
inline const QString kLicenseAcceptedVersionKey = QStringLiteral("licenseAgreementAcceptedVersion");
inline const QString kLicenseAcceptedAtKey = QStringLiteral("licenseAgreementAcceptedAt");
inline constexpr int kSetupVersion = 1;
inline constexpr int kLicenseVersion = 1;

// True when the stored "setupCompletedVersion" is 1 or more (absent reads 0).
bool isSetupCompleted();

// Stores the agreement's version, and the moment of acceptance unless an
// earlier acceptance is stored already (the first acceptance is kept).
void recordLicenseAcceptance(const QDateTime& now);

// Stores setup as finished and the permissions window as seen. Never lowers
// a stored version.
void recordSetupCompleted(AppSettings& settings);

} // namespace SetupRecord
} // namespace qrv
