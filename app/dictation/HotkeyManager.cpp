// SPDX-License-Identifier: MIT
#include "dictation/HotkeyManager.h"

#include "core/AppSettings.h"
#include "core/BoolText.h"
#include "core/DeveloperLogStore.h"
#include "dictation/HotkeyActions.h"
#include "permissions/PermissionsService.h"
#include "platform/ActiveWindowTracker.h"
#include "platform/KeyVocabulary.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace qrv {

namespace {

constexpr std::array<qint64, 8> kSideSpecificModifierKeys{54, 55, 56, 58, 59, 60, 61, 62};

bool isSideSpecificModifier(qint64 keyCode)
{
    return std::find(kSideSpecificModifierKeys.begin(), kSideSpecificModifierKeys.end(), keyCode)
           != kSideSpecificModifierKeys.end();
}

} // namespace

HotkeyManager::HotkeyManager(AppSettings& settings, PermissionsService& permissions, KeyEventSource& source,
                             ActiveWindowTracker& windows, HotkeyActions& actions, QObject* parent)
    : QObject(parent), m_settings(settings), m_permissions(permissions), m_source(source), m_windows(windows),
      m_actions(actions)
{
    // A changed hotkey starts from a clean memory; the keys to hold back
    // follow the new combinations.
    const auto hotkeyChanged = [this] {
        reset();
        refreshSwallowableKeys();
    };
    connect(&m_settings, &AppSettings::toggleHotkeyChanged, this, hotkeyChanged);
    connect(&m_settings, &AppSettings::projectFileHotkeyChanged, this, hotkeyChanged);
    connect(&m_settings, &AppSettings::clipboardInsertionHotkeyChanged, this, hotkeyChanged);
    // While the settings window records a shortcut, every key grab goes, so
    // a combination that already is a hotkey reaches the recorder.
    connect(&m_settings, &AppSettings::isCapturingHotkeyChanged, this, &HotkeyManager::refreshSwallowableKeys);
}

// The monitor lives for the process; it leaves the source to its owner.
HotkeyManager::~HotkeyManager() = default;

void HotkeyManager::start()
{
    m_permissions.refresh();
    if (!m_permissions.isAccessibilityGranted() || !m_permissions.isInputMonitoringGranted())
        return;
    QPointer<HotkeyManager> self(this);
    m_watching = m_source.start([self](const KeyEvent& event) { return self && self->handleEvent(event); });
    refreshSwallowableKeys();
}

void HotkeyManager::stop()
{
    if (m_watching) {
        m_source.setSwallowableKeys({});
        m_source.setKeyboardSwallowable(false);
        m_source.stop();
        m_watching = false;
    }
    reset();
}

void HotkeyManager::setProjectSearchTakesKeys(bool takesKeys)
{
    m_projectSearchTakesKeys = takesKeys;
    refreshSwallowableKeys();
}

void HotkeyManager::refreshSwallowableKeys()
{
    if (!m_watching)
        return;
    if (m_settings.isCapturingHotkey()) {
        m_source.setSwallowableKeys({});
        m_source.setKeyboardSwallowable(false);
        return;
    }
    // Each key is held back only with the modifiers that make it a hotkey,
    // so every other shortcut with that key reaches the application untouched.
    QList<SwallowableKey> keys;
    const auto add = [&keys](qint64 keyCode, quint64 modifiers) {
        const SwallowableKey key{keyCode, modifiers & vk::kAllModifierFlags};
        if (!keys.contains(key))
            keys.append(key);
    };
    for (const KeyCombo& combo : {m_settings.toggleHotkey(), m_settings.projectFileHotkey()}) {
        if (!isModifierOnly(combo))
            add(combo.keyCode, combo.modifiers);
    }
    if (recordingActive()) {
        add(kEscapeKeyCode, 0);
        const KeyCombo clipboard = m_settings.clipboardInsertionHotkey();
        if (!isModifierOnly(clipboard)) {
            // Alone, or with any of the modifiers of a held modifier-only
            // project-file hotkey (see matchClipboardHotkey).
            const KeyCombo projectFile = m_settings.projectFileHotkey();
            const quint64 extra = isModifierOnly(projectFile)
                                      ? projectFile.modifiers & ~clipboard.modifiers & vk::kAllModifierFlags
                                      : 0;
            for (quint64 subset = extra;; subset = (subset - 1) & extra) {
                add(clipboard.keyCode, clipboard.modifiers | subset);
                if (subset == 0)
                    break;
            }
        }
    }
    m_source.setSwallowableKeys(keys);
    m_source.setKeyboardSwallowable(m_projectSearchTakesKeys);
}

