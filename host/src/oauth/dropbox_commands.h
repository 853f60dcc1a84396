#pragma once

#include "oauth/dropbox_settings.h"
#include "shell/system_commands.h"

namespace vellumora::host {

class CommandBridge;
class OAuthCallbackServer;
class OAuthState;

// The host's own Dropbox path, which no flow of the UI layer uses: start_dropbox_oauth (a
// PKCE sign-in in the system browser with the program's app key), exchange_oauth_code
// {code, state}, and list_dropbox_files {accessToken, path?}, download_dropbox_file
// {accessToken, path}, upload_dropbox_file {accessToken, path, content}. The file commands
// fail on any answer outside 200–299 with its status and body. Log lines give the lengths
// of codes, verifiers and tokens, never their characters. state and server must outlive
// the bridge's commands.
void registerDropboxCommands(CommandBridge &bridge, OAuthState &state, OAuthCallbackServer &server, DropboxSettings settings,
                             UrlOpener opener);

} // namespace vellumora::host
