// The objects of a download the download handler sees: cef_download_item_t (lent for the
// length of each callback), cef_before_download_callback_t (on_before_download's answer) and
// cef_download_item_callback_t (on_download_updated's cancel). Safe on any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "include/capi/cef_download_handler_capi.h"
#include "include/capi/cef_download_item_capi.h"

#include "object.h"
#include "one_answer.h"

namespace vt::standin {

// A download that has started and not yet been given a place on disk.
class DownloadItem final : public Object {
 public:
  static constexpr std::string_view kKind = "cef_download_item_t";

  DownloadItem(std::uint32_t id, std::string url, std::string suggested_name);
  cef_download_item_t* c() { return &c_; }
  // The callback the item was lent to has returned.
  void end_loan() { loan_.end(); }
  void check_slot_call() override { loan_.check(*this); }

 private:
  struct Slots;
  ~DownloadItem() override = default;

  cef_download_item_t c_{};
  const std::uint32_t download_id_;
  const std::string url_;
  const std::string suggested_name_;
  Loan loan_;
};

// Where the host lets a download go: its path (empty: the suggested name in the default
// directory) and whether the framework's "Save As" dialog asks first.
struct DownloadTarget {
  std::string path;
  bool show_dialog = false;
};

class BeforeDownloadCallback final : public Object {
 public:
  static constexpr std::string_view kKind = "cef_before_download_callback_t";

  // `done` gets the target, or nothing when the host dropped the callback unanswered.
  explicit BeforeDownloadCallback(
      std::move_only_function<void(std::optional<DownloadTarget>)> done);
  cef_before_download_callback_t* c() { return &c_; }
  void withdraw() { answer_.withdraw("on_before_download"); }

 private:
  struct Slots;
  ~BeforeDownloadCallback() override = default;

  cef_before_download_callback_t c_{};
  OneAnswer<std::optional<DownloadTarget>> answer_;
};

// Dropping it cancels nothing: the download goes on unless the host called cancel.
class DownloadItemCallback final : public Object {
 public:
  static constexpr std::string_view kKind = "cef_download_item_callback_t";

  DownloadItemCallback();
  cef_download_item_callback_t* c() { return &c_; }
  bool cancelled() const { return cancelled_.load(); }

 private:
  struct Slots;
  ~DownloadItemCallback() override = default;

  cef_download_item_callback_t c_{};
  std::atomic<bool> cancelled_{false};
};

}  // namespace vt::standin
