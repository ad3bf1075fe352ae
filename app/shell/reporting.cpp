/*
 * Counts launches in a property list and posts the count, with an installation identifier and
 * system details, to a configured service as an XML message. Start reads the store, raises the
 * count and chooses whether to send; the answer comes back through Received, which hands the body
 * to XmlParser, and that writes the outcome back. The flag iserror_ links these steps: it must be
 * set before SaveLaunchCount, which uses it to choose between the old date and today's. A failure
 * on the way is logged or stored, not passed on to the caller of Start.
 */
#include "app/shell/reporting.h"

#include <expat.h>
#include <sys/random.h>
#include <sys/utsname.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/app_version.h"
#include "platform/core/files.h"
#include "platform/core/html_text.h"
#include "platform/core/log.h"
#include "platform/runloop/run_loop.h"
#include "platform/services/curl_http_client.h"
#include "platform/services/dates.h"
#include "platform/services/property_list.h"
#include "platform/services/small_stores.h"

namespace lumavista {
namespace {

namespace plist = platform::plist;

// An identifier is twice this many hexadecimal digits, 32 in all. Changing the number makes
// IsIdentifier reject the stored identifiers, so each installation would get a new one.
constexpr size_t kIdentifierBytes = 16;

// Returned by reference so that StartReporting can fill the one slot and EndReporting can empty
// it.
std::shared_ptr<Reporting>& Instance() {
  static std::shared_ptr<Reporting> instance;
  return instance;
}

// The result is a view into the caller's text and must not outlive it. The casts matter because
// isspace is undefined for negative char values.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// A stored count: a decimal text (its leading digits) or an integer; anything else is 0. Clamped to int.
int CountOf(const plist::Value* value) {
  if (value == nullptr) return 0;
  long long n = 0;
  if (const int64_t* i = value->As<int64_t>()) {
    n = *i;
  } else if (const std::string* s = value->As<std::string>()) {
    errno = 0;
    // strtoll stops at the first non-digit, so "12x" gives 12 and "x" gives 0; a number too long
    // for it saturates and is then clamped below.
    n = std::strtoll(s->c_str(), nullptr, 10);
  }
  if (n > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (n < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(n);
}

// Accepts lowercase digits only, the form NewIdentifier writes.
bool IsIdentifier(std::string_view text) {
  if (text.size() != 2 * kIdentifierBytes) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string NewIdentifier() {
  unsigned char bytes[kIdentifierBytes];
  size_t got = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes
  // on until the array is full. Any other error throws rather than yield an identifier with
  // unfilled bytes.
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw platform::FileError(std::string("no random source for the installation identifier: ") + std::strerror(errno));
    got += static_cast<size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  // The high four bits come first: the byte 0xa7 becomes "a7".
  for (unsigned char b : bytes) {
    id += kHex[b >> 4];
    id += kHex[b & 15];
  }
  return id;
}

// The value of `key` in an os-release text, unquoted; empty when it is not there.
std::string OsReleaseValue(std::string_view text, std::string_view key) {
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = Trimmed(text.substr(0, end));
    // The text moves past the line before the line is tested, so the continue below cannot meet
    // the same line twice.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // The '=' must follow the key directly, so "VERSION" does not match "VERSION_ID=12". The
    // length test comes first and keeps the index within the line.
    if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != '=') continue;
    std::string_view value = line.substr(key.size() + 1);
    // Needs two characters, so that a lone quote is not taken as both the opening and the closing
    // one.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
      // A backslash is dropped and the character after it kept as it is; a backslash at the very
      // end has nothing to escape and stays.
      if (value[i] == '\\' && i + 1 < value.size()) ++i;
      out += value[i];
    }
    return out;
  }
  return {};
}

std::string Attribute(std::string_view name, std::string_view value) {
  std::string out(name);
  out += "=\"";
  out += Reporting::EscapeXmlAttribute(value);
  out += '"';
  return out;
}

// Reads the service's answer: the element "trackanonymousResponse" and its "status". No namespace
// processing (names come with their prefixes), no external entities.
class XmlParser {
 public:
  explicit XmlParser(Reporting& reporting) : reporting_(reporting) {}

