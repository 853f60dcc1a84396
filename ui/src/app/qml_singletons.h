/*
 * Declares one small wrapper for each object that QML may reach by name, pairing a C++ type with
 * its QML name and a factory. The wrappers hold no state and are not instantiated as elements; the
 * QML type registration reads their macros, and the engine calls create() when a page first uses
 * the name. The factories lead to UiRoot, so an exposed object lives as long as the root and not
 * as long as a page. To expose another object, add a wrapper here, a matching factory in the
 * source file and an accessor on UiRoot.
 */
#pragma once

// The root-owned stores and services as QML singletons. They know nothing of QML's
// registration: each wrapper here names one for QML and hands out the root's instance,
// which C++ keeps owning.

#include "core/router.h"
#include "cloud/oauth_callback_controller.h"
#include "talent/talent_display.h"
#include "voice/voice_follow.h"
#include "voice/voice_settings.h"
#include "input/hotkey_manager.h"
#include "midi/midi_input.h"
#include "remote/local_control_server.h"
#include "remote/osc_listener.h"
#include "remote/phone_remote_server.h"
#include "app/data_management.h"
#include "cloud/backend/desktop_enrollment_service.h"
#include "cloud/backend/sign_in_service_settings.h"
#include "host_api/host_bridge_service.h"
#include "core/icons.h"
#include "core/notification.h"
#include "cloud/backend/unified_mtls_service.h"
#include "cloud/cloud_store.h"
#include "files/file_store.h"
#include "i18n/i18n_store.h"
#include "settings/prefs_store.h"
#include "settings/presenter_prefs.h"
#include "settings/style_variables.h"
#include "prompter/reading_pace.h"
#include "prompter/reading_time.h"
#include "prompter/teleprompter_store.h"

#include <QtQml/qqml.h>

// The engines appear only as pointers in the signatures, so declarations are enough. The exposed
// types are included in full because QML_FOREIGN needs the complete type.
class QJSEngine;
class QQmlEngine;

