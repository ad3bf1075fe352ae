// The mails: handed to xdg-email through the launcher with the exact argument array, or saved as a MIME
// message that reads back with its attachment; the boxes each outcome shows; and "Email Not Enabeled" when
// the mail can go nowhere.
#include "app/shell/email_helper.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/tests/app_fixture.h"
#include "platform/core/files.h"
#include "platform/core/html_text.h"
#include "platform/graphics/image_codec.h"
#include "platform/runloop/run_loop.h"
#include "platform/services/app_folders.h"
#include "platform/services/fakes.h"
#include "platform/services/tests/mime_reader.h"
#include "platform/widgets/tests/widget_test_support.h"

namespace lumavista {
namespace {

namespace fs = std::filesystem;
using namespace platform::ui;

// Exercises EmailHelper from composing a mail to the box the user sees. A fake launcher decides
// whether xdg-email is present, starts and succeeds, and records its arguments; the helper's
// outbox is a real folder inside the test's data folder. A mail therefore takes one of three ways:
// handed to the program, saved as an .eml file, or refused with a box. The helper's clock and the
// time zone are fixed so that outbox names can be compared exactly, and the last test replaces the
// fake by a real process.
platform::Image Painting() {
  platform::PixelBuffer pixels(64, 48);
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 64; ++x) pixels.Row(y)[x] = platform::MakePixel(static_cast<uint8_t>(x * 4), 90, 200);
  return platform::Image(std::move(pixels));
}

// The outbox's names are local times: the tests' are UTC.
struct ScopedUtcZone {
  // The old value is copied into a string before setenv, since the pointer from getenv need not
  // survive the change. tzset makes the C library take up the new zone.
  ScopedUtcZone() {
    if (char const* zone = std::getenv("TZ")) old = zone;
    setenv("TZ", "UTC0", 1);
    tzset();
  }
  // A TZ that was not set before is removed again instead of being left empty, because an empty TZ
  // means something different to the C library than none.
  ~ScopedUtcZone() {
    if (old) setenv("TZ", old->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  std::optional<std::string> old;
};

// Members are destroyed in reverse order, so the main-thread scope goes before the clock it was
// given, and the time zone comes back last. The helper and the screen are let go earlier, in
// TearDown.
class EmailHelperTest : public testing::AppDataTest {
 protected:
  void SetUp() override {
    AppDataTest::SetUp();
    screen = std::make_unique<widget_test::Screen>(Size{1024, 768});
    configuration.feedback_address = "feedback@example.org";
    configuration.support_address = "support@example.org";
    configuration.product_page = "https://example.org/lumavista-show";
    // Asked for after the base SetUp, which prepares the data folder that the outbox belongs to.
    outbox = platform::DefaultAppFolders().Outbox();
    launcher = std::make_shared<platform::FakeProcessLauncher>();
    MakeHelper();
  }
  void TearDown() override {
    // The helper holds the screen's root as its parentView, so it goes before the screen, and both
    // go before the data folder is cleaned up.
    helper.reset();
    screen.reset();
    AppDataTest::TearDown();
  }

  // The launcher, outbox and configuration are handed over at construction, so a test that changes
  // the configuration or the outbox calls this again. The launcher is shared, so its switches can
  // be flipped without a new helper.
  void MakeHelper() {
    helper = std::make_shared<EmailHelper>(launcher, outbox, configuration);
    helper->parentView = screen->root;
    // 13 December 2026, 12:05:00 UTC.
    helper->now = [] { return std::time_t{1'797'163'500}; };
  }
  // The title and details of the boxes on the screen, in order.
  std::vector<std::pair<std::string, std::string>> Boxes() const {
    // Views that are not an ErrorMessage are skipped, so other content on the screen does not
    // count as a box.
    std::vector<std::pair<std::string, std::string>> boxes;
    for (auto const& view : screen->root->subviews()) {
      if (auto const* box = dynamic_cast<ErrorMessage const*>(view.get()))
        boxes.emplace_back(box->msgTitle().text(), box->msgDetails().text());
    }
    return boxes;
  }
  // Folders are listed as well as files, and a missing outbox gives an empty list. Sorting is
  // needed because directory iteration has no fixed order.
  std::vector<fs::path> OutboxEntries() const {
    std::vector<fs::path> entries;
    if (fs::exists(outbox))
      for (auto const& entry : fs::recursive_directory_iterator(outbox)) entries.push_back(entry.path());
    std::sort(entries.begin(), entries.end());
    return entries;
  }

  ScopedUtcZone utc;
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  platform::MainThreadScope main{clock};
  std::unique_ptr<widget_test::Screen> screen;
  platform::Configuration configuration;
  fs::path outbox;
  std::shared_ptr<platform::FakeProcessLauncher> launcher;
  std::shared_ptr<EmailHelper> helper;
};

TEST_F(EmailHelperTest, ThePictureMailIsHandedToXdgEmailWithItsAttachmentInANewOutboxFolder) {
  helper->SendPictureFromEmail(Painting());

  // The picker still describes the mail after it has been handed over, which lets the tests look
  // at what was composed.
  ASSERT_TRUE(helper->picker().has_value());
  platform::MailMessage const& message = helper->picker()->message;
  EXPECT_TRUE(message.to.empty());
  EXPECT_EQ(message.subject, "Have a look at this!");
  EXPECT_EQ(message.html_body, "");
  ASSERT_EQ(message.attachments.size(), 1u);
  EXPECT_EQ(message.attachments[0].file_name, "MyPhoto.jpg");
  EXPECT_EQ(message.attachments[0].mime_type, "image/jpeg");

  const fs::path attachment = outbox / "20261213-120500" / "MyPhoto.jpg";
  ASSERT_EQ(launcher->launched.size(), 1u);
  EXPECT_EQ(launcher->launched[0].program, "xdg-email");
  // The comparison covers the whole array: with no recipient and an empty body, neither an address
  // nor a "--body" option may appear.
  EXPECT_EQ(launcher->launched[0].arguments,
            (std::vector<std::string>{"--utf8", "--subject", "Have a look at this!", "--attach", attachment.string()}));
  // The outbox is the data folder's, beside Documents; the file is the painting at its full size.
  EXPECT_EQ(outbox.parent_path(), documents().parent_path());
  // Exactly one folder and one file: a leftover temporary file would show up here.
  EXPECT_EQ(OutboxEntries(), (std::vector<fs::path>{attachment.parent_path(), attachment}));
  EXPECT_EQ(platform::DecodeImageFile(attachment).width(), 64);
  struct stat info {};
  ASSERT_EQ(::stat(attachment.c_str(), &info), 0);
  // Masking with 0777 strips the file type and leaves the permission bits; 0600 lets only the
  // owner read and write the picture.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // A hand-off does not know whether the mail went: a good end shows nothing.
  launcher->Finish(0, 0);
  EXPECT_TRUE(Boxes().empty());

  // The next mail in the same second gets a folder of its own; a program that fails shows the failure box.
  helper->SendPictureFromEmail(Painting());
  ASSERT_EQ(launcher->launched.size(), 2u);
  // The name is taken already, so "-2" is added to the folder. The file inside keeps the name
  // MyPhoto.jpg, which is what the recipient sees.
  EXPECT_EQ(launcher->launched[1].arguments.back(), (outbox / "20261213-120500-2" / "MyPhoto.jpg").string());
  launcher->Finish(1, 1);
  EXPECT_EQ(Boxes(), (std::vector<std::pair<std::string, std::string>>{
                         {"Message_Faild", "Make sure your email services are enabled."}}));
}

TEST_F(EmailHelperTest, AMailProgramThatCannotStartShowsTheFailureBox) {
  // The program is there but does not start, which differs from available being false: the failure
  // box appears, whereas a missing program leads to a saved message.
  launcher->starts = false;
  helper->TellAFriendAboutApp();
  EXPECT_EQ(Boxes(), (std::vector<std::pair<std::string, std::string>>{
                         {"Message_Faild", "Make sure your email services are enabled."}}));
  ASSERT_NE(helper->messagedialog(), nullptr);
  EXPECT_NE(helper->messagedialog()->currentView(), nullptr);  // it closes by itself
}

TEST_F(EmailHelperTest, TheTextMailsGoAsPlainTextWithTheirRecipients) {
  helper->TellAFriendAboutApp();
  helper->SendFeedbackEmail();
  helper->SendSupportEmail();
  helper->SendEmail("", "Title", "Subject", "<i>Body</i>");
  ASSERT_EQ(launcher->launched.size(), 4u);

  // The expected body is made with the same conversion, so the checks after it look at the result
  // itself: the closing text with the product page filled in, and no tag left over.
  const std::string body = platform::HtmlToPlainText(helper->TellAFriendBody());
  EXPECT_NE(body.find("It’s fast, simple and lots of fun!\n\nFind out more about Lumavista Show at "
                      "https://example.org/lumavista-show."),
            std::string::npos);
  EXPECT_EQ(body.find('<'), std::string::npos);
  EXPECT_EQ(launcher->launched[0].arguments,
            (std::vector<std::string>{"--utf8", "--subject", "Have a look at this cool new app!", "--body", body}));
  // The recipient comes last, after the options, with no option name of its own.
  EXPECT_EQ(launcher->launched[1].arguments,
            (std::vector<std::string>{"--utf8", "--subject", "Feedback for Ombrix Lumavista Show", "--body",
                                      EmailHelper::kFeedbackBody, "feedback@example.org"}));
  // The support mail has no subject and no body, and their options are left out instead of being
  // passed with empty values.
  EXPECT_EQ(launcher->launched[2].arguments, (std::vector<std::string>{"--utf8", "support@example.org"}));
  // The title "Title" is absent from the arguments; it stays with the picker.
  EXPECT_EQ(launcher->launched[3].arguments,
            (std::vector<std::string>{"--utf8", "--subject", "Subject", "--body", "Body"}));
  // An empty recipient sets none.
  EXPECT_TRUE(helper->picker()->message.to.empty());
  EXPECT_EQ(helper->picker()->title, "Title");
  // Without an attachment nothing has to be put on disk for the mail program.
  EXPECT_TRUE(OutboxEntries().empty());
}

// The feedback and support mails exist for their recipient: without a configured address nothing is handed
// on, saved or announced, whether the mail program is there or not.
TEST_F(EmailHelperTest, WithoutItsAddressTheFeedbackOrSupportMailIsNotComposed) {
  configuration.feedback_address.clear();
  configuration.support_address.clear();
  // The helper was made in SetUp with the addresses still in place, so a new one has to take up
  // the emptied configuration.
  MakeHelper();
  // Both ways are tried because each could let the mail out: with the program it could be
  // launched, without it it could be saved.
  for (const bool program : {true, false}) {
    launcher->available = program;
    helper->SendFeedbackEmail();
    helper->SendSupportEmail();
  }
  EXPECT_TRUE(launcher->launched.empty());
  EXPECT_FALSE(helper->picker().has_value());
  EXPECT_TRUE(OutboxEntries().empty());
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(EmailHelperTest, WithoutAMailProgramTheMailIsSavedAsAMimeMessageThatReadsBack) {
  launcher->available = false;
  helper->SendPictureFromEmail(Painting());
  EXPECT_TRUE(launcher->launched.empty());

  const fs::path saved = outbox / "20261213-120500.eml";
  // A saved message is a single file named after the time; the attachment sits inside it and gets
  // no folder of its own.
  ASSERT_EQ(OutboxEntries(), std::vector<fs::path>{saved});
  const std::optional<std::string> text = platform::ReadWholeFile(saved);
  ASSERT_TRUE(text.has_value());
  EXPECT_TRUE(mime_test::LinesAreWellFormed(*text));
  const mime_test::Entity mail = mime_test::Parse(*text);
  EXPECT_EQ(mail.Header("subject"), "Have a look at this!");
  EXPECT_EQ(mail.Header("to"), "");
  ASSERT_EQ(mail.parts.size(), 2u);
  EXPECT_EQ(mail.parts[0].Type(), "text/html");
  // Even an empty body is wrapped into a small HTML document, so the attachment is always the
  // second part here.
  EXPECT_EQ(mail.parts[0].Decoded(), "<html><body></body></html>");
  const mime_test::Entity& photo = mail.parts[1];
  EXPECT_EQ(photo.Type(), "image/jpeg");
  EXPECT_EQ(photo.Parameter("content-disposition", "filename"), "MyPhoto.jpg");
  // Holds the raw JPEG bytes after the transfer encoding is undone; the cast below only lets the
  // decoder see the same bytes as unsigned.
  const std::string jpeg = photo.Decoded();
  const platform::Image decoded =
      platform::DecodeImage(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size()));
  // Compares the size and not the pixels, because JPEG does not keep colours exactly. Width and
  // height differ, so swapping them would be noticed.
  EXPECT_EQ(decoded.width(), 64);
  EXPECT_EQ(decoded.height(), 48);

  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].first, "E-Mail saved");
  EXPECT_NE(boxes[0].second.find(saved.string()), std::string::npos);

  // The feedback mail keeps its recipient and HTML body in the file.
  helper->SendFeedbackEmail();
  // Saved in the same second as the picture mail, so the number goes before the extension:
  // "-2.eml".
  const mime_test::Entity feedback = mime_test::Parse(*platform::ReadWholeFile(outbox / "20261213-120500-2.eml"));
  EXPECT_EQ(feedback.Header("to"), "feedback@example.org");
  EXPECT_EQ(feedback.parts.at(0).Decoded(), std::string("<html><body>") + EmailHelper::kFeedbackBody + "</body></html>");
}

TEST_F(EmailHelperTest, WhenTheMailCanGoNowhereEmailNotEnabeledIsShownAndNothingElseHappens) {
  launcher->available = false;
  // The outbox cannot be made: a file stands where its folder would be.
  const fs::path blocked = fs::path(bundle()) / "not-a-folder";
  platform::WriteFileAtomically(blocked, std::string_view("x"));
  outbox = blocked / "Outbox";
  MakeHelper();
  // The answer is no only because both ways are closed; the test above had no program either, yet
  // its mail could be saved.
  EXPECT_FALSE(helper->canSendMail());

  helper->SendPictureFromEmail(Painting());
  helper->SendFeedbackEmail();
  EXPECT_FALSE(helper->picker().has_value());
  EXPECT_TRUE(launcher->launched.empty());
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].first, "Email Not Enabeled");
  EXPECT_EQ(boxes[0].second, EmailHelper::kNotEnabledDetails);
  // The feedback mail's text ends in one more full stop than the picture mail's, so the two boxes
  // can be told apart.
  EXPECT_EQ(boxes[1].second, std::string(EmailHelper::kNotEnabledDetails) + ".");
  // The box closes after 3 seconds.
  for (int i = 0; i < 40; ++i) {
    clock->advance(std::chrono::milliseconds(100));
    main.loop().runOnce();
  }
  EXPECT_TRUE(Boxes().empty());

