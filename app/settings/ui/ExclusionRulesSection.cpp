// SPDX-License-Identifier: MIT
#include "settings/ui/ExclusionRulesSection.h"

#include "core/LocalizedText.h"
#include "core/Localizer.h"
#include "processing/TranscriptionFilterStore.h"
#include "settings/ui/HoverHighlightButton.h"
#include "settings/ui/SectionReveal.h"
#include "settings/ui/SettingsSection.h"
#include "settings/ui/TooltipHelpIcon.h"
#include "widgets/Palette.h"
#include "widgets/SeparatorRule.h"
#include "widgets/SymbolIcon.h"
#include "widgets/TextFieldChrome.h"
#include "widgets/TypeScale.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace qrv {

namespace {

QColor redTint(const QWidget*)
{
    return Palette::withAlpha(Palette::red(), 0.1);
}

// A small button that shows one symbol.
TextHoverButton* symbolButton(const QString& symbol, std::function<QColor(const QWidget*)> ink,
                              std::function<QColor(const QWidget*)> tint, QWidget* parent)
{
    TextHoverButton::Look look;
    look.symbol = symbol;
    look.ink = std::move(ink);
    look.padding = QMargins(5, 5, 0, 5);
    return new TextHoverButton(QString(), look, 5, std::move(tint), parent);
}

QLabel* secondaryCaption(const QString& text, const TextStyle& style, QWidget* parent)
{
    QLabel* label = SettingsLabels::caption(text, Palette::secondary(parent), parent);
    applyTextStyle(label, style);
    return label;
}

} // namespace

