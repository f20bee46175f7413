// What a real page reaches beyond itself, handed to the host as the framework hands it
// (affordance.h): file choosers and JavaScript dialogs (chromium_dialogs.cpp), downloads
// (chromium_downloads.cpp), permission prompts and print through hooks in the page
// (chromium_page_hooks.cpp), and the page script's click (chromium_click.cpp). What Chromium
// hands to the operating system is chromium_hand_over.h's; navigations are the request
// bridge's. Events arrive on the reader thread, without the engine's lock.
#pragma once

#include <string>

#include "chromium_engine_state.h"

namespace vt::standin {

// Before a page session runs (locked; Page.enable, which reports JavaScript dialogs, is the
// session's already): file choosers intercepted; downloads denied in the page's own browsing
// context; the page hooks installed.
void prepare_file_chooser(ChromiumEngineState& state, const std::string& session_id);
void prepare_downloads(ChromiumEngineState& state, const std::string& session_id);
void prepare_page_hooks(ChromiumEngineState& state, const std::string& session_id);
// Once Chromium runs: download events of every browsing context. Locked.
void prepare_download_events(ChromiumEngineState& state);

// Page.fileChooserOpened: the host's file dialog decides; chosen files go into the input.
void on_file_chooser_opened(const CdpConnection::Json& params, const std::string& session_id);
// Page.javascriptDialogOpening: beforeunload asks the host; alert, confirm and prompt are
// answered at once.
void on_javascript_dialog(const CdpConnection::Json& params, const std::string& session_id);
// Browser.downloadWillBegin: the host's download handler decides (Chromium denies it anyway).
void on_download_will_begin(const CdpConnection::Json& params);
// Runtime.bindingCalled: a hooked permission request or print call of the page.
void on_binding_called(const CdpConnection::Json& params, const std::string& session_id);
// Log.entryAdded: Chromium refused a navigation of the page itself (traced).
void on_log_entry(const CdpConnection::Json& params);

// The click step: a real mouse click on the first element matching `selector`, once the page
// has loaded and has one. UI thread.
void click_in_page(const Ref<Browser>& browser, std::string selector);

}  // namespace vt::standin
