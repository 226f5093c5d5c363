// SPDX-License-Identifier: MIT
// The X11 key source on a real X server: xdotool types through XTest, as a
// keyboard would, into a focused window of our own.
#include "platform/x11/X11KeyEventSource.h"

#include "support/TestUtil.h"

#include <QLineEdit>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

// Xlib last: its macros (None, Bool) clash with Qt and GoogleTest names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using qrv::KeyEvent;
using qrv::KeyEventType;
using qrv::KeyHold;
using qrv::SwallowableKey;

namespace {

constexpr std::int64_t kKeyD = 2;
constexpr std::int64_t kKeyA = 0;
constexpr std::int64_t kEscape = 53;
constexpr std::int64_t kPeriod = 47;
constexpr std::int64_t kRightOption = 61;
constexpr std::uint64_t kOption = 0x80000;
constexpr std::uint64_t kShift = 0x20000;
constexpr std::uint64_t kControl = 0x40000;
constexpr std::int64_t kBackspace = 51;

void xdotool(const QStringList& args)
{
    ASSERT_EQ(qrv::test::runProgram(QStringLiteral("xdotool"), args), 0) << args.join(' ').toStdString();
}

// A connection of the test's own, as another client of the desktop.
class OtherClient {
public:
    OtherClient() : m_display(XOpenDisplay(nullptr)) {}
    ~OtherClient()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    Display* display() const { return m_display; }

    // Whether this client may grab the key of `keysym` with exactly these
    // core modifiers: not while another client (the source) holds that
    // combination. A grab it gets is let go at once.
    bool canGrab(KeySym keysym, unsigned int modifiers)
    {
        const KeyCode keycode = XKeysymToKeycode(m_display, keysym);
        if (keycode == 0)
            return false;
        XSync(m_display, False);
        s_refused = false;
        auto* previous = XSetErrorHandler([](Display*, XErrorEvent* error) {
            if (error->error_code == BadAccess)
                s_refused = true;
            return 0;
        });
        XGrabKey(m_display, keycode, modifiers, DefaultRootWindow(m_display), False, GrabModeAsync, GrabModeAsync);
        XSync(m_display, False);
        XSetErrorHandler(previous);
        const bool granted = !s_refused;
        if (granted) {
            XUngrabKey(m_display, keycode, modifiers, DefaultRootWindow(m_display));
            XSync(m_display, False);
        }
        return granted;
    }

    // Locks layout group `group` as a layout-switch key would.
    void lockGroup(unsigned int group)
    {
        XkbLockGroup(m_display, XkbUseCoreKbd, group);
        XSync(m_display, False);
    }

    // Presses and releases one physical key through XTest, as a keyboard
    // would; unlike xdotool's key names, no layout switch comes with it.
    void tap(KeyCode keycode)
    {
        XTestFakeKeyEvent(m_display, keycode, True, CurrentTime);
        XTestFakeKeyEvent(m_display, keycode, False, CurrentTime);
        XSync(m_display, False);
    }
    void hold(KeyCode keycode, bool down)
    {
        XTestFakeKeyEvent(m_display, keycode, down ? True : False, CurrentTime);
        XSync(m_display, False);
    }

private:
    static inline bool s_refused = false;
    Display* m_display;
};

void setLayouts(const QString& layouts)
{
    ASSERT_EQ(qrv::test::runProgram(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), layouts}), 0)
        << layouts.toStdString();
}

