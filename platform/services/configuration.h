// The installation's settings: addresses and identifiers the application needs but does not ship with.
//
// One file, "lumavista-show.conf" in the data folder (beside Documents, so a data-version change never
// wipes it), created private (mode 0600) with every setting listed and empty. Its lines are
//   key = value
// with blanks around key and value ignored; lines starting with "#" and blank lines are skipped; a value
// runs to the end of its line. Every setting can be overridden by an environment variable named after its
// key ("facebook.api_url" -> LUMAVISTA_FACEBOOK_API_URL); a variable that is set wins even when empty.
// Everything is empty by default, which leaves the features that need a setting off (no usage report,
// no Facebook, no review page).
//
// The Facebook key and secret are secrets: nothing here logs or shows them, and the application never
// writes them anywhere else.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/services/app_folders.h"

namespace platform {

// One row per setting: member, key, whether it is a secret.
#define LUMAVISTA_SETTINGS(X)                                 \
  X(feedback_address, "mail.feedback_address", false)         \
  X(support_address, "mail.support_address", false)           \
  X(product_page, "product.web_page", false)                  \
  X(desktop_product_page, "product.desktop_painting_page", false) \
  X(review_page, "product.review_page", false)                \
  X(report_host, "report.host", false)                        \
  X(report_source_id, "report.source_id", false)              \
  X(report_license_id, "report.license_id", false)            \
  X(report_license_type, "report.license_type", false)        \
  X(report_reg_status, "report.reg_status", false)            \
  X(report_trial_days_left, "report.trial_days_left", false)  \
  X(report_serial_number, "report.serial_number", false)      \
  X(facebook_api_url, "facebook.api_url", false)              \
  X(facebook_login_url, "facebook.login_url", false)          \
  X(facebook_api_key, "facebook.api_key", true)               \
  X(facebook_api_secret, "facebook.api_secret", true)         \
  X(facebook_login_timeout, "facebook.login_timeout", false)  \
  X(facebook_photo_timeout, "facebook.photo_timeout", false)  \
  X(probe_url, "network.probe_url", false)                    \
  X(music_folder, "music.folder", false)                      \
  X(pictures_folder, "pictures.folder", false)                \
  X(save_folder, "save.pictures_folder", false)               \
  X(allow_plain_http, "network.allow_plain_http", false)

struct Configuration {
#define LUMAVISTA_SETTING_MEMBER(member, key, secret) std::string member;
  LUMAVISTA_SETTINGS(LUMAVISTA_SETTING_MEMBER)
#undef LUMAVISTA_SETTING_MEMBER

  // "network.allow_plain_http" read as a boolean (TextToBool).
  bool AllowsPlainHttp() const;
};

struct SettingInfo {
  std::string_view key;
  std::string_view environment;  // the overriding variable
  bool secret;
  std::string Configuration::*member;
};

// Every setting, in the order of LUMAVISTA_SETTINGS.
std::span<const SettingInfo> ConfigurationSettings();

// The settings of a configuration file's text. A line that is not "key = value" and an unknown key are
// skipped with one log line naming `source` and the line number (and the key when it is known to be
// one), never the value; past the first five such lines, one closing line says how many more were skipped.
Configuration ParseConfiguration(std::string_view text, std::string_view source);

// Applies the environment's overrides.
void ApplyConfigurationEnvironment(Configuration& configuration);

// The text of a new configuration file: a few comment lines and every key with an empty value.
std::string ConfigurationTemplate();

// The configuration file of `folders` (created from the template, mode 0600, when missing; a failure to
// create it is logged) with the environment's overrides applied. A file that others than its owner can
// read or write is used, with one logged warning naming the file and the mode it should have (0600).
Configuration LoadConfiguration(const AppFolders& folders);

}  // namespace platform
