// The usage report against a fake tracking service on 127.0.0.1 (cpp-httplib, a free port), through the
// real curl client, replies delivered on the test's main queue: the launch cases, the exact message, what
// counts as contact, and the report switched off without a host. curl is not built for ThreadSanitizer,
// so under it these tests run only the cases that send nothing.
#include "app/shell/reporting.h"

#include <expat.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/files.h"
#include "platform/services/curl_http_client.h"
#include "platform/services/dates.h"
#include "platform/services/fakes.h"
#include "platform/services/property_list.h"
#include "platform/services/tests/service_fixtures.h"
#include "platform/tests/asan_detect.h"
#include "platform/tests/scoped_fixtures.h"

namespace lumavista {
namespace {

namespace plist = platform::plist;

// 14 March 2026, 12:00 UTC, in absolute time.
constexpr double kNoon = 795182400.0;

// The envelope's elements carry a prefix but the response element does not; the reply cases below
// show that a prefixed response element is not recognised.
constexpr char kAnswerTrue[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\">"
    "<soap:Body><trackanonymousResponse status=\"1\">ok</trackanonymousResponse></soap:Body></soap:Envelope>";
constexpr char kAnswerFalse[] =
    "<?xml version=\"1.0\"?><Envelope><trackanonymousResponse status=\"0\"/></Envelope>";

// The tracking service: the front page the probe reads, and the report's path.
class FakeReportServer {
 public:
  // What one POST carried, copied out of the request because httplib's request object ends with
  // the handler.
  struct Report {
    std::map<std::string, std::string> headers;
    std::string body;
  };

  // Binding comes first, so the port is known before the thread starts. The handlers are also
  // registered before listening begins. They run on the server's own threads, so the state they
  // share with the test is guarded by mutex_.
  FakeReportServer() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    server_.Get("/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mutex_);
      ++probes_;
      // The probe is answered with a status the test can choose, so a service that is down can be
      // played without stopping the server.
      res.status = front_status_;
      res.set_content("<html>tracking</html>", "text/html");
    });
    server_.Post(std::string(Reporting::kServicePath), [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mutex_);
      Report report;
      for (const char* name : {"Content-Type", "SOAPAction", "Content-Length"})
        report.headers[name] = req.get_header_value(name);
      report.body = req.body;
      // The report is recorded whatever the reply status is, so a refused report still counts as
      // sent.
      reports_.push_back(std::move(report));
      res.status = reply_status_;
      res.set_content(reply_body_, "application/soap+xml");
    });
    // Listening blocks, hence the separate thread. The constructor then waits until the server
    // runs, so a test can connect at once.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~FakeReportServer() {
    // Stopping makes the listening call return; joining first would wait forever.
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  // The handlers and the thread hold a pointer to this object, so it must not be copied.
  FakeReportServer(const FakeReportServer&) = delete;
  FakeReportServer& operator=(const FakeReportServer&) = delete;

  // The value of "report.host".
  std::string Host() const {
    std::string host = "http://127.0.0.1:";
    host += std::to_string(port_);
    return host;
  }

  // The setting stays in force for every later report until the next call.
  void Answer(int status, std::string body) {
    std::lock_guard<std::mutex> lock(mutex_);
    reply_status_ = status;
    reply_body_ = std::move(body);
  }
  void FrontPage(int status) {
    std::lock_guard<std::mutex> lock(mutex_);
    front_status_ = status;
  }
  // Returns a copy made under the lock, so the caller can read it while the server goes on
  // working.
  std::vector<Report> Reports() {
    std::lock_guard<std::mutex> lock(mutex_);
    return reports_;
  }
  int Probes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return probes_;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  int front_status_ = 200;
  int reply_status_ = 200;
  std::string reply_body_ = kAnswerTrue;
  std::vector<Report> reports_;
  int probes_ = 0;
};

class ReportingTest : public ::testing::Test {
 protected:
  ReportingTest() { platform::CreateAppFolders(folders); }

  // A derived fixture's constructor has already run when SetUp is called, so sends_ has its final
  // value here. Skipping in SetUp keeps the test body from running.
  void SetUp() override {
#ifdef TINVOLO_TEST_TSAN
    if (sends_) GTEST_SKIP() << "curl is not built for ThreadSanitizer";
#endif
  }