class X11KeyEventSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_field.setWindowTitle(QStringLiteral("qrv-key-target"));
        m_field.resize(300, 40);
        m_field.show();
        m_field.activateWindow();
        ASSERT_TRUE(m_source.start([this](const KeyEvent& event) {
            m_events.push_back(event);
            return m_swallow && m_swallow(event);
        }));
        // The window manager maps and focuses the window in its own time:
        // activate it until the X input focus is on it and a typed key
        // arrives in the field.
        const bool ready = qrv::test::waitUntil([&] {
            qrv::test::runProgram(QStringLiteral("xdotool"),
                                  {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("qrv-key-target"),
                                   QStringLiteral("windowactivate")});
            QByteArray focus;
            qrv::test::runProgram(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}, &focus);
            if (focus.trimmed().toULongLong() != static_cast<qulonglong>(m_field.winId()))
                return false;
            qrv::test::runProgram(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("period")});
            return qrv::test::waitUntil([&] { return m_field.text().endsWith(QLatin1Char('.')); },
                                        std::chrono::milliseconds(1000));
        });
        ASSERT_TRUE(ready);
        // Let the last probe's release arrive, then start clean.
        settle();
        m_field.clear();
        m_events.clear();
    }

    // Types a marker key the source does not hold back and waits until both
    // the source and the field have seen it, so everything typed before has
    // arrived everywhere.
    void settle()
    {
        auto periodUps = [&] {
            return std::count_if(m_events.begin(), m_events.end(), [](const KeyEvent& event) {
                return event.keyCode == kPeriod && event.type == KeyEventType::KeyUp;
            });
        };
        const auto upsBefore = periodUps();
        const auto dotsBefore = m_field.text().count(QLatin1Char('.'));
        xdotool({QStringLiteral("key"), QStringLiteral("period")});
        ASSERT_TRUE(qrv::test::waitUntil([&] {
            return periodUps() > upsBefore && m_field.text().count(QLatin1Char('.')) > dotsBefore;
        })) << "source saw the period: "
            << periodUps() << ", field holds: " << m_field.text().toStdString();
        m_field.setText(m_field.text().remove(QLatin1Char('.')));
        std::erase_if(m_events, [](const KeyEvent& event) { return event.keyCode == kPeriod; });
    }

    std::vector<KeyEvent> eventsOf(std::int64_t keyCode) const
    {
        std::vector<KeyEvent> found;
        for (const auto& event : m_events) {
            if (event.keyCode == keyCode)
                found.push_back(event);
        }
        return found;
    }

    // Runs the answer deadlines of held presses, as if that much time passed.
    void passDeadlines()
    {
        auto due = std::move(m_deadlines);
        m_deadlines.clear();
        for (auto& work : due)
            work();
    }

    QLineEdit m_field;
    std::vector<std::function<void()>> m_deadlines;
    qrv::X11KeyEventSource m_source{[this](std::chrono::milliseconds delay, QObject*, std::function<void()> work) {
        EXPECT_EQ(delay, qrv::X11KeyEventSource::kAnswerDeadline);
        m_deadlines.push_back(std::move(work));
    }};
    std::vector<KeyEvent> m_events;
    std::function<bool(const KeyEvent&)> m_swallow;
};

TEST_F(X11KeyEventSourceTest, ObservedKeysReachTheSourceAndTheFocusedWindowAlike)
{
    xdotool({QStringLiteral("key"), QStringLiteral("a"), QStringLiteral("d")});
    settle();
    EXPECT_EQ(m_field.text(), QStringLiteral("ad"));
    const auto a = eventsOf(kKeyA);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].type, KeyEventType::KeyDown);
    EXPECT_EQ(a[0].text, QStringLiteral("a"));
    EXPECT_FALSE(a[0].isAutoRepeat);
    EXPECT_EQ(a[1].type, KeyEventType::KeyUp);
}

TEST_F(X11KeyEventSourceTest, RightAltAloneIsAFlagsChangeOfTheRightOptionKey)
{
    xdotool({QStringLiteral("keydown"), QStringLiteral("Shift_L")});
    xdotool({QStringLiteral("keyup"), QStringLiteral("Shift_L")});
    xdotool({QStringLiteral("keydown"), QStringLiteral("Alt_R")});
    xdotool({QStringLiteral("keyup"), QStringLiteral("Alt_R")});
    settle();
    const auto option = eventsOf(kRightOption);
    ASSERT_EQ(option.size(), 2u);
    EXPECT_EQ(option[0].type, KeyEventType::FlagsChanged);
    EXPECT_EQ(option[0].flags & 0x1E0000, kOption);
    EXPECT_EQ(option[1].type, KeyEventType::FlagsChanged);
    EXPECT_EQ(option[1].flags & 0x1E0000, 0u);
    const auto shift = eventsOf(56);
    ASSERT_EQ(shift.size(), 2u);
    EXPECT_EQ(shift[0].flags & 0x1E0000, kShift);
}

