// SPDX-License-Identifier: MIT
#include "settings/ui/DictionariesSection.h"

#include "core/AnalyticsService.h"
#include "core/AppSettings.h"
#include "core/LocalizedText.h"
#include "core/Localizer.h"
#include "processing/AliasDictionaryCategory.h"
#include "processing/DictionaryAliasNormalizer.h"
#include "settings/ui/SettingsSection.h"
#include "widgets/Palette.h"
#include "widgets/TypeScale.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace qrv {

namespace {

QString languageNameKey(RecognitionLanguage language)
{
    switch (language) {
    case RecognitionLanguage::russian:
        return QStringLiteral("recognition.russian");
    case RecognitionLanguage::ukrainian:
        return QStringLiteral("recognition.ukrainian");
    case RecognitionLanguage::english:
    case RecognitionLanguage::automatic:
        break;
    }
    return QStringLiteral("recognition.english");
}

QString analyticsCode(RecognitionLanguage language)
{
    switch (language) {
    case RecognitionLanguage::russian:
        return QStringLiteral("ru");
    case RecognitionLanguage::ukrainian:
        return QStringLiteral("uk");
    case RecognitionLanguage::english:
    case RecognitionLanguage::automatic:
        break;
    }
    return QStringLiteral("en");
}

} // namespace

DictionariesSection::DictionariesSection(AppSettings& settings, AnalyticsService* analytics, InterfaceLanguage language,
                                         QWidget* parent)
    : QWidget(parent), m_settings(settings), m_analytics(analytics), m_interfaceLanguage(language)
{
    setObjectName(QStringLiteral("qrv-section-dictionaries"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const QString description = localizedString(QStringLiteral("dictionaries_description"), language);
    auto* section = new SettingsSection(localizedString(QStringLiteral("dictionaries"), language), this);
    layout->addWidget(section);

    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    header->addWidget(SettingsLabels::caption(description, Palette::secondary(this), section));
    m_languageLine = SettingsLabels::caption(QString(), Palette::secondary(this), section);
    m_languageLine->setObjectName(QStringLiteral("qrv-dictionary-language"));
    applyTextStyle(m_languageLine, TypeScale::footnote);
    header->addWidget(m_languageLine);
    section->addLayout(header);

    for (const AliasDictionaryCategory& category : AliasDictionaryCategory::all()) {
        auto* row = new QHBoxLayout;
        auto* toggle = new QCheckBox(localizedString(category.nameKey, language), section);
        toggle->setObjectName(QStringLiteral("qrv-dictionary-") + category.id);
        toggle->setToolTip(description);
        row->addWidget(toggle);
        row->addStretch(1);
        QLabel* count = SettingsLabels::caption(QString(), Palette::secondary(this), section);
        count->setWordWrap(false);
        row->addWidget(count);
        section->addLayout(row);
        m_switches << toggle;
        m_counts << count;
        const QString id = category.id;
        connect(toggle, &QCheckBox::toggled, this, [this, id](bool on) {
            if (on == m_settings.enabledDictionaryIDs().contains(AliasDictionaryCategory::canonicalID(id)))
                return;
            m_settings.setDictionary(id, on);
            if (on && m_analytics)
                m_analytics->log(QStringLiteral("Settings.DictionaryEnabled"),
                                 {{QStringLiteral("dictionary"), id},
                                  {QStringLiteral("language"), analyticsCode(effectiveLanguage())}});
        });
    }
    connect(&m_settings, &AppSettings::enabledDictionariesChanged, this, &DictionariesSection::refresh);
    connect(&m_settings, &AppSettings::recognitionLanguageChanged, this, &DictionariesSection::refresh);
    refresh();
}

RecognitionLanguage DictionariesSection::effectiveLanguage() const
{
    return m_settings.effectiveLanguage(m_settings.recognitionLanguage());
}

void DictionariesSection::refresh()
{
    const RecognitionLanguage language = effectiveLanguage();
    m_languageLine->setText(
        dictionaryLanguageText(localizedString(languageNameKey(language), m_interfaceLanguage), m_interfaceLanguage));
    const QStringList enabled = m_settings.enabledDictionaryIDs();
    const QList<AliasDictionaryCategory>& categories = AliasDictionaryCategory::all();
    for (qsizetype i = 0; i < categories.size(); ++i) {
        const AliasDictionaryCategory& category = categories[i];
        // Showing the stored state is no change of it.
        const QSignalBlocker blocker(m_switches[i]);
        m_switches[i]->setChecked(enabled.contains(AliasDictionaryCategory::canonicalID(category.id)));
        m_counts[i]->setText(dictionaryAliasCountText(DictionaryAliasNormalizer::aliasCount(category.id, language),
                                                      m_interfaceLanguage));
    }
}

} // namespace qrv

#include "moc_DictionariesSection.cpp"