  void Parse(std::string_view text) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (parser == nullptr) {
      platform::LogLine("Reporting: no XML parser for the reply");
      return;
    }
    // The handlers are static functions, as the C library needs, and get the parser object back
    // through this pointer.
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &XmlParser::ElementStarted, nullptr);
    XML_SetCharacterDataHandler(parser, &XmlParser::CharactersFound);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    // The whole reply goes in as one final piece, so a reply cut short is an error. The handlers
    // run during this call: a status read before the broken place has already been stored when the
    // error is logged.
    if (XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_ERROR) {
      std::string line = "Reporting: reply not read: ";
      line += XML_ErrorString(XML_GetErrorCode(parser));
      line += " at line ";
      line += std::to_string(XML_GetCurrentLineNumber(parser));
      platform::LogLine(line);
    }
    XML_ParserFree(parser);
  }

 private:
  static void XMLCALL ElementStarted(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto* self = static_cast<XmlParser*>(data);
    self->current_element_value_.clear();
    if (std::string_view(name) != Reporting::kResponseElement) return;
    // An answer without a status attribute counts as a failure.
    bool status = false;
    // The attributes come as name and value in turn, ended by a null name, hence the step of two.
    for (const XML_Char** a = attributes; a[0] != nullptr; a += 2)
      if (std::string_view(a[0]) == "status") status = platform::TextToBool(a[1]);
    // The count is reset before SaveDataToFile, which writes it to disk at once. With a false
    // status it is kept and goes on growing for the next report.
    if (status) self->reporting_.LaunchcountValue(0);
    self->reporting_.SaveDataToFile(status);
  }

  static void XMLCALL CharactersFound(void* data, const XML_Char* text, int length) {
    static_cast<XmlParser*>(data)->current_element_value_.assign(text, static_cast<size_t>(length));
  }

  Reporting& reporting_;
  std::string current_element_value_;
};

}  // namespace

// Only the call that creates the instance uses its context; later calls return the existing one
// and ignore theirs. Start is run after construction because sending needs weak_from_this, which
// yields nothing until a shared_ptr owns the object.
std::shared_ptr<Reporting> Reporting::StartReporting(ReportingContext context) {
  std::shared_ptr<Reporting>& instance = Instance();
  if (instance == nullptr) {
    instance = std::make_shared<Reporting>(std::move(context));
    instance->Start();
  }
  return instance;
}

std::shared_ptr<Reporting> Reporting::Shared() { return Instance(); }

// Drops only this file's reference. If it was the last one, a reply still on its way finds its
// weak pointer expired and is ignored.
void Reporting::EndReporting() { Instance().reset(); }

Reporting::Reporting(ReportingContext context) : context_(std::move(context)) {
  // The context's clock wins, then the main run loop's, and the real clock serves when there is no
  // main loop.
  clock_ = context_.clock;
  if (clock_ == nullptr) {
    std::shared_ptr<platform::RunLoop> main = platform::RunLoop::main();
    clock_ = main != nullptr ? main->sharedClock() : platform::RealClock::shared();
  }
}

// The probe refers to the client: it goes first.
Reporting::~Reporting() { context_.probe.reset(); }

std::filesystem::path Reporting::PlistFilePath() const {
  return context_.folders.Documents() / std::string(kStoreName);
}