  // The report_ values and the language come back in the exact message test, so a change here must
  // be made there too. Without a host, report_host keeps its default.
  ReportingContext Context(bool with_host = true) {
    ReportingContext context;
    context.folders = folders;
    context.clock = clock;
    context.language = "DE";
    context.os_version = "TestOS 1";
    if (with_host) context.configuration.report_host = server.Host();
    context.configuration.report_source_id = "src-1";
    context.configuration.report_license_id = "lic-2";
    context.configuration.report_license_type = "free";
    context.configuration.report_reg_status = "unregistered";
    context.configuration.report_trial_days_left = "0";
    context.configuration.report_serial_number = "none";
    // Replies go through the main queue, so a reply takes effect only when the test runs that
    // queue.
    context.http = std::make_shared<platform::CurlHttpClient>(main.Poster());
    return context;
  }

  // One launch: a new instance started, its reply (if a report went) heard.
  std::shared_ptr<Reporting> Launch(ReportingContext context) {
    auto reporting = std::make_shared<Reporting>(std::move(context));
    reporting->Start();
    EXPECT_TRUE(main.RunUntil([&] { return !reporting->awaitingReply(); }));
    return reporting;
  }
  std::shared_ptr<Reporting> Launch() { return Launch(Context()); }

  std::filesystem::path StorePath() const { return folders.Documents() / "saveData.plist"; }
  // The count is stored as text. The hour is a fixed "09" while the clock stands at 12:00 UTC, so
  // a store holding Hour() afterwards was rewritten by the launch.
  void WriteStore(const std::string& count, const std::string& date) {
    plist::Dictionary store;
    store.Set("launchcount", count);
    store.Set("hour", "09");
    store.Set("date", date);
    plist::WriteFile(StorePath(), plist::Value(std::move(store)));
  }
  // The store as {launchcount, date, hour}.
  std::vector<std::string> Store() const {
    std::optional<plist::Dictionary> store = plist::ReadDictionaryFile(StorePath());
    // An absent or unreadable store gives an empty list, while a missing or non-text entry gives
    // "(none)", so a failed comparison shows which of the two happened.
    if (!store) return {};
    std::vector<std::string> values;
    for (const char* key : {"launchcount", "date", "hour"}) {
      const plist::Value* value = store->Find(key);
      values.push_back(value != nullptr && value->As<std::string>() ? *value->As<std::string>() : "(none)");
    }
    return values;
  }

  // The expected date and hour come from the same clock that the context hands to the reporting,
  // not from the machine's time.
  std::string Today() const { return platform::TodayMMddyyyy(*clock); }
  std::string Hour() const { return platform::HourNowHH(*clock); }
  // One day is 86400 s: 795182400 - 86400 = 795096000, which is noon UTC on 13 March 2026.
  std::string Yesterday() const {
    return platform::FormatDateMMddyyyy(platform::UnixTimeFromAbsolute(clock->absoluteTime() - 86400.0));
  }

