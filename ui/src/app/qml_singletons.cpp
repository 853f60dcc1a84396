/*
 * Answers the QML engine's request for a singleton with the object that the UiRoot behind that
 * engine already holds. Every factory takes the same path: it hands the engine and a pointer to
 * one UiRoot accessor to UiRoot::exposeToQml and returns what comes back. Nothing is constructed
 * here, so QML and the C++ code work on the same state. The engine must have been attached to a
 * UiRoot first, which UiRoot::load does before it loads any QML.
 */
#include "app/qml_singletons.h"

#include "app/ui_root.h"

namespace vellumora::ui {

// The QJSEngine parameter is unnamed because it is unused, but it has to stay: QML recognises a
// singleton factory by this exact signature.
TeleprompterStore *TeleprompterStoreSingleton::create(QQmlEngine *engine, QJSEngine *)
{
    return UiRoot::exposeToQml(engine, &UiRoot::teleprompterStore);
}

ReadingPace *ReadingPaceSingleton::create(QQmlEngine *engine, QJSEngine *)
{
    return UiRoot::exposeToQml(engine, &UiRoot::readingPace);
}

ReadingTime *ReadingTimeSingleton::create(QQmlEngine *engine, QJSEngine *)
{
    return UiRoot::exposeToQml(engine, &UiRoot::readingTime);
}

PrefsStore *PrefsStoreSingleton::create(QQmlEngine *engine, QJSEngine *)
{
    return UiRoot::exposeToQml(engine, &UiRoot::prefsStore);
}

// Returns LocalControlServer although QML knows it as LocalControl; the return type must match the
// QML_FOREIGN type, not the QML name.
LocalControlServer *LocalControlSingleton::create(QQmlEngine *engine, QJSEngine *)
{
    return UiRoot::exposeToQml(engine, &UiRoot::localControl);
}

OscListener *OscListenerSingleton::create(QQmlEngine *engine, QJSEngine *)
{
    return UiRoot::exposeToQml(engine, &UiRoot::oscListener);
}

// Shares the instance that UiRoot starts and stops as the phone remote preference changes.
PhoneRemoteServer *PhoneRemoteSingleton::create(QQmlEngine *engine, QJSEngine *)
{
    return UiRoot::exposeToQml(engine, &UiRoot::phoneRemote);
}

MidiInput *MidiInputSingleton::create(QQmlEngine *engine, QJSEngine *)
{
    return UiRoot::exposeToQml(engine, &UiRoot::midiInput);
}

TalentDisplay *TalentDisplaySingleton::create(QQmlEngine *engine, QJSEngine *)
{
    return UiRoot::exposeToQml(engine, &UiRoot::talentDisplay);
}

VoiceFollow *VoiceFollowSingleton::create(QQmlEngine *engine, QJSEngine *)
{
    return UiRoot::exposeToQml(engine, &UiRoot::voiceFollow);
}

VoiceSettings *VoiceSettingsSingleton::create(QQmlEngine *engine, QJSEngine *)
{
    return UiRoot::exposeToQml(engine, &UiRoot::voiceSettings);
}

PresenterPrefs *PresenterPrefsSingleton::create(QQmlEngine *engine, QJSEngine *)
{
    return UiRoot::exposeToQml(engine, &UiRoot::presenterPrefs);
}

StyleVariables *StyleVariablesSingleton::create(QQmlEngine *engine, QJSEngine *)
{
    return UiRoot::exposeToQml(engine, &UiRoot::styleVariables);
}

FileStore *FileStoreSingleton::create(QQmlEngine *engine, QJSEngine *)
{
    return UiRoot::exposeToQml(engine, &UiRoot::fileStore);
}

I18nStore *I18nStoreSingleton::create(QQmlEngine *engine, QJSEngine *)
{
    return UiRoot::exposeToQml(engine, &UiRoot::i18nStore);
}

Router *RouterSingleton::create(QQmlEngine *engine, QJSEngine *)
{
    return UiRoot::exposeToQml(engine, &UiRoot::router);
}

Notification *NotificationSingleton::create(QQmlEngine *engine, QJSEngine *)
{
    return UiRoot::exposeToQml(engine, &UiRoot::notification);
}

Icons *IconsSingleton::create(QQmlEngine *engine, QJSEngine *)
{
    return UiRoot::exposeToQml(engine, &UiRoot::icons);
}

HotkeyManager *HotkeyManagerSingleton::create(QQmlEngine *engine, QJSEngine *)
{
    return UiRoot::exposeToQml(engine, &UiRoot::hotkeyManager);
}

CloudStore *CloudStoreSingleton::create(QQmlEngine *engine, QJSEngine *)
{
    return UiRoot::exposeToQml(engine, &UiRoot::cloudStore);
}

HostBridgeService *HostBridgeServiceSingleton::create(QQmlEngine *engine, QJSEngine *)
{
    return UiRoot::exposeToQml(engine, &UiRoot::hostBridgeService);
}

// The object returned works on the same stores that the other factories hand out, so a reset
// started from QML shows wherever those stores are bound.
DataManagement *DataManagementSingleton::create(QQmlEngine *engine, QJSEngine *)
{
    return UiRoot::exposeToQml(engine, &UiRoot::dataManagement);
}

DesktopEnrollmentService *DesktopEnrollmentServiceSingleton::create(QQmlEngine *engine, QJSEngine *)
{
    return UiRoot::exposeToQml(engine, &UiRoot::desktopEnrollmentService);
}

// QML sees this one as SignInService. It is a separate object from the settings value that UiRoot
// reads while building its network services.
SignInServiceSettings *SignInServiceSettingsSingleton::create(QQmlEngine *engine, QJSEngine *)
{
    return UiRoot::exposeToQml(engine, &UiRoot::signInServiceSettings);
}

UnifiedMTLSService *UnifiedMTLSServiceSingleton::create(QQmlEngine *engine, QJSEngine *)
{
    return UiRoot::exposeToQml(engine, &UiRoot::unifiedMTLSService);
}

OAuthCallbackController *OAuthCallbackControllerSingleton::create(QQmlEngine *engine, QJSEngine *)
{
    return UiRoot::exposeToQml(engine, &UiRoot::oauthCallbackController);
}

} // namespace vellumora::ui