void Reporting::Start() {
  std::optional<plist::Dictionary> store = plist::ReadDictionaryFile(PlistFilePath());
  if (store) {
    const plist::Value* date = store->Find("date");
    const std::string* text = date != nullptr ? date->As<std::string>() : nullptr;
    // A store without a date text gives an empty string, which is not today's date, so that launch
    // takes the second branch below.
    str_date_ = text != nullptr ? *text : std::string();
    launch_count_ = CountOf(store->Find("launchcount"));
    isfileispresent_ = true;
  } else {
    launch_count_ = 0;
    str_date_.clear();
    isfileispresent_ = false;
  }
  // This launch is counted before anything is sent or saved: a stored "4" is reported as 5. The
  // test stops the count at the largest int instead of overflowing.
  if (launch_count_ < std::numeric_limits<int>::max()) ++launch_count_;
  const std::string today = platform::TodayMMddyyyy(*clock_);
  if (str_date_ == today) {
    SendRequestToXrmwebservices();
    // Makes SaveLaunchCount keep the stored date, which is already today's, while the raised count
    // reaches the disk without waiting for the reply.
    iserror_ = true;
    SaveLaunchCount();
  } else if (isfileispresent_) {
    // Nothing is saved here: the send's early exits and Received write the store once the outcome
    // is known.
    SendRequestToXrmwebservices();
  } else {
    // With no readable store, this launch only creates one and sends no report.
    SaveLaunchCount();
  }
}

// The client is made at first need and kept in the context, so the probe and the report share it.
platform::HttpClient& Reporting::Http() {
  if (context_.http == nullptr)
    context_.http = std::make_shared<platform::CurlHttpClient>(
        platform::MainLoopPoster(), platform::HttpPolicy{context_.configuration.AllowsPlainHttp()});
  return *context_.http;
}

// The checks run from cheapest to dearest: host set, address allowed, message built, connection
// up. Each early exit sets iserror_ and saves, so the launch is still counted and the stored date
// stays as it was.
void Reporting::SendRequestToXrmwebservices() {
  const std::string base = ServiceUrl(context_.configuration.report_host);
  if (base.empty()) {  // reporting is off: stored as when there is no connection
    iserror_ = true;
    SaveLaunchCount();
    return;
  }
  const std::string url = base + std::string(kServicePath);
  if (std::optional<std::string> refusal = platform::HttpUrlRefusal(url, context_.configuration.AllowsPlainHttp())) {
    platform::LogLine("Reporting: the report host is refused: " + *refusal);
    iserror_ = true;
    SaveLaunchCount();
    return;
  }
  std::string message;
  try {
    message = CreateMSG();
  } catch (const std::exception& e) {  // the installation's identifier could not be read or made
    platform::LogLine(std::string("Reporting: no report: ") + e.what());
    iserror_ = true;
    SaveLaunchCount();
    return;
  }
  // Made once and kept. It holds on to the client from Http(), which is why the destructor
  // releases it first.
  if (context_.probe == nullptr)
    context_.probe = std::make_shared<platform::HttpConnectionProbe>(Http(), context_.configuration.probe_url, base + "/");
  if (!context_.probe->IsConnectionAvailable()) {
    iserror_ = true;
    SaveLaunchCount();
    return;
  }
  platform::HttpPost post = platform::HttpPost::Raw(
      url, message,
      {{"Content-Type", "application/xml; charset=utf-8"},
       {"SOAPAction", "trackanonymous"},
       {"Content-Length", std::to_string(message.size())}});
  post.options.timeout_seconds = kTimeoutSeconds;
  post.options.max_body_bytes = kMaxReplyBytes;
  // Set before the request is handed over, so that Received, which clears it, comes after.
  awaiting_reply_ = true;
  // A weak pointer lets EndReporting release the object while the request is under way; a strong
  // one would keep it alive until the reply.
  std::weak_ptr<Reporting> weak = weak_from_this();
  Http().Post(std::move(post), [weak](platform::HttpResponse response) {
    if (std::shared_ptr<Reporting> self = weak.lock()) self->Received(std::move(response));
  });
}