  bool sends_ = true;  // the case sends a report (skipped under ThreadSanitizer)
  // The order matters: folders is built from data's path, so data must be declared before it.
  fixture::TempDir data;
  platform::AppFolders folders{data.path()};
  // No test advances this clock, so the day cannot change between a launch and the comparison with
  // Today().
  std::shared_ptr<platform::VirtualClock> clock =
      std::make_shared<platform::VirtualClock>(platform::VirtualClock::Mode::kManual, kNoon);
  FakeReportServer server;
  fixture::MainQueue main;
};

// Cases that never reach the network.
class ReportingOfflineTest : public ReportingTest {
 protected:
  // The base class constructor has already set sends_ to true, and SetUp reads it only after this
  // assignment.
  ReportingOfflineTest() { sends_ = false; }
};

TEST_F(ReportingTest, TheFirstLaunchSendsNothingAndStoresOneWithTodaysDate) {
  Launch();
  // The first launch does not even probe the service.
  EXPECT_EQ(server.Probes(), 0);
  EXPECT_TRUE(server.Reports().empty());
  EXPECT_EQ(Store(), (std::vector<std::string>{"1", Today(), Hour()}));
}

// The stored 1 plus this launch gives the 2 that is reported. The true status then sets the count
// to 0, so the next report counts only launches after this one.
TEST_F(ReportingTest, ASecondLaunchReportsTwoAndATrueStatusStoresZeroWithTodaysDate) {
  WriteStore("1", Yesterday());
  std::shared_ptr<Reporting> reporting = Launch();
  ASSERT_EQ(server.Reports().size(), 1u);
  EXPECT_NE(server.Reports()[0].body.find(" launchCount=\"2\" "), std::string::npos);
  EXPECT_EQ(reporting->launchCount(), 0);
  EXPECT_EQ(Store(), (std::vector<std::string>{"0", Today(), Hour()}));
}

TEST_F(ReportingTest, TheRequestCarriesTheExactMessageAndHeaders) {
  WriteStore("1", Yesterday());
  Launch();
  ASSERT_EQ(server.Reports().size(), 1u);
  const FakeReportServer::Report report = server.Reports()[0];
  // The launch has already created the identifier, so this call returns the one that was sent.
  const std::string id = Reporting::InstallationIdentifier(folders);
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
      "<soap12:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\">"
      "<trackanonymousRequest hardwareFingerprint=\"AD" + id +
      "\" sourceId=\"src-1\" licenseId=\"lic-2\" "
      "language=\"DE\" launchCount=\"2\" productVersion=\"1.11\" licenseType=\"free\" regStatus=\"unregistered\" "
      "trialDaysLeft=\"0\" serialNumber=\"none\" osVersion=\"TestOS 1\" status=\"1\" IPAddress=\" \">"
      "</trackanonymousRequest></soap12:Envelope>";
  // The whole body is compared, so the order of the attributes and the single space in IPAddress
  // are fixed too.
  EXPECT_EQ(report.body, expected);
  EXPECT_EQ(report.headers.at("Content-Type"), "application/xml; charset=utf-8");
  EXPECT_EQ(report.headers.at("SOAPAction"), "trackanonymous");
  EXPECT_EQ(report.headers.at("Content-Length"), std::to_string(expected.size()));
}

// A front page answering 503 counts as no connection. The launch is still counted, 4 + 1 = 5, and
// the old date stays. The next launch reports 5 + 1 = 6, so no launch is lost while the service is
// away.
TEST_F(ReportingTest, WithoutAConnectionNothingIsSentAndTheCountGrowsUnderTheOldDate) {
  server.FrontPage(503);
  WriteStore("4", Yesterday());
  std::shared_ptr<Reporting> reporting = Launch();
  EXPECT_EQ(server.Probes(), 1);
  EXPECT_TRUE(server.Reports().empty());
  EXPECT_EQ(Store(), (std::vector<std::string>{"5", Yesterday(), Hour()}));
  // The next launch, with the service back, reports the sum.
  server.FrontPage(200);
  Launch();
  ASSERT_EQ(server.Reports().size(), 1u);
  EXPECT_NE(server.Reports()[0].body.find(" launchCount=\"6\" "), std::string::npos);
  EXPECT_EQ(Store(), (std::vector<std::string>{"0", Today(), Hour()}));
}

// With today's date already stored, the store is written twice: 3 + 1 = 4 right at the start, then
// 0 once the true status arrives.
TEST_F(ReportingTest, ASecondLaunchOnTheSameDayStoresAtOnceAndAgainFromTheReply) {
  WriteStore("3", Today());
  auto reporting = std::make_shared<Reporting>(Context());
  reporting->Start();
  // Written before the reply came: the count of this launch.
  EXPECT_TRUE(reporting->awaitingReply());
  EXPECT_EQ(Store(), (std::vector<std::string>{"4", Today(), Hour()}));
  ASSERT_TRUE(main.RunUntil([&] { return !reporting->awaitingReply(); }));
  EXPECT_EQ(Store(), (std::vector<std::string>{"0", Today(), Hour()}));
}

// What the service's reply leaves in the store after a launch from yesterday's store with count 2.
TEST_F(ReportingTest, OnlyA2xxReplyCountsAsContactAndOnlyATrueStatusResetsTheCount) {
  struct Case {
    const char* what;
    int status;
    std::string body;
    std::string count;
    bool today;  // the date advanced
  };
  // The launch itself makes the count 3. A true status gives 0 and today's date. A response
  // element with a false or missing status keeps 3 and the old date, while a non-empty 2xx reply
  // without a recognised element keeps 3 but advances the date. Other statuses and empty replies
  // change neither. Damage after the answer comes too late to undo it, because the element has
  // already been read.
  const Case cases[] = {
      {"true status", 200, kAnswerTrue, "0", true},
      {"status \"YES\"", 201, "<trackanonymousResponse status=\"YES\"/>", "0", true},
      {"false status", 200, kAnswerFalse, "3", false},
      {"no status", 200, "<trackanonymousResponse/>", "3", false},
      {"no response element", 200, "<other status=\"1\"/>", "3", true},
      {"a prefixed element is another element", 200, "<r xmlns:t=\"urn:x\"><t:trackanonymousResponse status=\"1\"/></r>",
       "3", true},
      {"damaged XML", 200, "<trackanonymousRes", "3", true},
      {"damaged XML after the answer", 200, "<a><trackanonymousResponse status=\"1\"/><b></a>", "0", true},
      {"an error page carrying a true status", 500, kAnswerTrue, "3", false},
      {"not found", 404, "", "3", false},
      {"an empty reply", 200, "", "3", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The store is reset for each case, as the previous reply may have left another count or date
    // in it.
    WriteStore("2", Yesterday());
    server.Answer(c.status, c.body);
    Launch();
    EXPECT_EQ(Store(), (std::vector<std::string>{c.count, c.today ? Today() : Yesterday(), Hour()}));
  }
  // The server is shared by all the cases, so the total shows one report per case, with no second
  // try after an error reply.
  EXPECT_EQ(server.Reports().size(), std::size(cases));
}

// The entity points at the fake server's own front page, so fetching it would show up as a second
// probe. The element after the entity must still be read, which the count of 0 proves.
TEST_F(ReportingTest, AnExternalEntityInTheReplyIsNeverFetched) {
  WriteStore("2", Yesterday());
  std::string answer = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY e SYSTEM \"";
  answer += server.Host();
  answer += "/\">]><r>&e;<trackanonymousResponse status=\"1\"/></r>";
  server.Answer(200, answer);
  Launch();
  EXPECT_EQ(server.Probes(), 1);  // the probe's only
  EXPECT_EQ(Store(), (std::vector<std::string>{"0", Today(), Hour()}));
}

TEST_F(ReportingTest, TheLogLeavesTheFingerprintOut) {
  WriteStore("2", Yesterday());
  fixture::LogCapture log;
  Launch();
  const std::string id = Reporting::InstallationIdentifier(folders);
  // The message must be in the log first; without this check, the loop below would also pass on an
  // empty log.
  ASSERT_TRUE(log.Contains("Xrm Message : <?xml"));
  ASSERT_TRUE(log.Contains("Reporting: connectionDidFinishLoading"));
  for (const std::string& line : log.lines()) EXPECT_EQ(line.find(id), std::string::npos) << line;
}

// The second call returns the existing instance and starts nothing, so only one report arrives.
TEST_F(ReportingTest, StartReportingMakesOneInstanceAProcess) {
  WriteStore("1", Yesterday());
  std::shared_ptr<Reporting> first = Reporting::StartReporting(Context());
  std::shared_ptr<Reporting> again = Reporting::StartReporting(Context());
  EXPECT_EQ(first, again);
  EXPECT_EQ(Reporting::Shared(), first);
  ASSERT_TRUE(main.RunUntil([&] { return !first->awaitingReply(); }));
  EXPECT_EQ(server.Reports().size(), 1u);
  // The instance is kept for the whole process, and its context uses this fixture's folders and
  // queue. It has to be dropped before the fixture goes, or a later test would find it.
  Reporting::EndReporting();
  EXPECT_EQ(Reporting::Shared(), nullptr);
}

// With no host, the launch is still counted, 7 + 1 = 8, but the date stays, because nothing was
// contacted.
TEST_F(ReportingOfflineTest, WithoutAReportHostNothingIsProbedSentOrLogged) {
  WriteStore("7", Yesterday());
  fixture::LogCapture log;
  std::shared_ptr<Reporting> reporting = Launch(Context(/*with_host=*/false));
  EXPECT_FALSE(reporting->awaitingReply());
  EXPECT_EQ(server.Probes(), 0);
  EXPECT_TRUE(server.Reports().empty());
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(Store(), (std::vector<std::string>{"8", Yesterday(), Hour()}));
  // A launch that reports nothing leaves no installation identifier on disk either.
  EXPECT_FALSE(std::filesystem::exists(folders.data / "installation-id"));
}

TEST_F(ReportingOfflineTest, WithoutAReportHostTheFirstLaunchStillWritesTodaysDate) {
  Launch(Context(/*with_host=*/false));
  EXPECT_EQ(Store(), (std::vector<std::string>{"1", Today(), Hour()}));
}

TEST_F(ReportingOfflineTest, PlainHttpToAnotherHostIsRefusedWithoutContactingIt) {
  WriteStore("1", Yesterday());
  ReportingContext context = Context();
  // The test keeps its own pointer to the fake client, so it can look at the requests after the
  // context has been moved away.
  auto http = std::make_shared<platform::FakeHttpClient>(main.Poster());
  context.http = http;
  context.configuration.report_host = "http://reports.example.org";
  fixture::LogCapture log;
  Launch(std::move(context));
  EXPECT_TRUE(http->requests.empty());
  EXPECT_TRUE(log.Contains("Reporting: the report host is refused"));
  EXPECT_EQ(Store(), (std::vector<std::string>{"2", Yesterday(), Hour()}));
}

// The file exists but ends in the middle of a key, so it cannot be read. The count starts again at
// 1, and as on a real first launch the service is not probed.
TEST_F(ReportingOfflineTest, ADamagedStoreCountsAsTheFirstLaunch) {
  platform::WriteFileAtomically(StorePath(), "<plist><dict><key>launchcount");
  std::shared_ptr<Reporting> reporting = Launch();
  EXPECT_FALSE(reporting->isfileispresent());
  EXPECT_EQ(server.Probes(), 0);
  EXPECT_EQ(Store(), (std::vector<std::string>{"1", Today(), Hour()}));
}

TEST_F(ReportingOfflineTest, TheInstallationIdentifierIsMadeOnceAndKeptPrivateBesideDocuments) {
  const std::string id = Reporting::InstallationIdentifier(folders);
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  // The second call returns the same text, so the identifier stays stable between launches.
  EXPECT_EQ(Reporting::InstallationIdentifier(folders), id);
  struct stat st {};
  ASSERT_EQ(::stat((folders.data / "installation-id").c_str(), &st), 0);
  // The mask removes the file type bits and leaves the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Another installation gets another identifier; a damaged file is replaced.
  fixture::TempDir other;
  EXPECT_NE(Reporting::InstallationIdentifier(platform::AppFolders{other.path()}), id);
  // A file whose content does not have the form of an identifier is replaced by a new one, not
  // returned as it stands.
  other.Write("installation-id", "not an id\n");
  const std::string remade = Reporting::InstallationIdentifier(platform::AppFolders{other.path()});
  EXPECT_EQ(remade.size(), 32u);
}

TEST(ReportingText, AttributeValuesAreEscaped) {
  EXPECT_EQ(Reporting::EscapeXmlAttribute("a\"b<c>&d'e"), "a&quot;b&lt;c&gt;&amp;d&apos;e");
  // An XML parser turns literal tabs and line breaks in an attribute into spaces, so they are
  // written as character references to survive.
  EXPECT_EQ(Reporting::EscapeXmlAttribute("x\ty\nz\r"), "x&#9;y&#10;z&#13;");
  // XML 1.0 does not allow these control characters even as references, so they are dropped. The
  // length of 6 keeps the zero byte inside the string, and the split literal stops \x1f from
  // taking the b as another hex digit.
  EXPECT_EQ(Reporting::EscapeXmlAttribute(std::string("a\x01\x1f" "b\0c", 6)), "abc");
  // Bytes of multi-byte UTF-8 characters pass through unchanged.
  EXPECT_EQ(Reporting::EscapeXmlAttribute("Gr\xc3\xbc\xc3\x9f"), "Gr\xc3\xbc\xc3\x9f");
}

// Both settings contain a quote that would end their attribute if written as is. Parsing the
// message with expat shows what a receiver would see, which comparing texts would not.
TEST_F(ReportingOfflineTest, AHostileSettingCannotChangeTheMessagesShape) {
  ReportingContext context = Context();
  context.language = "EN\" status=\"0";
  context.configuration.report_serial_number = "\"><inject/><x a=\"";
  Reporting reporting(std::move(context));
  // The message is built without Start, so nothing is sent and the store is not touched.
  const std::string message = reporting.CreateMSG();
  // The message is well-formed and holds one element below the envelope with the 13 attributes.
  struct Seen {
    int elements = 0;
    int attributes = 0;
    std::string language;
  } seen;
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetUserData(parser, &seen);
  // The lambda captures nothing so that it converts to expat's C callback type; its state comes
  // through the user data pointer instead.
  XML_SetStartElementHandler(parser, [](void* data, const XML_Char* name, const XML_Char** attributes) {
    auto* s = static_cast<Seen*>(data);
    ++s->elements;
    if (std::string_view(name) != "trackanonymousRequest") return;
    // expat passes names and values in turn, ending with a null pointer, hence the step of two.
    for (const XML_Char** a = attributes; *a != nullptr; a += 2) {
      ++s->attributes;
      if (std::string_view(a[0]) == "language") s->language = a[1];
    }
  });
  // XML_TRUE marks this as the last piece, so an element left open is reported as an error.
  EXPECT_EQ(XML_Parse(parser, message.data(), static_cast<int>(message.size()), XML_TRUE), XML_STATUS_OK);
  XML_ParserFree(parser);
  // The two elements are the envelope and the request; an injected element would raise the count.
  EXPECT_EQ(seen.elements, 2);
  EXPECT_EQ(seen.attributes, 13);
  // The parser gives back the setting exactly as it was, so escaping loses nothing.
  EXPECT_EQ(seen.language, "EN\" status=\"0");
}

// Blanks around the setting and a slash at its end are removed. A host without a scheme gets
// https, while a scheme already given is kept. A setting of blanks only gives an empty URL.
TEST(ReportingText, TheServiceUrlTakesAHostOrAUrl) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"  ", ""},
      {"reports.example.org", "https://reports.example.org"},
      {" reports.example.org:8443/ ", "https://reports.example.org:8443"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"https://reports.example.org/base/", "https://reports.example.org/base"},
  };
  for (const auto& [setting, url] : cases) EXPECT_EQ(Reporting::ServiceUrl(setting), url) << setting;
}

