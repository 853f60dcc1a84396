/*
 * Exercises two preference stores built on one fixture. PresenterPrefs keeps its settings under
 * its own key and writes each change as it is made; PrefsStore, reached as f.prefs, keeps one
 * record under "preferences", which loads as a whole or gives way to the defaults. Most tests put
 * text in storage before the store reads it, change some values, then check a freshly built or
 * reloaded store or the raw stored record. The PresenterPrefs tests also check that "preferences"
 * stays empty, so that neither store writes into the other's record.
 */
#include "settings/preference_record.h"
#include "settings/presenter_prefs.h"
#include "ui/store_fixture.h"

#include <QRegularExpression>
#include <QSignalSpy>

// Qt Test runs a slot once for each row of the slot with the same name and the ending _data. A run
// that needs storage builds its own Fixture, so no test may count on preferences left by an
// earlier one.
class TestPrefsStore : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives a stored text and the countdown it must produce. Text that is not JSON, is
    // not an object or has the wrong type for the member reads as the default, false, in the same
    // way as no text at all.
    void presenterPreferencesLiveBesideTheOthers_data()
    {
        QTest::addColumn<QString>("stored"); // "" for nothing stored
        QTest::addColumn<bool>("countdown");
        QTest::newRow("nothing stored: the default") << "" << false;
        QTest::newRow("damaged: the default") << "{not json" << false;
        QTest::newRow("not an object: the default") << "[true]" << false;
        QTest::newRow("a wrong type: the default") << "{\"countdown\": \"yes\"}" << false;
        QTest::newRow("chosen") << "{\"countdown\": true}" << true;
        QTest::newRow("a newer version's member") << "{\"countdown\": true, \"talentScreen\": \"HDMI-1\"}" << true;
    }

    void presenterPreferencesLiveBesideTheOthers()
    {
        QFETCH(QString, stored);
        QFETCH(bool, countdown);
        Fixture f;
        const QString key = QString::fromLatin1(PresenterPrefs::kStorageKey);
        // With an empty column no item is set, so the row tests an absent record and not a stored
        // empty string.
        if (!stored.isEmpty())
            f.local.setItem(key, stored);
        PresenterPrefs prefs(f.local, *f.translator);
        QCOMPARE(prefs.countdown(), countdown);
        // countdownSeconds has the switch folded in: 3 while the countdown is on and 0 while it is
        // off.
        QCOMPARE(prefs.countdownSeconds(), countdown ? 3 : 0);

        QVERIFY(!prefs.clockWhilePlaying());

        // A change is stored at once, and members this version does not know stay.
        prefs.setCountdown(!countdown);
        // A second object is built on the same storage because prefs itself would report the new
        // value even if nothing had been written.
        QCOMPARE(PresenterPrefs(f.local, *f.translator).countdown(), !countdown);
        QSignalSpy clock(&prefs, &PresenterPrefs::clockWhilePlayingChanged);
        prefs.setClockWhilePlaying(true);
        QCOMPARE(clock.count(), 1);
        QVERIFY(PresenterPrefs(f.local, *f.translator).clockWhilePlaying());
        // Two setters have saved by now, so the unknown member must have come through both writes.
        // The row was stored with a space after the colon and the text looked for has none, which
        // shows that the record really was written again and not just left alone.
        if (stored.contains(QLatin1String("talentScreen")))
            QVERIFY(f.local.getItem(key).value_or(QString()).contains(QLatin1String("\"talentScreen\":\"HDMI-1\"")));
        // The teleprompter's own record is untouched by them.
        QVERIFY(!f.stored(QStringLiteral("preferences")).has_value());
    }

    // The section keys: unbound by default, read back as stored, unbound when unreadable;
    // the talent display's key is "t" until the user chooses another or none.
    void presenterKeyBindingsLiveBesideTheOthers_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("nextKey"); // "" for unbound
        QTest::addColumn<bool>("nextCtrl");
        QTest::newRow("nothing stored") << ""
                                        << "" << false;
        // This record has no sectionHotkeys member, so the bindings read as defaults. Its
        // countdown serves a second purpose: the test checks later that saving key bindings did
        // not lose it.
        QTest::newRow("an older version's record") << "{\"countdown\": true}"
                                                   << "" << false;
        QTest::newRow("bound with Ctrl") << "{\"sectionHotkeys\": {\"section-next\": {\"key\": \"n\", \"ctrlKey\": true}}}"
                                         << "n" << true;
        // A number is not turned into the key "7"; the whole binding reads as unbound.
        QTest::newRow("a key that is no text") << "{\"sectionHotkeys\": {\"section-next\": {\"key\": 7}}}"
                                               << "" << false;
        QTest::newRow("not an object") << "{\"sectionHotkeys\": [\"n\"]}"
                                       << "" << false;
    }

    // Only section-next differs between the rows. The other five bindings have fixed expectations,
    // so each row also shows that a stored or damaged section-next does not disturb the defaults
    // around it.
    void presenterKeyBindingsLiveBesideTheOthers()
    {
        QFETCH(QString, stored);
        QFETCH(QString, nextKey);
        QFETCH(bool, nextCtrl);
        Fixture f;
        const QString key = QString::fromLatin1(PresenterPrefs::kStorageKey);
        if (!stored.isEmpty())
            f.local.setItem(key, stored);
        PresenterPrefs prefs(f.local, *f.translator);
        const CustomHotkeyMapping mapping = prefs.hotkeys();
        // The entries are checked by position, so the order of the six actions matters as much as
        // their number. An action added or moved in the presenter's mapping changes the indexes
        // used here and in the gamepad test below.
        QCOMPARE(mapping.size(), std::size_t(6));
        QCOMPARE(mapping[0].action, QStringLiteral("section-previous"));
        QCOMPARE(mapping[0].key, QString());
        QCOMPARE(mapping[2].action, QStringLiteral("talent-display"));
        QCOMPARE(mapping[2].key, QStringLiteral("t"));
        QCOMPARE(mapping[3].action, QStringLiteral("voice-follow"));
        QCOMPARE(mapping[3].key, QString());
        QCOMPARE(mapping[4].action, QStringLiteral("toggle-fullscreen"));
        QCOMPARE(mapping[4].key, QStringLiteral("F11"));
        QCOMPARE(mapping[4].description, QStringLiteral("Toggle fullscreen"));
        QCOMPARE(mapping[5].action, QStringLiteral("open-actions"));
        QCOMPARE(mapping[5].key, QStringLiteral("m"));
        QCOMPARE(mapping[5].description, QStringLiteral("Open actions menu"));
        QCOMPARE(mapping[1].action, QStringLiteral("section-next"));
        QCOMPARE(mapping[1].description, QStringLiteral("Next section"));
        QCOMPARE(mapping[1].key, nextKey);
        QCOMPARE(mapping[1].ctrlKey, nextCtrl);

        QSignalSpy changed(&prefs, &PresenterPrefs::sectionHotkeysChanged);
        prefs.updateHotkey(QStringLiteral("section-previous"), {{"key", "p"}, {"shiftKey", true}, {"action", "section-previous"}});
        prefs.updateHotkey(QStringLiteral("toggle-play"), {{"key", "x"}, {"action", "toggle-play"}}); // not the presenter's
        prefs.updateHotkey(QStringLiteral("talent-display"), {{"key", ""}, {"action", "talent-display"}});
        // Three updates give two signals. Binding section-previous counts, and so does the empty
        // key, which takes "t" away from the talent display; toggle-play is not among the six
        // presenter actions and is ignored.
        QCOMPARE(changed.count(), 2);
        const CustomHotkeyMapping reread = PresenterPrefs(f.local, *f.translator).hotkeys();
        QCOMPARE(reread[0].key, QStringLiteral("p"));
        QVERIFY(reread[0].shiftKey);
        // Unbound by choice stays unbound: the default key does not come back on its own.
        QCOMPARE(reread[2].key, QString());
        QCOMPARE(reread[1].key, nextKey);
        // Only the record of the "older version" row names countdown, and there it is true. The
        // key updates have to keep it, while in the other rows it has to stay at its default,
        // false.
        QCOMPARE(PresenterPrefs(f.local, *f.translator).countdown(), stored.contains(QLatin1String("countdown")));
        // The raw text is searched because an ignored action that was stored all the same would
        // not show up in the mapping.
        QVERIFY(!f.local.getItem(key).value_or(QString()).contains(QLatin1String("toggle-play")));
        QVERIFY(!f.stored(QStringLiteral("preferences")).has_value());

        prefs.resetHotkeys();
        // value() gives an empty string for an action that is not in this hash, so one loop checks
        // the three default keys and also that the other three actions are unbound. The reset
        // therefore removes the "p" set above and brings back the "t" that had been cleared by
        // choice.
        const QHash<QString, QString> defaults{{"talent-display", "t"}, {"toggle-fullscreen", "F11"}, {"open-actions", "m"}};
        for (const HotkeyDefinition &binding : PresenterPrefs(f.local, *f.translator).hotkeys())
            QCOMPARE(binding.key, defaults.value(binding.action));
    }

    // The remotes are off until chosen; OSC listens on the loopback unless a real address
    // was chosen, and an address that is none is not taken.
    void remotesAreOffAndOscStaysOnARealAddress()
    {
        Fixture f;
        const QString key = QString::fromLatin1(PresenterPrefs::kStorageKey);
        f.local.setItem(key, QStringLiteral("{\"oscAddress\": \"; rm -rf /\"}"));
        PresenterPrefs prefs(f.local, *f.translator);
        QVERIFY(!prefs.localControl());
        QVERIFY(!prefs.osc());
        QCOMPARE(prefs.oscAddress(), QStringLiteral("127.0.0.1"));
        QSignalSpy changed(&prefs, &PresenterPrefs::oscChanged);
        prefs.setOscAddress(QStringLiteral("not an address"));
        // A refused address is dropped without a signal, and the address held before stays in use.
        QCOMPARE(changed.count(), 0);
        prefs.setOscAddress(QStringLiteral("192.168.1.5"));
        prefs.setOsc(true);
        prefs.setLocalControl(true);
        // oscChanged stands for both the address and the switch, one signal each. setLocalControl
        // comes before this count and must not add to it.
        QCOMPARE(changed.count(), 2);
        const PresenterPrefs reread(f.local, *f.translator);
        QCOMPARE(reread.oscAddress(), QStringLiteral("192.168.1.5"));
        QVERIFY(reread.osc());
        QVERIFY(reread.localControl());
    }

    // The talent display's screen, mirroring and time: defaults when absent or unreadable,
    // stored at once beside the other members.
    void talentPreferencesLiveBesideTheOthers_data()
    {
        // The expected values sit beside the stored text because each member falls back by itself:
        // a bad or missing one takes its default and leaves its neighbours as stored. The default
        // size is 0.06.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<bool>("mirrorH");
        QTest::addColumn<bool>("mirrorV");
        QTest::addColumn<bool>("showsTime");
        QTest::addColumn<double>("timeSize");
        QTest::newRow("nothing stored") << ""
                                        << "" << false << false << false << 0.06;
        QTest::newRow("an older version's record") << "{\"countdown\": true}"
                                                   << "" << false << false << false << 0.06;
        // mirrorV is left out on purpose: the four members that are present must be read and the
        // missing one must be false.
        QTest::newRow("chosen")
            << "{\"talentDisplay\": {\"screen\": \"HDMI-1\", \"mirrorH\": true, \"showsTime\": true, \"timeSize\": 0.12}}"
            << "HDMI-1" << true << false << true << 0.12;
        // The number 1 is no boolean in JSON, so mirrorV must read as false and not as a truthy
        // value.
        QTest::newRow("wrong types") << "{\"talentDisplay\": {\"screen\": 5, \"mirrorH\": \"yes\", \"mirrorV\": 1, \"timeSize\": \"big\"}}"
                                     << "" << false << false << false << 0.06;
        // A size that is too large goes back to the default 0.06; it is not cut down to the
        // largest size allowed.
        QTest::newRow("size out of range") << "{\"talentDisplay\": {\"timeSize\": 0.5}}"
                                           << "" << false << false << false << 0.06;
        QTest::newRow("not an object") << "{\"talentDisplay\": [true]}"
                                       << "" << false << false << false << 0.06;
    }

    void talentPreferencesLiveBesideTheOthers()
    {
        QFETCH(QString, stored);
        QFETCH(QString, screen);
        QFETCH(bool, mirrorH);
        QFETCH(bool, mirrorV);
        QFETCH(bool, showsTime);
        QFETCH(double, timeSize);
        Fixture f;
        const QString key = QString::fromLatin1(PresenterPrefs::kStorageKey);
        if (!stored.isEmpty())
            f.local.setItem(key, stored);
        PresenterPrefs prefs(f.local, *f.translator);
        QCOMPARE(prefs.talentTimeSize(), timeSize);
        QCOMPARE(prefs.talentScreen(), screen);
        QCOMPARE(prefs.talentMirrorH(), mirrorH);
        QCOMPARE(prefs.talentMirrorV(), mirrorV);
        QCOMPARE(prefs.talentShowsTime(), showsTime);

        QSignalSpy changed(&prefs, &PresenterPrefs::talentChanged);
        prefs.setTalentMirrorH(mirrorH); // no change: nothing written, nothing told
        QCOMPARE(changed.count(), 0);
        // The new values differ from the stored ones in every row: no row uses "DP-2" or 0.09, and
        // the two switches are inverted. That makes four real changes, so the count of 4 below
        // holds for each row, with nothing added by the repeated mirrorH or the refused 0.2.
        prefs.setTalentScreen(QStringLiteral("DP-2"));
        prefs.setTalentMirrorV(!mirrorV);
        prefs.setTalentShowsTime(!showsTime);
        prefs.setTalentTimeSize(0.2); // too large: refused
        prefs.setTalentTimeSize(0.09);
        QCOMPARE(changed.count(), 4);
        const PresenterPrefs reread(f.local, *f.translator);
        QCOMPARE(reread.talentScreen(), QStringLiteral("DP-2"));
        // mirrorH was set only to the value it already had, so here it must come back as it was
        // first read, after four saves of the members next to it.
        QCOMPARE(reread.talentMirrorH(), mirrorH);
        QCOMPARE(reread.talentMirrorV(), !mirrorV);
        QCOMPARE(reread.talentShowsTime(), !showsTime);
        QCOMPARE(reread.talentTimeSize(), 0.09);
        // The talent members share one record with countdown, so saving them must keep it where
        // the row stored it.
        QCOMPARE(reread.countdown(), stored.contains(QLatin1String("countdown")));
        QVERIFY(!f.stored(QStringLiteral("preferences")).has_value());
    }

    // The column is a double like the button index itself. -1 can stand for "no button" because a
    // negative index is refused when read, as the last row shows, so it cannot be mistaken for a
    // stored button.
    void presenterGamepadButtonsLiveBesideTheOthers_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<double>("nextButton"); // -1 for none
        QTest::newRow("nothing stored") << "" << -1.0;
        QTest::newRow("button 4") << "{\"sectionGamepad\": {\"section-next\": 4}}" << 4.0;
        QTest::newRow("a button as text") << "{\"sectionGamepad\": {\"section-next\": \"4\"}}" << -1.0;
        QTest::newRow("a negative button") << "{\"sectionGamepad\": {\"section-next\": -2}}" << -1.0;
    }

    void presenterGamepadButtonsLiveBesideTheOthers()
    {
        QFETCH(QString, stored);
        QFETCH(double, nextButton);
        Fixture f;
        const QString key = QString::fromLatin1(PresenterPrefs::kStorageKey);
        if (!stored.isEmpty())
            f.local.setItem(key, stored);
        PresenterPrefs prefs(f.local, *f.translator);
        const CustomGamepadMapping mapping = prefs.gamepadMappings();
        QCOMPARE(mapping.size(), std::size_t(6));
        QCOMPARE(mapping[0].action, QStringLiteral("section-previous"));
        QVERIFY(!mapping[0].buttonIndex.has_value());
        // value_or turns a missing index into the -1 of the table, so bound and unbound rows share
        // one comparison.
        QCOMPARE(mapping[1].buttonIndex.value_or(-1), nextButton);
        QCOMPARE(mapping[1].description, QStringLiteral("Next section"));

        prefs.updateGamepadMapping(QStringLiteral("section-previous"), 7);
        // An empty QVariant takes the button away. In the "button 4" row this removes a stored
        // assignment; in the other rows the action had none and must stay that way.
        prefs.updateGamepadMapping(QStringLiteral("section-next"), QVariant());
        const CustomGamepadMapping reread = PresenterPrefs(f.local, *f.translator).gamepadMappings();
        QCOMPARE(reread[0].buttonIndex.value_or(-1), 7.0);
        QVERIFY(!reread[1].buttonIndex.has_value());
        QVERIFY(!f.stored(QStringLiteral("preferences")).has_value());
        prefs.resetGamepadMappings();
        // Button 7 was stored above, so this shows that the reset reaches storage and not only the
        // object it was called on.
        QVERIFY(!PresenterPrefs(f.local, *f.translator).gamepadMappings()[0].buttonIndex.has_value());
    }

    // MIDI: off, no port and nothing assigned unless chosen; members an older version does not
    // write, or that are unreadable, read as those defaults; a trigger is never read twice.
    void midiPreferencesLiveBesideTheOthers_data()
    {
        // The three trigger columns hold the text that triggerOf builds in the test: kind, channel
        // and number, or nothing when unassigned. A note on channel 0 with number 60 is written
        // "note 0 60".
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("midi");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("play");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("speed");
        QTest::newRow("nothing stored") << QByteArray() << false << ""
                                        << ""
                                        << ""
                                        << "";
        QTest::newRow("an older version's record") << json("{'osc': true, 'sectionGamepad': {'section-next': 4}}") << false << ""
                                                   << ""
                                                   << ""
                                                   << "";
        // Channels are counted from 0, so the 15 used here is the sixteenth and last MIDI channel.
        QTest::newRow("chosen") << json("{'midi': true, 'midiPort': 'Pedal:Pedal MIDI 1 24:0', 'midiMappings': {"
                                        "'toggle-play': {'kind': 'note', 'channel': 0, 'number': 60},"
                                        "'section-next': {'kind': 'control', 'channel': 15, 'number': 64},"
                                        "'speed': {'kind': 'control', 'channel': 1, 'number': 7}}}")
                                << true << "Pedal:Pedal MIDI 1 24:0"
                                << "note 0 60"
                                << "control 15 64"
                                << "control 1 7";
        // Each trigger fails for a reason of its own. The first has its channel as text and the
        // second has an unknown kind. The third is well formed, but speed is a fader and takes
        // only a control, so a note is refused for it.
        QTest::newRow("wrong types") << json("{'midi': 'yes', 'midiPort': 5, 'midiMappings': {"
                                             "'toggle-play': {'kind': 'note', 'channel': '0', 'number': 60},"
                                             "'section-next': {'kind': 'pitch', 'channel': 0, 'number': 1},"
                                             "'speed': {'kind': 'note', 'channel': 0, 'number': 7}}}")
                                     << false << ""
                                     << ""
                                     << ""
                                     << "";
        // These values sit just outside what is accepted: channel 16 is one past the last channel,
        // 15, number 128 is one past the highest MIDI number, 127, and 1.5 is within range but not
        // a whole number.
        QTest::newRow("out of range") << json("{'midiMappings': {'toggle-play': {'kind': 'note', 'channel': 16, 'number': 60},"
                                              "'section-next': {'kind': 'note', 'channel': 0, 'number': 128},"
                                              "'speed': {'kind': 'control', 'channel': 0, 'number': 1.5}}}")
                                      << false << ""
                                      << ""
                                      << ""
                                      << "";
        QTest::newRow("not an object") << json("{'midiMappings': [1], 'midiPort': null}") << false << ""
                                       << ""
                                       << ""
                                       << "";
        // Both actions claim the same note, and only one may keep it or a single key press would
        // mean two things. toggle-play wins although section-next is written first, so the order
        // in the stored text does not decide; the loser reads as unassigned.
        QTest::newRow("one note twice") << json("{'midiMappings': {'section-next': {'kind': 'note', 'channel': 0, 'number': 60},"
                                                "'toggle-play': {'kind': 'note', 'channel': 0, 'number': 60}}}")
                                        << false << ""
                                        << "note 0 60"
                                        << ""
                                        << "";
    }

    void midiPreferencesLiveBesideTheOthers()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, midi);
        QFETCH(QString, port);
        QFETCH(QString, play);
        QFETCH(QString, next);
        QFETCH(QString, speed);
        // Writes the trigger of one action in the form the table uses. An action without a trigger
        // and an action missing from the mapping both give an empty string, so the helper cannot
        // tell them apart; the size check below has to notice a missing entry.
        const auto triggerOf = [](const CustomMidiMapping &mapping, const QString &action) {
            for (const MidiMapping &entry : mapping) {
                if (entry.action == action && entry.trigger)
                    return QStringLiteral("%1 %2 %3")
                        .arg(entry.trigger->kind == MidiTrigger::Kind::Note ? "note" : "control")
                        .arg(entry.trigger->channel)
                        .arg(entry.trigger->number);
            }
            return QString();
        };
        Fixture f;
        const QString key = QString::fromLatin1(PresenterPrefs::kStorageKey);
        if (!stored.isEmpty())
            f.local.setItem(key, QString::fromUtf8(stored));
        PresenterPrefs prefs(f.local, *f.translator);
        QCOMPARE(prefs.midi(), midi);
        QCOMPARE(prefs.midiPort(), port);
        const CustomMidiMapping mapping = prefs.midiMappings();
        // This mapping is longer than the presenter's six keys: it also holds teleprompter actions
        // such as toggle-play, which comes first, and ends with the speed fader. The size, the
        // front and the back are checked by position.
        QCOMPARE(mapping.size(), std::size_t(27));
        QCOMPARE(mapping.front().description, QStringLiteral("Play/Pause"));
        QCOMPARE(mapping.back().action, QStringLiteral("speed"));
        QCOMPARE(mapping.back().description, QStringLiteral("Scroll speed (fader)"));
        QCOMPARE(triggerOf(mapping, QStringLiteral("toggle-play")), play);
        QCOMPARE(triggerOf(mapping, QStringLiteral("section-next")), next);
        QCOMPARE(triggerOf(mapping, QStringLiteral("speed")), speed);

        QSignalSpy switched(&prefs, &PresenterPrefs::midiChanged);
        QSignalSpy assigned(&prefs, &PresenterPrefs::midiMappingsChanged);
        prefs.setMidi(!midi);
        prefs.setMidiPort(QStringLiteral("Keys"));
        prefs.setMidiPort(QStringLiteral("Keys"));
        // midiChanged covers the switch and the port. setMidi gives one signal and the first
        // setMidiPort another; the second call names the port already set and gives none.
        QCOMPARE(switched.count(), 2);
        const QVariantMap note{{"kind", "note"}, {"channel", 3}, {"number", 1}};
        // updateMidiMapping answers with an empty string, or with the description of the action
        // that already holds the trigger. The first call takes the note for section-previous, so
        // the same note for toggle-play is refused and the answer names "Previous section".
        QCOMPARE(prefs.updateMidiMapping(QStringLiteral("section-previous"), note), QString());
        QCOMPARE(prefs.updateMidiMapping(QStringLiteral("toggle-play"), note), QStringLiteral("Previous section"));
        // An empty answer alone does not mean that the trigger was taken: a note cannot drive the
        // speed fader, and the check on the reread object expects speed to be as it was before.
        QCOMPARE(prefs.updateMidiMapping(QStringLiteral("speed"), QVariantMap{{"kind", "note"}, {"channel", 0}, {"number", 9}}), QString());
        QCOMPARE(prefs.updateMidiMapping(QStringLiteral("section-next"), QVariant()), QString());
        // Four calls give two signals, one for the new note of section-previous and one for
        // clearing section-next, which counts even in rows where it had no trigger. The two
        // refused triggers tell nobody.
        QCOMPARE(assigned.count(), 2);

        const PresenterPrefs reread(f.local, *f.translator);
        QCOMPARE(reread.midi(), !midi);
        QCOMPARE(reread.midiPort(), QStringLiteral("Keys"));
        QCOMPARE(triggerOf(reread.midiMappings(), QStringLiteral("section-previous")), QStringLiteral("note 3 1"));
        // The refused note must leave the earlier trigger in place: in the "chosen" row
        // toggle-play still reads "note 0 60".
        QCOMPARE(triggerOf(reread.midiMappings(), QStringLiteral("toggle-play")), play);
        QCOMPARE(triggerOf(reread.midiMappings(), QStringLiteral("section-next")), QString());
        QCOMPARE(triggerOf(reread.midiMappings(), QStringLiteral("speed")), speed);
        QVERIFY(!f.stored(QStringLiteral("preferences")).has_value());

        prefs.resetMidiMappings();
        // However many triggers it clears, the reset gives one signal, which takes the count from
        // 2 to 3.
        QCOMPARE(assigned.count(), 3);
        for (const MidiMapping &entry : PresenterPrefs(f.local, *f.translator).midiMappings())
            QVERIFY2(!entry.trigger, qPrintable(entry.action));
        // Resetting the assignments leaves the MIDI switch as it was set above.
        QCOMPARE(PresenterPrefs(f.local, *f.translator).midi(), !midi);
    }

    void nothingStoredKeepsTheDefaultsAndWritesNothing()
    {
        Fixture f;
        // Having nothing to load counts as a successful load. It must not write the defaults
        // either, which is why storage is checked to be still empty at the end.
        QVERIFY(f.loadPrefs());
        QCOMPARE(f.prefs->record(), PreferenceRecord::defaults(*f.translator));
        QCOMPARE(f.prefs->hotkeys().size(), std::size_t(20));
        QCOMPARE(f.prefs->hotkeys().front().key, QStringLiteral(" "));
        QCOMPARE(f.prefs->hotkeys().front().description, QStringLiteral("Play/Pause"));
        QCOMPARE(f.prefs->gamepadMappings().size(), std::size_t(20));
        QVERIFY(!f.prefs->gamepadMappings().front().buttonIndex.has_value());
        QCOMPARE(f.stored(QStringLiteral("preferences")), std::nullopt);
    }

    // One bad field discards the whole record. Most refused rows carry a font size of 30, which is
    // valid by itself, so the expected 24 shows that good fields are given up together with the
    // bad one. Unknown fields are the exception: they are dropped and the rest is kept.
    void storedRecordsLoadOrFallBackAsAWhole_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<double>("fontSizePx");
        QTest::addColumn<QString>("fgColor");
        QTest::newRow("only font size") << json("{'fontSizePx':30}") << true << 30.0 << "#ffffff";
        QTest::newRow("extra fields dropped") << json("{'fontSizePx':18,'theme':'x','fgColor':'#A0b1C2'}") << true << 18.0 << "#A0b1C2";
        // The limits belong to the allowed ranges: 200 for the font size, 3 for the line height, 0
        // for the dimming and 100 for the band position.
        QTest::newRow("range ends included") << json("{'fontSizePx':200,'lineHeight':3,'dimmingIntensity':0,'highlightBandPosPct':100}")
                                             << true << 200.0 << "#ffffff";
        QTest::newRow("band of 3 lines") << json("{'fontSizePx':30,'highlightBandLines':3}") << false << 24.0 << "#ffffff";
        // A colour needs all six digits; the three-digit short form makes the record unreadable.
        QTest::newRow("short colour") << json("{'fontSizePx':30,'fgColor':'#FFF'}") << false << 24.0 << "#ffffff";
        QTest::newRow("line height 3.5") << json("{'fontSizePx':30,'lineHeight':3.5}") << false << 24.0 << "#ffffff";
        // The smallest font size is 16, so 15.9 is refused; it is not rounded up to the limit.
        QTest::newRow("font too small") << json("{'fontSizePx':15.9}") << false << 24.0 << "#ffffff";
        QTest::newRow("number as text") << json("{'fontSizePx':'30'}") << false << 24.0 << "#ffffff";
        QTest::newRow("bad alignment") << json("{'fontSizePx':30,'textAlignment':'justify'}") << false << 24.0 << "#ffffff";
        QTest::newRow("mirror not boolean") << json("{'fontSizePx':30,'mirrorH':1}") << false << 24.0 << "#ffffff";
        // An entry in the gamepad map has to carry its button index, and leaving it out spoils the
        // whole record, not just that one binding.
        QTest::newRow("button without index") << json(
            "{'fontSizePx':30,'customGamepadMappings':{'toggle-play':{'action':'toggle-play','description':'P'}}}")
                                              << false << 24.0 << "#ffffff";
        QTest::newRow("hotkey flag not boolean")
            << json("{'fontSizePx':30,'customHotkeys':{'go-end':{'key':'End','ctrlKey':'yes','action':'go-end','description':'E'}}}")
            << false << 24.0 << "#ffffff";
        QTest::newRow("not a record") << json("[1,2]") << false << 24.0 << "#ffffff";
        // The pace of 40 is the lowest allowed, and the target of 36000 seconds is ten hours; both
        // must be accepted.
        QTest::newRow("speed in words") << json("{'fontSizePx':30,'speedUnit':'wordsPerMinute','speedWpm':40,'targetDurationSec':36000}")
                                        << true << 30.0 << "#ffffff";
        QTest::newRow("unknown speed unit") << json("{'fontSizePx':30,'speedUnit':'wpm'}") << false << 24.0 << "#ffffff";
        // The fastest pace allowed is 300 words a minute, so 301 is the first whole number past
        // the limit.
        QTest::newRow("pace too fast") << json("{'fontSizePx':30,'speedWpm':301}") << false << 24.0 << "#ffffff";
        QTest::newRow("negative target") << json("{'fontSizePx':30,'targetDurationSec':-1}") << false << 24.0 << "#ffffff";
    }

    void storedRecordsLoadOrFallBackAsAWhole()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, accepted);
        QFETCH(double, fontSizePx);
        QFETCH(QString, fgColor);
        Fixture f;
        // No row stores speedPxPerSec. Setting 120 before the load makes a leftover visible: the
        // check below wants the default 50, and without this line a load that kept old values
        // would pass unnoticed.
        f.prefs->setSpeedPxPerSec(120);
        f.store(QStringLiteral("preferences"), stored);
        // ignoreMessage does more than hide the warning: the test fails if the message does not
        // come, so a refused record must also be reported. Accepted rows set no such expectation.
        if (!accepted)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Failed to load preferences, using defaults:")));
        // A refused record still counts as loaded, because the defaults take its place.
        QVERIFY(f.loadPrefs());
        QCOMPARE(f.prefs->fontSizePx(), fontSizePx);
        QCOMPARE(f.prefs->fgColor(), fgColor);
        // Missing fields take their defaults, not the values held before loading.
        QCOMPARE(f.prefs->speedPxPerSec(), 50.0);
        QCOMPARE(f.prefs->hotkeys(), createDefaultMapping(*f.translator));
        // Loading must leave the stored bytes as they are, even for a refused record.
        QCOMPARE(f.stored(QStringLiteral("preferences")), std::optional<QByteArray>(stored));
    }

    // The storage's check: a record is whole when it has every field each save writes. Those
    // added later are missing from what earlier versions saved, which must not count as damage.
    void aWholeRecordPassesTheStoredCheck_data()
    {
        QTest::addColumn<QStringList>("leftOut");
        QTest::addColumn<bool>("whole");
        QTest::newRow("as saved now") << QStringList{} << true;
        // These three fields may be missing without the record counting as damaged. A new field
        // that older saves lack needs the same treatment, or the check would turn those saves
        // down.
        QTest::newRow("as an earlier version saved it") << QStringList{"speedUnit", "speedWpm", "targetDurationSec"} << true;
        QTest::newRow("without the key maps") << QStringList{"customHotkeys", "customGamepadMappings"} << true;
        QTest::newRow("without the font size") << QStringList{"fontSizePx"} << false;
        // The row above that leaves out speedUnit is still whole, so it is the missing
        // speedPxPerSec that makes this one fail.
        QTest::newRow("without the speed") << QStringList{"speedPxPerSec", "speedUnit"} << false;
    }

    void aWholeRecordPassesTheStoredCheck()
    {
        QFETCH(QStringList, leftOut);
        QFETCH(bool, whole);
        JsonNode record = JsonNode::object();
        // The starting point is what toJson writes today, not a list kept by hand, so a field
        // added to the record enters this test by itself.
        const JsonNode saved = PreferenceRecord{}.toJson();
        for (const auto &[field, value] : saved.members()) {
            if (!leftOut.contains(field))
                record.insert(field, value);
        }
        QCOMPARE(PreferenceRecord::loadsFromStorage(QStringLiteral("preferences"), record), whole);
        // A whole record with a value out of range is refused all the same.
        record.insert(QStringLiteral("speedWpm"), JsonNode::number(1000));
        QVERIFY(!PreferenceRecord::loadsFromStorage(QStringLiteral("preferences"), record));
    }

    // A stored hotkey map with entries replaces the defaults and is not merged with them: two
    // bindings are stored and two come back, in stored order and with their stored descriptions.
    // Flags left out read as false and the extra member is dropped. The gamepad map is empty,
    // which counts as not customized and gives the defaults.
    void storedMapsAreUsedExactlyUnlessEmpty()
    {
        Fixture f;
        f.store(QStringLiteral("preferences"),
                json("{'customHotkeys':{'mirror-h':{'key':'m','ctrlKey':true,'extra':1,'action':'mirror-h','description':'Mirror'},'toggle-"
                     "play':{'key':'p','action':'toggle-play','description':'Go'}},'customGamepadMappings':{}}"));
        QVERIFY(f.loadPrefs());
        const CustomHotkeyMapping expected
            = {{"m", true, false, false, "mirror-h", "Mirror"}, {"p", false, false, false, "toggle-play", "Go"}};
        QCOMPARE(f.prefs->hotkeys(), expected);
        QCOMPARE(f.prefs->gamepadMappings(), createDefaultGamepadMapping(*f.translator));
    }

    void saveWritesTheWholeRecordInFieldOrderAndLoadsBack()
    {
        Fixture f;
        f.prefs->setFontFamily(QStringLiteral("Georgia, serif"));
        f.prefs->setLineHeight(1.75);
        f.prefs->updateGamepadMapping(QStringLiteral("go-end"), std::optional<double>(1003));
        f.prefs->save();
        const QByteArray written = *f.stored(QStringLiteral("preferences"));
        const std::optional<JsonNode> record = JsonNode::parse(written);
        QVERIFY(record);
        QStringList fields;
        for (const auto &member : record->members())
            fields.append(member.first);
        // The list fixes both the set of fields and their order in the text. A field added to the
        // record has to be added here at the same place.
        QCOMPARE(fields,
                 (QStringList{"fontFamily", "fontSizePx", "lineHeight", "fgColor", "bgColor", "speedPxPerSec", "speedMin", "speedMax",
                              "speedUnit", "speedWpm", "targetDurationSec", "mirrorH", "mirrorV", "highlightBandLines",
                              "highlightBandPosPct", "dimmingIntensity", "textAlignment", "customHotkeys", "customGamepadMappings"}));
        // The entries inside the map keep their order as well, from toggle-play to align-right.
        // Tests that look at front() or at an index depend on this.
        QCOMPARE(record->find("customHotkeys")->members().front().first, QStringLiteral("toggle-play"));
        QCOMPARE(record->find("customHotkeys")->members().back().first, QStringLiteral("align-right"));

        // The copy is taken before f.open(), so the loaded record is compared with values held
        // apart from the store.
        const PreferenceRecord saved = f.prefs->record();
        f.open();
        QVERIFY(f.loadPrefs());
        QCOMPARE(f.prefs->record(), saved);
        // Index 6 is the place of go-end in the default order, and its large button number has to
        // come back unchanged.
        QCOMPARE(f.prefs->gamepadMappings()[6].buttonIndex, std::optional<double>(1003));
    }

    // The font moves in steps of 2 between 16 and 200, and the speed in steps of 5. A step that
    // would pass a limit stops on it: 17 less 2 is 15 and gives 16, 199 plus 2 is 201 and gives
    // 200, and 12 less 5 is 7 and gives 10.
    void adjustersStayInBoundsAndSave_data()
    {
        QTest::addColumn<QString>("adjuster");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("speedMax");
        QTest::addColumn<double>("expected");
        QTest::newRow("font down at 16") << "decreaseFontSize" << 16.0 << 200.0 << 16.0;
        QTest::newRow("font down at 17") << "decreaseFontSize" << 17.0 << 200.0 << 16.0;
        QTest::newRow("font up at 199") << "increaseFontSize" << 199.0 << 200.0 << 200.0;
        QTest::newRow("font up at 24") << "increaseFontSize" << 24.0 << 200.0 << 26.0;
        // The start lies above the maximum the row sets. The result has to be that maximum, 100,
        // and not 155.
        QTest::newRow("speed up past lowered max") << "increaseSpeed" << 150.0 << 100.0 << 100.0;
        QTest::newRow("speed up") << "increaseSpeed" << 50.0 << 200.0 << 55.0;
        QTest::newRow("speed down at min") << "decreaseSpeed" << 12.0 << 200.0 << 10.0;
        // Set in words a minute, the speed steps in words a minute, within their own limits.
        QTest::newRow("pace up") << "increaseSpeedInWords" << 150.0 << 100.0 << 155.0;
        // 298 plus 5 is 303 and stops at 300. The speedMax of 100 in this row must play no part,
        // because it limits pixels a second only.
        QTest::newRow("pace up at max") << "increaseSpeedInWords" << 298.0 << 100.0 << 300.0;
        QTest::newRow("pace down at min") << "decreaseSpeedInWords" << 42.0 << 200.0 << 40.0;
    }

    void adjustersStayInBoundsAndSave()
    {
        QFETCH(QString, adjuster);
        QFETCH(double, start);
        QFETCH(double, speedMax);
        QFETCH(double, expected);
        Fixture f;
        const bool font = adjuster.contains(QLatin1String("Font"));
        const bool words = adjuster.endsWith(QLatin1String("InWords"));
        if (words) {
            // "InWords" is 7 letters long and only marks the row. Without it
            // "increaseSpeedInWords" names the method increaseSpeed; the speed unit set next
            // decides which of the two speeds that method changes.
            adjuster.chop(7);
            f.prefs->setSpeedUnit(QStringLiteral("wordsPerMinute"));
            f.prefs->setSpeedWpm(start);
        }
        // Rows in words a minute put 50 into the pixel speed, so that the check further down can
        // show that the step left it alone.
        font ? f.prefs->setFontSizePx(start) : f.prefs->setSpeedPxPerSec(words ? 50 : start);
        f.prefs->setSpeedMax(speedMax);
        // The method is called by the name from the table. invokeMethod returns false when there
        // is no such invokable method, so a misspelt name fails here.
        QVERIFY(QMetaObject::invokeMethod(f.prefs.get(), adjuster.toLatin1().constData()));
        const double changed = font ? f.prefs->fontSizePx() : words ? f.prefs->speedWpm() : f.prefs->speedPxPerSec();
        QCOMPARE(changed, expected);
        if (words)
            QCOMPARE(f.prefs->speedPxPerSec(), 50.0);
        // save() is not called in this test, so a record found here was written without an
        // explicit save.
        const std::optional<JsonNode> record = JsonNode::parse(*f.stored(QStringLiteral("preferences")));
        const QString field = font ? QStringLiteral("fontSizePx") : words ? QStringLiteral("speedWpm") : QStringLiteral("speedPxPerSec");
        QCOMPARE(record->find(field)->toNumber(), expected);
    }

    void togglesAndAlignmentSaveAndEachFieldSignalsAlone()
    {
        Fixture f;
        QSignalSpy mirror(f.prefs.get(), &PrefsStore::mirrorHChanged);
        QSignalSpy font(f.prefs.get(), &PrefsStore::fontSizePxChanged);
        f.prefs->toggleMirrorH();
        f.prefs->toggleMirrorV();
        f.prefs->setTextAlignment(QStringLiteral("right"));
        // Three preferences changed, yet the mirrorH signal came once and the font signal not at
        // all: a change must not announce fields it did not touch.
        QCOMPARE(mirror.count(), 1);
        QCOMPARE(font.count(), 0);
        const std::optional<JsonNode> record = JsonNode::parse(*f.stored(QStringLiteral("preferences")));
        QCOMPARE(record->find("mirrorH")->toBool(), true);
        QCOMPARE(record->find("mirrorV")->toBool(), true);
        QCOMPARE(record->find("textAlignment")->toString(), QStringLiteral("right"));
    }

    // An update replaces the entry where it stands: toggle-play is still at the front and the size
    // is still 20. Index 12 is likewise the fixed place of mirror-v, which takes button 3 and then
    // loses it through an empty QVariant.
    void bindingMapOperations()
    {
        Fixture f;
        HotkeyDefinition play{"p", false, true, false, "toggle-play", "Play/Pause"};
        f.prefs->updateHotkey(QStringLiteral("toggle-play"), play);
        QCOMPARE(f.prefs->hotkeys().front(), play);
        QCOMPARE(f.prefs->hotkeys().size(), std::size_t(20));

        f.prefs->updateGamepadMapping(QStringLiteral("mirror-v"), std::optional<double>(3));
        QCOMPARE(f.prefs->gamepadMappings()[12].buttonIndex, std::optional<double>(3));
        f.prefs->updateGamepadMapping(QStringLiteral("mirror-v"), QVariant());
        QCOMPARE(f.prefs->gamepadMappings()[12].buttonIndex, std::nullopt);

        f.prefs->resetHotkeys();
        f.prefs->resetGamepadMappings();
        QCOMPARE(f.prefs->hotkeys(), createDefaultMapping(*f.translator));
        // The key is read from the stored record, not from the store, to show that the resets were
        // saved without a call to save(). The "p" set earlier must be a space again.
        QCOMPARE(JsonNode::parse(*f.stored(QStringLiteral("preferences")))
                     ->find("customHotkeys")
                     ->members()
                     .front()
                     .second.find("key")
                     ->toString(),
                 QStringLiteral(" "));
    }

    // An action without an entry in the map is not added to it, and the call must not cause a save
    // either: storage stays empty.
    void aMappingUpdateForAnUnknownActionWritesNothing()
    {
        Fixture f;
        f.prefs->updateGamepadMapping(QStringLiteral("launch-rocket"), std::optional<double>(1));
        QCOMPARE(f.stored(QStringLiteral("preferences")), std::nullopt);
    }

    // reset changes only what is in memory. The 80 saved before it is still in storage, so a
    // caller who wants the defaults to last has to save afterwards.
    void resetRestoresDefaultsWithoutSaving()
    {
        Fixture f;
        f.prefs->setFontSizePx(80);
        f.prefs->setBgColor(QStringLiteral("#102030"));
        f.prefs->save();
        f.prefs->reset();
        QCOMPARE(f.prefs->record(), PreferenceRecord::defaults(*f.translator));
        QCOMPARE(JsonNode::parse(*f.stored(QStringLiteral("preferences")))->find("fontSizePx")->toNumber(), 80.0);
    }

    void applyPublishesTheDisplayValues()
    {
        Fixture f;
        f.prefs->setBgColor(QStringLiteral("#112233"));
        f.prefs->setFgColor(QStringLiteral("#ddeeff"));
        f.prefs->setFontSizePx(48);
        // The background still has its old value here although the preference has changed: nothing
        // reaches the style until applyCSSVariables is called.
        QCOMPARE(f.style.teleprompterBg(), QColor(QStringLiteral("#000000")));
        QSignalSpy spy(&f.style, &StyleVariables::changed);
        f.prefs->applyCSSVariables();
        // All values are published together under one signal, so a listener does not react once
        // for each of them.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(f.style.teleprompterBg(), QColor(QStringLiteral("#112233")));
        QCOMPARE(f.style.teleprompterFg(), QColor(QStringLiteral("#ddeeff")));
        QCOMPARE(f.style.fontSize(), QStringLiteral("48px"));
        // The alignment was not set in this test, so its default is published along with the
        // changed values.
        QCOMPARE(f.style.textAlignment(), QStringLiteral("center"));
    }

    void descriptionsFollowTheLanguage()
    {
        Fixture f(QStringLiteral("es-ES"));
        const CustomHotkeyMapping spanish = createDefaultMapping(*f.translator);
        f.translator->setLanguage(QStringLiteral("en-US"));
        // The function returns a new mapping and leaves its argument alone, which is why the
        // Spanish one can still be compared below. Only the descriptions are translated; the key
        // of the binding stays.
        const CustomHotkeyMapping english = updateDescriptionsInMapping(spanish, *f.translator);
        QCOMPARE(english.front().description, QStringLiteral("Play/Pause"));
        QCOMPARE(english.front().key, spanish.front().key);
        QVERIFY(spanish.front().description != english.front().description);
        QCOMPARE(getLocalizedDescription(QStringLiteral("close-modal"), *f.translator), QStringLiteral("Close"));
        // An action without a description gives back its own name, so there is still some text to
        // show.
        QCOMPARE(getLocalizedDescription(QStringLiteral("unknown-action"), *f.translator), QStringLiteral("unknown-action"));
    }
};

QTEST_GUILESS_MAIN(TestPrefsStore)
#include "test_prefs_store.moc"
