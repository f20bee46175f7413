// Downloads: the download handler's say, then the framework's download bubble.
#include <atomic>

#include "include/capi/cef_download_handler_capi.h"

#include "affordance.h"
#include "affordance_support.h"
#include "download_objects.h"
#include "preferences.h"
#include "utf.h"

namespace vt::standin {
namespace {

// Download ids start at 1 and grow by one for each download in any browser, and fetch_add keeps
// them distinct across threads.
std::atomic<std::uint32_t> g_next_download_id{1};

// The name a download of `url` suggests: the last segment of its path, else "download".
std::string suggested_name_of(std::string_view url) {
  std::string_view path = url.substr(0, url.find_first_of("?#"));
  // When there is a scheme, the authority is dropped, leaving "/dir/file.zip"; an authority with
  // no slash after it leaves an empty path.
  if (const auto authority = path.find("://"); authority != std::string_view::npos) {
    path.remove_prefix(authority + 3);
    const auto slash = path.find('/');
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash);
  }
  // With no slash, rfind gives npos and npos + 1 wraps to 0, so the whole string is kept;
  // "/dir/file.zip" gives "file.zip", and an empty last segment gives "download".
  const std::string_view last = path.substr(path.rfind('/') + 1);
  return last.empty() ? "download" : std::string(last);
}

// The host let the download go to `target`: it is written to disk (after the "Save As" dialog,
// when asked for, which may still cancel it).
void go_ahead(const Ref<Browser>& browser, std::optional<DownloadTarget> target,
              const std::string& how, const Finish<bool>& finish) {
  // An empty target is the host's cancel.
  if (!target) {
    finish(false);
    return;
  }
  if (!target->show_dialog) {
    report_escape("download", how);
    finish(true);
    return;
  }
  // The save chooser may itself go to the host's dialog handler, and an empty list of paths from
  // it cancels the download.
  open_file_chooser(browser, FileDialogMode::save, "download",
                    [how, finish](std::vector<std::string> paths) {
                      if (paths.empty()) {
                        finish(false);
                        return;
                      }
                      report_escape("download", how);
                      finish(true);
                    });
}

}  // namespace

// The steps run in order: can_download may veto, then the downloads preference may block, then
// on_download_updated may cancel, then on_before_download may take the download. `done` gets
// whether the download went ahead.
void start_download(const Ref<Browser>& browser, std::string url, std::string how,
                    std::move_only_function<void(bool went_ahead)> done) {
  run_for(
      browser, TID_UI,
      [browser, url = std::move(url), how = std::move(how), done = std::move(done)]() mutable {
        const Finish<bool> finish(std::move(done));
        const HostRef<cef_download_handler_t> handler =
            client_handler(*browser, &cef_client_t::get_download_handler, "cef_download_handler_t");
        // A handler without can_download lets every download past this step.
        if (handler && handler->can_download != nullptr) {
          const ScopedString target(url);
          const ScopedString method("GET");
          if (handler->can_download(handler.get(), to_host(browser), target.get(), method.get()) ==
              0) {
            finish(false);
            return;
          }
        }
        if (downloads_blocked()) {
          finish(false);
          return;
        }
        const std::string name = suggested_name_of(url);
        // The item is lent to the host only for the handler calls below, and each path out ends
        // the loan.
        const auto item = make<DownloadItem>(g_next_download_id.fetch_add(1), url, name);
        if (handler && handler->on_download_updated != nullptr) {
          const auto updates = make<DownloadItemCallback>();
          handler->on_download_updated(handler.get(), to_host(browser), to_host(item),
                                       to_host(updates));
          // Checked right after the first update, before on_before_download is asked.
          if (updates->cancelled()) {
            item->end_loan();
            finish(false);
            return;
          }
        }
        auto callback = make<BeforeDownloadCallback>(
            [browser, how, finish](std::optional<DownloadTarget> target) {
              run_for(browser, TID_UI, [browser, how, finish, target = std::move(target)] {
                go_ahead(browser, target, how, finish);
              });
            });
        // A nonzero return means the host keeps the callback and answers later, and that answer
        // runs go_ahead on the UI thread.
        if (handler && handler->on_before_download != nullptr) {
          const ScopedString suggested(name);
          const int custom = handler->on_before_download(
              handler.get(), to_host(browser), to_host(item), suggested.get(), to_host(callback));
          item->end_loan();
          if (custom != 0) {
            return;
          }
        }
        item->end_loan();
        // Reached when there is no handler, no on_before_download slot, or the slot returned 0.
        callback->withdraw();
        // Alloy style cancels what no handler took; Chrome style shows its download bubble.
        if (!chrome_style(*browser)) {
          finish(false);
          return;
        }
        report_escape("download", how);
        finish(true);
      });
}

}  // namespace vt::standin