// LANGUAGE is asked before LC_ALL, and LC_ALL before LANG; an empty value counts as not set. Only
// the first entry of a list is used and only its language part, so "pt_BR:en" gives PT. C, POSIX
// and no setting at all give EN.
TEST(ReportingText, TheLanguageIsTheFirstPreferredLanguageUpperCased) {
  struct Case {
    const char* language;
    const char* lc_all;
    const char* lang;
    const char* expected;
  };
  const Case cases[] = {
      {nullptr, nullptr, "de_DE.UTF-8", "DE"}, {"pt_BR:en", nullptr, "de_DE.UTF-8", "PT"},
      {"", "fr_FR@euro", "de_DE", "FR"},       {nullptr, nullptr, "C.UTF-8", "EN"},
      {nullptr, "POSIX", nullptr, "EN"},       {nullptr, nullptr, nullptr, "EN"},
  };
  for (const Case& c : cases) {
    fixture::ScopedEnv language("LANGUAGE", c.language);
    fixture::ScopedEnv lc_all("LC_ALL", c.lc_all);
    // LC_MESSAGES is no part of the cases, so it is cleared to keep the machine's own setting from
    // deciding one.
    fixture::ScopedEnv lc_messages("LC_MESSAGES", nullptr);
    fixture::ScopedEnv lang("LANG", c.lang);
    EXPECT_EQ(Reporting::CurrentLanguage(), c.expected) << (c.lang ? c.lang : "");
  }
}

// The text differs from machine to machine, so only its presence can be checked.
TEST(ReportingText, TheSystemVersionIsNeverEmpty) { EXPECT_FALSE(Reporting::SystemVersion().empty()); }

}  // namespace
}  // namespace lumavista