namespace vellumora::ui {

// The pattern that the wrappers below repeat. The registration sits on a separate struct, so
// TeleprompterStore itself needs no QML macros.
struct TeleprompterStoreSingleton
{
    // Q_GADGET gives the struct the meta-object that carries the QML macros without making it a
    // QObject. It leaves the access level private, which is why public has to be restated before
    // create() even in a struct.
    Q_GADGET
    QML_FOREIGN(vellumora::ui::TeleprompterStore)
    QML_NAMED_ELEMENT(TeleprompterStore)
    QML_SINGLETON
public:
    // The name, the parameters and the return type must stay exactly like this. With a factory
    // that does not match, QML would try to default-construct the type, giving pages an object of
    // their own or failing to compile.
    static TeleprompterStore *create(QQmlEngine *engine, QJSEngine *);
};

struct ReadingPaceSingleton
{
    Q_GADGET
    QML_FOREIGN(vellumora::ui::ReadingPace)
    QML_NAMED_ELEMENT(ReadingPace)
    QML_SINGLETON
public:
    static ReadingPace *create(QQmlEngine *engine, QJSEngine *);
};

// UiRoot links its ReadingTime to the teleprompter store and the reading pace after construction;
// an instance made by QML would lack that link.
struct ReadingTimeSingleton
{
    Q_GADGET
    QML_FOREIGN(vellumora::ui::ReadingTime)
    QML_NAMED_ELEMENT(ReadingTime)
    QML_SINGLETON
public:
    static ReadingTime *create(QQmlEngine *engine, QJSEngine *);
};

struct PrefsStoreSingleton
{
    Q_GADGET
    QML_FOREIGN(vellumora::ui::PrefsStore)
    QML_NAMED_ELEMENT(PrefsStore)
    QML_SINGLETON
public:
    static PrefsStore *create(QQmlEngine *engine, QJSEngine *);
};

struct PresenterPrefsSingleton
{
    Q_GADGET
    QML_FOREIGN(vellumora::ui::PresenterPrefs)
    QML_NAMED_ELEMENT(PresenterPrefs)
    QML_SINGLETON
public:
    static PresenterPrefs *create(QQmlEngine *engine, QJSEngine *);
};

// The root tells this object which window is the operator's only after Main.qml has loaded, so QML
// that runs during loading sees it without one.
struct TalentDisplaySingleton
{
    Q_GADGET
    QML_FOREIGN(vellumora::ui::TalentDisplay)
    QML_NAMED_ELEMENT(TalentDisplay)
    QML_SINGLETON
public:
    static TalentDisplay *create(QQmlEngine *engine, QJSEngine *);
};

// The root supplies the microphone factory and the settings source that this object needs, so QML
// cannot build it alone.
struct VoiceFollowSingleton
{
    Q_GADGET
    QML_FOREIGN(vellumora::ui::VoiceFollow)
    QML_NAMED_ELEMENT(VoiceFollow)
    QML_SINGLETON
public:
    static VoiceFollow *create(QQmlEngine *engine, QJSEngine *);
};

struct VoiceSettingsSingleton
{
    Q_GADGET
    QML_FOREIGN(vellumora::ui::VoiceSettings)
    QML_NAMED_ELEMENT(VoiceSettings)
    QML_SINGLETON
public:
    static VoiceSettings *create(QQmlEngine *engine, QJSEngine *);
};

// The QML name drops the Server of the C++ type. Renaming the element breaks the pages that use
// it, while renaming the C++ type does not.
struct LocalControlSingleton
{
    Q_GADGET
    QML_FOREIGN(vellumora::ui::LocalControlServer)
    QML_NAMED_ELEMENT(LocalControl)
    QML_SINGLETON
public:
    static LocalControlServer *create(QQmlEngine *engine, QJSEngine *);
};

// Whether it listens is decided by UiRoot, which starts or stops it when the OSC preference
// changes.
struct OscListenerSingleton
{
    Q_GADGET
    QML_FOREIGN(vellumora::ui::OscListener)
    QML_NAMED_ELEMENT(OscListener)
    QML_SINGLETON
public:
    static OscListener *create(QQmlEngine *engine, QJSEngine *);
};

// Another shortened name: pages write PhoneRemote for the C++ type PhoneRemoteServer.
struct PhoneRemoteSingleton
{
    Q_GADGET
    QML_FOREIGN(vellumora::ui::PhoneRemoteServer)
    QML_NAMED_ELEMENT(PhoneRemote)
    QML_SINGLETON
public:
    static PhoneRemoteServer *create(QQmlEngine *engine, QJSEngine *);
};

// Exposes the input that UiRoot starts on the preferred port; the manager that turns its messages
// into commands is not exposed here.
struct MidiInputSingleton
{
    Q_GADGET
    QML_FOREIGN(vellumora::ui::MidiInput)
    QML_NAMED_ELEMENT(MidiInput)
    QML_SINGLETON
public:
    static MidiInput *create(QQmlEngine *engine, QJSEngine *);
};

struct StyleVariablesSingleton
{
    Q_GADGET
    QML_FOREIGN(vellumora::ui::StyleVariables)
    QML_NAMED_ELEMENT(StyleVariables)
    QML_SINGLETON
public:
    static StyleVariables *create(QQmlEngine *engine, QJSEngine *);
};

struct FileStoreSingleton
{
    Q_GADGET
    QML_FOREIGN(vellumora::ui::FileStore)
    QML_NAMED_ELEMENT(FileStore)
    QML_SINGLETON
public:
    static FileStore *create(QQmlEngine *engine, QJSEngine *);
};

struct I18nStoreSingleton
{
    Q_GADGET
    QML_FOREIGN(vellumora::ui::I18nStore)
    QML_NAMED_ELEMENT(I18nStore)
    QML_SINGLETON
public:
    static I18nStore *create(QQmlEngine *engine, QJSEngine *);
};

// The same router is held by DataManagement and the OAuth callback controller, so a route changed
// from C++ reaches the pages bound to it.
struct RouterSingleton
{
    Q_GADGET
    QML_FOREIGN(vellumora::ui::Router)
    QML_NAMED_ELEMENT(Router)
    QML_SINGLETON
public:
    static Router *create(QQmlEngine *engine, QJSEngine *);
};

struct NotificationSingleton
{
    Q_GADGET
    QML_FOREIGN(vellumora::ui::Notification)
    QML_NAMED_ELEMENT(Notification)
    QML_SINGLETON
public:
    static Notification *create(QQmlEngine *engine, QJSEngine *);
};

struct IconsSingleton
{
    Q_GADGET
    QML_FOREIGN(vellumora::ui::Icons)
    QML_NAMED_ELEMENT(Icons)
    QML_SINGLETON
public:
    static Icons *create(QQmlEngine *engine, QJSEngine *);
};

struct HotkeyManagerSingleton
{
    Q_GADGET
    QML_FOREIGN(vellumora::ui::HotkeyManager)
    QML_NAMED_ELEMENT(HotkeyManager)
    QML_SINGLETON
public:
    static HotkeyManager *create(QQmlEngine *engine, QJSEngine *);
};

struct CloudStoreSingleton
{
    Q_GADGET
    QML_FOREIGN(vellumora::ui::CloudStore)
    QML_NAMED_ELEMENT(CloudStore)
    QML_SINGLETON
public:
    static CloudStore *create(QQmlEngine *engine, QJSEngine *);
};

struct HostBridgeServiceSingleton
{
    Q_GADGET
    QML_FOREIGN(vellumora::ui::HostBridgeService)
    QML_NAMED_ELEMENT(HostBridgeService)
    QML_SINGLETON
public:
    static HostBridgeService *create(QQmlEngine *engine, QJSEngine *);
};

// Holds references to the other stores, which is a further reason why it must be the root's
// instance.
struct DataManagementSingleton
{
    Q_GADGET
    QML_FOREIGN(vellumora::ui::DataManagement)
    QML_NAMED_ELEMENT(DataManagement)
    QML_SINGLETON
public:
    static DataManagement *create(QQmlEngine *engine, QJSEngine *);
};

struct DesktopEnrollmentServiceSingleton
{
    Q_GADGET
    QML_FOREIGN(vellumora::ui::DesktopEnrollmentService)
    QML_NAMED_ELEMENT(DesktopEnrollmentService)
    QML_SINGLETON
public:
    static DesktopEnrollmentService *create(QQmlEngine *engine, QJSEngine *);
};

// The element is called SignInService, shorter than both the wrapper and the C++ type.
struct SignInServiceSettingsSingleton
{
    Q_GADGET
    QML_FOREIGN(vellumora::ui::SignInServiceSettings)
    QML_NAMED_ELEMENT(SignInService)
    QML_SINGLETON
public:
    static SignInServiceSettings *create(QQmlEngine *engine, QJSEngine *);
};

struct UnifiedMTLSServiceSingleton
{
    Q_GADGET
    QML_FOREIGN(vellumora::ui::UnifiedMTLSService)
    QML_NAMED_ELEMENT(UnifiedMTLSService)
    QML_SINGLETON
public:
    static UnifiedMTLSService *create(QQmlEngine *engine, QJSEngine *);
};

// Pages that finish a sign-in reach the cloud store through this object, because UiRoot wires its
// handler to CloudStore::handleOAuthCallback.
struct OAuthCallbackControllerSingleton
{
    Q_GADGET
    QML_FOREIGN(vellumora::ui::OAuthCallbackController)
    QML_NAMED_ELEMENT(OAuthCallbackController)
    QML_SINGLETON
public:
    static OAuthCallbackController *create(QQmlEngine *engine, QJSEngine *);
};

} // namespace vellumora::ui