void Reporting::Received(platform::HttpResponse response) {
  awaiting_reply_ = false;
  if (!response.ok()) {  // only a 2xx reply is contact
    std::string line = "Reporting: the report was not delivered: ";
    // Without a transport failure the server did answer, so the status number tells the reason;
    // otherwise the client's error text does.
    if (response.failure == platform::HttpFailure::kNone) {
      line += "HTTP status ";
      line += std::to_string(response.status);
    } else {
      line += response.error;
    }
    platform::LogLine(line);
    iserror_ = true;
    SaveLaunchCount();
    return;
  }
  if (response.body.empty()) {  // no data came back: the count stays for the next report
    iserror_ = true;
    SaveLaunchCount();
    return;
  }
  iserror_ = false;
  // Records today's date before the body is read, so the contact counts even when the reply lacks
  // the expected element or cannot be parsed. If the element is there, SaveDataToFile writes the
  // store again with its status.
  SaveLaunchCount();
  platform::LogLine("Reporting: connectionDidFinishLoading");
  platform::LogLine(response.body);
  ParseReply(response.body);
}

void Reporting::ParseReply(std::string_view text) {
  XmlParser parser(*this);
  parser.Parse(text);
}

// Builds the message and, beside it, a copy for the log that differs only in the identifier.
// InstallationIdentifier may throw, and SendRequestToXrmwebservices catches that. The context's
// language and system version, when set, replace those read from the machine.
std::string Reporting::CreateMSG() const {
  const platform::Configuration& c = context_.configuration;
  std::string fingerprint = "AD";
  fingerprint += InstallationIdentifier(context_.folders);
  const std::string language = context_.language.empty() ? CurrentLanguage() : context_.language;
  const std::string os_version = context_.os_version.empty() ? SystemVersion() : context_.os_version;
  const std::vector<std::pair<std::string_view, std::string>> attributes = {
      {"hardwareFingerprint", fingerprint},
      {"sourceId", c.report_source_id},
      {"licenseId", c.report_license_id},
      {"language", language},
      {"launchCount", std::to_string(launch_count_)},
      {"productVersion", currentVersion},
      {"licenseType", c.report_license_type},
      {"regStatus", c.report_reg_status},
      {"trialDaysLeft", c.report_trial_days_left},
      {"serialNumber", c.report_serial_number},
      {"osVersion", os_version},
      {"status", "1"},
      {"IPAddress", " "},
  };
  std::string message =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
      "<soap12:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\">"
      "<trackanonymousRequest";
  std::string logged = message;
  for (const auto& [name, value] : attributes) {
    message += ' ';
    message += Attribute(name, value);
    logged += ' ';
    // Keeps the real identifier out of the log; a new attribute that must stay private needs the
    // same treatment here.
    logged += name == "hardwareFingerprint" ? Attribute(name, "AD(installation id)") : Attribute(name, value);
  }
  const std::string_view end = "></trackanonymousRequest></soap12:Envelope>";
  message += end;
  logged += end;
  platform::LogLine("Xrm Message : " + logged);
  return message;
}

void Reporting::SaveLaunchCount() {
  plist::Dictionary store;
  store.Set("launchcount", plist::Value(std::to_string(launch_count_)));
  store.Set("hour", plist::Value(platform::HourNowHH(*clock_)));
  // After an error the old date is written back, so the stored date remains that of the last
  // successful contact.
  store.Set("date", plist::Value(iserror_ ? str_date_ : platform::TodayMMddyyyy(*clock_)));
  try {
    plist::WriteFile(PlistFilePath(), plist::Value(std::move(store)));
  } catch (const std::exception& e) {  // FileError or PlistError
    // A failed write is only logged; the next launch then starts from whatever store is on disk.
    platform::LogLine(std::string("Reporting: store not written: ") + e.what());
  }
}

void Reporting::SaveDataToFile(bool success) {
  iserror_ = !success;
  SaveLaunchCount();
}