TEST_F(X11KeyEventSourceTest, ASwallowedPressNeverReachesTheFocusedWindowAndOthersPassOn)
{
    m_source.setSwallowableKeys({{kKeyD, 0}, {kEscape, 0}});
    // Swallow D; let Escape through although it is held back for a decision.
    m_swallow = [](const KeyEvent& event) { return event.keyCode == kKeyD; };
    xdotool({QStringLiteral("key"), QStringLiteral("a"), QStringLiteral("d"), QStringLiteral("a"),
             QStringLiteral("Escape")});
    settle();
    EXPECT_EQ(m_field.text(), QStringLiteral("aa"));
    const auto d = eventsOf(kKeyD);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].type, KeyEventType::KeyDown);
    EXPECT_EQ(d[1].type, KeyEventType::KeyUp);
    const auto escape = eventsOf(kEscape);
    ASSERT_EQ(escape.size(), 2u);
    EXPECT_EQ(escape[0].type, KeyEventType::KeyDown);

    // Once the key is no longer swallowable it types again.
    m_source.setSwallowableKeys({});
    xdotool({QStringLiteral("key"), QStringLiteral("d")});
    settle();
    EXPECT_EQ(m_field.text(), QStringLiteral("aad"));
}

TEST_F(X11KeyEventSourceTest, AHeldKeyRepeatsAsMarkedRepeatsAndStaysSwallowed)
{
    // Auto-repeat on (the test server starts with it off), with a short
    // delay, so holding the key repeats it soon.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XAutoRepeatOn(display);
    XkbSetAutoRepeatRate(display, XkbUseCoreKbd, 40, 20);
    XSync(display, False);

    m_source.setSwallowableKeys({{kKeyD, 0}});
    m_swallow = [](const KeyEvent& event) { return event.keyCode == kKeyD; };
    xdotool({QStringLiteral("keydown"), QStringLiteral("d")});
    const bool repeated = qrv::test::waitUntil([&] {
        const auto d = eventsOf(kKeyD);
        return d.size() >= 3;
    });
    xdotool({QStringLiteral("keyup"), QStringLiteral("d")});
    XkbSetAutoRepeatRate(display, XkbUseCoreKbd, 660, 40);
    XAutoRepeatOff(display);
    XCloseDisplay(display);
    ASSERT_TRUE(repeated);
    settle();

    const auto d = eventsOf(kKeyD);
    ASSERT_GE(d.size(), 4u);
    EXPECT_EQ(d.front().type, KeyEventType::KeyDown);
    EXPECT_FALSE(d.front().isAutoRepeat);
    for (std::size_t i = 1; i + 1 < d.size(); ++i) {
        EXPECT_EQ(d[i].type, KeyEventType::KeyDown);
        EXPECT_TRUE(d[i].isAutoRepeat);
    }
    EXPECT_EQ(d.back().type, KeyEventType::KeyUp);
    EXPECT_EQ(m_field.text(), QString());
}

TEST_F(X11KeyEventSourceTest, WholeKeyboardHoldTakesTypedTextForThePanelSearch)
{
    m_source.setKeyboardSwallowable(true);
    QString typed;
    m_swallow = [&](const KeyEvent& event) {
        if (event.type == KeyEventType::KeyDown && event.keyCode != kPeriod) {
            typed += event.text;
            return true;
        }
        return false;
    };
    xdotool({QStringLiteral("type"), QStringLiteral("Ab")});
    settle();
    EXPECT_EQ(typed, QStringLiteral("Ab"));
    EXPECT_EQ(m_field.text(), QString());
}

