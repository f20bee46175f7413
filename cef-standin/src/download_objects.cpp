/*
 * Provides the C tables of a download's objects. DownloadItem answers as a download that has just
 * started: valid and in progress, but not complete, cancelled, interrupted or paused, with unknown
 * percent, zero bytes and no full path. Only its id, URL and suggested name come from the
 * constructor. BeforeDownloadCallback passes the host's path and dialog choice to its OneAnswer.
 * DownloadItemCallback records a cancel in an atomic flag, and its pause and resume do nothing
 * beyond finding the object.
 */
#include "download_objects.h"

#include "utf.h"

namespace vt::standin {

struct DownloadItem::Slots {
  static DownloadItem* self(cef_download_item_t* c) { return object_of<DownloadItem>(c); }

  static int CEF_CALLBACK is_valid(cef_download_item_t* c) {
    // Calls self only to go through object_of, as the slots that read fields do; the result is
    // unused.
    self(c);
    return 1;
  }
  static int CEF_CALLBACK is_in_progress(cef_download_item_t* c) {
    self(c);
    return 1;
  }
  static int CEF_CALLBACK is_not(cef_download_item_t* c) {
    self(c);
    return 0;
  }
  static int CEF_CALLBACK get_percent_complete(cef_download_item_t* c) {
    self(c);
    return -1;  // the size is not known yet
  }
  static int64_t CEF_CALLBACK get_bytes(cef_download_item_t* c) {
    self(c);
    return 0;
  }
  static cef_string_userfree_t CEF_CALLBACK get_full_path(cef_download_item_t* c) {
    self(c);
    return nullptr;  // no target chosen yet
  }
  static uint32_t CEF_CALLBACK get_id(cef_download_item_t* c) { return self(c)->download_id_; }
  static cef_string_userfree_t CEF_CALLBACK get_url(cef_download_item_t* c) {
    return make_userfree(self(c)->url_);
  }
  static cef_string_userfree_t CEF_CALLBACK get_suggested_file_name(cef_download_item_t* c) {
    return make_userfree(self(c)->suggested_name_);
  }
  static cef_string_userfree_t CEF_CALLBACK get_mime_type(cef_download_item_t* c) {
    self(c);
    // Every item reports this generic binary type, whatever the URL serves.
    return make_userfree("application/octet-stream");
  }
};

DownloadItem::DownloadItem(std::uint32_t id, std::string url, std::string suggested_name)
    : Object(kKind, &c_),
      download_id_(id),
      url_(std::move(url)),
      suggested_name_(std::move(suggested_name)) {
  install_base(&c_.base, sizeof(c_));
  c_.is_valid = &Slots::is_valid;
  c_.is_in_progress = &Slots::is_in_progress;
  // One is_not slot answers all four end and pause states with 0.
  c_.is_complete = &Slots::is_not;
  c_.is_canceled = &Slots::is_not;
  c_.is_interrupted = &Slots::is_not;
  c_.is_paused = &Slots::is_not;
  c_.get_percent_complete = &Slots::get_percent_complete;
  // Total bytes, received bytes and speed all share get_bytes and read as 0.
  c_.get_total_bytes = &Slots::get_bytes;
  c_.get_received_bytes = &Slots::get_bytes;
  c_.get_current_speed = &Slots::get_bytes;
  c_.get_full_path = &Slots::get_full_path;
  c_.get_id = &Slots::get_id;
  c_.get_url = &Slots::get_url;
  // get_original_url answers with the same url_ as get_url.
  c_.get_original_url = &Slots::get_url;
  c_.get_suggested_file_name = &Slots::get_suggested_file_name;
  c_.get_mime_type = &Slots::get_mime_type;
}

struct BeforeDownloadCallback::Slots {
  static void CEF_CALLBACK cont(cef_before_download_callback_t* c,
                                const cef_string_t* download_path, int show_dialog) {
    BeforeDownloadCallback* callback = object_of<BeforeDownloadCallback>(c);
    // Any nonzero `show_dialog` counts as true. The target is wrapped in an optional, while a
    // callback dropped unanswered keeps the constructor's nullopt default.
    callback->answer_.give(*callback, DownloadTarget{to_utf8(download_path), show_dialog != 0});
  }
};

BeforeDownloadCallback::BeforeDownloadCallback(
    std::move_only_function<void(std::optional<DownloadTarget>)> done)
    : Object(kKind, &c_), answer_(std::move(done), std::nullopt) {
  install_base(&c_.base, sizeof(c_));
  c_.cont = &Slots::cont;
}

struct DownloadItemCallback::Slots {
  static void CEF_CALLBACK cancel(cef_download_item_callback_t* c) {
    // Only sets the flag that cancelled() reads; because the flag is atomic, the host may call
    // this from any thread.
    object_of<DownloadItemCallback>(c)->cancelled_.store(true);
  }
  // Pause and resume share this one slot, which only resolves the object and changes no state.
  static void CEF_CALLBACK pause_or_resume(cef_download_item_callback_t* c) {
    object_of<DownloadItemCallback>(c);
  }
};

DownloadItemCallback::DownloadItemCallback() : Object(kKind, &c_) {
  install_base(&c_.base, sizeof(c_));
  c_.cancel = &Slots::cancel;
  c_.pause = &Slots::pause_or_resume;
  c_.resume = &Slots::pause_or_resume;
}

}  // namespace vt::standin