std::string Reporting::CurrentLanguage() {
  std::string_view locale;
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    locale = value;
    // LANGUAGE may list several languages parted by colons, and the first one counts. If that
    // entry is empty, as in ":de", the search goes on to the next variable.
    if (std::string_view(name) == "LANGUAGE") locale = locale.substr(0, locale.find(':'));
    if (!locale.empty()) break;
  }
  std::string code;
  for (char c : locale) {
    // Stops at the first character that is no letter: "de_DE.UTF-8" gives "DE", and "C.UTF-8"
    // gives "C", which becomes "EN" below.
    if (!std::isalpha(static_cast<unsigned char>(c))) break;
    code += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (code.empty() || code == "C" || code == "POSIX") return "EN";
  return code;
}

// The first file with a NAME decides: "Example" with VERSION_ID "12" gives "Example 12". An
// unreadable file or one without a NAME is passed over, and the kernel's name and release serve
// when neither file helps.
std::string Reporting::SystemVersion() {
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::optional<std::string> text;
    try {
      text = platform::ReadWholeFile(path, size_t{64} << 10);
    } catch (const platform::FileError&) {
      continue;
    }
    if (!text) continue;
    std::string name = OsReleaseValue(*text, "NAME");
    if (name.empty()) continue;
    const std::string version = OsReleaseValue(*text, "VERSION_ID");
    if (!version.empty()) {
      name += ' ';
      name += version;
    }
    return name;
  }
  struct utsname system {};
  if (::uname(&system) != 0) return "Linux";
  std::string version = system.sysname;
  version += ' ';
  version += system.release;
  return version;
}

std::string Reporting::InstallationIdentifier(const platform::AppFolders& folders) {
  const std::filesystem::path path = folders.data / std::string(kIdentifierFileName);
  std::optional<std::string> stored;
  try {
    stored = platform::ReadWholeFile(path, 256);
  } catch (const platform::FileError& e) {
    platform::LogLine(std::string("Reporting: installation identifier made anew: ") + e.what());
  }
  // Anything but 32 lowercase hexadecimal digits, blanks around them aside, is replaced, so a
  // damaged file leads to a new identity rather than a malformed report.
  if (stored && IsIdentifier(Trimmed(*stored))) return std::string(Trimmed(*stored));
  const std::string id = NewIdentifier();
  // Stored before it is returned, so that later launches report the same identifier; mode 0600
  // leaves the file to its owner alone.
  platform::WriteFileAtomically(path, id + "\n", 0600);
  return id;
}

// Trailing slashes go because the callers append a path or "/" themselves. A text with "://" keeps
// its own scheme, which HttpUrlRefusal then judges; any other gets https. Blank input gives an
// empty string, which means reporting is off.
std::string Reporting::ServiceUrl(std::string_view report_host) {
  std::string_view host = Trimmed(report_host);
  while (!host.empty() && host.back() == '/') host.remove_suffix(1);
  if (host.empty()) return {};
  if (host.find("://") != std::string_view::npos) return std::string(host);
  std::string url = "https://";
  url += host;
  return url;
}

std::string Reporting::EscapeXmlAttribute(std::string_view text) {
  // Runs of ordinary characters go through the markup escape; tab, line feed and carriage return become
  // character references, which an XML reader keeps in an attribute value (it would turn them into blanks).
  std::string out;
  size_t run = 0;
  // Runs one step past the end, where c is 0, to write out the last run. For "a", tab, "b" it
  // writes "a" and the reference at index 1, then "b" at index 3. Other control characters end a
  // run and are left out, since XML 1.0 does not allow them.
  for (size_t i = 0; i <= text.size(); ++i) {
    const unsigned char c = i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
    if (i < text.size() && c >= 0x20) continue;
    out += platform::EscapeMarkup(text.substr(run, i - run));
    run = i + 1;
    if (c == '\t') out += "&#9;";
    if (c == '\n') out += "&#10;";
    if (c == '\r') out += "&#13;";
  }
  return out;
}

}  // namespace lumavista