bool HotkeyManager::isModifierOnly(const KeyCombo& combo)
{
    return combo.keyCode == -1 || isSideSpecificModifier(combo.keyCode);
}

QString HotkeyManager::modifierNames(quint64 flags)
{
    QStringList names;
    if (flags & vk::kCommandFlag)
        names << QStringLiteral("Command");
    if (flags & vk::kShiftFlag)
        names << QStringLiteral("Shift");
    if (flags & vk::kOptionFlag)
        names << QStringLiteral("Option");
    if (flags & vk::kControlFlag)
        names << QStringLiteral("Control");
    return names.isEmpty() ? QStringLiteral("<none>") : names.join(QLatin1Char('+'));
}

bool HotkeyManager::isHotkeyAllowed(const std::optional<QString>& appId, HotkeyAppActivationMode mode,
                                    const QList<HotkeyAppRule>& rules)
{
    const bool allowedWithoutRule = mode == HotkeyAppActivationMode::allExceptSelected;
    if (!appId)
        return allowedWithoutRule;
    const auto rule = std::find_if(rules.begin(), rules.end(),
                                   [&](const HotkeyAppRule& candidate) { return candidate.appId == *appId; });
    if (rule == rules.end())
        return allowedWithoutRule;
    return mode == HotkeyAppActivationMode::selectedOnly ? rule->isEnabled : !rule->isBlocked;
}

void HotkeyManager::clearFlags()
{
    m_isToggleRecording = false;
    m_isToggleHotkeyDown = false;
    m_isProjectFileHotkeyDown = false;
    m_isTogglePending = false;
}

void HotkeyManager::reset()
{
    clearFlags();
    m_pressedModifierKeyCodes.clear();
}

bool HotkeyManager::recordingActive() const
{
    return m_actions.isRecordingActive();
}

void HotkeyManager::updatePressedModifiers(const KeyEvent& event)
{
    const auto bit = vk::modifierFlagForKeyCode(event.keyCode);
    if (!bit)
        return;
    if (event.flags & *bit)
        m_pressedModifierKeyCodes.insert(event.keyCode);
    else
        m_pressedModifierKeyCodes.remove(event.keyCode);
    // A key whose twin was still held when it was released stays listed
    // until its modifier clears; then both sides are up.
    m_pressedModifierKeyCodes.removeIf([&](qint64 key) {
        const auto keyBit = vk::modifierFlagForKeyCode(key);
        return keyBit && !(event.flags & *keyBit);
    });
}

bool HotkeyManager::frontmostAllowed(const std::optional<ApplicationWindow>& frontmost) const
{
    std::optional<QString> id;
    if (frontmost && !frontmost->appId.isEmpty())
        id = frontmost->appId;
    return isHotkeyAllowed(id, m_settings.hotkeyAppActivationMode(), m_settings.hotkeyAppRules());
}

HotkeyManager::ModifierMatch HotkeyManager::matchModifierOnly(const KeyCombo& combo, const KeyEvent& event) const
{
    if (event.type != KeyEventType::FlagsChanged)
        return ModifierMatch::NotItsBusiness;
    if (combo.keyCode != -1 && event.keyCode != combo.keyCode)
        return ModifierMatch::NotItsBusiness;
    if ((event.flags & kModifierMask) != combo.modifiers)
        return ModifierMatch::NoMatch;
    if (combo.modifierKeyCodes && !combo.modifierKeyCodes->isEmpty()) {
        for (const qint64 key : *combo.modifierKeyCodes) {
            if (!m_pressedModifierKeyCodes.contains(key))
                return ModifierMatch::NoMatch;
        }
    }
    return ModifierMatch::Match;
}

bool HotkeyManager::matchKeyCombination(const KeyCombo& combo, const KeyEvent& event)
{
    return event.type == KeyEventType::KeyDown && event.keyCode == combo.keyCode
           && (event.flags & combo.modifiers) == combo.modifiers;
}

bool HotkeyManager::matchClipboardHotkey(const KeyEvent& event) const
{
    const KeyCombo clipboard = m_settings.clipboardInsertionHotkey();
    if (event.type != KeyEventType::KeyDown || isModifierOnly(clipboard))
        return false;
    const quint64 flags = event.flags & kModifierMask;
    if (event.keyCode != clipboard.keyCode || (flags & clipboard.modifiers) != clipboard.modifiers)
        return false;
    if (flags == clipboard.modifiers)
        return true;
    const quint64 allowed = clipboard.modifiers | m_settings.projectFileHotkey().modifiers;
    return m_isProjectFileHotkeyDown && (flags & ~allowed) == 0;
}

