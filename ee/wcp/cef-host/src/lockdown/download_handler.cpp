/*
 * Refuses downloads at each of the three points where the framework asks. can_download says no up
 * front. on_before_download takes any download that still gets that far and does not continue it.
 * on_download_updated cancels one already under way. The first two log the refusal; updates are
 * cancelled without a log line.
 */
#include "cef_util/cef_handler.h"
#include "cef_util/cef_ref.h"
#include "cef_util/cef_string.h"
#include "cef_util/release_args.h"
#include "lockdown/handlers.h"
#include "lockdown/policy.h"

namespace vt::cef_host::lockdown {

void DownloadHandler::bind(cef_download_handler_t& handler) {
  bind_slot<&DownloadHandler::can_download>(handler.can_download);
  bind_slot<&DownloadHandler::on_before_download>(handler.on_before_download);
  bind_slot<&DownloadHandler::on_download_updated>(handler.on_download_updated);
}

int DownloadHandler::can_download(cef_browser_t* browser, const cef_string_t* url,
                                  const cef_string_t* /*request_method*/) noexcept {
  release_args(browser);
  log_refusal("download from " + origin_of(to_utf8(url)), "page");
  // 0 forbids the download. Only the origin goes to the log, so a path or query in the URL stays
  // out of it.
  return 0;
}

// A download that got past can_download all the same is never continued: the callback goes
// unanswered, which cancels it.
int DownloadHandler::on_before_download(cef_browser_t* browser, cef_download_item_t* download_item,
                                        const cef_string_t* /*suggested_name*/,
                                        cef_before_download_callback_t* callback) noexcept {
  release_args(browser, download_item, callback);
  log_refusal("download", "page");
  // 1 claims the download as handled here, so the framework does not go on with it by itself.
  return 1;
}

void DownloadHandler::on_download_updated(cef_browser_t* browser,
                                          cef_download_item_t* download_item,
                                          cef_download_item_callback_t* callback) noexcept {
  release_args(browser, download_item);
  // Cancelled on every update that arrives; a null callback is skipped.
  if (auto held = CefRef<cef_download_item_callback_t>::adopt(callback))
    held->cancel(held.get());
}

}  // namespace vt::cef_host::lockdown
