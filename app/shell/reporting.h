// The anonymous usage report: at every launch but the first, one SOAP message to the maker's tracking
// service with the installation's identifier, the user's language, the launches since the last
// acknowledged report, the application and system versions and the fixed fields the settings give.
//
// The store is Documents "saveData.plist", a dictionary of three texts: "launchcount" (decimal),
// "date" ("MM/dd/yyyy" of the last contact; empty before the first) and "hour" ("HH" of the last write).
// The launch wipe keeps it. At start the count read is raised by one, and
//  - on the first launch (no store) only the store is written, with today's date;
//  - on a later launch the same day the report is sent and the store is written at once with the old
//    date (the reply writes it again);
//  - on another day the report is sent and the reply writes the store.
// Sending first asks the connection probe; without a connection the count is stored with the old date.
// The report goes as an HTTPS POST to "<report host>/xrmws/services/XrmWebServices/trackanonymous"
// (plain http only to a loopback host, or where the installation allows it). Only a 2xx reply with a
// body counts as contact: it stores today's date; its text is read with expat, and an element
// "trackanonymousResponse" whose "status" is true sets the count back to 0. Any other outcome keeps the
// count and the old date, so the next report carries the sum. Nothing is shown to the user.
//
// Without a report host (the setting "report.host", empty by default) nothing is probed or sent and
// nothing is logged about it; the store is written as when there is no connection, so a host configured
// later receives the whole count.
//
// The fingerprint is "AD" and a random identifier of the installation, made once and kept in the data
// folder beside Documents ("installation-id"); it never comes from the machine. The message goes to the
// log with the fingerprint left out.
//
// Main thread only; the reply arrives on the main run loop through the HTTP client.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/clock.h"
#include "platform/services/app_folders.h"
#include "platform/services/configuration.h"
#include "platform/services/connection_probe.h"
#include "platform/services/http.h"

namespace lumavista {

// What the report needs of the application. Only `folders` and `configuration` are required.
struct ReportingContext {
  platform::AppFolders folders;          // "saveData.plist" in Documents, the identifier beside it
  platform::Configuration configuration;  // "report.*", "network.probe_url", "network.allow_plain_http"
  // Today's date and hour. Null: the main run loop's clock, else the real clock.
  std::shared_ptr<platform::Clock> clock;
  // Sends the report. Null: a CurlHttpClient posting its replies to the main run loop, made only when a
  // report host is configured.
  std::shared_ptr<platform::HttpClient> http;
  // Asked before sending. Null: an HttpConnectionProbe over `http` of "network.probe_url", else of the
  // report host's front page.
  std::shared_ptr<platform::ConnectionProbe> probe;
  // The report's "language" and "osVersion". Empty: CurrentLanguage() and SystemVersion().
  std::string language;
  std::string os_version;
};

class Reporting : public std::enable_shared_from_this<Reporting> {
 public:
  static constexpr std::string_view kStoreName = "saveData.plist";
  static constexpr std::string_view kIdentifierFileName = "installation-id";
  static constexpr std::string_view kServicePath = "/xrmws/services/XrmWebServices/trackanonymous";
  static constexpr std::string_view kResponseElement = "trackanonymousResponse";
  static constexpr double kTimeoutSeconds = 30.0;
  static constexpr size_t kMaxReplyBytes = size_t{1} << 20;

  // Makes the one instance of the process and starts it, unless it exists; returns the instance.
  static std::shared_ptr<Reporting> StartReporting(ReportingContext context);
  // The instance StartReporting made; null before, and after EndReporting.
  static std::shared_ptr<Reporting> Shared();
  // Lets the instance go (at the end of the run, or in tests); a reply still to come is not heard.
  static void EndReporting();

  // An instance that has done nothing yet; Start does the launch's work. Must be owned by a shared_ptr.
  explicit Reporting(ReportingContext context);
  ~Reporting();
  Reporting(const Reporting&) = delete;
  Reporting& operator=(const Reporting&) = delete;

  // Reads the store, counts this launch, and sends the report or writes the store as the top says.
  void Start();

  // Probes the network and posts the report (nothing, and the store written as without a connection,
  // when no report host is configured).
  void SendRequestToXrmwebservices();
  // The SOAP message: one line, attribute values XML-escaped.
  std::string CreateMSG() const;
  // Writes the store: the count, the hour now, and today's date unless the last contact failed (then
  // the date read at start). A failed write is logged; the previous store stays.
  void SaveLaunchCount();
  // The outcome of the service's answer: `iserror` = !success, then SaveLaunchCount.
  void SaveDataToFile(bool success);
  void LaunchcountValue(int n) { launch_count_ = n; }
  std::filesystem::path PlistFilePath() const;

  // The first preferred language of the environment (LANGUAGE, LC_ALL, LC_MESSAGES, LANG), as its
  // language code upper-cased: "de_DE.UTF-8" gives "DE", "pt_BR" gives "PT". "EN" when none is set or
  // the locale is "C" or "POSIX".
  static std::string CurrentLanguage();
  // The system's name and version from os-release ("Debian GNU/Linux 12"), else uname's ("Linux 6.1.0").
  static std::string SystemVersion();
  // The installation's identifier: 32 lowercase hex digits, made from the system's random source on
  // first use and kept in `folders`' data folder (mode 0600). Throws FileError when it can be neither
  // read nor made.
  static std::string InstallationIdentifier(const platform::AppFolders& folders);
  // The report's URL for the setting "report.host": a host ("reports.example.org", "host:8443") gets
  // https; a URL ("http://127.0.0.1:8080") keeps its scheme; a trailing "/" is dropped. Empty when the
  // setting is empty.
  static std::string ServiceUrl(std::string_view report_host);
  // `text` with &, <, >, " and ' written as entities and tab, line feed and carriage return as character
  // references, for an attribute value; other control characters are left out.
  static std::string EscapeXmlAttribute(std::string_view text);

  int launchCount() const { return launch_count_; }
  bool iserror() const { return iserror_; }
  bool isfileispresent() const { return isfileispresent_; }
  const std::string& strDate() const { return str_date_; }
  // A report was sent and its reply has not come yet.
  bool awaitingReply() const { return awaiting_reply_; }

 private:
  void Received(platform::HttpResponse response);
  void ParseReply(std::string_view text);
  platform::HttpClient& Http();

  ReportingContext context_;
  std::shared_ptr<platform::Clock> clock_;
  int launch_count_ = 0;
  bool iserror_ = false;
  bool isfileispresent_ = false;
  std::string str_date_;
  bool awaiting_reply_ = false;
};

}  // namespace lumavista