bool HotkeyManager::handleEvent(const KeyEvent& event)
{
    const bool keyDown = event.type == KeyEventType::KeyDown;
    if (keyDown && event.keyCode == kEscapeKeyCode) {
        // A held Escape repeats its press: the repeats go where the press
        // went, and are not offered again (a second offer could cancel what
        // the first one only answered).
        if (!event.isAutoRepeat)
            m_escapeTaken = m_actions.escapePressed();
        if (m_escapeTaken) {
            if (!event.isAutoRepeat)
                clearFlags();
            return true;
        }
    }
    if (event.type == KeyEventType::FlagsChanged)
        updatePressedModifiers(event);
    if (m_actions.areHotkeysSuppressed()) {
        reset();
        return false;
    }
    if (m_settings.isCapturingHotkey()) {
        logDiagnostics(QStringLiteral("ignored"), QStringLiteral("hotkey capture is active"), event, std::nullopt);
        reset();
        return false;
    }
    const std::optional<ApplicationWindow> frontmost = m_windows.frontmostApplication();
    if (!frontmostAllowed(frontmost)) {
        logDiagnostics(QStringLiteral("ignored"), QStringLiteral("frontmost app is not allowed"), event, frontmost);
        logRefusedPress(event, frontmost);
        const bool refusedPress = completesHotkeyPress(event);
        reset();
        if (refusedPress)
            m_actions.hotkeyRefused(frontmost);
        return false;
    }
    if (keyDown) {
        if (matchClipboardHotkey(event) && !recordingActive()) {
            reset();
            logDiagnostics(QStringLiteral("passed through"),
                           QStringLiteral("clipboard insertion hotkey is only active during recording"), event,
                           frontmost);
            return false;
        }
        // Only a press held back for the answer goes to the search: one the
        // application gets anyway (a shortcut with Control, Option or
        // Command) must not act in the search as well.
        if (recordingActive() && event.hold == KeyHold::heldForAnswer && m_actions.projectSearchKeyDown(event))
            return true;
    }
    if (handleClipboardInsertion(event, frontmost))
        return true;
    if (handleProjectFile(event, frontmost))
        return true;
    return handleToggle(event, frontmost);
}

bool HotkeyManager::handleClipboardInsertion(const KeyEvent& event, const std::optional<ApplicationWindow>& frontmost)
{
    if (event.type != KeyEventType::KeyDown)
        return false;
    if (!m_settings.clipboardInsertionEnabled()) {
        logDiagnostics(QStringLiteral("ignored"), QStringLiteral("clipboard insertion is disabled"), event, frontmost);
        return false;
    }
    if (!recordingActive()) {
        logDiagnostics(QStringLiteral("ignored"), QStringLiteral("recording is not active"), event, frontmost);
        return false;
    }
    if (!matchClipboardHotkey(event)) {
        logDiagnostics(QStringLiteral("ignored"), QStringLiteral("hotkey does not match"), event, frontmost);
        return false;
    }
    logDiagnostics(QStringLiteral("accepted"), QStringLiteral("clipboard insertion hotkey matched"), event, frontmost);
    m_isTogglePending = false;
    // A held key repeats its press: it stays swallowed, but one press makes
    // one marker.
    if (!event.isAutoRepeat)
        m_actions.clipboardInsertionHotkey();
    return true;
}

bool HotkeyManager::handleProjectFile(const KeyEvent& event, const std::optional<ApplicationWindow>& frontmost)
{
    const KeyCombo combo = m_settings.projectFileHotkey();
    if (isModifierOnly(combo)) {
        switch (matchModifierOnly(combo, event)) {
        case ModifierMatch::NotItsBusiness:
            return false;
        case ModifierMatch::NoMatch:
            m_isProjectFileHotkeyDown = false;
            return false;
        case ModifierMatch::Match:
            break;
        }
        // The held toggle key became part of this combination: the toggle
        // press it started is not a press of its own.
        m_isTogglePending = false;
        if (m_isProjectFileHotkeyDown)
            return true;
        if (startRefused())
            return true;
        m_isProjectFileHotkeyDown = true;
        m_actions.projectFileHotkey(frontmost);
        return true;
    }
    if (!matchKeyCombination(combo, event))
        return false;
    m_isTogglePending = false;
    if (event.isAutoRepeat)
        return true; // the held press already acted
    if (startRefused())
        return true;
    m_actions.projectFileHotkey(frontmost);
    return true;
}