TEST_F(X11KeyEventSourceTest, AKeyIsHeldBackOnlyWithExactlyTheModifiersItIsNamedWith)
{
    m_source.setSwallowableKeys({{kKeyD, kControl | kOption}});
    m_swallow = [](const KeyEvent& event) { return event.keyCode == kKeyD; };
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+d"), QStringLiteral("d"), QStringLiteral("shift+d")});
    settle();
    // Only Control+Alt+D was taken; D alone and with Shift typed.
    EXPECT_EQ(m_field.text(), QStringLiteral("dD"));
    std::vector<KeyEvent> presses;
    for (const auto& event : eventsOf(kKeyD)) {
        if (event.type == KeyEventType::KeyDown)
            presses.push_back(event);
    }
    ASSERT_EQ(presses.size(), 3u);
    EXPECT_EQ(presses[0].hold, KeyHold::heldForAnswer);
    EXPECT_EQ(presses[0].flags & 0x1E0000, kControl | kOption);
    EXPECT_EQ(presses[1].hold, KeyHold::observedOnly);
    EXPECT_EQ(presses[2].hold, KeyHold::observedOnly);

    OtherClient other;
    ASSERT_NE(other.display(), nullptr);
    EXPECT_FALSE(other.canGrab(XK_d, ControlMask | Mod1Mask));
    EXPECT_FALSE(other.canGrab(XK_d, ControlMask | Mod1Mask | LockMask)) << "Caps Lock on";
    EXPECT_FALSE(other.canGrab(XK_d, ControlMask | Mod1Mask | Mod2Mask)) << "Num Lock on";
    EXPECT_TRUE(other.canGrab(XK_d, 0));
    EXPECT_TRUE(other.canGrab(XK_d, ControlMask));
    EXPECT_TRUE(other.canGrab(XK_d, ControlMask | Mod1Mask | ShiftMask));
}

TEST_F(X11KeyEventSourceTest, TheWholeKeyboardHoldTakesTypingButNeverShortcutsWithControlAltOrSuper)
{
    xdotool({QStringLiteral("type"), QStringLiteral("ab cd")});
    settle();
    ASSERT_EQ(m_field.text(), QStringLiteral("ab cd"));
    m_events.clear();

    m_source.setKeyboardSwallowable(true);
    m_swallow = [](const KeyEvent& event) { return event.type == KeyEventType::KeyDown && event.keyCode != kPeriod; };
    OtherClient other;
    ASSERT_NE(other.display(), nullptr);
    for (unsigned int locks : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)}) {
        SCOPED_TRACE(locks);
        EXPECT_FALSE(other.canGrab(XK_a, locks));
        EXPECT_FALSE(other.canGrab(XK_a, ShiftMask | locks));
        EXPECT_FALSE(other.canGrab(XK_BackSpace, locks));
        EXPECT_TRUE(other.canGrab(XK_a, ControlMask | locks));
        EXPECT_TRUE(other.canGrab(XK_a, Mod1Mask | locks));
        EXPECT_TRUE(other.canGrab(XK_a, Mod4Mask | locks));
        EXPECT_TRUE(other.canGrab(XK_a, ControlMask | ShiftMask | locks));
    }

    // Control+Backspace reaches the field (it deletes the last word) and is
    // only observed; Backspace alone is held and taken.
    xdotool({QStringLiteral("key"), QStringLiteral("BackSpace"), QStringLiteral("ctrl+BackSpace")});
    settle();
    EXPECT_EQ(m_field.text(), QStringLiteral("ab "));
    std::vector<KeyHold> holds;
    for (const auto& event : eventsOf(kBackspace)) {
        if (event.type == KeyEventType::KeyDown)
            holds.push_back(event.hold);
    }
    EXPECT_EQ(holds, (std::vector<KeyHold>{KeyHold::heldForAnswer, KeyHold::observedOnly}));
    const auto controls = eventsOf(59);
    ASSERT_FALSE(controls.empty());
    EXPECT_EQ(controls.front().type, KeyEventType::FlagsChanged);
}

TEST_F(X11KeyEventSourceTest, APressLeftUnansweredPastItsDeadlineGoesOnToTheFocusedWindow)
{
    m_source.setSwallowableKeys({{kKeyD, 0}});
    // The handler answers "swallow", but only after the deadline passed
    // (a dialog's own event loop ran inside it, say): the key went on.
    m_swallow = [&](const KeyEvent& event) {
        if (event.keyCode != kKeyD || event.type != KeyEventType::KeyDown)
            return false;
        passDeadlines();
        return true;
    };
    xdotool({QStringLiteral("key"), QStringLiteral("d")});
    settle();
    EXPECT_EQ(m_field.text(), QStringLiteral("d"));

    // Answered in time, the press stays swallowed when its deadline comes.
    m_swallow = [](const KeyEvent& event) { return event.keyCode == kKeyD; };
    xdotool({QStringLiteral("key"), QStringLiteral("d")});
    settle();
    passDeadlines();
    settle();
    EXPECT_EQ(m_field.text(), QStringLiteral("d"));
    EXPECT_EQ(eventsOf(kKeyD).size(), 4u);
}