ExclusionRulesSection::ExclusionRulesSection(TranscriptionFilterStore& store, PresentConfirmation confirm,
                                             InterfaceLanguage language, QWidget* parent)
    : QWidget(parent), m_store(store), m_confirm(std::move(confirm)), m_language(language)
{
    setObjectName(QStringLiteral("qrv-section-blocked_phrases"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(0); // the gap under the header opens with the body

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    TextHoverButton::Look headerLook;
    headerLook.symbol = QStringLiteral("chevron.right");
    headerLook.ink = [](const QWidget* w) { return Palette::primary(w); };
    headerLook.weight = QFont::DemiBold;
    headerLook.padding = QMargins(4, 3, 6, 3);
    m_disclosure = new TextHoverButton(text("blocked_phrases"), headerLook, 6, HoverTint::primary, this);
    m_disclosure->setObjectName(QStringLiteral("qrv-blocked-phrases-disclosure"));
    m_disclosure->setToolTip(text("blocked_phrases_hint"));
    connect(m_disclosure, &QAbstractButton::clicked, this, [this] { setExpanded(!m_expanded); });
    header->addWidget(m_disclosure);
    header->addWidget(new TooltipHelpIcon(text("blocked_phrases_explanation"), this));
    header->addStretch(1);
    layout->addLayout(header);

    auto* card = new SettingsSection(QString(), this);
    if (auto* title = card->findChild<QLabel*>(QStringLiteral("qrv-section-title")))
        title->hide();
    auto* caption = new QHBoxLayout;
    QLabel* phrase = SettingsLabels::caption(text("phrase"), Palette::secondary(this), card);
    QFont captionFont = phrase->font();
    captionFont.setWeight(QFont::DemiBold);
    phrase->setFont(captionFont);
    phrase->setWordWrap(false);
    m_phraseCaption = phrase;
    caption->addWidget(phrase);
    caption->addStretch(1);
    card->addLayout(caption);

    m_damage = SettingsLabels::caption(QString(), Palette::red(), card);
    m_damage->setObjectName(QStringLiteral("qrv-blocked-phrases-damaged"));
    m_damage->hide();
    card->addRow(m_damage);

    auto* rows = new QWidget(card);
    m_rowsLayout = new QVBoxLayout(rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(6);
    card->addRow(rows);

    auto* footer = new QHBoxLayout;
    TextHoverButton::Look restoreLook;
    restoreLook.ink = [](const QWidget* w) { return Palette::accent(w); };
    restoreLook.textPixelSize = 11;
    restoreLook.padding = QMargins(4, 2, 4, 2);
    m_restore = new TextHoverButton(text("restore_defaults"), restoreLook, 4, HoverTint::accent, card);
    m_restore->setObjectName(QStringLiteral("qrv-blocked-phrases-restore"));
    m_restore->setToolTip(text("restore_defaults"));
    connect(m_restore, &QAbstractButton::clicked, this, &ExclusionRulesSection::restoreDefaults);
    footer->addWidget(m_restore);
    footer->addStretch(1);
    m_add = new QPushButton(card);
    m_add->setObjectName(QStringLiteral("qrv-blocked-phrases-add"));
    m_add->setIcon(symbolIcon(QStringLiteral("plus"), Palette::inkOnColor(), 12));
    m_add->setToolTip(text("add_phrase"));
    m_add->setAccessibleName(text("add_phrase"));
    m_add->setAutoDefault(false);
    QPalette prominent = m_add->palette();
    prominent.setColor(QPalette::Button, Palette::accent(this));
    m_add->setPalette(prominent);
    connect(m_add, &QPushButton::clicked, this, &ExclusionRulesSection::openAddPopup);
    footer->addWidget(m_add);
    card->addLayout(footer);
    m_body = new SectionReveal(card, kBodySpacing, kRevealMilliseconds, QEasingCurve::InOutQuad, this);
    m_body->setObjectName(QStringLiteral("qrv-blocked-phrases-body"));
    layout->addWidget(m_body);

    connect(&m_store, &TranscriptionFilterStore::rulesChanged, this, &ExclusionRulesSection::sync);
    sync();
}

ExclusionRulesSection::~ExclusionRulesSection()
{
    delete m_settingsPopup.data();
    delete m_addPopup.data();
}

QString ExclusionRulesSection::text(const char* key) const
{
    return localizedString(QString::fromLatin1(key), m_language);
}

QAbstractButton* ExclusionRulesSection::disclosure() const
{
    return m_disclosure;
}

void ExclusionRulesSection::setExpanded(bool expanded)
{
    m_expanded = expanded;
    TextHoverButton::Look look = m_disclosure->look();
    look.symbol = expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right");
    m_disclosure->setLook(look);
    m_body->setOpen(expanded);
}

QLineEdit* ExclusionRulesSection::phraseField(int index) const
{
    return index >= 0 && index < m_rows.size() ? m_rows.at(index).field : nullptr;
}

QAbstractButton* ExclusionRulesSection::settingsButton(int index) const
{
    return index >= 0 && index < m_rows.size() ? m_rows.at(index).settings : nullptr;
}

QAbstractButton* ExclusionRulesSection::removeButton(int index) const
{
    return index >= 0 && index < m_rows.size() ? m_rows.at(index).remove : nullptr;
}

QAbstractButton* ExclusionRulesSection::restoreDefaultsButton() const
{
    return m_restore;
}

QLabel* ExclusionRulesSection::damageNote() const
{
    return m_damage->isHidden() ? nullptr : m_damage;
}

ExclusionRulesSection::Row ExclusionRulesSection::makeRow(int index)
{
    Row row;
    row.widget = new QWidget(m_rowsLayout->parentWidget());
    row.widget->setObjectName(QStringLiteral("qrv-blocked-phrase-row"));
    auto* layout = new QHBoxLayout(row.widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    row.field = new QLineEdit(row.widget);
    row.field->setToolTip(text("phrase"));
    row.field->setAccessibleName(text("phrase"));
    auto* chrome = new TextFieldChrome(row.field, row.widget);
    layout->addWidget(chrome, 1);
    // Every keystroke goes to the store as typed; the store writes the file.
    connect(row.field, &QLineEdit::textEdited, this,
            [this, index](const QString& phrase) { m_store.updatePhrase(index, phrase); });
    row.settings = symbolButton(
        QStringLiteral("gear"), [](const QWidget* w) { return Palette::secondary(w); }, HoverTint::primary, row.widget);
    row.settings->setToolTip(text("exclusion_settings"));
    row.settings->setAccessibleName(text("exclusion_settings"));
    connect(row.settings, &QAbstractButton::clicked, this, [this, index] { openSettings(index); });
    layout->addWidget(row.settings);
    row.remove = symbolButton(
        QStringLiteral("trash"), [](const QWidget*) { return Palette::red(); }, redTint, row.widget);
    row.remove->setToolTip(text("remove_phrase"));
    row.remove->setAccessibleName(text("remove_phrase"));
    connect(row.remove, &QAbstractButton::clicked, this, [this, index] { m_store.removeRule(index); });
    layout->addWidget(row.remove);
    return row;
}

void ExclusionRulesSection::sync()
{
    const TranscriptionFilterStore::FileCondition condition = m_store.fileCondition();
    const bool unreadable = condition == TranscriptionFilterStore::FileCondition::unreadable;
    if (condition == TranscriptionFilterStore::FileCondition::sound) {
        m_damage->hide();
    } else {
        m_damage->setText(
            text(unreadable ? "blocked_phrases_file_unreadable" : "blocked_phrases_file_partly_unreadable"));
        m_damage->show();
    }
    m_phraseCaption->setVisible(!unreadable);
    m_add->setEnabled(!unreadable);

    // Rows are keyed by index: only rows at the end come and go, and a row's
    // field is written only when its text differs, so typing in a row never
    // loses its focus or cursor.
    const QList<TranscriptionExclusionRule>& rules = m_store.rules();
    const int wanted = unreadable ? 0 : int(rules.size());
    while (m_rows.size() > wanted) {
        const Row row = m_rows.takeLast();
        m_rowsLayout->removeWidget(row.widget);
        row.widget->hide();
        row.widget->deleteLater();
    }
    while (m_rows.size() < wanted) {
        m_rows.append(makeRow(int(m_rows.size())));
        m_rowsLayout->addWidget(m_rows.last().widget);
    }
    for (int i = 0; i < wanted; ++i) {
        QLineEdit* field = m_rows.at(i).field;
        if (field->text() != rules.at(i).phrase)
            field->setText(rules.at(i).phrase);
    }
    if (m_settingsPopup && m_settingsPopup->isVisible()) {
        if (m_settingsIndex >= wanted)
            m_settingsPopup->close();
        else
            openSettings(m_settingsIndex);
    }
}

QFrame* ExclusionRulesSection::makePopup(const QString& title, int width)
{
    auto* popup = new QFrame(this, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose, false);
    popup->setFrameShape(QFrame::StyledPanel);
    popup->setMinimumWidth(width);
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(14);
    layout->addWidget(SettingsLabels::headline(title, popup));
    return popup;
}

QWidget* ExclusionRulesSection::makeActionGroup(QWidget* parent, QCheckBox** toggle)
{
    auto* group = new QWidget(parent);
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    QLabel* title = secondaryCaption(text("exclusion_action"), TypeScale::caption, group);
    QFont bold = title->font();
    bold.setWeight(QFont::DemiBold);
    title->setFont(bold);
    layout->addWidget(title);
    *toggle = new QCheckBox(text("exclusion_cancel_whole_result"), group);
    layout->addWidget(*toggle);
    layout->addWidget(secondaryCaption(text("exclusion_remove_phrase_only"), TypeScale::footnote, group));
    return group;
}

ExclusionRulesSection::ModeGroup ExclusionRulesSection::makeModeGroup(QWidget* parent)
{
    ModeGroup group;
    group.widget = new QWidget(parent);
    auto* layout = new QVBoxLayout(group.widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(new QLabel(text("exclusion_match_mode"), group.widget));
    auto* exclusive = new QButtonGroup(group.widget);
    for (TranscriptionExclusionMatchMode mode : allMatchModes()) {
        auto* radio = new QRadioButton(exclusionMatchModeTitle(rawValue(mode), m_language), group.widget);
        exclusive->addButton(radio);
        layout->addWidget(radio);
        group.radios << radio;
    }
    return group;
}

void ExclusionRulesSection::buildSettingsPopup()
{
    m_settingsPopup = makePopup(text("exclusion_settings"), 300);
    m_settingsPopup->setObjectName(QStringLiteral("qrv-blocked-phrase-settings"));
    auto* layout = static_cast<QVBoxLayout*>(m_settingsPopup->layout());
    const ModeGroup modes = makeModeGroup(m_settingsPopup);
    m_settingsModes = modes.radios;
    for (qsizetype at = 0; at < m_settingsModes.size(); ++at) {
        const TranscriptionExclusionMatchMode mode = allMatchModes().at(at);
        connect(m_settingsModes.at(at), &QRadioButton::toggled, this, [this, mode](bool on) {
            if (on)
                m_store.updateMatchMode(m_settingsIndex, mode);
        });
    }
    layout->addWidget(modes.widget);
    layout->addWidget(makeSeparatorRule(m_settingsPopup));
    layout->addWidget(makeActionGroup(m_settingsPopup, &m_settingsCancels));
    connect(m_settingsCancels, &QCheckBox::toggled, this, [this](bool on) {
        m_store.updateAction(m_settingsIndex, on ? TranscriptionExclusionAction::cancelResult
                                                 : TranscriptionExclusionAction::removePhrase);
    });
}

QRadioButton* ExclusionRulesSection::settingsMode(TranscriptionExclusionMatchMode mode) const
{
    const qsizetype at = allMatchModes().indexOf(mode);
    return at >= 0 && at < m_settingsModes.size() ? m_settingsModes.at(at) : nullptr;
}

void ExclusionRulesSection::openSettings(int index)
{
    if (!m_settingsPopup)
        buildSettingsPopup();
    m_settingsIndex = index;
    const QList<TranscriptionExclusionRule>& rules = m_store.rules();
    const bool valid = index >= 0 && index < rules.size();
    const TranscriptionExclusionMatchMode mode = valid ? rules.at(index).matchMode
                                                       : TranscriptionExclusionMatchMode::fullMatchOnly;
    const bool cancels = !valid || rules.at(index).action == TranscriptionExclusionAction::cancelResult;
    // Showing the rule's values is no edit of it.
    for (QRadioButton* radio : std::as_const(m_settingsModes))
        radio->blockSignals(true);
    m_settingsCancels->blockSignals(true);
    settingsMode(mode)->setChecked(true);
    m_settingsCancels->setChecked(cancels);
    for (QRadioButton* radio : std::as_const(m_settingsModes))
        radio->blockSignals(false);
    m_settingsCancels->blockSignals(false);
    if (!m_settingsPopup->isVisible()) {
        QAbstractButton* anchor = settingsButton(index);
        m_settingsPopup->adjustSize();
        if (anchor)
            m_settingsPopup->move(
                anchor->mapToGlobal(QPoint(anchor->width() - m_settingsPopup->width(), anchor->height() + 4)));
        m_settingsPopup->show();
    }
}

void ExclusionRulesSection::buildAddPopup()
{
    m_addPopup = makePopup(text("add_phrase"), 320);
    m_addPopup->setObjectName(QStringLiteral("qrv-blocked-phrase-add"));
    auto* layout = static_cast<QVBoxLayout*>(m_addPopup->layout());
    auto* phraseGroup = new QWidget(m_addPopup);
    auto* phraseLayout = new QVBoxLayout(phraseGroup);
    phraseLayout->setContentsMargins(0, 0, 0, 0);
    phraseLayout->setSpacing(5);
    m_newPhrase = new QLineEdit(phraseGroup);
    m_newPhrase->setPlaceholderText(text("phrase"));
    m_newPhrase->setToolTip(text("phrase"));
    m_newPhrase->setAccessibleName(text("phrase"));
    m_newPhraseChrome = new TextFieldChrome(m_newPhrase, phraseGroup);
    phraseLayout->addWidget(m_newPhraseChrome);
    m_newPhraseError = SettingsLabels::caption(QString(), Palette::red(), phraseGroup);
    m_newPhraseError->setObjectName(QStringLiteral("qrv-blocked-phrase-error"));
    m_newPhraseError->hide();
    phraseLayout->addWidget(m_newPhraseError);
    layout->addWidget(phraseGroup);
    connect(m_newPhrase, &QLineEdit::returnPressed, this, &ExclusionRulesSection::submitNewPhrase);
    connect(m_newPhrase, &QLineEdit::textEdited, this, [this](const QString& phrase) {
        // Typing something that is not blank takes the message away; the
        // next submit decides again.
        if (!phrase.trimmed().isEmpty()) {
            m_newPhraseError->hide();
            m_newPhraseChrome->setError(false);
        }
    });

    const ModeGroup modes = makeModeGroup(m_addPopup);
    m_newModes = modes.radios;
    layout->addWidget(modes.widget);
    layout->addWidget(makeSeparatorRule(m_addPopup));
    layout->addWidget(makeActionGroup(m_addPopup, &m_newCancels));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_addCancel = new QPushButton(text("cancel"), m_addPopup);
    m_addCancel->setToolTip(text("cancel"));
    m_addCancel->setAutoDefault(false);
    connect(m_addCancel, &QPushButton::clicked, m_addPopup, &QWidget::close);
    buttons->addWidget(m_addCancel);
    m_addConfirm = new QPushButton(text("add_phrase"), m_addPopup);
    m_addConfirm->setToolTip(text("add_phrase"));
    m_addConfirm->setAutoDefault(false);
    connect(m_addConfirm, &QPushButton::clicked, this, &ExclusionRulesSection::submitNewPhrase);
    buttons->addWidget(m_addConfirm);
    layout->addLayout(buttons);
}

QRadioButton* ExclusionRulesSection::newMode(TranscriptionExclusionMatchMode mode) const
{
    const qsizetype at = allMatchModes().indexOf(mode);
    return at >= 0 && at < m_newModes.size() ? m_newModes.at(at) : nullptr;
}

void ExclusionRulesSection::openAddPopup()
{
    if (!m_addPopup)
        buildAddPopup();
    // Every opening starts with a fresh form.
    m_newPhrase->clear();
    newMode(TranscriptionExclusionMatchMode::fullMatchOnly)->setChecked(true);
    m_newCancels->setChecked(true);
    m_newPhraseError->hide();
    m_newPhraseChrome->setError(false);
    m_addPopup->adjustSize();
    m_addPopup->move(m_add->mapToGlobal(QPoint(m_add->width() - m_addPopup->width(), m_add->height() + 4)));
    m_addPopup->show();
    QPointer<QLineEdit> field(m_newPhrase);
    QTimer::singleShot(0, this, [field] {
        if (field && field->isVisible())
            field->setFocus(Qt::PopupFocusReason);
    });
}

void ExclusionRulesSection::showNewPhraseError(const QString& message)
{
    m_newPhraseError->setText(message);
    m_newPhraseError->show();
    m_newPhraseChrome->setError(true);
    m_newPhrase->setFocus(Qt::OtherFocusReason);
    m_addPopup->adjustSize();
}

void ExclusionRulesSection::submitNewPhrase()
{
    if (!m_addPopup)
        return;
    const QString phrase = m_newPhrase->text().trimmed();
    if (phrase.isEmpty()) {
        showNewPhraseError(text("blocked_phrase_empty_error"));
        return;
    }
    // The store ignores a phrase a rule already has; say so instead of
    // closing as if it had been added.
    for (const TranscriptionExclusionRule& rule : m_store.rules()) {
        if (rule.phrase.trimmed().compare(phrase, Qt::CaseInsensitive) == 0) {
            showNewPhraseError(text("blocked_phrase_exists_error"));
            return;
        }
    }
    TranscriptionExclusionMatchMode mode = TranscriptionExclusionMatchMode::fullMatchOnly;
    for (TranscriptionExclusionMatchMode candidate : allMatchModes()) {
        if (newMode(candidate)->isChecked())
            mode = candidate;
    }
    m_store.addRule(phrase, mode,
                    m_newCancels->isChecked() ? TranscriptionExclusionAction::cancelResult
                                              : TranscriptionExclusionAction::removePhrase);
    m_newPhrase->clear();
    m_newPhraseError->hide();
    m_newPhraseChrome->setError(false);
    m_addPopup->close();
}

void ExclusionRulesSection::restoreDefaults()
{
    Confirmation question;
    question.title = text("blocked_phrases_restore_title");
    question.message = text("blocked_phrases_restore_message");
    question.cancelTitle = text("cancel");
    question.destructiveTitle = text("restore_defaults");
    QPointer<ExclusionRulesSection> self(this);
    question.onConfirm = [self] {
        if (!self)
            return;
        self->m_store.setRules(TranscriptionFilterStore::defaultRules());
        self->m_store.save();
        self->sync();
    };
    question.onCancel = [] {};
    if (m_confirm)
        m_confirm(window(), std::move(question));
}

} // namespace qrv

#include "moc_ExclusionRulesSection.cpp"