  // With the mail program there, the mail can go.
  launcher->available = true;
  // The same helper answers differently now, so the launcher is asked anew each time. The outbox
  // is still blocked; the program alone is enough.
  EXPECT_TRUE(helper->canSendMail());
}

TEST_F(EmailHelperTest, TheComposerOutcomesShowTheirBoxes) {
  // Cancelled and saved are checked before sent, so a box from either would not be hidden among
  // the later ones.
  helper->mailComposeControllerDidFinish(MailComposeResult::kCancelled);
  helper->mailComposeControllerDidFinish(MailComposeResult::kSaved);
  EXPECT_TRUE(Boxes().empty());
  helper->mailComposeControllerDidFinish(MailComposeResult::kSent);
  EXPECT_EQ(Boxes(), (std::vector<std::pair<std::string, std::string>>{{"E-Mail sent", "E-Mail sent successfully"}}));
}

// The real launcher and a stand-in xdg-email on the PATH that records its arguments and fails.
TEST_F(EmailHelperTest, TheRealLauncherStartsXdgEmailFromThePathAndHearsItFail) {
  const fs::path bin = fs::path(bundle()) / "bin";
  fs::create_directories(bin);
  const fs::path record = fs::path(bundle()) / "arguments";
  const fs::path program = bin / "xdg-email";
  // printf repeats its format for each argument, giving one line per argument. The status 4 at the
  // end is what the helper has to hear about.
  platform::WriteFileAtomically(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.string() + "'\nexit 4\n");
  // The shell script needs the execute permission to be started as a program.
  fs::permissions(program, fs::perms::owner_all);
  const std::string path = bin.string() + ":/usr/bin:/bin";
  const fixture::ScopedEnv env("PATH", path.c_str());

  auto real = std::make_shared<platform::SpawnProcessLauncher>();
  // Built here and not by MakeHelper, which would pass in the fake launcher; parentView therefore
  // has to be set by hand too.
  helper = std::make_shared<EmailHelper>(real, outbox, configuration);
  helper->parentView = screen->root;
  helper->SendSupportEmail();
  // The child process runs in real time while the virtual clock stands still, so the limit uses
  // the steady clock. If the exit is never noticed, the test fails after 20 seconds instead of
  // hanging.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  main.loop().runWhile([&] { return Boxes().empty() && std::chrono::steady_clock::now() < deadline; });
  EXPECT_EQ(Boxes(), (std::vector<std::pair<std::string, std::string>>{
                         {"Message_Faild", "Make sure your email services are enabled."}}));
  // If the script never ran there is no record, and the comparison with an empty string fails
  // cleanly.
  EXPECT_EQ(platform::ReadWholeFile(record).value_or(""), "--utf8\nsupport@example.org\n");
}

}  // namespace
}  // namespace lumavista