TEST_F(X11KeyEventSourceTest, AHeldPressTypesInTheLayoutItWasPressedInEvenIfTheLayoutSwitchesBeforeItIsRead)
{
    OtherClient other;
    ASSERT_NE(other.display(), nullptr);
    // The keys by their place on a US keyboard, found before any switch.
    std::map<QChar, KeyCode> keys;
    for (QChar letter : QStringLiteral("abdghnst"))
        keys[letter] = XKeysymToKeycode(other.display(), XStringToKeysym(QString(letter).toLatin1().constData()));
    const KeyCode shift = XKeysymToKeycode(other.display(), XK_Shift_L);
    const KeyCode control = XKeysymToKeycode(other.display(), XK_Control_L);

    m_source.setKeyboardSwallowable(true);
    QString typed;
    m_swallow = [&](const KeyEvent& event) {
        if (event.type != KeyEventType::KeyDown || event.hold != KeyHold::heldForAnswer || event.keyCode == kPeriod)
            return false;
        typed += event.text;
        return true;
    };

    struct Row {
        const char* name;
        const char* layouts;
        unsigned int group;  // locked before each press
        int groupAfterPress; // locked right after each press, before the source reads it; -1 for none
        const char* keys;    // capitals are typed with Shift
        const char* expected;
    };
    const Row rows[] = {
        {"one US layout types Latin", "us", 0, -1, "ghbdtn", "ghbdtn"},
        {"one Russian layout types Cyrillic", "ru", 0, -1, "ghbdtn", "привет"},
        {"the second of two layouts locked types Russian", "us,ru", 1, -1, "ghbdtn", "привет"},
        {"Shift in the second of two layouts types capitals", "us,ru", 1, -1, "GHbd", "ПРив"},
        {"the third of three layouts locked types Ukrainian", "us,ru,ua", 2, -1, "ghbdsn", "привіт"},
        {"a switch to the first layout right after each press keeps the Russian text", "us,ru", 1, 0, "ghbdtn",
         "привет"},
        {"a switch to the second layout right after each press keeps the Latin text", "us,ru", 0, 1, "ghbd", "ghbd"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setLayouts(QString::fromLatin1(row.layouts));
        typed.clear();
        for (QChar key : QString::fromLatin1(row.keys)) {
            const qsizetype before = typed.size();
            other.lockGroup(row.group);
            if (key.isUpper())
                other.hold(shift, true);
            other.tap(keys.at(key.toLower()));
            if (key.isUpper())
                other.hold(shift, false);
            if (row.groupAfterPress >= 0)
                other.lockGroup(static_cast<unsigned int>(row.groupAfterPress));
            // One press at a time: the next press waits until this one is read.
            ASSERT_TRUE(qrv::test::waitUntil([&] { return typed.size() > before; }))
                << "typed so far: " << typed.toStdString();
        }
        EXPECT_EQ(typed, QString::fromUtf8(row.expected));
    }

    // With the second layout locked, a shortcut with Control is still only
    // observed: it reaches the focused window, not the search.
    setLayouts(QStringLiteral("us,ru"));
    other.lockGroup(1);
    m_events.clear();
    other.hold(control, true);
    other.tap(keys.at(QLatin1Char('a')));
    other.hold(control, false);
    ASSERT_TRUE(qrv::test::waitUntil([&] { return eventsOf(kKeyA).size() >= 2; }));
    EXPECT_EQ(eventsOf(kKeyA).front().hold, KeyHold::observedOnly);

    setLayouts(QStringLiteral("us"));
    other.lockGroup(0);
    settle();
    EXPECT_EQ(m_field.text(), QString()) << "a held press reached the focused window";
}

} // namespace