bool HotkeyManager::handleToggle(const KeyEvent& event, const std::optional<ApplicationWindow>& frontmost)
{
    const KeyCombo combo = m_settings.toggleHotkey();
    if (isModifierOnly(combo)) {
        switch (matchModifierOnly(combo, event)) {
        case ModifierMatch::NotItsBusiness:
            return false;
        case ModifierMatch::NoMatch:
            if (m_isToggleHotkeyDown) {
                m_isToggleHotkeyDown = false;
                // A press that waited for its release acts when its keys go
                // up, unless the keys pressed with it made another hotkey (or
                // another modifier joined it: then it is a different press).
                const bool pending = std::exchange(m_isTogglePending, false);
                const quint64 own = combo.modifiers & kModifierMask;
                if (pending && (event.flags & own) != own)
                    toggleRecording(frontmost);
                return true;
            }
            return false;
        case ModifierMatch::Match:
            break;
        }
        if (m_isToggleHotkeyDown)
            return true;
        m_isToggleHotkeyDown = true;
        // Acting at the press would decide before the next key shows whether
        // the user is pressing the toggle alone or a longer hotkey starting
        // with the same key; the answer would then hang on how fast the
        // second key follows. Such a press acts at its release instead.
        if (toggleWaitsForRelease())
            m_isTogglePending = true;
        else
            toggleRecording(frontmost);
        return true;
    }
    if (!matchKeyCombination(combo, event))
        return false;
    // A held hotkey repeats its press; only the first one toggles, or
    // holding it would start and stop the recording over and over.
    if (!event.isAutoRepeat)
        toggleRecording(frontmost);
    return true;
}

bool HotkeyManager::toggleWaitsForRelease() const
{
    const KeyCombo toggle = m_settings.toggleHotkey();
    const quint64 own = toggle.modifiers & kModifierMask;
    const auto extends = [own](const KeyCombo& other) {
        const quint64 theirs = other.modifiers & kModifierMask;
        // Holding the toggle's modifiers is a step on the way to `other`.
        return (theirs & own) == own && (theirs != own || !isModifierOnly(other));
    };
    if (extends(m_settings.projectFileHotkey()))
        return true;
    return m_settings.clipboardInsertionEnabled() && recordingActive()
           && !isModifierOnly(m_settings.clipboardInsertionHotkey()) && extends(m_settings.clipboardInsertionHotkey());
}

void HotkeyManager::toggleRecording(const std::optional<ApplicationWindow>& frontmost)
{
    // Whether to stop follows the coordinator's state: a recording that
    // ended another way, or a start that never became a recording, must not
    // leave the next press stopping nothing. A press that is not a recording
    // yet (its start under way, or kept while a paste ends) is a start here;
    // the coordinator takes it back on the next press.
    if (recordingActive()) {
        m_isToggleRecording = false;
        m_actions.stopRecording();
        return;
    }
    if (startRefused())
        return;
    m_isToggleRecording = true;
    m_actions.startRecording(frontmost);
}

bool HotkeyManager::startRefused()
{
    if (!m_actions.isRecordingBlocked())
        return false;
    reset();
    m_actions.blockedRecordingHotkey();
    return true;
}

bool HotkeyManager::completesHotkeyPress(const KeyEvent& event) const
{
    if (event.isAutoRepeat)
        return false;
    const quint64 flags = event.flags & kModifierMask;
    for (const KeyCombo& combo : {m_settings.toggleHotkey(), m_settings.projectFileHotkey()}) {
        if (!isModifierOnly(combo)) {
            if (event.type == KeyEventType::KeyDown && event.keyCode == combo.keyCode && flags == combo.modifiers)
                return true;
            continue;
        }
        // A modifier key goes down and the held modifiers are now exactly
        // the combination, with its side-specific keys among them.
        if (event.type != KeyEventType::FlagsChanged || flags != combo.modifiers)
            continue;
        const auto bit = vk::modifierFlagForKeyCode(event.keyCode);
        if (!bit || !(event.flags & *bit))
            continue;
        QList<qint64> sideKeys = combo.modifierKeyCodes.value_or(QList<qint64>{});
        if (combo.keyCode != -1)
            sideKeys.append(combo.keyCode);
        const bool sidesHeld = std::all_of(sideKeys.begin(), sideKeys.end(),
                                           [this](qint64 key) { return m_pressedModifierKeyCodes.contains(key); });
        if (sidesHeld)
            return true;
    }
    return false;
}

