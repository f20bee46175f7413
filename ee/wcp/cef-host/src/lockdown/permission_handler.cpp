/*
 * Denies every permission a page asks for, along both of the framework's routes: media access
 * (camera, microphone, desktop capture) and the general permission prompt. Each handler answers
 * its callback with a refusal and returns 1, so the framework shows no prompt of its own. It then
 * logs what was asked and by which origin. The two helpers turn the request bit masks into
 * readable names for that log line.
 */
#include <string>
#include <utility>

#include "cef_util/cef_handler.h"
#include "cef_util/cef_ref.h"
#include "cef_util/cef_string.h"
#include "cef_util/release_args.h"
#include "lockdown/handlers.h"
#include "lockdown/policy.h"

namespace vt::cef_host::lockdown {
namespace {

// Joins the names of the set media bits with '+', in a fixed order: audio and video capture
// together give "microphone+camera". With none of the four bits set, the result is "media".
std::string media_kinds(uint32_t requested) {
  std::string kinds;
  const auto add = [&](uint32_t bit, std::string_view name) {
    if ((requested & bit) == 0)
      return;
    if (!kinds.empty())
      kinds.push_back('+');
    kinds.append(name);
  };
  add(CEF_MEDIA_PERMISSION_DEVICE_AUDIO_CAPTURE, "microphone");
  add(CEF_MEDIA_PERMISSION_DEVICE_VIDEO_CAPTURE, "camera");
  add(CEF_MEDIA_PERMISSION_DESKTOP_AUDIO_CAPTURE, "desktop audio");
  add(CEF_MEDIA_PERMISSION_DESKTOP_VIDEO_CAPTURE, "screen");
  return kinds.empty() ? "media" : kinds;
}

// The prompt's permissions by name where the log reader would look for one, else the bits.
std::string prompt_kinds(uint32_t requested) {
  static constexpr std::pair<uint32_t, std::string_view> NAMES[] = {
      {CEF_PERMISSION_TYPE_NOTIFICATIONS, "notifications"},
      {CEF_PERMISSION_TYPE_GEOLOCATION, "geolocation"},
      {CEF_PERMISSION_TYPE_CLIPBOARD, "clipboard"},
      {CEF_PERMISSION_TYPE_CAMERA_STREAM, "camera"},
      {CEF_PERMISSION_TYPE_MIC_STREAM, "microphone"},
      {CEF_PERMISSION_TYPE_FILE_SYSTEM_ACCESS, "file system"},
      {CEF_PERMISSION_TYPE_MULTIPLE_DOWNLOADS, "multiple downloads"},
      {CEF_PERMISSION_TYPE_REGISTER_PROTOCOL_HANDLER, "protocol handler"},
      {CEF_PERMISSION_TYPE_WINDOW_MANAGEMENT, "window management"},
  };
  std::string kinds;
  // Each named bit is cleared from rest, so what remains are bits without a name, appended as one
  // decimal number. A mask of 0 gives "0", because kinds and rest are both empty.
  uint32_t rest = requested;
  for (const auto& [bit, name] : NAMES) {
    if ((requested & bit) == 0)
      continue;
    rest &= ~bit;
    if (!kinds.empty())
      kinds.push_back('+');
    kinds.append(name);
  }
  if (rest != 0 || kinds.empty()) {
    if (!kinds.empty())
      kinds.push_back('+');
    kinds.append(std::to_string(rest));
  }
  return kinds;
}

}  // namespace

void PermissionHandler::bind(cef_permission_handler_t& handler) {
  bind_slot<&PermissionHandler::on_request_media_access_permission>(
      handler.on_request_media_access_permission);
  bind_slot<&PermissionHandler::on_show_permission_prompt>(handler.on_show_permission_prompt);
}

int PermissionHandler::on_request_media_access_permission(
    cef_browser_t* browser, cef_frame_t* frame, const cef_string_t* requesting_origin,
    uint32_t requested_permissions, cef_media_access_callback_t* callback) noexcept {
  release_args(browser, frame);
  // cancel refuses the media request. A null callback is skipped, but the request is still logged
  // and claimed.
  if (auto held = CefRef<cef_media_access_callback_t>::adopt(callback))
    held->cancel(held.get());
  log_refusal(
      media_kinds(requested_permissions) + " access for " + origin_of(to_utf8(requesting_origin)),
      "page");
  return 1;
}

int PermissionHandler::on_show_permission_prompt(
    cef_browser_t* browser, uint64_t /*prompt_id*/, const cef_string_t* requesting_origin,
    uint32_t requested_permissions, cef_permission_prompt_callback_t* callback) noexcept {
  release_args(browser);
  if (auto held = CefRef<cef_permission_prompt_callback_t>::adopt(callback))
    held->cont(held.get(), CEF_PERMISSION_RESULT_DENY);
  log_refusal("permission prompt " + prompt_kinds(requested_permissions) + " for " +
                  origin_of(to_utf8(requesting_origin)),
              "page");
  return 1;
}

}  // namespace vt::cef_host::lockdown
