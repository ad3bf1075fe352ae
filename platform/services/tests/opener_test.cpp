// The opener: which links it hands on, and that links, subjects and addresses reach the program as single
// arguments, never through a shell.
#include "platform/services/opener.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/services/fakes.h"
#include "platform/services/tests/argument_recorder.h"
#include "platform/services/tests/service_fixtures.h"
#include "platform/tests/scoped_fixtures.h"

namespace {

namespace fs = std::filesystem;

using Recorder = fixture::ArgumentRecorder;

TEST(Opener, OnlyWebAndMailLinksAreOpened) {
  struct Case {
    const char* url;
    // What LinkRefusal must decide for the url: true means it gives no reason against it.
    bool allowed;
  };
  const Case cases[] = {
      {"https://example.org/review", true}, {"http://example.org/", true},  {"HTTPS://Example.org/", true},
      {"mailto:feedback@example.org", true}, {"file:///etc/passwd", false}, {"FILE:///home", false},
      {"javascript:alert(1)", false},        {"/usr/bin/xterm", false},     {"-e", false},
      {"https://example.org/a b", false},    {"https://exa\nmple.org", false}, {"http:relative", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::LinkRefusal(c.url).empty(), c.allowed) << c.url;
}

TEST(Opener, AFileLinkIsRefusedWithoutStartingAnything) {
  const Recorder recorder;
  // Both programs are the recorder, so whichever one the opener started would leave its arguments
  // in recorder.output.
  platform::DesktopOpener opener({recorder.program.string(), recorder.program.string()});
  const fixture::LogCapture log;
  EXPECT_FALSE(opener.OpenLink("file:///etc/passwd"));
  // The refusal comes before any process is started, so there is no child to wait for and the
  // recorder has written no output file.
  EXPECT_EQ(opener.WaitForChildren(), 0);
  EXPECT_FALSE(fs::exists(recorder.output));
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST(Opener, ALinkIsOneArgumentWhateverItHolds) {
  const Recorder recorder;
  platform::DesktopOpener opener({recorder.program.string(), recorder.program.string()});
  const fs::path pwned = fs::path(recorder.dir.path()) / "pwned";
  const std::string url = "https://example.org/?q=$(touch%20" + pwned.string() + ");x=`id`&y='\"|<>*";
  EXPECT_TRUE(opener.OpenLink(url));
  // The child writes the arguments down, so it has to end before they are read.
  EXPECT_EQ(opener.WaitForChildren(), 1);
  // Comparing with a vector of one string checks two things: the link was not split, and its
  // quotes, backticks and brackets arrived unchanged.
  EXPECT_EQ(recorder.Arguments(), std::vector<std::string>{url});
  EXPECT_FALSE(fs::exists(pwned));
}

TEST(Opener, AMailIsHandedOnAsAnArgumentArray) {
  const Recorder recorder;
  const fixture::TempDir attachments;
  // The attachment has to be a real file with an absolute path, since a relative path, a folder or
  // an absent file gets the whole draft refused.
  const std::string jpeg = attachments.Write("MyPhoto.jpg", "jpeg bytes");
  platform::DesktopOpener opener({recorder.program.string(), recorder.program.string()});
  platform::MailDraft mail;
  mail.to = {"feedback@example.org"};
  mail.subject = "Have a look at this! $(id); 'quoted'";
  mail.body = "<b>line one</b>\nline two";
  mail.attachments = {jpeg};
  EXPECT_TRUE(opener.ComposeMail(mail));
  EXPECT_EQ(opener.WaitForChildren(), 1);
  // The address goes last and has no option name before it.
  EXPECT_EQ(recorder.Arguments(),
            (std::vector<std::string>{"--utf8", "--subject", mail.subject, "--body", mail.body, "--attach", jpeg,
                                      "feedback@example.org"}));
}

TEST(Opener, BadAddressesAndAttachmentsAreRefused) {
  const fixture::TempDir dir;
  std::string refusal;
  // Each address breaks the form in its own way: a leading dash that could pass for an option, a
  // space, no @, two of them, angle brackets, and nothing before the @.
  for (const char* address : {"--attach=/etc/shadow@x", "a b@example.org", "nobody", "a@b@c", "<a@b>", "@example.org"}) {
    platform::MailDraft mail;
    mail.to = {address};
    // An empty array means refused. It can't be confused with a draft that has nothing filled in,
    // which still gives "--utf8".
    EXPECT_TRUE(platform::DesktopOpener::MailArguments(mail, refusal).empty()) << address;
    EXPECT_FALSE(refusal.empty()) << address;
  }
  for (const std::string& attachment : {std::string("relative.jpg"), dir.path(), dir.path() + "/absent.jpg"}) {
    platform::MailDraft mail;
    mail.attachments = {attachment};
    EXPECT_TRUE(platform::DesktopOpener::MailArguments(mail, refusal).empty()) << attachment;
  }
  platform::MailDraft empty;
  EXPECT_EQ(platform::DesktopOpener::MailArguments(empty, refusal), std::vector<std::string>{"--utf8"});
  // The same string took the reasons for the refused addresses above, so an accepted draft has to
  // clear it.
  EXPECT_TRUE(refusal.empty());
}

TEST(Opener, AMissingProgramIsAFailureNotACrash) {
  const fixture::TempDir dir;
  platform::DesktopOpener opener({dir.path() + "/no-such-program", dir.path() + "/no-such-program"});
  const fixture::LogCapture log;
  // The link itself is an allowed one, so the false can only come from the program that did not
  // start.
  EXPECT_FALSE(opener.OpenLink("https://example.org/"));
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST(Opener, TheFakeRecordsWhatItIsAsked) {
  platform::FakeOpener opener;
  EXPECT_TRUE(opener.OpenLink("https://example.org/review"));
  EXPECT_FALSE(opener.OpenLink("file:///etc/passwd"));
  platform::MailDraft mail;
  mail.subject = "Feedback for Ombrix Lumavista Show";
  opener.succeed = false;
  EXPECT_FALSE(opener.ComposeMail(mail));
  // The fake notes a link before judging it: the refused file link is counted too.
  EXPECT_EQ(opener.links.size(), 2u);
  // The draft is kept even though succeed was false. The check is an ASSERT because mails[0] is
  // read next.
  ASSERT_EQ(opener.mails.size(), 1u);
  EXPECT_EQ(opener.mails[0].subject, mail.subject);
}

}  // namespace