void HotkeyManager::logRefusedPress(const KeyEvent& event, const std::optional<ApplicationWindow>& frontmost) const
{
    if (!m_settings.developerModeEnabled() || !completesHotkeyPress(event))
        return;
    const QString app = frontmost && !frontmost->appId.isEmpty() ? frontmost->appId : QStringLiteral("<none>");
    DeveloperLogStore::shared().log(
        QStringLiteral("Hotkey refused by the per-application rules"),
        {QStringLiteral("Application: %1; rule mode: %2").arg(app, rawValue(m_settings.hotkeyAppActivationMode()))});
}

void HotkeyManager::logDiagnostics(const QString& decision, const QString& reason, const KeyEvent& event,
                                   const std::optional<ApplicationWindow>& frontmostGiven)
{
    const KeyCombo clipboard = m_settings.clipboardInsertionHotkey();
    if (!m_settings.developerModeEnabled() || event.type != KeyEventType::KeyDown
        || (event.keyCode != kVKeyCode && event.keyCode != clipboard.keyCode))
        return;
    const KeyCombo projectFile = m_settings.projectFileHotkey();
    QList<qint64> pressed(m_pressedModifierKeyCodes.begin(), m_pressedModifierKeyCodes.end());
    std::sort(pressed.begin(), pressed.end());
    QStringList pressedTexts;
    for (const qint64 code : pressed)
        pressedTexts << QString::number(code);
    const std::optional<ApplicationWindow> frontmost = frontmostGiven ? frontmostGiven
                                                                      : m_windows.frontmostApplication();
    const QString bundle = frontmost && !frontmost->appId.isEmpty() ? frontmost->appId : QStringLiteral("<none>");
    const QString name = frontmost && !frontmost->title.isEmpty() ? frontmost->title : QStringLiteral("<none>");
    const std::optional<QString> appId = frontmost && !frontmost->appId.isEmpty()
                                             ? std::optional<QString>(frontmost->appId)
                                             : std::nullopt;

    QStringList captured{
        QStringLiteral("Decision: ") + decision,
        QStringLiteral("Reason: ") + reason,
        QStringLiteral("Event type: ") + QString::number(static_cast<int>(event.type)),
        QStringLiteral("Event keyCode: ") + QString::number(event.keyCode),
        QStringLiteral("Event flags: ") + modifierNames(event.flags & kModifierMask),
        QStringLiteral("Raw flags: ") + QString::number(event.flags),
        QStringLiteral("Clipboard hotkey: ") + clipboard.displayName,
        QStringLiteral("Clipboard keyCode: ") + QString::number(clipboard.keyCode),
        QStringLiteral("Clipboard modifiers: ") + modifierNames(clipboard.modifiers),
        QStringLiteral("Project file hotkey: ") + projectFile.displayName,
        QStringLiteral("Project file modifiers: ") + modifierNames(projectFile.modifiers),
    };
    const QString pressedLine = QStringLiteral("Pressed modifier keyCodes: ")
                                + (pressedTexts.isEmpty() ? QStringLiteral("<empty>")
                                                          : pressedTexts.join(QStringLiteral(", ")));
    // The remaining lines describe the moment the record is written, after
    // the event has been decided.
    QPointer<HotkeyManager> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, captured, pressedLine, name, bundle, appId] {
            if (!self)
                return;
            QStringList lines = captured;
            lines << QStringLiteral("Project file hotkey down: ") + boolText(self->m_isProjectFileHotkeyDown)
                  << pressedLine
                  << QStringLiteral("Clipboard insertion enabled: ")
                         + boolText(self->m_settings.clipboardInsertionEnabled())
                  << QStringLiteral("Recording active: ") + boolText(self->recordingActive())
                  << QStringLiteral("Capturing hotkey: ") + boolText(self->m_settings.isCapturingHotkey())
                  << QStringLiteral("Frontmost app: ") + name << QStringLiteral("Frontmost bundle: ") + bundle
                  << QStringLiteral("Frontmost allowed: ")
                         + boolText(isHotkeyAllowed(appId, self->m_settings.hotkeyAppActivationMode(),
                                                    self->m_settings.hotkeyAppRules()));
            DeveloperLogStore::shared().log(QStringLiteral("Clipboard insertion hotkey event"), lines);
        },
        Qt::QueuedConnection);
}

} // namespace qrv

#include "moc_HotkeyManager.cpp"
