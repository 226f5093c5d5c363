// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"
#include "core/RecognitionLanguage.h"

#include <QList>
#include <QWidget>

class QCheckBox;
class QLabel;

namespace qrv {

class AnalyticsService;
class AppSettings;

// The term dictionaries of the speech-recognition page: what they do, the
// language whose packs apply (the recognition language, or the interface
// language's own while recognition picks it automatically), and one switch
// per category with the number of spoken variants its pack holds for that
// language. Switching one on is reported to the usage statistics with the
// category and the language; switching one off is not.
// Main thread only; the settings and the analytics outlive the section.
class DictionariesSection final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DictionariesSection)

public:
    DictionariesSection(AppSettings& settings, AnalyticsService* analytics, InterfaceLanguage language,
                        QWidget* parent = nullptr);

    QLabel* languageLine() const { return m_languageLine; }
    // One switch and one count per category, in the categories' order.
    QList<QCheckBox*> switches() const { return m_switches; }
    QList<QLabel*> counts() const { return m_counts; }

private:
    void refresh();
    RecognitionLanguage effectiveLanguage() const;

    AppSettings& m_settings;
    AnalyticsService* m_analytics;
    InterfaceLanguage m_interfaceLanguage;
    QLabel* m_languageLine = nullptr;
    QList<QCheckBox*> m_switches;
    QList<QLabel*> m_counts;
};

} // namespace qrv
